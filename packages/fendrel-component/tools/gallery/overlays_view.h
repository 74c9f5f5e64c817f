// The gallery view "overlays": a toolbar of buttons, check boxes and
// switches with managed tooltips (one button with a hover handler of its
// own that counts on screen), popovers at the window's edges with and
// without arrows, and a hover card on a button.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_overlays_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
