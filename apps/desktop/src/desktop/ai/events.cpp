// Applying the engine's envelopes to the panel's threads.
#include "desktop/ai/ai.h"

namespace desktop::ai {

void Ai::apply_event(engine::protocol::Envelope envelope, fendrel::Window& window, Cx& cx) {
  if (envelope.chat.page != page.id())
    return;
  if (apply_panel_event(envelope, window, cx))
    return;
}

}  // namespace desktop::ai
