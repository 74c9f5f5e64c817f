// The tooltip's bubble: the themed surface around the content and the key
// binding, with the popup skin over it when one is installed.
#include "fendrel_component/tooltip/tooltip.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::tooltip {

using namespace fendrel;

AnyView Tooltip::build(Window&, App& app) && {
  return AnyView(app.new_entity<Tooltip>([&](Context<Tooltip>&) { return std::move(*this); }));
}

std::optional<kbd::Kbd> Tooltip::shown_binding(Window& window, App& app) const {
  if (m_key_binding)
    return m_key_binding;
  if (m_action && m_action->action) {
    std::optional<std::string_view> context;
    if (m_action->context)
      context = m_action->context->view();
    return kbd::Kbd::binding_for_action(*m_action->action, context, window, app);
  }
  return std::nullopt;
}

Div Tooltip::render(Window& window, Context<Tooltip>& cx) {
  App& app = cx.app();
  const theme::Theme& theme = theme::Theme::global(app);
  // 1. Looked up at every render, so a changed keymap shows next time.
  std::optional<kbd::Kbd> binding = shown_binding(window, app);

  // 3. The bubble, its settings in order so that later ones win.
  // Named by its text, so that a reader says what the tip says.
  Div tip = div().role(A11yRole::Tooltip);
  if (const SharedString* text = m_content.text())
    tip = auto(std::move(tip)).aria_label(*text);
  fendrel_base::tooltip::Tooltip bubble(std::move(tip).id("tooltip-popup"));
  {
    StyleRefinement& s = bubble.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.align_items = AlignItems::Center;
    s.text.font_family = theme.font_family;
    s.margin = EdgesRefinement<Length>::all(Length(rems(0.75f)));
    s.background = Fill(theme.tokens.popover_background.paint);
    s.text.color = theme.colors.popover_foreground;
    s.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    s.border_color = theme.colors.border;
    const Hsla shade{0, 0, 0, 0.1f};
    s.box_shadow = std::vector<BoxShadow>{
        {shade, {px(0), px(4)}, px(6), px(-1), false},
        {shade, {px(0), px(2)}, px(4), px(-2), false},
    };
  }
  bubble = styled::popup_skin(std::move(bubble), app);
  {
    StyleRefinement& s = bubble.style();
    s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(theme.radius));
    s.justify_content = AlignContent::SpaceBetween;
    s.padding.top = DefiniteLength(rems(0.125f));
    s.padding.bottom = DefiniteLength(rems(0.125f));
    s.padding.left = DefiniteLength(rems(0.5f));
    s.padding.right = DefiniteLength(rems(0.5f));
    s.text.font_size = rems(0.875f);
    s.gap.width = DefiniteLength(rems(0.75f));
    s.gap.height = DefiniteLength(rems(0.75f));
    s.refine(m_style);
  }

  // 4. The content; text is held to the width limit and wraps, an element
  // of the caller's is not.
  Div content = div();
  if (const TooltipElementBuilder* builder = m_content.builder()) {
    content.push_child((*builder)(window, app));
  } else {
    content.style().min_size.width = Length(px(0));
    content.style().max_size.width = Length(px(k_tooltip_max_text_width));
    if (const SharedString* text = m_content.text())
      content.push_child(text::compat::Text(*text).render(window, app));
    else if (const text::compat::TextView* view = m_content.rich_text())
      content.push_child(text::compat::Text(text::compat::TextView(*view)).render(window, app));
  }
  bubble.push_child(into_any_element(std::move(content)));

  // 5. The binding as plain formatted keystrokes, never shrunk.
  if (binding) {
    Div keys = div();
    keys.style().text.font_size = rems(0.75f);
    keys.style().flex_shrink = 0.0f;
    keys.style().text.color = theme.colors.muted_foreground;
    keys.push_child(std::move(*binding).appearance(false).render(window, app));
    bubble.push_child(into_any_element(std::move(keys)));
  }

  // 2. A plain wrapper, so that the bubble's margin lies inside it.
  Div outer = div();
  outer.push_child(into_any_element(std::move(bubble).render(window, app)));
  return outer;
}

}  // namespace fendrel_component::tooltip
