// Scrolling with an overlay scrollbar. `Scrollable` turns a caller's div
// into a box that scrolls along one axis or both, keeping its scroll
// position in the window under its id; `scrollable` builds one whose id is
// the code location of the call, so each call site keeps one position per
// window. `ScrollbarLayer` is the overlay alone, over a div that already
// scrolls with a handle of its own (`ScrollableElement::scrollbar`).
#pragma once

#include <memory>
#include <source_location>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/scrollbar/scrollbar.h"

namespace fendrel_component::scroll::scrollable {

using fendrel_base::scrollbar::ScrollbarAxis;

// The scroll handle kept in the window under `id`, made at offset zero on
// first use.
fendrel::ScrollHandle scroll_handle_for(const fendrel::ElementId& id, fendrel::Window& window, fendrel::App& app);

// A component. The outer box (id `id`) takes the caller's sizes, flex
// settings and self alignment; inside it the area (`id`, "area") scrolls
// the caller's element, the content (`id`, "content"), which is at least as
// long as the area along the scrolling axis; over both lies the scrollbar
// (`id`, "scrollbar"). Wheel scrolling follows the wheel's own axis.
// Threading: main-thread-only; lives for one frame.
class Scrollable {
 public:
  Scrollable(fendrel::ElementId id, fendrel::Div element, ScrollbarAxis axis)
      : m_id(std::move(id)), m_element(std::move(element)), m_axis(axis) {}
  Scrollable(Scrollable&&) noexcept = default;
  Scrollable& operator=(Scrollable&&) noexcept = default;

  const fendrel::ElementId& id() const { return m_id; }
  ScrollbarAxis axis() const { return m_axis; }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::ElementId m_id;
  fendrel::Div m_element;
  ScrollbarAxis m_axis;
};

// `element` scrolling along `axis`, its id the code location of the call.
Scrollable scrollable(fendrel::Div element, ScrollbarAxis axis,
                      std::source_location location = std::source_location::current());

// A component: an absolutely placed layer filling its parent, holding a
// scrollbar (id `id`) bound to `handle` along `axis`. Threading: as
// `Scrollable`.
class ScrollbarLayer {
 public:
  ScrollbarLayer(fendrel::ElementId id, std::shared_ptr<const fendrel::ScrollHandle> handle, ScrollbarAxis axis)
      : m_id(std::move(id)), m_handle(std::move(handle)), m_axis(axis) {}

  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::ElementId m_id;
  std::shared_ptr<const fendrel::ScrollHandle> m_handle;
  ScrollbarAxis m_axis;
};

struct ScrollableElement {
  // `element` with a scrollbar layer over it as its last child, so the bar
  // is drawn above the other children; the layer's id is the code location
  // of the call. The caller makes `element` scroll with `handle` itself.
  static fendrel::Stateful<fendrel::Div> scrollbar(fendrel::Stateful<fendrel::Div> element,
                                                   const fendrel::ScrollHandle& handle, ScrollbarAxis axis,
                                                   std::source_location location = std::source_location::current());
};

}  // namespace fendrel_component::scroll::scrollable
