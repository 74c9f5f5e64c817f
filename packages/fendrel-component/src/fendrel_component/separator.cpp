// Separators: the container, the solid or dashed line and the label.
#include "fendrel_component/separator.h"

#include <array>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::separator {

using namespace fendrel;

// Only the extent along the axis is read from the bounds. A horizontal rule over bounds at (10,
// 20) and 100 px wide runs from (10, 20.5) to (110, 20.5), and its 1 px stroke then covers y 20 to
// 21.
base::Result<Path<Pixels>> separator_dashed_path(SeparatorAxis axis, Bounds<Pixels> bounds) {
  const std::array<Pixels, 2> dashes{Pixels(k_separator_dash), Pixels(k_separator_gap)};
  PathBuilder builder = PathBuilder::stroke(px(1));
  builder.dash_array(dashes);
  const float left = bounds.origin.x.value();
  const float top = bounds.origin.y.value();
  if (axis == SeparatorAxis::Vertical) {
    builder.move_to({Pixels(left + 0.5f), Pixels(top)});
    builder.line_to({Pixels(left + 0.5f), Pixels(top + bounds.size.height.value())});
  } else {
    builder.move_to({Pixels(left), Pixels(top + 0.5f)});
    builder.line_to({Pixels(left + bounds.size.width.value()), Pixels(top + 0.5f)});
  }
  return std::move(builder).build();
}

Div Separator::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const Hsla color = m_color.value_or(theme.colors.border);

  Div container = std::move(m_base);
  StyleRefinement& own = container.style();
  own.display = Display::Flex;
  own.align_items = AlignItems::Center;
  own.justify_content = AlignContent::Center;
  own.flex_shrink = 0.0f;
  own.refine(m_style);

  const bool vertical = m_axis == SeparatorAxis::Vertical;
  Div line = div();
  // Absolute positioning takes the line out of the flex flow, so the label is centred as if the
  // line were not there.
  line.style().position = Position::Absolute;
  line.style().size.width = vertical ? Length(px(1)) : Length(relative(1));
  line.style().size.height = vertical ? Length(relative(1)) : Length(px(1));
  if (!m_dashed) {
    line.style().background = Fill(color);
  } else {
    // The painting callback runs after render has consumed this separator, so it holds copies of
    // the axis and the colour instead of reaching back through this.
    const SeparatorAxis axis = m_axis;
    auto rule = canvas([](Bounds<Pixels>, Window&, App&) {},
                       [axis, color](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                         // A path that fails to build leaves the rule undrawn; the label and the
                         // layout are unaffected.
                         base::Result<Path<Pixels>> path = separator_dashed_path(axis, bounds);
                         if (path)
                           window.paint_path(std::move(*path), color);
                       });
    rule.style().size.width = Length(relative(1));
    rule.style().size.height = Length(relative(1));
    line.push_child(into_any_element(std::move(rule)));
  }
  // The line goes in before the label, so that the label paints over it.
  container.push_child(into_any_element(std::move(line)));

  if (m_label) {
    Div label = div();
    StyleRefinement& style = label.style();
    style.padding.top = DefiniteLength(rems(0.25f));
    style.padding.bottom = DefiniteLength(rems(0.25f));
    style.padding.left = DefiniteLength(rems(0.5f));
    style.padding.right = DefiniteLength(rems(0.5f));
    // Automatic margins share the free width equally on both sides, which keeps the label centred
    // even where the caller's style changes the container's justification.
    style.margin.left = Length::automatic();
    style.margin.right = Length::automatic();
    style.text.font_size = rems(0.75f);
    style.text.color = theme.colors.muted_foreground;
    // The opaque part of this background hides the stretch of rule behind the text.
    style.background = Fill(theme.tokens.background.paint);
    label.push_child(into_any_element(*m_label));
    container.push_child(into_any_element(std::move(label)));
  }
  return container;
}

}  // namespace fendrel_component::separator
