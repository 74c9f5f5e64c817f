// The switch builder by preset.
#include "tavrolith_ui/components/switches.h"

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel_component/switch.h"
#include "tavrolith_components/switch_/switch.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::components {

// Builds one of two unrelated switch widgets depending on the palette's preset and returns either
// as the same element type, so callers never see which was chosen; both paths move the id, label
// and callback out of the parameters.
fendrel::AnyElement setting_switch(fendrel::ElementId id, bool checked, fendrel::SharedString label,
                                   SwitchToggle on_toggle, const fendrel::App& app) {
  if (app.global<theme::Palette>().choice == theme::ThemeChoice::TavrolithGlass) {
    tavrolith_components::switch_::Switch kit(std::move(id), checked);
    kit = auto(std::move(kit)).label(std::move(label)).hide_label();
    if (on_toggle)
      kit = auto(std::move(kit)).on_toggle(std::move(on_toggle));
    return fendrel::into_any_element(std::move(kit));
  }
  fendrel_component::switch_::Switch plain(std::move(id));
  plain = auto(std::move(plain)).checked(checked).accessibility_label(std::move(label));
  // An empty callback is never wrapped, since calling it would throw; the lambda also adapts the
  // widget's `const bool&` argument to the plain `bool` of `SwitchToggle`.
  if (on_toggle)
    plain = auto(std::move(plain)).on_change([toggle = std::move(on_toggle)](const bool& next, fendrel::Window& w,
                                                                               fendrel::App& a) { toggle(next, w, a); });
  return fendrel::into_any_element(std::move(plain));
}

}  // namespace tavrolith_ui::components
