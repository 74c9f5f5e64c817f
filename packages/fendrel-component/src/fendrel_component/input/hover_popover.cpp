/*
 * Floats content next to a range of editor text, for hover answers here and for diagnostics
 * elsewhere. Popover does its work in request_layout: it finds the range on screen, builds and
 * measures the content, picks a position and stores it all in PopoverLayoutState. Prepaint and
 * paint then only use that state, so the three must run in this order. HoverPopover holds a hover
 * answer between frames and builds a new Popover on each render.
 */
#include "fendrel_component/input/hover_popover.h"

#include <algorithm>
#include <variant>

#include "fendrel/app/app.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/layout/available_space.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/popovers.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input::hover_popover {

using namespace fendrel;

namespace {

// Least gap, in logical pixels, kept to the window edge when choosing a side and clamping x.
constexpr float k_margin = 8.0f;

}  // namespace

// Prefers the space above the range, left-aligned with its start. With start.y at 100, a height of
// 92 still fits above and gives y = 8, while 93 goes below the line holding the range's end. If
// the width does not fit to the right of the start, the right edge is aligned with the range's
// end: in an 800 wide window with start.x 700, end.x 740 and width 300, x becomes 440.
Point<Pixels> place_popover(const AnchorGeometry& anchor, Size<Pixels> size, Size<Pixels> viewport) {
  const float w = size.width.value();
  const float h = size.height.value();
  const float vw = viewport.width.value();
  const float y = h > anchor.start.y.value() - k_margin ? anchor.end.y.value() + anchor.line_height.value()
                                                         : anchor.start.y.value() - h;
  float x = w > vw - anchor.start.x.value() - k_margin ? anchor.end.x.value() - w : anchor.start.x.value();
  // Content wider than the room beside its anchor would otherwise run off
  // the window's left or right side.
  if (w <= vw - 2 * k_margin)
    x = std::clamp(x, k_margin, vw - k_margin - w);
  else
    x = 0.0f;
  return {px(x), px(y)};
}

// Gives the range's two ends in the same coordinates as the editor's paint bounds. Empty before
// the first layout, or when either offset has no laid-out position; the popover then shows nothing
// for that frame.
std::optional<AnchorGeometry> anchor_geometry(const EditorState& editor, std::size_t start, std::size_t end) {
  const std::optional<fendrel_base::input::LastLayout>& layout = editor.last_layout();
  if (!layout)
    return std::nullopt;
  const auto at_start = editor.line_and_position_for_offset(start);
  const auto at_end = editor.line_and_position_for_offset(end);
  if (!at_start || !at_end)
    return std::nullopt;
  // Laid-out positions are relative to the bounds the text last painted in.
  const Point<Pixels> origin = editor.input_bounds().origin;
  return AnchorGeometry{{origin.x + at_start->point.x, origin.y + at_start->point.y},
                        {origin.x + at_end->point.x, origin.y + at_end->point.y},
                        layout->line_height};
}

std::pair<LayoutId, PopoverLayoutState> Popover::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                                App& app) {
  // Both exits request an empty, childless layout node: the content is laid out as its own root
  // and takes no room in the surrounding tree.
  const std::optional<AnchorGeometry> anchor = anchor_geometry(m_input.read(app), m_start, m_end);
  if (!anchor)
    return {window.request_layout(Style(), {}, app), PopoverLayoutState{}};

  const Size<Pixels> viewport = window.viewport_size();
  Div surface = div();
  {
    StyleRefinement& s = surface.style();
    s.flex_grow = 0.0f;
    s.flex_shrink = 0.0f;
    s.flex_basis = Length::automatic();
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(rems(0.25f)));
    s.text.font_size = rems(0.75f);
  }
  surface = styled::popover_style(std::move(surface), app);
  surface.style().corner_radii = Corners<AbsoluteLength>::Refinement::all(theme::Theme::global(app).radius);
  if (!app.has_global<styled::PopupSkin>())
    surface = auto(std::move(surface)).shadow_md();
  {
    StyleRefinement& s = surface.style();
    // The 200 floor is applied last and beats the window: a maximum of 500 in a 400 wide window
    // gives 384, but a 150 wide window still gives 200, which place_popover then puts at x = 0.
    const float limit = std::max(std::min(m_max_width.value(), viewport.width.value() - 16.0f), 200.0f);
    s.max_size.width = Length(px(limit));
    s.max_size.height = Length(px(std::min(viewport.height.value() - 16.0f, 320.0f)));
    s.overflow.y = Overflow::Scroll;
    // Comes after the defaults and size limits, so the caller's style can override any of them.
    s.refine(m_style);
  }
  if (m_content)
    surface.push_child(m_content(window, app));

  AnyElement content = into_any_element(
      deferred(std::move(surface).id(ElementId::name(SharedString::from_static("hover-popover-content"))))
          .with_priority(0));
  // The size must be known before placing, since both the side and the alignment depend on it.
  const Size<Pixels> size =
      content.layout_as_root({AvailableSpace::min_content(), AvailableSpace::min_content()}, window, app);
  const Point<Pixels> origin = place_popover(*anchor, size, viewport);

  const Bounds<Pixels> bounds{origin, size};
  const Point<Pixels> text_end{anchor->end.x, anchor->end.y + anchor->line_height};
  // Spans the popover and the anchored text, so the pointer can cross from one to the other inside
  // it. The empty bounds add just their corner points: a 200 by 52 popover at (100, 48) over text
  // from (100, 100) to a line bottom at (140, 120) gives (100, 48) to (300, 120).
  const Bounds<Pixels> move_region =
      bounds.union_with(Bounds<Pixels>{anchor->start, {}}).union_with(Bounds<Pixels>{text_end, {}});

  PopoverLayoutState state{origin, size, std::move(content), move_region};
  return {window.request_layout(Style(), {}, app), std::move(state)};
}

NoState Popover::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, PopoverLayoutState& state,
                          Window& window, App& app) {
  // The element's own bounds are ignored; the content goes to the origin computed during layout.
  if (state.content)
    window.with_absolute_element_offset(state.origin, [&] { state.content->prepaint(window, app); });
  return {};
}

// Writes only for a popover marked by shows_hover(), and only while the editor still has a hover
// entry, so other popovers leave the hover's bounds alone.
void Popover::record_hover_bounds(std::optional<Bounds<Pixels>> bounds, App& app) {
  if (!m_shows_hover)
    return;
  m_input.update(app, [&](EditorState& editor, Context<EditorState>&) {
    if (auto& hover = editor.extras().hover_popover)
      hover->popover_bounds = bounds;
  });
}

void Popover::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, PopoverLayoutState& state, NoState&,
                    Window& window, App& app) {
  if (!state.content) {
    // Clears the bounds of an earlier frame, which no longer match anything on screen.
    record_hover_bounds(std::nullopt, app);
    return;
  }
  state.content->paint(window, app);
  const Bounds<Pixels> bounds{state.origin, state.size};
  popovers::register_hover_dismissal(window, m_input, bounds, state.move_region);
  record_hover_bounds(bounds, app);
}

std::string hover_text(const Hover& hover) {
  using fendrel_base::input::MarkedString;
  using fendrel_base::input::MarkupContent;
  if (const auto* one = std::get_if<MarkedString>(&hover.contents))
    return one->value;
  if (const auto* markup = std::get_if<MarkupContent>(&hover.contents))
    return markup->value;
  // The remaining form is a list. Parts are joined by a blank line, so "a" and "b" give "a\n\nb";
  // an empty list gives an empty string, and leading empty parts add no separator.
  std::string joined;
  for (const MarkedString& part : std::get<std::vector<MarkedString>>(hover.contents)) {
    if (!joined.empty())
      joined += "\n\n";
    joined += part.value;
  }
  return joined;
}

Entity<HoverPopover> HoverPopover::make(const Entity<EditorState>& editor, Hover hover, std::size_t start,
                                        std::size_t end, App& app) {
  auto shared = std::make_shared<const Hover>(std::move(hover));
  return app.new_entity<HoverPopover>([&](Context<HoverPopover>&) {
    return HoverPopover(editor.downgrade(), std::move(shared), {start, end});
  });
}

AnyElement HoverPopover::render(Window&, Context<HoverPopover>&) {
  std::optional<Entity<EditorState>> editor = m_input.upgrade();
  if (!editor)
    return into_any_element(Empty{});
  // The strong editor handle goes into the per-frame popover, while this entity keeps only its
  // weak one.
  return into_any_element(Popover(ElementId::name(SharedString::from_static("hover-popover")), std::move(*editor),
                                  m_range.first, m_range.second,
                                  [text = SharedString(hover_text(*m_hover))](Window& window, App& app) {
                                    return into_any_element(popovers::render_markdown(
                                        SharedString::from_static("message"), text, window, app));
                                  })
                              .shows_hover());
}

}  // namespace fendrel_component::input::hover_popover
