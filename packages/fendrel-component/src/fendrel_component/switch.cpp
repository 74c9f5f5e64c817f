// The themed switch: the base switch, track and thumb in the theme's
// colours and sizes, the thumb's offset on a spring.
#include "fendrel_component/switch.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_base/switch/switch.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::switch_ {

using namespace fendrel;

namespace {

// Every colour of `fill` at `factor` times its alpha.
Fill switch_faded(Fill fill, float factor) {
  // Scales both the solid colour and the gradient stops, so the caller needn't know which the fill
  // uses. `fill` is a copy, so the theme's own paint is untouched; alpha 0.8 at factor 0.5 becomes
  // 0.4.
  Background& b = fill.background;
  b.solid = b.solid.with_alpha(b.solid.a * factor);
  for (LinearColorStop& stop : b.colors)
    stop.color = stop.color.with_alpha(stop.color.a * factor);
  return fill;
}

Length switch_px(float value) { return Length(px(value)); }

}  // namespace

SwitchMetrics switch_metrics(ComponentSize size) {
  // Travel must equal the track's width less its border and padding (1 pixel each per side) and
  // the thumb: 28 - 4 - 12 = 12 here, 36 - 4 - 16 = 16 for the regular switch. Change these
  // together, or the thumb stops short or overshoots. A custom size gets the regular metrics,
  // whatever its length.
  if (size == ComponentSize::XSmall || size == ComponentSize::Small)
    return {28, 16, 12, 12, 0.875f};
  return {};
}

Pixels switch_radius(Pixels theme_radius, float track_height) {
  // A theme radius of 3 stays 3; one of 4 on the regular track becomes 20, more than half the
  // height of track or thumb.
  return theme_radius.value() < 4.0f ? theme_radius : px(track_height);
}

// Builds from the outside in, then nests from the inside out: thumb into track, track and label
// into the base switch, that into the outer container. Each part is rendered only once its
// children are in. The call consumes the switch, since the label is moved out of it.
Div Switch::render(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const theme::ThemeColor& c = theme.colors;

  // 1. The accessible name.
  std::optional<SharedString> name = m_accessibility_label;
  // An explicit name wins over the label's text. The text has to be read here, before step 11
  // moves the label away.
  if (!name && m_label)
    name = m_label->get_text(app);

  // 2. Focus.
  const FocusHandle handle = fendrel_base::control_focus_handle(std::nullopt, m_id, window, app);
  const bool focused = window.focused() == handle.id();

  // 3. and 4. Sizes and the thumb's offset.
  const SwitchMetrics m = switch_metrics(m_size);
  const AbsoluteLength radius(switch_radius(theme.radius, m.track_height));
  // The switch lives for one frame, so the motion is found again by a key made from its id; the id
  // must stay the same between frames for the thumb to slide. The target is `travel` when checked,
  // 0 when not.
  const Pixels offset = fendrel_base::motion::spring(
      fendrel_base::motion::MotionKey(m_id, SharedString::from_static("thumb")), theme.motion.toggle_spring, window,
      app, px(m_checked ? m.travel : 0.0f));

  // 5. The outer container.
  Div outer = div();
  outer.style().refine(m_style);

  // 6. The base switch.
  fendrel_base::switch_::Switch base = fendrel_base::switch_::Switch(m_id)
                                           .checked(m_checked)
                                           .disabled(m_disabled)
                                           .styles([&](fendrel_base::switch_::SwitchStyles styles) {
                                             styles.disabled.text.color = c.muted_foreground;
                                             styles.disabled.mouse_cursor = CursorStyle::OperationNotAllowed;
                                             return styles;
                                           })
                                           .tab_stop(m_tab_stop)
                                           .tab_index(m_tab_index.value_or(0))
                                           .track_focus(handle);
  if (name)
    std::move(base).accessibility_label(std::move(*name));
  // The closure holds its own share of the handler, because a click can arrive after this switch
  // is gone.
  if (m_on_change)
    std::move(base).on_change([handler = m_on_change](bool requested, const ClickEvent&, Window& window, App& app) {
      (*handler)(requested, window, app);
    });
  StyleRefinement& root = base.style();
  root.display = Display::Flex;
  // Children are always added track first, label second; reversing the row is what puts the label
  // on the left.
  root.flex_direction = m_label_side == Side::Right ? FlexDirection::Row : FlexDirection::RowReverse;
  // Top alignment keeps the track beside the first line of a label that wraps.
  root.align_items = AlignItems::FlexStart;
  root.gap.width = DefiniteLength(rems(0.5f));
  root.gap.height = DefiniteLength(rems(0.5f));

  // 7. The track.
  const Fill on = m_color ? Fill(*m_color) : Fill(theme.tokens.primary_background.paint);
  const Fill off = Fill(theme.tokens.switch_background.paint);
  fendrel_base::switch_::SwitchTrack track =
      fendrel_base::switch_::switch_track(ElementId::named_child(m_id, SharedString::from_static("track")))
          .checked(m_checked)
          .disabled(m_disabled)
          .styles([&](fendrel_base::switch_::SwitchStyles styles) {
            styles.checked.background = on;
            // One disabled style serves both states, so the colour to fade is picked here from
            // `m_checked`.
            styles.disabled.background = switch_faded(m_checked ? on : off, 0.5f);
            return styles;
          });
  StyleRefinement& t = track.style();
  t.size.width = switch_px(m.track_width);
  t.size.height = switch_px(m.track_height);
  t.flex_shrink = 0.0f;
  // The invisible border holds its pixel of space at all times, so the focus look can recolour it
  // without resizing the track. It and the radii must be set before step 8, which measures the
  // ring from them.
  t.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  t.border_color = theme.transparent;
  t.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(1)));
  t.corner_radii = CornersRefinement<AbsoluteLength>::all(radius);
  t.display = Display::Flex;
  t.align_items = AlignItems::Center;
  // When checked, the background comes from the `checked` style above instead.
  if (!m_checked)
    t.background = off;

  // 8. The focus ring. 9. The tooltip, managed by the window's overlay.
  if (focused && m_focus_ring)
    track = styled::focus_ring_style(std::move(track), window, app);
  track = tooltip::apply(m_tooltip, std::move(track), window, app);

  // 10. The thumb, shifted along the track by the spring's offset.
  fendrel_base::switch_::SwitchThumb thumb = fendrel_base::switch_::switch_thumb(m_checked);
  StyleRefinement& th = thumb.style();
  th.size.width = switch_px(m.thumb);
  th.size.height = switch_px(m.thumb);
  th.corner_radii = CornersRefinement<AbsoluteLength>::all(radius);
  th.background = Fill(theme.tokens.switch_thumb_background.paint);
  th.inset.left = Length(offset);
  track.push_child(into_any_element(std::move(thumb).render(window, app)));
  base.push_child(into_any_element(std::move(track).render(window, app)));

  // 11. The label.
  if (m_label) {
    Div label = div();
    // A zero minimum lets the label shrink below its content's width, so long text can wrap
    // instead of overflowing the row.
    label.style().min_size.width = Length(px(0));
    // One line of text is as tall as the track, which centres it against the track despite the top
    // alignment.
    label.style().text.line_height = DefiniteLength(px(m.track_height));
    label.style().text.font_size = rems(m.label_text);
    label.push_child(into_any_element(std::move(*m_label)));
    base.push_child(into_any_element(std::move(label)));
  }

  // 12.
  outer.push_child(into_any_element(std::move(base).render(window, app)));
  return outer;
}

}  // namespace fendrel_component::switch_
