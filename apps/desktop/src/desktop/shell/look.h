// The one place where a window's look meets the design kit's palettes:
// applying the built-in and the saved look, and the colours the placeholder
// window reads from the palette in use.
//
// Threading: main-thread-only (the palette is an application global).
#pragma once

#include <optional>
#include <utility>

#include "desktop/settings/settings.h"
#include "fendrel/color/hsla.h"
#include "tavrolith_ui/theme/apply.h"
#include "tavrolith_ui/theme/palette.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::shell {

// The look the start callback applies before any window exists: the first
// preset, dark, default surfaces, no glass, the theme's own typefaces.
settings::Settings built_in_look();

// The backdrop the look is laid over: the installed wallpaper's colours
// with the glass settings, else under the glass preset the pair (white,
// black) with them, through which the desktop shows; else none.
std::optional<tavrolith_ui::theme::BackdropGlass> look_backdrop(
    const settings::Settings& settings, const std::optional<tavrolith_ui::theme::Backdrop>& wallpaper);

// Applies the look of `settings` (preset, dark choice, surfaces, fonts, and
// the backdrop of `look_backdrop` with the glass settings) to every window.
void apply_look(const settings::Settings& settings, fendrel::App& app,
                const std::optional<tavrolith_ui::theme::Backdrop>& wallpaper = std::nullopt);

// Loads the embedded fonts into the text system.
void load_fonts(fendrel::App& app);

// The preset and dark choice of the palette in use, when one is applied.
std::optional<std::pair<settings::ThemeChoice, bool>> palette_look(const fendrel::App& app);

// The palette's window colour and its text colour.
fendrel::Hsla window_colour(const fendrel::App& app);
fendrel::Hsla text_colour(const fendrel::App& app);

}  // namespace desktop::shell
