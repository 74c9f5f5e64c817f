// The dialog as the dialog layer draws it.
#include "fendrel_component/dialog/dialog.h"

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/scope.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::dialog {

using namespace fendrel;

Dialog::Dialog(App& app) : m_focus_handle(app.focus_handles()) {}

AnyElement Dialog::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  // Each deeper layer sits 16 px further down, so a stack shows its edges.
  const float top = 40 + 16 * static_cast<float>(m_layer_ix);
  Div panel = div()
                  .track_focus(m_focus_handle)
                  .occlude()
                  .display(Display::Flex)
                  .flex_direction(FlexDirection::Column)
                  .size(Size<Length>{Length(m_width), Length::automatic()})
                  .padding(DefiniteLength(px(16)))
                  .background(Fill(theme.colors.background))
                  .border_color(theme.colors.border)
                  .border_widths(AbsoluteLength(px(1)))
                  .corner_radii(AbsoluteLength(theme.radius_lg));
  panel.style().margin.top = Length(px(top));
  if (m_content)
    panel.push_child(std::move(*m_content));

  Div layer = div()
                  .position(Position::Absolute)
                  .inset(Length(px(0)))
                  .display(Display::Flex)
                  .flex_direction(FlexDirection::Column)
                  .align_items(AlignItems::Center);
  if (m_overlay) {
    // The overlay takes the presses outside the panel, tinted or not.
    layer = auto(std::move(layer)).occlude();
    if (m_overlay_visible)
      layer = auto(std::move(layer)).background(Fill(theme.colors.overlay));
  }
  layer.push_child(
      into_any_element(fendrel_base::text_selection::TextSelectionScopeMarker(m_selection_scope, std::move(panel))));
  return into_any_element(std::move(layer));
}

}  // namespace fendrel_component::dialog
