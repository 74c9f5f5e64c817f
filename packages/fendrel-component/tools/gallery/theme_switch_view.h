// The gallery view "theme-switch": a light/dark toggle over base-library
// elements that follow the theme without reading it: a scrollbar over a long
// list and a text view with a table and a code block.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_theme_switch_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
