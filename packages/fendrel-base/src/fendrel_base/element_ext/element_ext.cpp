#include "fendrel_base/element_ext/element_ext.h"

#include "fendrel/geometry/length.h"
#include "fendrel/style/style.h"
#include "fendrel/window/window.h"

namespace fendrel_base::element_ext {

using namespace fendrel;

namespace {

// Pinned to the top-left corner: left at its static place, a probe in a
// block parent would sit below the children before it.
Style probe_style() {
  Style style;
  style.position = Position::Absolute;
  style.inset.top = Length(px(0));
  style.inset.left = Length(px(0));
  style.size = Size<Length>{Length(relative(1)), Length(relative(1))};
  return style;
}

}  // namespace

std::pair<LayoutId, NoState> PrepaintProbe::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                           App& app) {
  static const Style style = probe_style();
  return {window.request_layout(style, {}, app), NoState{}};
}

NoState PrepaintProbe::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                                Window& window, App& app) {
  if (PrepaintCallback callback = std::exchange(m_callback, nullptr))
    callback(bounds, window, app);
  return {};
}

PrepaintProbe prepaint_probe(PrepaintCallback callback) { return PrepaintProbe(std::move(callback)); }

}  // namespace fendrel_base::element_ext
