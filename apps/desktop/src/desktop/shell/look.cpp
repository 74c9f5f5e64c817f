// The palette seam: until the kit's palettes land, a fixed neutral look.
#include "desktop/shell/look.h"

#include "fendrel/app/app.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"

namespace desktop::shell {

settings::Settings built_in_look() {
  settings::Settings look;
  look.theme = settings::ThemeChoice::Tavrolith;
  look.dark = true;
  look.title_font = settings::Typeface::Theme;
  look.text_font = settings::Typeface::Theme;
  return look;
}

void apply_look(const settings::Settings& settings, fendrel::App& app) {
  // FIXME: the palette is applied here (theme::apply_theme with the preset,
  // dark choice, surfaces, background kind, glass and the two typefaces)
  // once the kit's palettes land; until then only the kit of the preset's
  // family is activated, so that text has its styles.
  const auto kind = settings.theme == settings::ThemeChoice::TavrolithGlass
                        ? tavrolith_components::theme::KitKind::LiquidGlass
                        : tavrolith_components::theme::KitKind::Tavrolith;
  tavrolith_components::theme::activate(kind, !settings.dark, settings.title_font, settings.text_font, app);
}

void load_fonts(fendrel::App& app) {
  // FIXME: theme::load_fonts takes over here with the palettes; the kit's
  // start fonts are what it registers first.
  tavrolith_components::typeface::load_fonts(app);
}

std::optional<std::pair<settings::ThemeChoice, bool>> palette_look(const fendrel::App&) {
  // FIXME: read from the Palette global once the palettes land.
  return std::nullopt;
}

fendrel::Hsla window_colour(const fendrel::App&) {
  // FIXME: the palette's window colour once the palettes land; a neutral
  // dark grey until then.
  return fendrel::Hsla{0, 0, 0.12f, 1};
}

fendrel::Hsla text_colour(const fendrel::App&) {
  // FIXME: the palette's foreground once the palettes land.
  return fendrel::Hsla{0, 0, 0.86f, 1};
}

}  // namespace desktop::shell
