// The sheet as the sheet layer draws it.
#include "fendrel_component/sheet.h"

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/scope.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::sheet {

using namespace fendrel;

Sheet::Sheet(Window&, App& app) : m_focus_handle(app.focus_handles()) {}

AnyElement Sheet::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  Div panel = div()
                  .track_focus(m_focus_handle)
                  .occlude()
                  .position(Position::Absolute)
                  .display(Display::Flex)
                  .flex_direction(FlexDirection::Column)
                  .padding(DefiniteLength(px(16)))
                  .background(Fill(theme.colors.background))
                  .border_color(theme.colors.border);
  auto& inset = panel.style().inset;
  const Length zero(px(0));
  const Length across(m_size);
  switch (m_placement) {
    case SheetPlacement::Top:
      inset.top = inset.left = inset.right = zero;
      panel.style().size.height = across;
      panel.style().border_widths.bottom = AbsoluteLength(px(1));
      break;
    case SheetPlacement::Bottom:
      inset.bottom = inset.left = inset.right = zero;
      panel.style().size.height = across;
      panel.style().border_widths.top = AbsoluteLength(px(1));
      break;
    case SheetPlacement::Left:
      inset.left = inset.top = inset.bottom = zero;
      panel.style().size.width = across;
      panel.style().border_widths.right = AbsoluteLength(px(1));
      break;
    case SheetPlacement::Right:
      inset.right = inset.top = inset.bottom = zero;
      panel.style().size.width = across;
      panel.style().border_widths.left = AbsoluteLength(px(1));
      break;
  }
  if (m_content)
    panel.push_child(std::move(*m_content));
  Div layer = div().position(Position::Absolute).inset(Length(px(0)));
  layer.push_child(
      into_any_element(fendrel_base::text_selection::TextSelectionScopeMarker(m_selection_scope, std::move(panel))));
  return into_any_element(std::move(layer));
}

}  // namespace fendrel_component::sheet
