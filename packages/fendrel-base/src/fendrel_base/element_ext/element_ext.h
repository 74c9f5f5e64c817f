// Lets a parent element learn where it was placed: `on_prepaint` appends a
// child that fills it without taking part in its layout, and hands that
// child's bounds, which are the parent's, to a callback at every prepaint.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/element/element.h"
#include "fendrel/geometry/bounds.h"

namespace fendrel_base::element_ext {

using PrepaintCallback = std::function<void(fendrel::Bounds<fendrel::Pixels>, fendrel::Window&, fendrel::App&)>;

// The child that reports the bounds: absolutely positioned at the parent's
// top-left corner and 100 % of its size, so the siblings stay where they
// are; it draws nothing. A canvas would do the same, but controls carry one
// each (every tooltip trigger does), so the probe keeps to a layout node:
// no style of its own to refine, nothing to paint. Threading:
// main-thread-only; lives for one frame and calls back at most once.
class PrepaintProbe {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::NoState;

  explicit PrepaintProbe(PrepaintCallback callback) : m_callback(std::move(callback)) {}
  PrepaintProbe(PrepaintProbe&&) noexcept = default;
  PrepaintProbe& operator=(PrepaintProbe&&) noexcept = default;

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                fendrel::Window& window, fendrel::App& app);
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                            fendrel::NoState&, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>, fendrel::NoState&,
             fendrel::NoState&, fendrel::Window&, fendrel::App&) {}

 private:
  PrepaintCallback m_callback;
};

PrepaintProbe prepaint_probe(PrepaintCallback callback);

// `callback(bounds, window, app)` once per drawn frame with the element's
// bounds in that frame. Works for any parent element (`Div`, a stateful div,
// the base controls); several hooks run in the order they were added. The
// element should be positioned (relative, absolute) so that the probe's
// 100 % refers to it.
template <class E>
E on_prepaint(E element, PrepaintCallback callback) {
  element.push_child(fendrel::into_any_element(prepaint_probe(std::move(callback))));
  return element;
}

}  // namespace fendrel_base::element_ext
