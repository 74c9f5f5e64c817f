// Naming the interface placeholder font on the theme.
#include "fendrel_component/theme/system_font.h"

#include <algorithm>

#include "fendrel/app/app.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/util/log.h"
#include "fendrel_component/theme/mono_font.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::theme {

void resolve_default_font(fendrel::App& app, InstalledFonts& fonts) {
  // Tested first, so a family chosen by name returns before the installed list is asked for, and
  // so does a placeholder that was already replaced.
  if (Theme::global(app).font_family.view() != k_system_ui_font)
    return;
  const std::vector<std::string>& installed = fonts.names(app);
  if (installed.empty())
    return;
  fendrel::Font request;
  request.family = fendrel::SharedString::from_static(k_system_ui_font);
  request.weight = fendrel::FontWeight::normal();
  fendrel::TextSystem& text_system = *app.text_system();
  const std::optional<fendrel::Font> resolved = text_system.get_font_for_id(text_system.resolve_font(request));
  // Getting the placeholder back names no real family, so there is nothing to store.
  if (!resolved || resolved->family.view() == k_system_ui_font)
    return;
  if (std::find(installed.begin(), installed.end(), resolved->family.view()) == installed.end())
    return;
  fendrel::log_info("fendrel_component::theme", "UI font \"{}\" resolves to \"{}\", naming it on the theme.",
                    k_system_ui_font, resolved->family.view());
  // Written through global_mut rather than Theme::edit: Theme::change_tail calls this function,
  // and an edit here would start that tail again from inside itself.
  Theme::global_mut(app).font_family = resolved->family;
}

void resolve_default_font(fendrel::App& app) { resolve_default_font(app, process_installed_fonts()); }

}  // namespace fendrel_component::theme
