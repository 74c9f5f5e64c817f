// A window's look through the design kit: the built-in and the saved
// appearance applied with `apply_theme`, and the palette's colours that the
// placeholder window reads.
#include "desktop/shell/look.h"

#include "desktop/shell/view_parts.h"
#include "fendrel/app/app.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/theme/apply.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {

namespace theme = tavrolith_ui::theme;

// Between a toast and the mode rail.
constexpr float k_toast_gap = 16;

settings::Settings built_in_look() {
  settings::Settings look;
  look.theme = settings::ThemeChoice::Tavrolith;
  look.dark = true;
  look.surfaces = theme::Surfaces{};
  look.title_font = settings::Typeface::Theme;
  look.text_font = settings::Typeface::Theme;
  return look;
}

std::optional<theme::BackdropGlass> look_backdrop(const settings::Settings& settings,
                                                  const std::optional<theme::Backdrop>& wallpaper) {
  if (wallpaper)
    return theme::BackdropGlass{*wallpaper, settings.glass};
  // The kit's own pair for the glass preset without a picture.
  if (settings.theme == settings::ThemeChoice::TavrolithGlass)
    return theme::BackdropGlass{theme::Backdrop{}, settings.glass};
  return std::nullopt;
}

void apply_look(const settings::Settings& settings, fendrel::App& app, const std::optional<theme::Backdrop>& wallpaper) {
  theme::apply_theme(settings.theme, settings.dark, settings.surfaces, look_backdrop(settings, wallpaper),
                     settings.title_font, settings.text_font, app);
  // Toasts stack at the top right, left of the mode rail at the window's
  // right edge: over it they would hide its buttons.
  fendrel_component::theme::Theme::edit(app, [](fendrel_component::theme::Theme& look) {
    look.notification.margins.right = fendrel::Pixels(k_rail_width + k_toast_gap);
  });
}

void load_fonts(fendrel::App& app) { theme::load_fonts(app); }

std::optional<std::pair<settings::ThemeChoice, bool>> palette_look(const fendrel::App& app) {
  if (!app.has_global<theme::Palette>())
    return std::nullopt;
  const theme::Palette& palette = app.global<theme::Palette>();
  return std::pair{palette.choice, palette.dark};
}

fendrel::Hsla window_colour(const fendrel::App& app) {
  if (!app.has_global<theme::Palette>())
    return fendrel::Hsla{0, 0, 0.12f, 1};
  return app.global<theme::Palette>().outer;
}

fendrel::Hsla text_colour(const fendrel::App& app) {
  if (!app.has_global<theme::Palette>())
    return fendrel::Hsla{0, 0, 0.86f, 1};
  return app.global<theme::Palette>().text;
}

}  // namespace desktop::shell
