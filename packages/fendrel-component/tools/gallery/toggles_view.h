// The gallery view "toggles": check boxes, switches, a single-value and a
// range slider, a scrollable area and a menu-like list with an overlay
// scrollbar, a markdown text view, and a text view fed a reply in timed
// chunks. Every change prints its value on standard output, one line each.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_toggles_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
