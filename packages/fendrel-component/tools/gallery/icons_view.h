// The gallery view "icons": every built-in icon at four sizes in two colours,
// spinners (built in and with a spinner style), progress rings across the
// value range and a loading ring, a popover surface with and without a popup
// skin, and focusable boxes that show the focus ring when focused.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_icons_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
