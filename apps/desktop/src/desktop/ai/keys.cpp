// The panel-wide keystroke interceptor: routes each key of the panel's
// window to the popup, picker or composer that is active.
#include "desktop/ai/ai.h"

namespace desktop::ai {

void Ai::intercept_keystroke(const fendrel::KeystrokeEvent&, fendrel::Window&, Cx&) {}

}  // namespace desktop::ai
