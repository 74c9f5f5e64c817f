// The themed button's render, in its fixed order: the bare-buttons switch,
// the looks, the focus handle, the skin, the root style (sizes, corners,
// borders, colours per state), the caller's style refined last, the content
// row, accessibility, the state slots, focus, the press and click guards
// that keep a loading button inert, and the focus ring.
#include <cmath>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/select/caret.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/tooltip/managed.h"

namespace fendrel_component::button {

using namespace fendrel;
using theme::Theme;
using Kind = ButtonVariant::Kind;

namespace {

// One row of the size table: lengths in rems, or pixels for `Custom`.
struct RenderSizeRow {
  std::optional<AbsoluteLength> height;
  AbsoluteLength side;
  AbsoluteLength compact_side;
  std::optional<AbsoluteLength> compact_min_width;
  AbsoluteLength text;
  AbsoluteLength gap;
  // The edge of the square button without label or children.
  AbsoluteLength square;
};

RenderSizeRow render_size_row(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::XSmall:
      return {rems(1.25f), rems(0.25f), rems(0.25f), rems(1.25f), rems(0.75f), rems(0.25f), rems(1.25f)};
    case ComponentSize::Kind::Small:
      return {rems(1.5f), rems(0.5f), rems(0.375f), rems(1.5f), rems(0.875f), rems(0.25f), rems(1.5f)};
    case ComponentSize::Kind::Medium:
      break;
    case ComponentSize::Kind::Large:
      // As tall as `Medium`, only wider at the sides.
      return {rems(2), rems(0.75f), rems(0.5f), rems(2), rems(1), rems(0.5f), rems(2)};
    case ComponentSize::Kind::Custom: {
      const float p = size.custom_length().value();
      return {std::nullopt, px(0.2f * p), px(0.2f * p), std::nullopt, rems(1), rems(0.5f), px(p)};
    }
  }
  return {rems(2), rems(0.625f), rems(0.5f), rems(2), rems(1), rems(0.5f), rems(2)};
}

void render_colors(StyleRefinement& style, const ButtonStateColors& look) {
  style.background = Fill(look.background);
  style.border_color = look.border;
  style.text.color = look.text;
}

bool render_caller_full_width(const StyleRefinement& caller) {
  if (caller.size.width && *caller.size.width == Length(relative(1)))
    return true;
  return caller.flex_grow && *caller.flex_grow > 0;
}

bool render_caller_zero_corner(const StyleRefinement& caller) {
  const auto zero = [](const auto& corner) { return corner && corner->amount() == 0; };
  const auto& r = caller.corner_radii;
  return zero(r.top_left) || zero(r.top_right) || zero(r.bottom_right) || zero(r.bottom_left);
}

}  // namespace

Pixels ButtonRounded::radius(Pixels theme_radius) const {
  switch (m_kind) {
    case Kind::None:
      return Pixels(0);
    case Kind::Small:
      return Pixels(theme_radius.value() / 2);
    case Kind::Medium:
      return theme_radius;
    case Kind::Large:
      return Pixels(theme_radius.value() * 2);
    case Kind::Custom:
      return ComponentSize::custom(Pixels(m_radius)).custom_length();
  }
  return theme_radius;
}

fendrel_base::button::Button Button::render(Window& window, App& app) && {
  const Theme& theme = Theme::global(app);

  // 1. Bare buttons, before anything reads the variant.
  if (app.has_global<BareButtons>() && (m_variant.is(Kind::Default) || m_variant.is(Kind::Secondary))) {
    m_variant = ButtonVariant::Ghost;
    m_outline = false;
  }

  // 2. Looks and derived values.
  const bool clickable = !m_disabled && !m_loading;
  const bool chosen = m_selected.value_or(false) || m_toggled.value_or(false);
  const bool interactive = !m_disabled && !chosen && !m_highlighted;
  const bool has_text = m_label.has_value() || !m_children.empty();
  const bool has_content = m_icon.has_value() || has_text;
  const StyleRefinement caller = m_base.style();
  const ButtonStateColors resting = m_variant.resting(m_outline, theme);
  const bool resting_visible = fill_visible(resting.background);
  const std::optional<Hsla> icon_color = resting_visible ? std::optional<Hsla>(resting.text) : std::nullopt;
  ComponentSize icon_size = m_icon_size.value_or(m_size);
  if (!m_icon_size && m_size.is_custom())
    icon_size = ComponentSize::custom(Pixels(m_size.custom_length().value() * 0.75f));
  const Pixels rounding = m_rounded.radius(theme.radius);
  const bool is_link_or_text = m_variant.is(Kind::Link) || m_variant.is(Kind::Text);

  // 3. The focus handle kept under the id.
  const FocusHandle handle = m_base.focus_handle(window, app);
  const bool focused = window.focused() == std::optional<FocusId>(handle.id());

  // 4. The skin.
  const ButtonSkin* skin = app.has_global<ButtonSkin>() ? &app.global<ButtonSkin>() : nullptr;
  bool skinned = skin != nullptr && !m_disabled;
  if (skinned && (!m_variant.is(Kind::Primary) || m_outline) && render_caller_full_width(caller))
    skinned = false;
  if (skinned && render_caller_zero_corner(caller))
    skinned = false;
  if (skinned && !resting_visible && (!caller.background || !fill_visible(caller.background->background)))
    skinned = false;
  std::vector<BoxShadow> skin_shadows;
  std::vector<BoxShadow> pressed_shadows;
  if (skinned) {
    skin_shadows = m_variant.is(Kind::Primary) && !m_outline ? skin->primary_shadows : skin->shadows;
    pressed_shadows = skin_shadows;
    pressed_shadows.insert(pressed_shadows.end(), skin->pressed_shadows.begin(), skin->pressed_shadows.end());
  }

  // 5. The root style.
  StyleRefinement root;
  root.display = Display::Flex;
  root.align_items = AlignItems::Center;
  root.justify_content = AlignContent::Center;
  root.mouse_cursor = clickable ? CursorStyle::PointingHand : CursorStyle::Arrow;
  root.flex_shrink = 0.0f;

  // 6. The drop shadow of a custom family that asks for one, or the skin's.
  if (!m_disabled && theme.shadow && m_variant.is(Kind::Custom) && m_variant.custom_colors().shadow)
    root.box_shadow = std::vector<BoxShadow>{{Hsla::black().with_alpha(0.05f), {px(0), px(1)}, px(2), px(0), false}};
  if (skinned)
    root.box_shadow = skin_shadows;

  // 7. Sizes.
  const RenderSizeRow row = render_size_row(m_size);
  if (!is_link_or_text) {
    if (!has_text) {
      root.size.width = Length(row.square);
      root.size.height = Length(row.square);
    } else {
      if (row.height)
        root.size.height = Length(*row.height);
      const DefiniteLength side(m_compact ? row.compact_side : row.side);
      root.padding.left = side;
      root.padding.right = side;
      if (m_compact && row.compact_min_width)
        root.min_size.width = Length(*row.compact_min_width);
    }
  }

  // 8. Corners and borders.
  const AbsoluteLength radius(rounding);
  if (m_corners.top_left)
    root.corner_radii.top_left = radius;
  if (m_corners.top_right)
    root.corner_radii.top_right = radius;
  if (m_corners.bottom_right)
    root.corner_radii.bottom_right = radius;
  if (m_corners.bottom_left)
    root.corner_radii.bottom_left = radius;
  if (m_variant.is(Kind::Default) || m_outline) {
    const AbsoluteLength border(px(1));
    if (m_borders.top)
      root.border_widths.top = border;
    if (m_borders.right)
      root.border_widths.right = border;
    if (m_borders.bottom)
      root.border_widths.bottom = border;
    if (m_borders.left)
      root.border_widths.left = border;
  }

  // 9. Resting colours.
  if (interactive) {
    render_colors(root, resting);
    if (m_variant.is(Kind::Link)) {
      // The caller's underline colour and wavy flag stay.
      UnderlineStyle underline{px(1), std::nullopt, false};
      if (caller.text.underline) {
        underline.color = caller.text.underline->color;
        underline.wavy = caller.text.underline->wavy;
      }
      root.text.underline = underline;
    }
  }

  // 10. Hover and press.
  if (interactive && clickable) {
    const ButtonStateColors hovered = m_variant.hovered(m_outline, theme);
    const ButtonStateColors pressed = m_variant.active(m_outline, theme);
    std::move(m_base).hover([&](StyleBuilder s) {
      render_colors(s.style(), hovered);
      return s;
    });
    std::move(m_base).active([&](StyleBuilder s) {
      render_colors(s.style(), pressed);
      if (skinned)
        s.style().box_shadow = pressed_shadows;
      return s;
    });
  }

  // 11. Group hover, and the tint at rest.
  if (interactive && clickable && m_group) {
    const Background half = fade_fill(m_variant.hovered(m_outline, theme).background, 0.5f);
    std::move(m_base).group_hover(std::string(m_group->view()), [&](StyleBuilder s) {
      s.style().background = Fill(half);
      return s;
    });
    if (m_tinted)
      root.background = Fill(half);
  }

  // 12. Loading.
  if (m_loading && !m_disabled)
    root.opacity = 0.8f;

  // 13. The line height, then the caller's style over everything above.
  root.text.line_height = relative(1.25f);
  root.refine(caller);
  m_base.style() = std::move(root);

  // 14. The accessible name.
  if (m_accessibility_label)
    std::move(m_base).accessibility_label(std::move(*m_accessibility_label));
  else if (m_label)
    std::move(m_base).accessibility_label(*m_label);
  if (m_keyboard_shortcut)
    m_base.interactivity().extras().aria().keyboard_shortcut = std::move(*m_keyboard_shortcut);
  if (m_accessibility_description)
    m_base.interactivity().extras().aria().description = std::move(*m_accessibility_description);

  // 15. The content row.
  Stateful<Div> content = div().id(ElementId::name(SharedString::from_static("label")));
  StyleRefinement& cs = content.style();
  cs.display = Display::Flex;
  cs.flex_direction = FlexDirection::Row;
  cs.align_items = AlignItems::Center;
  cs.justify_content = m_dropdown_caret && has_content ? AlignContent::SpaceBetween : AlignContent::Center;
  cs.size.width = Length(relative(1));
  cs.size.height = Length(relative(1));
  cs.min_size.width = Length(px(0));
  cs.overflow.x = Overflow::Hidden;
  cs.overflow.y = Overflow::Hidden;
  cs.text.white_space = WhiteSpace::Nowrap;
  cs.text.font_size = row.text;
  cs.gap.width = DefiniteLength(row.gap);
  cs.gap.height = DefiniteLength(row.gap);
  cs.refine(m_content_style);
  if (m_icon)
    content.push_child(into_any_element(std::move(*m_icon)
                                            .loading_icon(std::move(m_loading_icon))
                                            .with_size(icon_size)
                                            .color(icon_color)
                                            .loading(m_loading)));
  if (m_label)
    content.push_child(into_any_element(div().truncate().child(std::move(*m_label))));
  m_children.for_each([&](AnyElement& child) { content.push_child(std::move(child)); });
  if (m_dropdown_caret)
    content.push_child(into_any_element(select::caret().with_size(m_size).color(resting.text.opacity(0.75f))));

  // 16. The role.
  const std::optional<A11yRole> role = m_role.resolve(m_variant);
  std::move(m_base).role(role ? fendrel_base::RoleSetting::named(*role) : fendrel_base::RoleSetting::keep());

  // 17. The selected and disabled slots, each with the caller's style over it.
  const ButtonStateColors selected = m_variant.selected(m_outline, theme);
  const ButtonStateColors disabled = m_variant.disabled(m_outline, theme);
  std::move(m_base).styles([&](fendrel_base::button::ButtonStyles styles) {
    render_colors(styles.selected, selected);
    styles.selected.refine(caller);
    render_colors(styles.disabled, disabled);
    styles.disabled.refine(caller);
    return styles;
  });
  // The base button reads the state out, for every role.
  if (m_selected || m_toggled)
    std::move(m_base).selected(chosen);
  std::move(m_base).highlighted(m_highlighted);
  std::move(m_base).disabled(m_disabled);

  // 18. The hit-testing mode the caller chose.
  if (m_interactivity_flag)
    m_base.interactivity().hitbox_mode = *m_interactivity_flag;

  // 19. Focus.
  std::move(m_base).track_focus(handle);
  if (m_tab_index)
    std::move(m_base).tab_index(*m_tab_index);
  std::move(m_base).tab_stop(m_tab_stop);

  // 20. The content row is the base button's child.
  m_base.push_child(into_any_element(std::move(content)));

  // 21. Presses: a loading button keeps them from its ancestors; any other
  // enabled one takes them from the window's default handling and starts
  // no text selection.
  if (!m_disabled) {
    const bool loading = m_loading;
    std::move(m_base).on_mouse_down(MouseButton::Left, [loading](const MouseDownEvent&, Window& window, App& app) {
      if (loading) {
        app.set_propagate_event(false);
        return;
      }
      window.prevent_default();
      fendrel_base::GlobalState::init(app);
      fendrel_base::GlobalState::suppress_text_selection(app);
    });
  }

  // 22. Clicks: the loading flag seen now decides; a loading button's click
  // stops here.
  if (m_loading) {
    std::move(m_base).on_click([](const ClickEvent&, Window&, App& app) { app.set_propagate_event(false); });
  } else if (m_on_click) {
    std::move(m_base).on_click([handler = std::move(m_on_click)](const ClickEvent& event, Window& window, App& app) {
      (*handler)(event, window, app);
    });
  }

  // 23. Hover callback.
  if (m_on_hover && clickable)
    std::move(m_base).on_hover(
        [handler = std::move(m_on_hover)](bool hovered, Window& window, App& app) { (*handler)(hovered, window, app); });

  // 24. The tooltip, managed by the window's overlay: the custom view wins
  // over the text. Attached after the hover callback, which it keeps
  // calling.
  if (m_tooltip_builder) {
    tooltip::attach_managed_tooltip(
        m_base, m_tooltip_placement,
        [builder = std::move(m_tooltip_builder)](Window& window, App& app) { return (*builder)(window, app); },
        tooltip::managed_tooltip_keep(m_id, window, app));
  } else if (m_tooltip) {
    std::optional<tooltip::TooltipAction> action;
    if (m_tooltip->binding && m_tooltip->binding->action)
      action = tooltip::TooltipAction{m_tooltip->binding->action, m_tooltip->binding->key_context};
    tooltip::attach_managed_tooltip(m_base, m_tooltip_placement, tooltip::text_tooltip(m_tooltip->text, std::move(action)),
                                    tooltip::managed_tooltip_keep(m_id, window, app));
  }

  // 25. The focus ring.
  if (focused && m_focus_ring)
    return styled::focus_ring_style(std::move(m_base), window, app);
  // 26.
  return std::move(m_base);
}

}  // namespace fendrel_component::button
