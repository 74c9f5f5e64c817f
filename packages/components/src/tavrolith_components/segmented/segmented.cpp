// The segmented control's metrics and element tree.
#include "tavrolith_components/segmented/segmented.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"
#include "tavrolith_components/control/control.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_components::segmented {

using namespace fendrel;
namespace color = theme::color;

namespace {

// Builds the segmented control's element tree: a track, an indicator that springs to the selected
// segment, and one child per segment. render fixes one width for all segments first, because the
// track's width and the indicator's place are both multiples of it. In Fill mode no pixel width is
// known here, so the selected segment paints the indicator's look itself. Clicks and arrow keys
// both end in m_on_pick with the segment's index; render never changes the selection, so the owner
// has to render again with the new one.
Length segment_px(float value) { return Length(px(value)); }
AbsoluteLength segment_abs(float value) { return AbsoluteLength(px(value)); }

ControlState segment_state(const std::vector<ControlState>& states, std::size_t index) {
  // The state list may be shorter than the segment list, and a value outside the known states may
  // come in; both read as Idle, so callers can pass any index.
  if (index >= states.size() || static_cast<std::uint8_t>(states[index]) > 4)
    return ControlState::Idle;
  return states[index];
}

// XSmall is the small style at size 10. XLarge takes only size and line height from the large
// text, so its weight and family stay those of body text.
kit::TextSpec segment_text_spec(const theme::Kit& kit, ControlSize size) {
  switch (size) {
    case ControlSize::XSmall: {
      kit::TextSpec spec = kit.small_text();
      spec.size = 10;
      return spec;
    }
    case ControlSize::Small:
      return kit.small_text();
    case ControlSize::XLarge: {
      kit::TextSpec spec = kit.body_text();
      spec.size = kit.large_text().size;
      spec.line_height = kit.large_text().line_height;
      return spec;
    }
    case ControlSize::Medium:
    case ControlSize::Large:
      break;
  }
  return kit.body_text();
}

// The widest text shaped on one line in the size's style, rounded up.
float segment_widest(const std::vector<SharedString>& segments, const theme::Kit& kit, const kit::TextSpec& spec,
                     Window& window) {
  float widest = 0;
  // With no text system nothing can be shaped, so the caller is left with the padding alone as the
  // segment's width.
  if (segments.empty() || !window.text_system())
    return widest;
  Font font;
  // Follows the precedence of kit::family_for, since the labels are drawn through kit::text_style;
  // a different choice here would measure one face and draw another.
  font.family = spec.mono ? kit.fonts.mono : spec.display ? kit.fonts.display : kit.fonts.text;
  font.weight = FontWeight{spec.weight};
  for (const SharedString& text : segments) {
    if (text.empty())
      continue;
    // One run has to span the whole text. Its colour has no bearing on the width.
    const TextRun runs[] = {TextRun{text.size(), font, Hsla::black(), std::nullopt, std::nullopt, std::nullopt}};
    const float width = window.text_system()->shape_line(text, px(spec.size), runs, std::nullopt).width().value();
    // Skips a NaN or infinite width, which would otherwise spread to the track and the indicator.
    if (std::isfinite(width))
      widest = std::max(widest, width);
  }
  return std::ceil(widest);
}

std::vector<BoxShadow> segment_indicator_shadows(const theme::Kit& kit, float scale) {
  std::vector<BoxShadow> shadows = kit.elevation.raised();
  // Makes the hairline one device pixel wide: at a scale factor of 2 the spread is 0.5. A zero,
  // negative or non-finite factor gives 1.
  const float spread = scale > 0 && std::isfinite(scale) ? 1 / scale : 1;
  shadows.push_back(BoxShadow{kit.named(color::hairline).with_alpha(0.06f), {px(0), px(0)}, px(0), px(spread), false});
  return shadows;
}

// Handed to with_spring, which supplies the animated position. Only the left inset moves, so
// everything else about the indicator is set beforehand.
Div segment_indicator_at(Div indicator, float left) {
  indicator.style().inset.left = segment_px(left);
  return indicator;
}

// A segment's hovered or pressed look, built out of line: inlined into the
// element's builder, g++ 12 at -O2 takes the moved builder's fields for
// uninitialised.
struct SegmentLook {
  Hsla fill;
  Hsla text;
  // Not owned: it points into the kit's elevation, so the kit must live as long as this look can
  // be applied.
  const std::vector<BoxShadow>* shadows = nullptr;

  [[gnu::noinline]] StyleBuilder operator()(StyleBuilder builder) const {
    builder.style_field(&StyleRefinement::background) = Fill(fill);
    builder.style_field(&StyleRefinement::text).color = text;
    if (shadows) {
      StyleRefinement elevated = kit::elevate(StyleRefinement{}, *shadows);
      // elevate leaves the field unset for an empty list, so a kit without pressed shadows does
      // not wipe the element's own.
      if (elevated.box_shadow)
        builder.style_field(&StyleRefinement::box_shadow) = *elevated.box_shadow;
    }
    return builder;
  }
};

}  // namespace

// The numbers in a row belong together: in {12, 28, 14, 12}, 14 is half of 28, and 12 is half of
// 28 - 4, where 4 is the track's padding of 2 pixels above and below. Change one and the others
// must follow.
SegmentMetrics segment_metrics(ControlSize size) {
  switch (size) {
    case ControlSize::XSmall:
      return {6, 16, 8, 6};
    case ControlSize::Small:
      return {8, 20, 10, 8};
    case ControlSize::Medium:
      return {10, 24, 12, 10};
    case ControlSize::XLarge:
      return {16, 36, 18, 16};
    case ControlSize::Large:
      break;
  }
  return {12, 28, 14, 12};
}

float fixed_segment_width(float total, std::size_t count) {
  if (!std::isfinite(total))
    return 0;
  // The 4 is the track's padding, 2 pixels on each side: a total of 304 for three segments gives
  // 100 each. A count of zero divides by 1, and a total under 4 ends up as 0.
  const float w = (total - 4) / static_cast<float>(std::max<std::size_t>(count, 1));
  return std::max(w, 0.0f);
}

Stateful<Div> SegmentedControl::render(Window& window, App& app) && {
  const theme::Kit& kit = *app.global<theme::Active>().kit;
  const ControlSize size = static_cast<std::uint8_t>(m_size) <= 4 ? m_size : ControlSize::Large;
  const SegmentMetrics m = segment_metrics(size);
  const kit::TextSpec spec = segment_text_spec(kit, size);
  const std::size_t count = m_segments.size();
  // Counts at least one, so a control without segments still draws a track one segment wide.
  const std::size_t n = std::max<std::size_t>(count, 1);
  const bool fill = m_width.tag == SegmentWidth::Tag::Fill;
  // Stays 0 in Fill mode, so it may be used only where `fill` is false, as the track's width and
  // the indicator below do.
  float w = 0;
  if (m_width.tag == SegmentWidth::Tag::Fixed)
    w = fixed_segment_width(m_width.width, count);
  else if (!fill)
    w = 2 * m.pad + segment_widest(m_segments, kit, spec, window);

  const Hsla track_fill = m_base ? kit::over(kit.named(color::hover_fill), *m_base) : kit.named(color::hover_fill);
  const Hsla indicator_color = kit::over(kit.named(color::indicator_fill), kit.named(color::ink).with_alpha(0.08f));
  const std::vector<BoxShadow> indicator_shadows = segment_indicator_shadows(kit, window.scale_factor());
  const Hsla hover_fill = kit.named(color::hover_fill);
  const Hsla pressed_fill = kit::over(kit.named(color::press_fill), hover_fill);
  const std::vector<BoxShadow>& pressed_shadows = kit.elevation.pressed();
  const Hsla text_primary = kit.named(color::text_primary);

  Div root = kit::text_style(div(), kit, spec);
  StyleRefinement& r = root.style();
  r.position = Position::Relative;
  r.display = Display::Flex;
  r.align_items = AlignItems::Center;
  r.size.height = segment_px(m.height);
  // Three segments of 60 make 3 × 60 + 4 = 184, the 4 being the padding at both ends.
  r.size.width = fill ? Length(relative(1)) : segment_px(static_cast<float>(n) * w + 4);
  r.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(2)));
  r.corner_radii = CornersRefinement<AbsoluteLength>::all(segment_abs(m.radius));
  r.background = Fill(track_fill);
  root = auto(std::move(root)).role(A11yRole::RadioGroup);
  if (m_label)
    root = auto(std::move(root)).aria_label(*m_label);

  // A selection past the last segment places the indicator where that
  // segment would stand, outside the track.
  if (m_selected && !fill) {
    Div indicator = div();
    StyleRefinement& s = indicator.style();
    s.position = Position::Absolute;
    s.inset.top = segment_px(2);
    s.size.width = segment_px(w);
    s.size.height = segment_px(m.height - 4);
    s.corner_radii = CornersRefinement<AbsoluteLength>::all(segment_abs(m.inner_radius));
    s.background = Fill(indicator_color);
    s.box_shadow = indicator_shadows;
    // With w at 60, index 2 puts the left edge at 122; the 2 is added by hand because an absolute
    // inset ignores the track's padding. The indicator is added before the segments so that the
    // labels paint over it.
    root = auto(std::move(root)).child(with_spring(
        std::move(indicator), ElementId::name(SharedString::from_static("indicator")),
        SpringAnimation{std::nullopt, kit.spring(), w * static_cast<float>(*m_selected) + 2, 0.001f,
                        SpringMode::Animate},
        &segment_indicator_at));
  }

  const std::string stem = m_id.text();
  // The arrows step through the segments that can be picked, picking each
  // as they reach it, as through a group of radio buttons.
  std::vector<fendrel_base::RadioChoice> choices;
  for (std::size_t i = 0; i < count; ++i) {
    const ControlState state = segment_state(m_states, i);
    // Compares an optional with an index: with nothing selected it is false for every segment.
    const bool selected = m_selected == i;
    // Takes the control's id as its stem, so that two controls do not share focus handles: "view"
    // gives "view:segment0", "view:segment1" and so on.
    const ElementId segment_id(SharedString(stem + ":segment" + std::to_string(i)));
    const bool hot = selected || state == ControlState::Hovered || state == ControlState::Pressed;

    Div segment = div();
    StyleRefinement& s = segment.style();
    s.position = Position::Relative;
    s.display = Display::Flex;
    // Equal growth from a zero basis, with no minimum width, splits the track evenly whatever the
    // labels' lengths. This keeps the segments lined up with the indicator, and a long label is
    // truncated and does not widen its segment.
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(relative(0));
    s.min_size.width = segment_px(0);
    s.size.height = segment_px(m.height - 4);
    s.padding.left = DefiniteLength(px(m.pad));
    s.padding.right = DefiniteLength(px(m.pad));
    s.align_items = AlignItems::Center;
    s.justify_content = AlignContent::Center;
    s.corner_radii = CornersRefinement<AbsoluteLength>::all(segment_abs(m.inner_radius));
    s.text.color = hot ? text_primary : kit.named(color::text_secondary);
    if (fill && selected) {
      s.background = Fill(indicator_color);
      s.box_shadow = indicator_shadows;
    }
    if (state == ControlState::Hovered && !selected)
      s.background = Fill(hover_fill);
    if (state == ControlState::Pressed && !selected) {
      s.background = Fill(pressed_fill);
      s.box_shadow = pressed_shadows;
    }
    if (state == ControlState::Disabled)
      s.opacity = 0.45f;
    // Live hover and press looks go only to an idle segment that can be picked. A given state has
    // set its look above, and the selected segment keeps the indicator's.
    if (state == ControlState::Idle && !selected && m_on_pick)
      segment = auto(std::move(segment))
                    .hover(SegmentLook{hover_fill, text_primary, nullptr})
                    .active(SegmentLook{pressed_fill, text_primary, &pressed_shadows});
    segment = auto(std::move(segment))
                  .role(A11yRole::RadioButton)
                  .aria_selected(selected)
                  .aria_label(m_segments[i])
                  .child(div().truncate().child(m_segments[i]));

    const bool enabled = state != ControlState::Disabled;
    control::ClickHandler click;
    // The lambdas copy the index and the shared handler because they run after render has
    // returned, when the loop and perhaps the control are gone.
    if (m_on_pick && enabled)
      click = std::make_shared<const std::function<void(const ClickEvent&, Window&, App&)>>(
          [handler = m_on_pick, i](const ClickEvent&, Window& window, App& app) { (*handler)(i, window, app); });
    // Uses the same id as the interactive call below, so the arrows move focus to the very handle
    // that the segment tracks. Disabled segments are left out, and the arrows pass over them.
    if (m_on_pick && enabled)
      choices.push_back({control::focus_handle(segment_id, window, app),
                         [handler = m_on_pick, i](Window& window, App& app) { (*handler)(i, window, app); }});
    control::Interactive interactive =
        control::interactive(std::move(segment).id(segment_id), segment_id, enabled, std::move(click), window, app);
    Div built = std::move(interactive.element);
    // A given Focused state draws the ring even when the window's focus is elsewhere.
    if (interactive.focus_ring || state == ControlState::Focused) {
      Div ring = div();
      StyleRefinement& g = ring.style();
      g.position = Position::Absolute;
      // The ring's box reaches 4 pixels beyond the segment: 2 for the border and 2 for a gap. The
      // radius grows by the same 4, which keeps the corners concentric.
      g.inset = EdgesRefinement<Length>::all(segment_px(-4));
      g.corner_radii = CornersRefinement<AbsoluteLength>::all(segment_abs(m.inner_radius + 4));
      g.border_widths = EdgesRefinement<AbsoluteLength>::all(segment_abs(2));
      g.border_color = kit.named(color::focus_ring);
      built = auto(std::move(built)).child(std::move(ring));
    }
    root = auto(std::move(root)).child(std::move(built));
  }
  // The list is empty when there is no pick handler or every segment is disabled; the track then
  // listens for no keys.
  if (!choices.empty())
    root = auto(std::move(root)).on_key_down(fendrel_base::radio_keys(std::move(choices)));
  return std::move(root).id(m_id);
}

}  // namespace tavrolith_components::segmented
