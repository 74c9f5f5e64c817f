// The switch's geometry and element tree.
#include "tavrolith_components/switch_/switch.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/control/control.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_components {

namespace {

// A byte past 4 would index beyond the five entries of `control_height`, so the clamp comes before
// the lookup. Byte 7, for instance, becomes `Small` and gives 20 pixels.
ControlSize known_size(ControlSize size) {
  return static_cast<std::uint8_t>(size) <= 4 ? size : ControlSize::Small;
}

}  // namespace

float control_height(ControlSize size) {
  // Ordered by the enumerator values, since the size itself is the index. A new size needs an
  // entry here, a higher bound in `known_size` and a case in `compact_metrics`, whose track
  // heights repeat these numbers.
  constexpr float heights[] = {16, 20, 24, 28, 36};
  return heights[static_cast<std::uint8_t>(known_size(size))];
}

}  // namespace tavrolith_components

namespace tavrolith_components::switch_ {

using namespace fendrel;
namespace color = theme::color;

namespace {

// Both `render` and `thumb_place` apply this, because `thumb_place` can also be called directly.
// The two track builders compare the state as given and rely on `render` having normalised it.
ControlState known_state(ControlState state) {
  return static_cast<std::uint8_t>(state) <= 4 ? state : ControlState::Idle;
}

Length switch_px(float value) { return Length(px(value)); }
AbsoluteLength switch_abs(float value) { return AbsoluteLength(px(value)); }

// A negative inset pushes the box outside its parent, which is how the focus ring gets its gap; 0
// covers the parent exactly.
void switch_fill_inset(StyleRefinement& style, float inset) {
  style.position = Position::Absolute;
  style.inset = EdgesRefinement<Length>::all(switch_px(inset));
}

void switch_box(StyleRefinement& style, float width, float height, float radius) {
  style.size.width = switch_px(width);
  style.size.height = switch_px(height);
  style.corner_radii = CornersRefinement<AbsoluteLength>::all(switch_abs(radius));
}

// Without zero grow and shrink, a long label beside the control could squeeze the track, and the
// thumb offsets, computed for the full width, would no longer fit it.
void switch_fixed(StyleRefinement& style) {
  style.flex_grow = 0.0f;
  style.flex_shrink = 0.0f;
  style.flex_basis = Length::automatic();
}

void switch_border(StyleRefinement& style, float width, Hsla color) {
  style.border_widths = EdgesRefinement<AbsoluteLength>::all(switch_abs(width));
  style.border_color = color;
}

// The focus ring: 4 pixels outside the control, 2 wide.
Div switch_ring(float radius, Hsla color) {
  Div ring = div();
  switch_fill_inset(ring.style(), -4);
  // Growing the radius by the same 4 pixels as the box keeps the ring's corners concentric with
  // the track's: a track radius of 10 gives a ring radius of 14.
  ring.style().corner_radii = CornersRefinement<AbsoluteLength>::all(switch_abs(radius + 4));
  switch_border(ring.style(), 2, color);
  return ring;
}

// The hovered track, built out of line: inlined into the element's
// builder, g++ 12 at -O2 takes the moved builder's fields for uninitialised.
struct SwitchHover {
  Hsla background;
  std::optional<Hsla> border;

  [[gnu::noinline]] StyleBuilder operator()(StyleBuilder builder) const {
    builder.style_field(&StyleRefinement::background) = Fill(background);
    // The compact look passes no border, which leaves the border colour untouched on hover; the
    // standard look changes both together.
    if (border)
      builder.style_field(&StyleRefinement::border_color) = *border;
    return builder;
  }
};

// The thumb moved to the spring's value.
Div switch_thumb_at(Div thumb, float left) {
  // Only `left` follows the spring. The width set by the builder applies at once, so a pressed
  // thumb takes its new width in one step while its left edge glides.
  thumb.style().inset.left = switch_px(left);
  return thumb;
}

// What `render` needs from either look: the track itself, its height to centre it against the
// text, and its corner radius to shape the focus ring.
struct SwitchBuilt {
  Div track;
  float height = 0;
  float radius = 0;
};

SwitchBuilt switch_compact(const theme::Kit& kit, ControlSize size, ControlState state,
                           bool checked, const ThumbPlace& place) {
  const CompactMetrics m = compact_metrics(size);
  // The kit's override replaces `track_on` only while checked; the off track always takes
  // `track_off`.
  const Hsla track_color =
      checked ? kit.switch_on_override.value_or(kit.named(color::track_on)) : kit.named(color::track_off);
  // Worked out once as a finished colour, because it serves both the forced `Hovered` look and the
  // live hover style of an idle switch.
  const Hsla hover_color = kit::over(kit.named(checked ? color::hover_fill_on : color::hover_fill), track_color);

  Div track = div();
  StyleRefinement& t = track.style();
  t.position = Position::Relative;
  switch_fixed(t);
  switch_box(t, m.track_width, m.track_height, m.track_height / 2);
  t.background = Fill(state == ControlState::Hovered ? hover_color : track_color);
  t.box_shadow = checked ? kit.elevation.track_on() : kit.elevation.track_off();
  if (state == ControlState::Disabled)
    t.opacity = 0.5f;
  // Only an idle switch reacts to the pointer. On a forced look the hover style would replace the
  // very background that the state was meant to show.
  if (state == ControlState::Idle)
    track = auto(std::move(track)).hover(SwitchHover{hover_color, std::nullopt});

  // The shade: a little darker towards the lower edge.
  Div shade = div();
  switch_fill_inset(shade.style(), 0);
  shade.style().corner_radii = CornersRefinement<AbsoluteLength>::all(switch_abs(m.track_height / 2));
  const Hsla ink = kit.named(color::ink);
  shade.style().background =
      Fill(linear_gradient(180, linear_color_stop(ink.with_alpha(0), 0), linear_color_stop(ink.with_alpha(checked ? 0.1f : 0.2f), 1)));
  track = auto(std::move(track)).child(std::move(shade));

  Div thumb = div();
  StyleRefinement& th = thumb.style();
  th.position = Position::Absolute;
  th.inset.top = switch_px(place.top);
  switch_box(th, place.width, place.height, place.radius);
  switch_border(th, 0.5f, kit.named(color::thumb_highlight));
  th.background = Fill(kit.named(checked ? color::thumb_on : color::thumb_off));
  th.box_shadow = kit.elevation.thumb();
  // Overwrites the fill and shadow set just above, so this block has to stay after them. The
  // backdrop is optional even for a glass kit; without one the thumb keeps just the translucent
  // fill.
  if (state == ControlState::Pressed && kit.pressed_thumb_glass) {
    th.background = Fill(kit.pressed_thumb_fill);
    th.box_shadow = kit.elevation.raised();
    if (kit.backdrops)
      th.backdrop = kit.backdrops->pressed_thumb_backdrop;
  }
  Div gloss = div();
  switch_fill_inset(gloss.style(), 0);
  gloss.style().corner_radii = CornersRefinement<AbsoluteLength>::all(switch_abs(place.radius));
  gloss.style().background = Fill(linear_gradient(180, linear_color_stop(kit.named(color::thumb_highlight), 0),
                                                  linear_color_stop(kit.named(color::thumb_highlight_end), 1)));
  thumb = auto(std::move(thumb)).child(std::move(gloss));
  // The spring's target is the resting place from `thumb_place`. An idle `Small` switch goes from
  // left 2 when off to 16 when on (44 - 2 - 26).
  track = auto(std::move(track)).child(with_spring(
      std::move(thumb), ElementId::name(SharedString::from_static("thumb")),
      SpringAnimation{std::nullopt, kit.spring(), place.left, 0.001f, SpringMode::Animate}, &switch_thumb_at));
  return {std::move(track), m.track_height, m.track_height / 2};
}

// The order of the tests sets the priority: disabled beats checked, and checked beats hovered. An
// unchecked switch that is pressed or focused therefore uses the plain off colours.
SwitchBuilt switch_standard(const theme::Kit& kit, ControlState state, bool checked,
                            const ThumbPlace& place) {
  // Left unset here, so each branch below has to assign all three.
  Hsla background, border, thumb_color;
  if (state == ControlState::Disabled) {
    background = kit.named(color::standard_track_disabled);
    border = kit.named(color::standard_border_disabled);
    thumb_color = kit.named(color::standard_thumb_disabled);
  } else if (checked) {
    background = border = kit.named(color::standard_track_on);
    thumb_color = kit.named(color::standard_thumb_on);
  } else if (state == ControlState::Hovered) {
    background = kit.named(color::standard_track_off_hover);
    border = kit.named(color::standard_border_off_hover);
    thumb_color = kit.named(color::thumb_off);
  } else {
    background = kit.named(color::standard_track_off);
    border = kit.named(color::standard_border_off);
    thumb_color = kit.named(color::thumb_off);
  }
  Div track = div();
  StyleRefinement& t = track.style();
  t.position = Position::Relative;
  switch_fixed(t);
  switch_box(t, 28, 16, 8);
  switch_border(t, 1, border);
  t.background = Fill(background);
  // A checked track has no hover look, so only the idle off track gets the style.
  if (!checked && state == ControlState::Idle) {
    const Hsla hover = kit.named(color::standard_track_off_hover);
    const Hsla hover_border = kit.named(color::standard_border_off_hover);
    track = auto(std::move(track)).hover(
        SwitchHover{hover, hover_border});
  }
  Div thumb = div();
  StyleRefinement& th = thumb.style();
  th.position = Position::Absolute;
  th.inset.top = switch_px(place.top);
  switch_box(th, place.width, place.height, place.radius);
  th.background = Fill(thumb_color);
  th.box_shadow = kit.elevation.standard_thumb();
  if (!checked)
    switch_border(th, 1, kit.named(color::standard_border_off));
  track = auto(std::move(track)).child(with_spring(
      std::move(thumb), ElementId::name(SharedString::from_static("thumb")),
      SpringAnimation{std::nullopt, kit.spring(), place.left, 0.001f, SpringMode::Animate}, &switch_thumb_at));
  // The height and radius repeat those given to `switch_box` above and must change with them, or
  // the slot and the focus ring stop matching the track.
  return {std::move(track), 16, 8};
}

Div switch_text_line(const theme::Kit& kit, const kit::TextSpec& spec, Hsla color, SharedString text) {
  // The colour is written after the spec is applied, so the caller's choice is the one that stays.
  Div line = kit::text_style(div(), kit, spec);
  line.style().text.color = color;
  return auto(std::move(line)).child(std::move(text));
}

}  // namespace

// In each row the thumb height plus twice the inset equals the track height, as in 24 + 2 * 2 = 28
// for `Large`. Keep that when editing, or the thumb sits off centre.
CompactMetrics compact_metrics(ControlSize size) {
  switch (size) {
    case ControlSize::XSmall:
      return {36, 16, 21, 14, 1};
    case ControlSize::Medium:
      return {54, 24, 32, 20, 2};
    case ControlSize::Large:
      return {64, 28, 38, 24, 2};
    case ControlSize::XLarge:
      return {80, 36, 48, 30, 3};
    case ControlSize::Small:
      // `Small` leaves the switch to reach the shared return, which also catches bytes that name
      // no size.
      break;
  }
  return {44, 20, 26, 16, 2};
}

ThumbPlace thumb_place(bool standard, ControlSize size, ControlState state, bool checked) {
  state = known_state(state);
  if (standard) {
    // Offsets count from inside the 1 pixel border, where the track is 26 by 14. The off thumb
    // starts at -1 to cover the border. A pressed thumb that is on moves from left 12 to 8 and
    // widens from 14 to 18, so its right edge stays at 26.
    const float extra = state == ControlState::Pressed ? 4 : 0;
    if (checked)
      return {12 - extra, 0, 14 + extra, 14, 7};
    return {-1, -1, 16 + extra, 16, 8};
  }
  const CompactMetrics m = compact_metrics(size);
  float extra = 0;
  if (state == ControlState::Pressed)
    extra = std::round(0.35f * m.thumb_height);
  else if (state == ControlState::Hovered)
    extra = std::round(0.15f * m.thumb_height);
  const float width = m.thumb_width + extra;
  // The thumb stretches away from the end it rests against. For `Small`, pressing adds round(5.6)
  // = 6, making it 32 wide: off keeps left 2, on moves to 44 - 2 - 32 = 10, and the right edge
  // stays at 42.
  return {checked ? m.track_width - m.inset - width : m.inset, m.inset, width, m.thumb_height, m.thumb_height / 2};
}

Stateful<Div> Switch::render(Window& window, App& app) && {
  const theme::Kit& kit = *app.global<theme::Active>().kit;
  const ControlState state = known_state(m_state);
  const bool disabled = state == ControlState::Disabled;
  const ThumbPlace place = thumb_place(m_standard, m_size, state, m_checked);
  SwitchBuilt built = m_standard ? switch_standard(kit, state, m_checked, place)
                                 : switch_compact(kit, m_size, state, m_checked, place);

  // The root: the whole row is the click target.
  Div root = div();
  StyleRefinement& r = root.style();
  r.display = Display::Flex;
  r.align_items = AlignItems::FlexStart;
  r.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
  root = auto(std::move(root))
             .role(A11yRole::Switch)
             .aria_toggled(m_checked ? A11yToggled::True : A11yToggled::False);
  if (m_label)
    root = auto(std::move(root)).aria_label(*m_label);
  if (m_description)
    root = auto(std::move(root)).aria_description(*m_description);

  // The text column, its first line centred against the control.
  const bool label_shown = m_label && !m_label_hidden;
  // With no text the slot is as tall as the track. Otherwise it takes the taller of the track and
  // the first text line, so the two can share a centre line.
  float slot_height = built.height;
  if (label_shown || m_description) {
    const kit::TextSpec& first = label_shown ? kit.body_text() : kit.small_text();
    const float line_height = first.line_height;
    slot_height = std::max(line_height, built.height);
    Div column = div();
    StyleRefinement& c = column.style();
    c.display = Display::Flex;
    c.flex_direction = FlexDirection::Column;
    c.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(2)), DefiniteLength(px(2))};
    // Moves the text down when the track is the taller one: a 20 pixel line beside a 28 pixel
    // track gets 4. When the line is taller this is 0, and the slot centres the track instead.
    c.padding.top = DefiniteLength(px((slot_height - line_height) / 2));
    if (label_shown)
      column = auto(std::move(column))
                   .child(switch_text_line(kit, kit.body_text(),
                                           kit.named(disabled ? color::text_disabled : color::text_primary), *m_label));
    if (m_description)
      column = auto(std::move(column))
                   .child(switch_text_line(kit, kit.small_text(),
                                           kit.named(disabled ? color::text_disabled : color::text_secondary),
                                           *m_description));
    root = auto(std::move(root)).child(std::move(column));
  }

  control::ClickHandler click;
  // The closure holds the shared handler and the value to report, not `this`, because the switch
  // is gone once the frame is built. With no handler or when disabled, `click` stays null.
  if (m_on_toggle && !disabled)
    click = std::make_shared<const std::function<void(const ClickEvent&, Window&, App&)>>(
        [handler = m_on_toggle, next = !m_checked](const ClickEvent&, Window& window, App& app) {
          (*handler)(next, window, app);
        });
  // Has to run before the track is placed, since its result decides whether the track gets a ring.
  // The text column is already in the root, so the slot added at the end follows it.
  control::Interactive interactive =
      control::interactive(std::move(root).id(m_id), m_id, !disabled, std::move(click), window, app);

  // A forced `Focused` state draws the ring without real focus. The ring is a child of the track,
  // whose relative position makes the ring's inset count from the track's edges.
  if (interactive.focus_ring || state == ControlState::Focused)
    built.track = auto(std::move(built.track)).child(switch_ring(built.radius, kit.named(color::focus_ring)));
  Div slot = div();
  StyleRefinement& s = slot.style();
  s.display = Display::Flex;
  switch_fixed(s);
  s.align_items = AlignItems::Center;
  s.size.height = switch_px(slot_height);
  slot = auto(std::move(slot)).child(std::move(built.track));
  return Stateful<Div>(auto(std::move(interactive.element)).child(std::move(slot)));
}

}  // namespace tavrolith_components::switch_
