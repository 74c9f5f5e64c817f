// The gallery's `arcs` view: the base library's plot arc as rings, pie
// slices and padded sectors, and a progress ring stepping from 0 to 120 %
// of a turn (past a full turn it stays one full ring).
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The view's root for the gallery's table.
fendrel::AnyView make_arcs_view(fendrel::App& app);

}  // namespace fendrel_base::gallery
