// The popover's render over the base popover, its panel with the entering
// animation, the arrow's geometry and painter, and the bare panel of the
// hover card.
#include "fendrel_component/popover/popover.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::popover {

using namespace fendrel;
using fendrel_base::popover::PopoverState;

namespace {

// The positioner's answer in the latest frame, with the trigger's bounds.
struct PopoverLastPosition {
  fendrel_base::positioner::ResolvedPosition position;
  // The arrow aims at a point on these bounds, chosen by arrow_target.
  Bounds<Pixels> trigger;
};
using PopoverPositionCell = std::shared_ptr<std::optional<PopoverLastPosition>>;

// Compares by total_cmp rather than `<`, which is false whenever either side is NaN. A tie returns
// `a`.
float popover_min(float a, float b) { return total_cmp(a, b) <= 0 ? a : b; }
float popover_max(float a, float b) { return total_cmp(a, b) >= 0 ? a : b; }

// What the arrow painter needs; moved into the canvas.
struct PopoverArrow {
  // Shared with the base popover's position callback, which fills it; it is empty until the
  // positioner has answered.
  PopoverPositionCell last;
  PopoverPlacement placement;
  Hsla fill;
  Hsla outline;
  // Both the arrow's height and half the length of its base, before arrow_points narrows the base
  // to fit the panel.
  Pixels size;
  // The length at each end of the panel's edge that the arrow's base keeps clear of, so that it
  // does not sit on the rounded corner.
  Pixels corner;
  bool surface;
};

// Paints in three layers whose order matters: the filled triangle, then the seam over the panel's
// outline, then the arrow's own outline, which the seam would otherwise cover.
void popover_paint_arrow(const PopoverArrow& arrow, Bounds<Pixels> panel, Window& window) {
  if (!*arrow.last)
    return;
  // The point is passed on as a rectangle of zero size, so the centre that arrow_points takes of
  // it is the point itself.
  const Point<Pixels> target = arrow_target(arrow.placement, (*arrow.last)->trigger);
  const ArrowSide side = arrow_side(arrow.placement);
  const std::array<Point<Pixels>, 3> p =
      arrow_points(panel, Bounds<Pixels>{target, {px(0), px(0)}}, side, arrow.size, arrow.corner);
  if (!arrow_paints(p))
    return;
  PathBuilder fill = PathBuilder::fill();
  fill.move_to(p[0]);
  fill.line_to(p[1]);
  fill.line_to(p[2]);
  fill.close();
  if (base::Result<Path<Pixels>> path = std::move(fill).build())
    window.paint_path(std::move(*path), arrow.fill);

  // The seam: covers the panel's outline under the arrow's base.
  const bool across = side == ArrowSide::Top || side == ArrowSide::Bottom;
  // p[0] and p[2] are the ends of the base, with p[2] at the larger coordinate, so this is not
  // negative.
  const float half_base = across ? (p[2].x - p[0].x).value() / 2 : (p[2].y - p[0].y).value() / 2;
  // The seam stops up to 1 px short of each end of the base, to stay within the arrow's slanted
  // sides. A base of 12 px gives d = 1 and a seam 10 px long and 2 px thick, lying half inside the
  // panel and half outside.
  const float d = popover_min(half_base, 1.0f);
  Bounds<Pixels> seam;
  if (across)
    seam = {{p[0].x + px(d), p[0].y - px(1)}, {p[2].x - p[0].x - px(2 * d), px(2)}};
  else
    seam = {{p[0].x - px(1), p[0].y + px(d)}, {px(2), p[2].y - p[0].y - px(2 * d)}};
  // A base of 2 px or less leaves no length: half_base 0.5 gives d = 0.5 and 1 - 2 * 0.5 = 0, so
  // no seam is painted.
  if (seam.size.width.value() > 0 && seam.size.height.value() > 0)
    window.paint_quad(PaintQuad{seam, {}, solid_background(arrow.fill), {}, Hsla{}, BorderStyle::Solid});

  // The stroke runs from one end of the base over the tip to the other and is not closed; a closed
  // path would draw a line between the panel and its arrow.
  if (arrow.surface) {
    PathBuilder stroke = PathBuilder::stroke(px(1));
    stroke.move_to(p[0]);
    stroke.line_to(p[1]);
    stroke.line_to(p[2]);
    if (base::Result<Path<Pixels>> path = std::move(stroke).build())
      window.paint_path(std::move(*path), arrow.outline);
  }
}

// The opacity and the shadows' alpha follow the eased progress; without an
// arrow the panel also slides in from 8 px nearer the trigger.
Stateful<Div> popover_enter_step(Stateful<Div> panel, float x, PopoverPlacement placement, bool arrow,
                                 const std::vector<BoxShadow>& shadows) {
  StyleRefinement& s = panel.style();
  s.opacity = x;
  if (!shadows.empty()) {
    // Each step scales a fresh copy of the full shadows, so the factors of successive frames do
    // not multiply up.
    std::vector<BoxShadow> faded = shadows;
    // The cube keeps the shadow behind the panel's opacity: at x = 0.5 the panel is at 0.5 but the
    // shadow's alpha is multiplied by 0.125. The clamp keeps the factor within 0 to 1 whatever the
    // easing returns.
    const float k = std::clamp(x * x * x, 0.0f, 1.0f);
    for (BoxShadow& shadow : faded)
      shadow.color.a *= k;
    s.box_shadow = std::move(faded);
  }
  // The arrow is drawn from the panel's bounds and aimed at the trigger, so a panel with an arrow
  // only fades and keeps its place.
  if (arrow)
    return panel;
  // Falls from 8 px at x = 0 through 4 px at 0.5 to nothing at 1, where the panel rests in its
  // final place.
  const float offset = 8.0f * (1.0f - x);
  switch (placement) {
    case PopoverPlacement::BelowStart:
    case PopoverPlacement::BelowEnd:
    case PopoverPlacement::BelowCenter:
      // A negative top inset lifts a panel that lies below the trigger towards it. The insets work
      // as shifts because render makes the panel relatively positioned.
      s.inset.top = Length(px(-offset));
      break;
    case PopoverPlacement::AboveStart:
    case PopoverPlacement::AboveEnd:
    case PopoverPlacement::AboveCenter:
      s.inset.top = Length(px(offset));
      break;
    case PopoverPlacement::Right:
      s.inset.left = Length(px(-offset));
      break;
    case PopoverPlacement::Left:
      s.inset.left = Length(px(offset));
      break;
  }
  return panel;
}

// The common start of the popover's panel and of render_popover_content. Without `surface` it is
// an unstyled column, with neither the theme's popover look nor its padding.
Stateful<Div> popover_bare_panel(bool surface, const App& app) {
  Stateful<Div> panel = div().id("content");
  panel.style().display = Display::Flex;
  panel.style().flex_direction = FlexDirection::Column;
  if (surface) {
    panel = styled::popover_style(std::move(panel), app);
    panel.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(rems(0.75f)));
  }
  return panel;
}

}  // namespace

// Start and End placements aim at a corner of the trigger, the centred ones at the middle of an
// edge. For a trigger at (100, 50) of 80 by 20, BelowStart gives (100, 70), BelowCenter (140, 70)
// and Right (180, 60). Keeping the arrow off the panel's corners is left to arrow_points.
Point<Pixels> arrow_target(PopoverPlacement placement, Bounds<Pixels> t) {
  const Pixels left = t.origin.x;
  const Pixels right = t.origin.x + t.size.width;
  const Pixels top = t.origin.y;
  const Pixels bottom = t.origin.y + t.size.height;
  const Pixels mid_x = t.origin.x + t.size.width / 2;
  const Pixels mid_y = t.origin.y + t.size.height / 2;
  switch (placement) {
    case PopoverPlacement::BelowStart:
      return {left, bottom};
    case PopoverPlacement::BelowEnd:
      return {right, bottom};
    case PopoverPlacement::AboveStart:
      return {left, top};
    case PopoverPlacement::AboveEnd:
      return {right, top};
    case PopoverPlacement::BelowCenter:
      return {mid_x, bottom};
    case PopoverPlacement::AboveCenter:
      return {mid_x, top};
    case PopoverPlacement::Right:
      return {right, mid_y};
    case PopoverPlacement::Left:
      return {left, mid_y};
  }
  return {left, bottom};
}

std::array<Point<Pixels>, 3> arrow_points(Bounds<Pixels> panel, Bounds<Pixels> target, ArrowSide side, Pixels size,
                                          Pixels corner) {
  // True when the base lies on a horizontal edge. `lo` and `hi` are then the panel's ends in x,
  // otherwise in y, so one calculation serves all four sides.
  const bool across = side == ArrowSide::Top || side == ArrowSide::Bottom;
  const float lo = across ? panel.origin.x.value() : panel.origin.y.value();
  const float hi = lo + (across ? panel.size.width.value() : panel.size.height.value());
  const float half = (hi - lo) / 2;
  float sz = size.value();
  float cr = corner.value();
  // A size that is not a length draws nothing: all three points meet.
  if (!std::isfinite(sz) || sz < 0)
    sz = 0;
  if (!std::isfinite(cr) || cr < 0)
    cr = 0;
  // Half the base, never more than half the panel's edge, so the base cannot stick out past a
  // narrow panel.
  const float s = popover_max(0.0f, popover_min(sz, half));
  // The least distance from either end of the edge to the arrow's centre: the corner plus half the
  // base. The cap at `half` keeps lo + e from passing hi - e, so the range for the centre never
  // turns inside out.
  const float e = popover_max(0.0f, popover_min(half, cr + s));
  const float centre = across ? target.origin.x.value() + target.size.width.value() / 2
                              : target.origin.y.value() + target.size.height.value() / 2;
  // Follows the target as far as the corners allow. A panel from 100 to 300 with size 6 and corner
  // 8 has s = 6 and e = 14, so a target at 100 moves to 114 and the base runs from 108 to 120. If
  // the result is not finite, the middle of the edge is used, or 0 if that is not finite either.
  float c = popover_min(popover_max(centre, lo + e), hi - e);
  if (!std::isfinite(c))
    c = std::isfinite(lo + half) ? lo + half : 0.0f;
  const float top = panel.origin.y.value();
  const float bottom = top + panel.size.height.value();
  const float left = panel.origin.x.value();
  const float right = left + panel.size.width.value();
  // Each case gives the base's lower end, the tip, then its upper end, an order the painter relies
  // on. The tip stands out by `sz`, not `s`: on a panel 8 px wide, a size of 6 narrows the base to
  // 8 px but keeps the height of 6.
  switch (side) {
    case ArrowSide::Top:
      return {{{px(c - s), px(bottom)}, {px(c), px(bottom + sz)}, {px(c + s), px(bottom)}}};
    case ArrowSide::Bottom:
      return {{{px(c - s), px(top)}, {px(c), px(top - sz)}, {px(c + s), px(top)}}};
    case ArrowSide::Left:
      return {{{px(right), px(c - s)}, {px(right + sz), px(c)}, {px(right), px(c + s)}}};
    case ArrowSide::Right:
      return {{{px(left), px(c - s)}, {px(left - sz), px(c)}, {px(left), px(c + s)}}};
  }
  return {};
}

// The finite check comes first because a NaN or an infinity in any point would spoil the area
// below.
bool arrow_paints(const std::array<Point<Pixels>, 3>& p) {
  for (const Point<Pixels>& point : p)
    if (!std::isfinite(point.x.value()) || !std::isfinite(point.y.value()))
      return false;
  // The cross product of two sides, which is twice the triangle's area with a sign that depends on
  // direction; hence the fabs. A base of 12 and a height of 6 give 72, while a size of 0 gives 0
  // and is not painted.
  const float area = (p[1].x - p[0].x).value() * (p[2].y - p[0].y).value() -
                     (p[2].x - p[0].x).value() * (p[1].y - p[0].y).value();
  return std::fabs(area) > 1e-3f;
}

Stateful<Div> render_popover_content(PopoverPlacement placement, bool surface, Window&, App& app) {
  Stateful<Div> panel = popover_bare_panel(surface, app);
  // Only a panel above the trigger is offset from its bottom edge; the other three sides take the
  // offset at the top.
  switch (arrow_side(placement)) {
    case ArrowSide::Top:
      panel.style().inset.bottom = Length(rems(0.25f));
      break;
    default:
      panel.style().inset.top = Length(rems(0.25f));
      break;
  }
  return panel;
}

// Writes into the popover's own style, which render lays over the theme's panel, so what is set
// here wins. Border, backdrop and shadows that the look lacks leave the style as it was.
Popover&& Popover::floating_surface(const FloatingLook& look, Pixels radius) && {
  StyleRefinement& s = m_style;
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(radius));
  switch (look.kind) {
    case FloatingLook::Kind::KitSurface:
      s.background = Fill(look.surface);
      if (look.border)
        s.border_color = *look.border;
      if (look.backdrop)
        s.backdrop = *look.backdrop;
      if (!look.shadows.empty())
        s.box_shadow = look.shadows;
      break;
    case FloatingLook::Kind::Glass: {
      // The panel's own fill is fully transparent, because the canvas below paints the glass and a
      // fill would tint it.
      s.background = Fill(Hsla{0, 0, 0, 0});
      const Hsla shade{0, 0, 0, look.dark ? 0.3f : 0.12f};
      s.box_shadow = std::vector<BoxShadow>{
          {shade, {px(0), px(8)}, px(12), px(-4), false},
          {shade, {px(0), px(2)}, px(3), px(-1), false},
      };
      // The painter runs long after this call has returned, so it holds its own copies of
      // `frosted` and the radius rather than a reference to `look`. With no frosted painter set,
      // it draws nothing.
      auto glass = canvas([](Bounds<Pixels>, Window&, App&) {},
                          [frosted = look.frosted, radius](Bounds<Pixels> bounds, NoState&, Window& window, App& app) {
                            if (frosted && *frosted)
                              (*frosted)(bounds, radius, window, app);
                          });
      // Over the whole padding box and under the content: painted first.
      glass.style().position = Position::Absolute;
      glass.style().inset.top = Length(px(0));
      glass.style().inset.left = Length(px(0));
      glass.style().size.width = Length(relative(1));
      glass.style().size.height = Length(relative(1));
      // Kept apart from the ordinary children so that render can put it ahead of the content,
      // whatever order the builder's methods were called in.
      m_under.push_back(into_any_element(std::move(glass)));
      break;
    }
    case FloatingLook::Kind::Plain:
      s.background = Fill(look.surface);
      break;
  }
  return std::move(*this);
}

Popover&& Popover::trigger(button::Button trigger) {
  // Must be read before the next statement moves the button away. Render uses it as the popover's
  // label.
  m_trigger_name = trigger.accessible_name();
  // The builder is good for one call, since it moves the button out of its holder.
  m_trigger.emplace([button = std::make_shared<button::Button>(std::move(trigger))](
                        bool open, A11yActionHandler press, Window&, App&) mutable {
    button::Button shown = std::move(*button);
    if (open)
      shown = auto(std::move(shown)).highlighted(true);
    // The handler is empty when render uses the plain trigger path, and the button's own click
    // action is then left alone.
    if (press)
      shown = auto(std::move(shown)).on_a11y_action(A11yAction::Click, std::move(press));
    return into_any_element(std::move(shown));
  });
  return std::move(*this);
}

// Consumes the popover: children, style and trigger are moved into the base popover's callbacks,
// which run later, so everything they need is captured by value or through shared pointers.
AnyElement Popover::render(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const float rem = window.rem_size().value();
  const Pixels arrow_size = m_arrow ? px(0.375f * rem) : px(0);
  // With a rem of 16 px the gap is 4 px and the arrow 6 px. The base popover is given their sum,
  // 10 px, so the arrow fits in between and its tip still ends 4 px from the trigger's edge.
  const Pixels gap = m_gap.value_or(px(0.25f * rem));

  // A new cell for each render, written by on_position and read by the arrow's painter, so a
  // position from an earlier render cannot be picked up.
  auto last = std::make_shared<std::optional<PopoverLastPosition>>();
  // A background set on the popover also colours the arrow, so that the two match; this must be
  // read before m_style is moved into the content callback below.
  const Hsla arrow_fill = m_style.background ? m_style.background->background.solid : theme.colors.popover_background;
  const Hsla arrow_outline = theme.colors.foreground.with_alpha(0.1f);
  const Pixels corner = theme.radius_lg;

  fendrel_base::popover::Popover base = fendrel_base::popover::popover(m_id);
  base = auto(std::move(base))
             .anchor(anchor_corner(m_placement))
             .gap(gap + arrow_size)
             .default_open(m_initially_open)
             .close_on_click_outside(m_close_on_outside_click)
             .mouse_button(m_trigger_button)
             .on_position([last](const fendrel_base::positioner::ResolvedPosition& position, Bounds<Pixels> trigger) {
               *last = PopoverLastPosition{position, trigger};
             });

  auto children = std::make_shared<std::vector<AnyElement>>(std::move(m_children));
  auto under = std::make_shared<std::vector<AnyElement>>(std::move(m_under));
  base = auto(std::move(base))
             .content([children, under, style = std::move(m_style), content = m_content_builder, surface = m_surface,
                       arrow = m_arrow, placement = m_placement,
                       painter = PopoverArrow{last, m_placement, arrow_fill, arrow_outline, arrow_size, corner,
                                              m_surface}](PopoverState& state, Window& window,
                                                          Context<PopoverState>& cx) mutable {
               Stateful<Div> panel = popover_bare_panel(surface, cx.app());
               // Children are pushed in painting order: the glass, the built content, the plain
               // children and last the arrow's canvas. The shared vectors are emptied once used,
               // so a repeated call would not push moved-from elements.
               for (AnyElement& glass : *under)
                 panel.push_child(std::move(glass));
               under->clear();
               if (content)
                 panel.push_child((*content)(state, window, cx));
               for (AnyElement& child : *children)
                 panel.push_child(std::move(child));
               children->clear();
               // Comes after the theme's defaults, so that the caller's style overrides them, and
               // before the shadows are read for the animation.
               panel.style().refine(style);
               if (arrow) {
                 auto cover = canvas([](Bounds<Pixels>, Window&, App&) {},
                                     [painter](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                                       popover_paint_arrow(painter, bounds, window);
                                     });
                 // Absolute and stretched over the panel, the canvas takes no room in the column,
                 // and the bounds it is painted with serve as the panel's for placing the arrow.
                 cover.style().position = Position::Absolute;
                 cover.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
                 cover.style().size.width = Length(relative(1));
                 cover.style().size.height = Length(relative(1));
                 panel.push_child(into_any_element(std::move(cover)));
               }
               // Copied before the panel is moved into the animation; these are the full-strength
               // shadows that each step fades from.
               const std::vector<BoxShadow> shadows = panel.style().box_shadow.value_or(std::vector<BoxShadow>{});
               // Set after the caller's style so that it cannot be overridden: the glass and the
               // arrow's canvas are placed against this panel, and the entering slide needs its
               // insets to act as shifts.
               panel.style().position = Position::Relative;
               return with_animation(
                   std::move(panel), ElementId("enter"),
                   Animation(std::chrono::milliseconds(150)).with_easing(&fendrel_base::motion::ease_out_cubic),
                   [placement, arrow, shadows](Stateful<Div> panel, float x) {
                     return popover_enter_step(std::move(panel), x, placement, arrow, shadows);
                   });
             });
  // An assistive technology's press is the trigger's primary press: a
  // popover that another button opens (a context menu) leaves the trigger's
  // press to the trigger.
  if (m_trigger_name)
    base = auto(std::move(base)).label(*m_trigger_name);
  // On the left button the base popover hands the builder a press handler to attach to the button;
  // with another button the builder gets an empty one.
  if (m_trigger && m_trigger_button == MouseButton::Left) {
    base = auto(std::move(base)).pressed_trigger(std::move(*m_trigger));
  } else if (m_trigger) {
    base = auto(std::move(base))
               .trigger([build = std::move(*m_trigger)](bool open, Window& window, App& app) mutable {
                 return build(open, A11yActionHandler{}, window, app);
               });
  }
  // Styles the element around the trigger, not the floating panel, which has m_style.
  if (m_wrapper_style)
    base.style().refine(*m_wrapper_style);
  // Passed on only when set; otherwise the base popover is left with the default_open value given
  // above.
  if (m_open)
    base = auto(std::move(base)).open(*m_open);
  if (m_tracked_focus)
    base = auto(std::move(base)).track_focus(*m_tracked_focus);
  if (m_on_open_change)
    base = auto(std::move(base)).on_open_change(
        [callback = m_on_open_change](const bool& open, Window& window, App& app) { (*callback)(open, window, app); });
  return std::move(base).render(window, app);
}

}  // namespace fendrel_component::popover
