#include "fendrel_base/element_ext/element_ext.h"

#include "fendrel/app/app.h"
#include "fendrel/geometry/length.h"
#include "fendrel/style/style.h"

namespace fendrel_base::element_ext {

using namespace fendrel;

Canvas<void> prepaint_probe(PrepaintCallback callback) {
  Canvas<void> probe = canvas([callback = std::move(callback)](Bounds<Pixels> bounds, Window& window,
                                                              App& app) { callback(bounds, window, app); },
                              [](Bounds<Pixels>, NoState&, Window&, App&) {})
                           .position(Position::Absolute)
                           .size(Size<Length>{Length(relative(1)), Length(relative(1))});
  // Pinned to the top-left corner: left at its static place, a probe in a
  // block parent would sit below the children before it.
  probe.style().inset.top = Length(px(0));
  probe.style().inset.left = Length(px(0));
  return probe;
}

}  // namespace fendrel_base::element_ext
