#include "fendrel_base/element_ext/element_ext.h"

#include "fendrel/app/app.h"
#include "fendrel/geometry/length.h"
#include "fendrel/style/style.h"

namespace fendrel_base::element_ext {

using namespace fendrel;

Canvas<void> prepaint_probe(PrepaintCallback callback) {
  return canvas([callback = std::move(callback)](Bounds<Pixels> bounds, Window& window,
                                                App& app) { callback(bounds, window, app); },
                [](Bounds<Pixels>, NoState&, Window&, App&) {})
      .position(Position::Absolute)
      .size(Size<Length>{Length(relative(1)), Length(relative(1))});
}

}  // namespace fendrel_base::element_ext
