// The gallery view "window-frame": a window that draws its own frame. Its
// title bar holds three tabs; below it, one switch lays the application's
// ink over the bar and another switches between the light and dark themes.
// The gallery opens it asking for client-side decorations, so under a
// window manager that leaves them to the program the bar moves, zooms and
// closes the window and the border resizes it.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_component::gallery {

fendrel::AnyView make_window_frame_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
