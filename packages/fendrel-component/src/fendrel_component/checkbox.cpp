// The themed check box: colours and sizes over the base check box, the
// fading check mark and the label column.
#include "fendrel_component/checkbox.h"

#include <algorithm>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::checkbox {

using namespace fendrel;
using fendrel_base::checkbox::CheckboxState;

namespace {

Length checkbox_rems(float count) { return Length(rems(count)); }

}  // namespace

// In each size the mark is 0.25 rem smaller than the box. With a 16 pixel rem that is 4 pixels,
// which the box's 1 pixel border and the mark's 1 pixel inset use up on both sides: Small gives a
// 14 pixel box and a 10 pixel mark. Change the two lengths together, or the mark sits off centre.
CheckboxMetrics checkbox_metrics(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::XSmall:
      return {0.75f, 0.5f, 0.75f};
    case ComponentSize::Kind::Small:
      return {0.875f, 0.625f, 0.875f};
    case ComponentSize::Kind::Medium:
      return {1.0f, 0.75f, 1.0f};
    case ComponentSize::Kind::Large:
      return {1.125f, 0.875f, 1.125f};
    case ComponentSize::Kind::Custom:
      // The custom length is not read: box and mark take the Medium lengths, and the empty text
      // size makes render leave the font size unset.
      return {1.0f, 0.75f, std::nullopt};
  }
  return {};
}

Pixels checkbox_radius(Pixels theme_radius) { return Pixels(std::min(theme_radius.value(), 4.0f)); }

Svg checkbox_check_icon(const ElementId& id, ComponentSize size, bool checked, bool disabled,
                        std::optional<Hsla> check, Window& window, App& app) {
  const theme::Theme& theme = theme::Theme::global(app);
  // Runs on every render, checked or not, since the spring has to see the target change to 0 to
  // fade the mark out. The key comes from the id, so two check boxes with the same id would share
  // one progress.
  const float progress = fendrel_base::motion::spring(
      fendrel_base::motion::MotionKey(id, SharedString::from_static("mark")), theme.motion.check_spring, window, app,
      checked ? 1.0f : 0.0f);
  Hsla color = check.value_or(theme.colors.primary_foreground);
  // Scales the alpha instead of setting it, so a translucent colour stays in proportion: 0.8
  // becomes 0.4.
  if (disabled)
    color = color.with_alpha(color.a * 0.5f);
  const CheckboxMetrics metrics = checkbox_metrics(size);
  Svg mark = svg().text_color(color);
  StyleRefinement& style = mark.style();
  style.position = Position::Absolute;
  style.inset.top = Length(px(1));
  style.inset.left = Length(px(1));
  style.size.width = checkbox_rems(metrics.mark);
  style.size.height = checkbox_rems(metrics.mark);
  // Tests the progress and not `checked`: just after unchecking, a progress of 0.3 still draws the
  // mark at opacity 0.3.
  if (progress > 0) {
    std::move(mark).with_path(icon::icon_path(icon::IconName::Check));
    // A spring may overshoot its target, so a progress of 1.05 is held at 1.
    mark.style().opacity = std::min(progress, 1.0f);
  }
  return mark;
}

// Uses up the component: the label and children are moved into the result. The theme's looks go in
// first and the caller's style is refined over them at the end.
Stateful<Div> Checkbox::render(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const theme::ThemeColor& c = theme.colors;

  // 1. The accessible name.
  std::optional<SharedString> name = m_accessibility_label;
  // An explicit accessibility label wins over the visible one. The text has to be read here,
  // before the label is moved into the column below.
  if (!name && m_label)
    name = m_label->get_text(app);

  // 2. Focus.
  const FocusHandle handle = fendrel_base::control_focus_handle(std::nullopt, m_id, window, app);
  const bool focused = window.focused() == handle.id();

  // 3. Colours.
  const Hsla border = m_colors ? m_colors->border : c.input_border;
  const Hsla fill = m_colors ? m_colors->fill : c.primary_background;
  // The disabled look fades whichever colour the box would show: the fill when checked, otherwise
  // the border, each at half its own alpha.
  const Hsla faded_from = m_checked ? fill : border;
  const Hsla faded = faded_from.with_alpha(faded_from.a * 0.5f);
  const AbsoluteLength radius(checkbox_radius(theme.radius));
  // The theme's checked background is a paint token, while the border takes the plain colour in
  // `fill`. With custom colours both come from the same value.
  const Fill checked_fill = m_colors ? Fill(m_colors->fill) : Fill(theme.tokens.primary_background.paint);
  // Custom colours do not reach the unchecked background; it comes from the theme in either case.
  const Hsla unchecked_fill =
      theme.mode == theme::ThemeMode::Dark ? theme::mix_oklab(c.input_border, theme.transparent, 0.3f) : c.background;
  const CheckboxMetrics metrics = checkbox_metrics(m_size);
  const bool column = m_label.has_value() || m_children.size() > 0;

  // 4. The base check box.
  fendrel_base::checkbox::Checkbox base =
      fendrel_base::checkbox::Checkbox(m_id)
             .disabled(m_disabled)
             .state(m_checked ? CheckboxState::Checked : CheckboxState::Unchecked)
             .role(m_role.value_or(fendrel_base::RoleSetting::control()))
             .styles([&](fendrel_base::checkbox::CheckboxStyles styles) {
               styles.disabled.text.color = c.muted_foreground;
               // Refined over the muted colour, so a text colour set by the caller also holds
               // while disabled.
               styles.disabled.refine(m_style);
               return styles;
             })
             .track_focus(handle)
             .tab_stop(m_tab_stop)
             .tab_index(m_tab_index.value_or(0));
  if (name)
    std::move(base).accessibility_label(std::move(*name));
  if (m_on_change) {
    // Fixed at render time from the caller's `checked`; the state the base passes in is ignored.
    // Two clicks before the next render therefore ask for the same value twice.
    const bool requested = !m_checked;
    std::move(base).on_change([handler = m_on_change, requested](CheckboxState, const ClickEvent&,
                                                                        Window& window, App& app) {
      window.prevent_default();
      (*handler)(requested, window, app);
    });
  }

  // 5. The root's layout.
  StyleRefinement& root = base.style();
  root.display = Display::Flex;
  root.flex_direction = FlexDirection::Row;
  root.align_items = AlignItems::FlexStart;
  root.gap.width = DefiniteLength(rems(0.5f));
  root.gap.height = DefiniteLength(rems(0.5f));
  root.text.line_height = relative(1.0f);
  root.text.color = c.foreground;
  if (metrics.text)
    root.text.font_size = rems(*metrics.text);

  // 6. and 7. The box.
  fendrel_base::checkbox::CheckboxIndicator indicator =
      fendrel_base::checkbox::checkbox_indicator()
          .state(m_checked ? CheckboxState::Checked : CheckboxState::Unchecked)
          .disabled(m_disabled)
          .styles([&](fendrel_base::checkbox::CheckboxStyles styles) {
            styles.checked.background = checked_fill;
            styles.checked.border_color = fill;
            styles.disabled.border_color = faded;
            // An unchecked disabled box gets no faded background here and keeps the unchecked fill
            // set on the box below.
            if (m_checked)
              styles.disabled.background = Fill(faded);
            return styles;
          });
  StyleRefinement& box = indicator.style();
  // Makes the box the reference for the absolutely positioned mark inside it.
  box.position = Position::Relative;
  // Keeps the box square when a long label squeezes the row.
  box.flex_shrink = 0.0f;
  box.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  box.corner_radii = CornersRefinement<AbsoluteLength>::all(radius);
  box.size.width = checkbox_rems(metrics.indicator);
  box.size.height = checkbox_rems(metrics.indicator);
  // Centres the box on the label's first line. At Medium the line is 1.25 rem tall and the box 1
  // rem, leaving 0.125 rem above it; at Small, 1.09375 less 0.875 halves to 0.109375, again an
  // eighth of the box.
  if (column)
    box.margin.top = checkbox_rems(0.125f * metrics.indicator);
  if (!m_checked) {
    box.background = Fill(unchecked_fill);
    // When disabled, the border is left to the faded colour in the disabled slot.
    if (!m_disabled)
      box.border_color = border;
  }

  // 8. The mark.
  indicator.push_child(into_any_element(checkbox_check_icon(m_id, m_size, m_checked, m_disabled,
                                                            m_colors ? std::optional(m_colors->check) : std::nullopt,
                                                            window, app)));
  base.push_child(into_any_element(std::move(indicator).render(window, app)));

  // 9. The label column.
  if (column) {
    Div labels = div();
    StyleRefinement& s = labels.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Column;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // A zero basis with grow and shrink gives the column the width left beside the box, whatever
    // the length of its text.
    s.flex_basis = Length(relative(0.0f));
    s.overflow.x = Overflow::Hidden;
    s.overflow.y = Overflow::Hidden;
    s.text.line_height = relative(1.25f);
    s.gap.width = DefiniteLength(rems(0.25f));
    s.gap.height = DefiniteLength(rems(0.25f));
    if (m_label) {
      Div shown = div();
      shown.style().size.width = Length(relative(1.0f));
      shown.style().size.height = Length(relative(1.0f));
      // The caller's text colour reaches the label too: set here, the
      // label's own colour would otherwise hide it.
      if (m_style.text.color)
        shown.style().text.color = *m_style.text.color;
      else
        shown.style().text.color = m_disabled ? c.muted_foreground : c.foreground;
      shown.push_child(into_any_element(std::move(*m_label)));
      labels.push_child(into_any_element(std::move(shown)));
    }
    m_children.for_each([&](AnyElement& child) { labels.push_child(std::move(child)); });
    base.push_child(into_any_element(std::move(labels)));
  }

  // 10. A press here is the check box's: the window's own reaction to it
  // (starting a text selection, say) does not run.
  std::move(base).on_mouse_down(MouseButton::Left,
                                       [](const MouseDownEvent&, Window& window, App&) { window.prevent_default(); });

  // 11. The tooltip, managed by the window's overlay.
  base = tooltip::apply(m_tooltip, std::move(base), window, app);

  // 12. The focus ring.
  // 13. The caller's style last.
  if (focused && m_focus_ring) {
    // The ring goes on before the caller's style, so a field set by both ends up with the caller's
    // value. Both return paths must keep that refinement last.
    fendrel_base::checkbox::Checkbox ringed = styled::focus_ring_style(std::move(base), window, app);
    ringed.style().refine(m_style);
    return std::move(ringed).render(window, app);
  }
  base.style().refine(m_style);
  return std::move(base).render(window, app);
}

}  // namespace fendrel_component::checkbox
