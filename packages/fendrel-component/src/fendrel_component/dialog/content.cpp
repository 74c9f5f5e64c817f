/*
 * Turns a DialogContent into a full-width flex column, rounded by the theme's large radius, that
 * grows and shrinks from a zero basis and takes over the caller's children in order.
 */
#include "fendrel_component/dialog/content.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::dialog::content {

using namespace fendrel;

Div DialogContent::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  Div block = div()
                  .display(Display::Flex)
                  .flex_direction(FlexDirection::Column)
                  .corner_radii(AbsoluteLength(theme.radius_lg));
  StyleRefinement& style = block.style();
  style.size.width = Length(relative(1));
  style.flex_grow = 1.0f;
  style.flex_shrink = 1.0f;
  style.flex_basis = Length(relative(0));
  // Comes after the defaults, so the fields a caller sets replace them.
  style.refine(m_style);
  m_children.for_each([&](AnyElement& child) { block.push_child(std::move(child)); });
  return block;
}

}  // namespace fendrel_component::dialog::content
