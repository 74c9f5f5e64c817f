// The window border: the band and the line around the content, the drop
// shadows of an untiled window, the resize zones and the press that starts
// a resize from one of them.
#include "fendrel_component/window_border/window_border.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::window_border {

using namespace fendrel;

namespace {

// A length the border can use: 0 for a negative or non-finite one.
float window_border_length(float value) { return std::isfinite(value) && value > 0 ? value : 0.0f; }

// An edge the window manager has tiled has no band, so its inset is 0. With a band of 20 and only
// the top tiled the result is {0, 20, 20, 20}, in the order top, right, bottom, left. `render`
// pads by these insets and the press handler tests against them, so both place the content's edges
// through this one function.
Edges<Pixels> window_border_insets(Tiling tiling, Pixels band) {
  return {tiling.top ? px(0) : band, tiling.right ? px(0) : band, tiling.bottom ? px(0) : band,
          tiling.left ? px(0) : band};
}

// The closed rectangle from (x0, y0) to (x1, y1), empty when inverted.
Bounds<Pixels> window_border_rect(float x0, float y0, float x1, float y1) {
  // Bounds hold an origin and a size, so an inverted pair must be cut to 0 rather than give a
  // negative size. It happens when the viewport is narrower than its insets: width 30, insets of
  // 20 and a margin of 4 make the top zone run from 16 to 14, and its width becomes 0.
  return {{px(x0), px(y0)}, {px(std::max(x1 - x0, 0.0f)), px(std::max(y1 - y0, 0.0f))}};
}

float window_border_zoom(const Window& window) {
  // A zoom that is zero, negative or not finite counts as 1, so the product handed to the platform
  // in `render` stays a usable length.
  const float zoom = window.zoom();
  return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0f;
}

}  // namespace

// Each side of the content gets a band of `margin` to either side of its line, and the point is
// tested against the four of them. With an 800 by 600 viewport, insets of 20 and a margin of 4,
// the point (18, 22) lies in the left band (16 to 24) and in the top band (16 to 24), so the
// answer is the top left corner. A NaN coordinate fails its comparisons and gives none.
std::optional<ResizeEdge> resize_edge(Edges<Pixels> insets, Tiling tiling, Point<Pixels> point, Size<Pixels> viewport,
                                      Pixels margin) {
  const float m = window_border_length(margin.value());
  const float il = insets.left.value();
  const float it = insets.top.value();
  // The right and bottom content lines are measured from the viewport's far side: 800 wide with a
  // right inset of 20 puts `re` at 780.
  const float re = viewport.width.value() - insets.right.value();
  const float be = viewport.height.value() - insets.bottom.value();
  const float x = point.x.value();
  const float y = point.y.value();
  // These two limit a band to the content's length plus the margin at both ends. Without them a
  // press far out in the shadow, level with the top line but at x = 5, would start a resize from
  // the top.
  const bool across = il - m <= x && x <= re + m;
  const bool down = it - m <= y && y <= be + m;
  const bool top = across && it - m <= y && y <= it + m;
  const bool bottom = across && be - m <= y && y <= be + m;
  const bool left = down && il - m <= x && x <= il + m;
  const bool right = down && re - m <= x && x <= re + m;

  // A corner needs both of its sides untiled. With the top tiled and the left free, a press in the
  // top left square matches no corner, skips the top and comes out as a left resize.
  if (top && left && !tiling.top && !tiling.left)
    return ResizeEdge::TopLeft;
  if (top && right && !tiling.top && !tiling.right)
    return ResizeEdge::TopRight;
  if (!tiling.bottom) {
    if (bottom && left && !tiling.left)
      return ResizeEdge::BottomLeft;
    if (bottom && right && !tiling.right)
      return ResizeEdge::BottomRight;
  }
  // Two opposite bands can both match only where the content is no larger than two margins across;
  // top then wins over bottom and left over right, by the order of these tests.
  if (top && !tiling.top)
    return ResizeEdge::Top;
  if (bottom && !tiling.bottom)
    return ResizeEdge::Bottom;
  if (left && !tiling.left)
    return ResizeEdge::Left;
  if (right && !tiling.right)
    return ResizeEdge::Right;
  return std::nullopt;
}

CursorStyle resize_cursor(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::Top:
    case ResizeEdge::Bottom:
      return CursorStyle::ResizeUpDown;
    case ResizeEdge::Left:
    case ResizeEdge::Right:
      return CursorStyle::ResizeLeftRight;
    case ResizeEdge::TopLeft:
    case ResizeEdge::BottomRight:
      return CursorStyle::ResizeUpLeftDownRight;
    case ResizeEdge::TopRight:
    case ResizeEdge::BottomLeft:
      return CursorStyle::ResizeUpRightDownLeft;
  }
  // Reached only by a value that no case names. Leaving out a `default` lets a compiler warn when
  // an enumerator is added without a cursor.
  return CursorStyle::Arrow;
}

// The lines and margins are worked out as in `resize_edge`, so the cursor shown over a place
// matches the resize a press there starts; change the two together. For an 800 by 600 viewport,
// insets of 20 and a margin of 4, the top zone starts at (16, 16) and is 768 by 8, and the top
// left corner is the 8 by 8 square at the same origin.
std::vector<HitZone> resize_hit_zones(Edges<Pixels> insets, Tiling tiling, Size<Pixels> viewport, Pixels margin) {
  std::vector<HitZone> zones;
  if (tiling == Tiling::tiled())
    return zones;
  const float m = window_border_length(margin.value());
  const float il = insets.left.value();
  const float it = insets.top.value();
  const float re = viewport.width.value() - insets.right.value();
  const float be = viewport.height.value() - insets.bottom.value();
  if (!tiling.top)
    zones.push_back({ResizeEdge::Top, window_border_rect(il - m, it - m, re + m, it + m)});
  if (!tiling.bottom)
    zones.push_back({ResizeEdge::Bottom, window_border_rect(il - m, be - m, re + m, be + m)});
  if (!tiling.left)
    zones.push_back({ResizeEdge::Left, window_border_rect(il - m, it - m, il + m, be + m)});
  if (!tiling.right)
    zones.push_back({ResizeEdge::Right, window_border_rect(re - m, it - m, re + m, be + m)});
  // The edge zones above run the whole length, corners included. The corner squares come after
  // them so that their diagonal cursor lies on top.
  if (!tiling.top) {
    if (!tiling.left)
      zones.push_back({ResizeEdge::TopLeft, window_border_rect(il - m, it - m, il + m, it + m)});
    if (!tiling.right)
      zones.push_back({ResizeEdge::TopRight, window_border_rect(re - m, it - m, re + m, it + m)});
  }
  if (!tiling.bottom) {
    if (!tiling.left)
      zones.push_back({ResizeEdge::BottomLeft, window_border_rect(il - m, be - m, il + m, be + m)});
    if (!tiling.right)
      zones.push_back({ResizeEdge::BottomRight, window_border_rect(re - m, be - m, re + m, be + m)});
  }
  return zones;
}

Pixels effective_shadow_size(float shadow_size, bool transparent) {
  return px(transparent ? window_border_length(shadow_size) : 0.0f);
}

// Consumes the builder: the children are moved out, into the result. Server-side decorations
// return early with just the children. Otherwise the result is a backdrop padded by the shadow
// band, holding the framed content and, over it, the canvas of resize cursors.
AnyElement WindowBorder::render(Window& window, App& app) && {
  PlatformWindow& platform = window.platform_window();
  const Decorations decorations = platform.window_decorations();
  if (!decorations.is_client()) {
    // A single child is handed back without a wrapper. With none or several, a div filling the
    // parent takes its place, so the caller still gets one element.
    if (m_children.size() == 1)
      return std::move(m_children.front());
    Div all = div();
    all.style().size.width = Length(relative(1));
    all.style().size.height = Length(relative(1));
    for (AnyElement& element : m_children)
      all.push_child(std::move(element));
    return into_any_element(std::move(all));
  }

  const Tiling tiling = decorations.tiling;
  const bool transparent = platform.background_appearance() != WindowBackgroundAppearance::Opaque;
  const Pixels band = effective_shadow_size(m_shadow_size, transparent);
  const Pixels margin = px(window_border_length(m_resize_margin));

  // The window keeps the band in its own pixels; the window manager hears
  // of it in the platform's, every frame (the shell skips telling it a
  // width it already has, which would be a round trip to the display
  // server).
  window.set_client_inset(band);
  // A band of 20 at a zoom of 1.5 is reported to the platform as 30.
  platform.set_client_inset(px(band.value() * window_border_zoom(window)));

  const Edges<Pixels> insets = window_border_insets(tiling, band);
  const bool dark = theme::Theme::global(app).mode == theme::ThemeMode::Dark;
  const Hsla line_color{0, 0, dark ? 0.2f : 0.8f, 1};
  // An inactive window's shadows are drawn at 0.7 of the active strength: 0.18 × 0.7 = 0.126.
  const float alpha = window.is_window_active() ? 0.18f : 0.126f;

  Stateful<Div> backdrop = div().id(ElementId::name(SharedString::from_static("window-backdrop")));
  {
    StyleRefinement& s = backdrop.style();
    s.background = Fill(Hsla::transparent_black());
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.overflow.x = s.overflow.y = Overflow::Hidden;
    s.size.width = Length(relative(1));
    s.size.height = Length(relative(1));
    s.padding.top = DefiniteLength(insets.top);
    s.padding.right = DefiniteLength(insets.right);
    s.padding.bottom = DefiniteLength(insets.bottom);
    s.padding.left = DefiniteLength(insets.left);
  }
  // The handler keeps the band and margin of this frame but asks for decorations, pointer and
  // viewport again when the press comes, since the tiling may have changed since the last render.
  std::move(backdrop).on_mouse_down(MouseButton::Left, [band, margin](const MouseDownEvent&, Window& window, App&) {
    const Decorations now = window.platform_window().window_decorations();
    if (!now.is_client() || now.tiling == Tiling::tiled())
      return;
    const std::optional<ResizeEdge> edge = resize_edge(window_border_insets(now.tiling, band), now.tiling,
                                                       window.mouse_position(), window.viewport_size(), margin);
    if (edge && window.is_resizable())
      window.platform_window().start_window_resize(*edge);
  });

  Div frame = div();
  {
    StyleRefinement& s = frame.style();
    s.mouse_cursor = CursorStyle::Arrow;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // A basis and minimum of 0 together with growing let the frame take what the padding leaves,
    // and shrink below its content's own size instead of pushing into the band.
    s.flex_basis = Length(relative(0));
    s.min_size.width = Length(px(0));
    s.min_size.height = Length(px(0));
    s.overflow.x = s.overflow.y = Overflow::Hidden;
    s.background = Fill(Hsla::transparent_black());
    s.border_color = line_color;
    s.border_widths.top = AbsoluteLength(px(tiling.top ? 0.0f : 1.0f));
    s.border_widths.right = AbsoluteLength(px(tiling.right ? 0.0f : 1.0f));
    s.border_widths.bottom = AbsoluteLength(px(tiling.bottom ? 0.0f : 1.0f));
    s.border_widths.left = AbsoluteLength(px(tiling.left ? 0.0f : 1.0f));
    // No room for a shadow without a band.
    if (!tiling.is_tiled() && band.value() > 0)
      s.box_shadow = {BoxShadow{Hsla{0, 0, 0, alpha}, Point<Pixels>{px(0), px(2)}, px(10), px(-1)},
                      BoxShadow{Hsla{0, 0, 0, alpha}, Point<Pixels>{px(0), px(1)}, px(3), px(0)}};
  }
  // Mouse moves over the content stop here and do not bubble on to the elements around the frame.
  std::move(frame).on_mouse_move([](const MouseMoveEvent&, Window&, App& app) { app.set_propagate_event(false); });
  for (AnyElement& element : m_children)
    frame.push_child(std::move(element));
  backdrop.push_child(into_any_element(std::move(frame)));

  // The zones are one canvas of hitboxes, each with its cursor, above the
  // content: one element in the layout, not one per zone.
  std::vector<HitZone> zones = resize_hit_zones(insets, tiling, window.viewport_size(), margin);
  // The first callback inserts the hitboxes and returns them; the second receives that list and
  // ties a cursor to each id. The zones are captured by copy because the callbacks run after
  // `render` has returned. Presses are not handled here but by the backdrop's own handler.
  auto overlay = canvas(
      [zones](Bounds<Pixels>, Window& window, App&) {
        std::vector<std::pair<Hitbox, CursorStyle>> hits;
        hits.reserve(zones.size());
        for (const HitZone& zone : zones)
          hits.emplace_back(window.insert_hitbox(zone.bounds, HitboxMode::PassThrough), resize_cursor(zone.edge));
        return hits;
      },
      [](Bounds<Pixels>, std::vector<std::pair<Hitbox, CursorStyle>>& hits, Window& window, App&) {
        for (const auto& [hitbox, cursor] : hits)
          window.set_cursor_style(cursor, hitbox.id);
      });
  {
    StyleRefinement& s = overlay.style();
    // Out of the column's flow, so the overlay takes no room from the frame and spans the whole
    // backdrop, band included.
    s.position = Position::Absolute;
    s.inset.top = Length(px(0));
    s.inset.left = Length(px(0));
    s.size.width = Length(relative(1));
    s.size.height = Length(relative(1));
  }
  backdrop.push_child(into_any_element(std::move(overlay)));
  return into_any_element(std::move(backdrop));
}

}  // namespace fendrel_component::window_border
