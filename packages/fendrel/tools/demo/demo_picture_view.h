// The demo's pictures: a still image of every accepted format, an animated
// GIF, tinted SVG icons at two sizes, image fitting, and a canvas of dashed
// strokes and an even-odd star.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel::demo {

// The view, its pictures decoded from the demo's assets as it is made, so
// that its first frame already shows them. A picture that cannot be read
// shows as an empty outlined box.
AnyView make_pictures_view(App& app);

}  // namespace fendrel::demo
