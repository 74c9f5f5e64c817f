// The scrollable area and the scrollbar layer.
#include "fendrel_component/scroll/scrollable.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_component::scroll::scrollable {

using namespace fendrel;

namespace {

// The part's id is nested under the component's id, so "area" in one scrollable differs from
// "area" in another. The name is kept as a static string, so pass a literal.
ElementId scrollable_part(const ElementId& id, const char* name) {
  return ElementId::named_child(id, SharedString::from_static(name));
}

// The layer over a scrolled area that holds its scrollbar.
Div scrollable_layer(fendrel_base::scrollbar::Scrollbar bar) {
  Div layer = div();
  StyleRefinement& s = layer.style();
  s.position = Position::Absolute;
  // A zero inset on all four edges stretches the absolute layer over its parent without taking
  // room from the siblings.
  s.inset = EdgesRefinement<Length>::all(Length(px(0)));
  layer.push_child(into_any_element(std::move(bar)));
  return layer;
}

}  // namespace

// The window runs the factory only when it holds nothing under this id. Later frames get the same
// handle back, which is how the scroll position outlives a component rebuilt every frame.
ScrollHandle scroll_handle_for(const ElementId& id, Window& window, App& app) {
  const Entity<ScrollHandle> kept =
      window.use_keyed_state<ScrollHandle>(id, app, [](Window&, Context<ScrollHandle>&) { return ScrollHandle(); });
  return kept.read(app);
}

Stateful<Div> Scrollable::render(Window& window, App& app) && {
  // 1. The handle; a copy shares its offset.
  const ScrollHandle handle = scroll_handle_for(m_id, window, app);

  // 2. What the caller set of the box's own layout goes to the outer box.
  const StyleRefinement& given = m_element.style();
  // Filled before step 3, because `given` refers into `m_element`, which is moved from there.
  StyleRefinement outer_style;
  // Copies only what the caller set. An unset field stays unset, so the refine in step 5 keeps the
  // full-size default: with a width of 200 px and no height, the outer box is 200 px wide and as
  // high as its parent.
  auto take = [](auto& into, const auto& from) {
    if (from)
      into = from;
  };
  take(outer_style.size.width, given.size.width);
  take(outer_style.size.height, given.size.height);
  take(outer_style.min_size.width, given.min_size.width);
  take(outer_style.min_size.height, given.min_size.height);
  take(outer_style.max_size.width, given.max_size.width);
  take(outer_style.max_size.height, given.max_size.height);
  take(outer_style.flex_grow, given.flex_grow);
  take(outer_style.flex_shrink, given.flex_shrink);
  take(outer_style.flex_basis, given.flex_basis);
  take(outer_style.align_self, given.align_self);
  if (m_axis != ScrollbarAxis::Vertical)
    outer_style.overflow.x = Overflow::Hidden;
  if (m_axis != ScrollbarAxis::Horizontal)
    outer_style.overflow.y = Overflow::Hidden;

  // 3. The content: sized by what it holds along the axis, never shorter
  // than the area.
  Stateful<Div> content = std::move(m_element).id(scrollable_part(m_id, "content"));
  // The flex settings now belong to the outer box and are reset here. If the content could shrink,
  // 900 px of it in a 300 px area would be squeezed to fit and leave nothing to scroll.
  StyleRefinement& c = content.style();
  c.flex_grow = 0.0f;
  c.flex_shrink = 0.0f;
  c.flex_basis = Length::automatic();
  if (m_axis != ScrollbarAxis::Horizontal) {
    c.size.height = Length::automatic();
    // Content of 120 px in a 300 px area is laid out 300 px high, so its background fills the
    // area.
    c.min_size.height = Length(relative(1.0f));
  }
  if (m_axis != ScrollbarAxis::Vertical) {
    c.size.width = Length::automatic();
    c.min_size.width = Length(relative(1.0f));
  }

  // 4. The area that scrolls.
  Stateful<Div> area = div().id(scrollable_part(m_id, "area"));
  StyleRefinement& a = area.style();
  a.size.width = Length(relative(1.0f));
  a.size.height = Length(relative(1.0f));
  a.display = Display::Flex;
  // With a single axis the flex direction follows it, so the content's basis, grow and shrink act
  // along the scrolling axis.
  switch (m_axis) {
    case ScrollbarAxis::Vertical:
      a.flex_direction = FlexDirection::Column;
      a.overflow.y = Overflow::Scroll;
      break;
    case ScrollbarAxis::Horizontal:
      a.flex_direction = FlexDirection::Row;
      a.overflow.x = Overflow::Scroll;
      break;
    case ScrollbarAxis::Both:
      a.overflow.x = Overflow::Scroll;
      a.overflow.y = Overflow::Scroll;
      break;
  }
  a.restrict_scroll_to_axis = true;
  std::move(area).track_scroll(handle);
  area.push_child(into_any_element(std::move(content)));

  // 5. and 6. The outer box, with the area and the scrollbar over it.
  Stateful<Div> outer = div().id(m_id);
  StyleRefinement& o = outer.style();
  o.size.width = Length(relative(1.0f));
  o.size.height = Length(relative(1.0f));
  // The order matters: the caller's sizes override the full-size defaults, and the relative
  // position set afterwards anchors the absolute scrollbar layer to this box.
  o.refine(outer_style);
  o.position = Position::Relative;
  outer.push_child(into_any_element(std::move(area)));
  // The bar shares the handle that the area tracks, so both work on one offset. As a sibling of
  // the area, not a child, it stays in place while the content moves.
  outer.push_child(into_any_element(scrollable_layer(
      fendrel_base::scrollbar::Scrollbar(handle).id(scrollable_part(m_id, "scrollbar")).axis(m_axis))));
  return outer;
}

// Calls in a loop share one location and so one id; build `Scrollable` directly with distinct ids
// where each needs its own position.
Scrollable scrollable(Div element, ScrollbarAxis axis, std::source_location location) {
  return Scrollable(ElementId::code_location(location), std::move(element), axis);
}

Div ScrollbarLayer::render(Window&, App&) && {
  // Without a handle the bar gets a new one at each render, tied to no scrolling area.
  const ScrollHandle handle = m_handle ? *m_handle : ScrollHandle();
  return scrollable_layer(fendrel_base::scrollbar::Scrollbar(handle).id(std::move(m_id)).axis(m_axis));
}

Stateful<Div> ScrollableElement::scrollbar(Stateful<Div> element, const ScrollHandle& handle, ScrollbarAxis axis,
                                           std::source_location location) {
  // The layer owns a copy of the handle, which shares the caller's offset and does not depend on
  // the reference staying valid.
  element.push_child(into_any_element(
      ScrollbarLayer(ElementId::code_location(location), std::make_shared<const ScrollHandle>(handle), axis)));
  return element;
}

}  // namespace fendrel_component::scroll::scrollable
