/*
 * Builds an inline token's chip: a flex row holding a div with the label. The constructor copies
 * what it needs out of the token context, so render works from the chip's own fields and the
 * global theme. Heights and widths pass through one check before they reach the style.
 */
#include "fendrel_component/input/token.h"

#include <cmath>

#include "fendrel/elements/div.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input {

using namespace fendrel;

namespace {

// A length layout can take: a NaN or negative one counts as 0, an infinite
// one as no limit.
std::optional<Pixels> sound_length(Pixels length) {
  const float value = length.value();
  // NaN needs its own test because `value < 0` is false for it. The sign is tested before
  // infinity, so negative infinity gives 0 and only positive infinity gives none.
  if (std::isnan(value) || value < 0)
    return Pixels(0);
  if (std::isinf(value))
    return std::nullopt;
  return length;
}

}  // namespace

InputToken::InputToken(const fendrel_base::input::InlineTokenContext& context)
    : m_token(context.token),
      m_range(context.range),
      m_height(context.line_height),
      m_max_width(context.max_width),
      m_selected(context.selected),
      m_disabled(context.disabled),
      m_readonly(context.readonly) {}

AnyElement InputToken::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  Stateful<Div> chip = div().id(ElementId::name(SharedString::from_static("input-token")));
  StyleRefinement& s = chip.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Row;
  s.align_items = AlignItems::Center;
  s.padding.left = DefiniteLength(rems(0.25f));
  s.padding.right = DefiniteLength(rems(0.25f));
  s.padding.top = DefiniteLength(px(0));
  s.padding.bottom = DefiniteLength(px(0));
  // Without a finite height the field stays unset, and the content decides the height.
  if (const std::optional<Pixels> height = sound_length(m_height))
    s.size.height = Length(*height);
  if (const std::optional<Pixels> width = sound_length(m_max_width))
    s.max_size.width = Length(*width);
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(theme.radius));
  s.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  if (m_selected) {
    const Hsla selection = theme.colors.selection_background;
    s.background = Fill(selection);
    // The border takes the selection colour at full alpha, so the edge stays distinct even where
    // the fill is translucent.
    s.border_color = selection.with_alpha(1.0f);
  } else {
    s.background = Fill(theme.colors.muted_background);
    s.border_color = theme.colors.border;
  }
  s.text.color = theme.colors.foreground;
  if (m_disabled)
    s.opacity = 0.5f;

  Div label = div();
  StyleRefinement& ls = label.style();
  // A flex item is by default not shrunk below its content's width. A minimum of 0 lets the label
  // get narrower than its text, which the ellipsis needs.
  ls.min_size.width = Length(px(0));
  label = auto(std::move(label)).truncate();
  label.push_child(into_any_element(m_token.label()));
  chip.push_child(into_any_element(std::move(label)));
  chip.style().refine(m_style);
  return into_any_element(std::move(chip));
}

}  // namespace fendrel_component::input
