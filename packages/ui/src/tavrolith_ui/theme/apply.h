// Applying a theme: the one operation that turns the user's appearance
// settings into the look of every window. It builds the palette, activates
// the matching component kit once, chooses the interface and title fonts,
// writes the component library's theme, installs or removes the library's
// look overrides, publishes the `Palette` and `TitleFont` globals and
// redraws every window on its next frame, so no frame mixes old and new
// colours. `load_fonts` registers the embedded fonts every kit relies on.
//
// Threading: main-thread-only.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/shared_string/shared_string.h"
#include "tavrolith_components/typeface/typeface.h"
#include "tavrolith_ui/theme/palette.h"
#include "tavrolith_ui/theme/records.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace tavrolith_ui::theme {

// Application global: the font of headings, its family and the factor its
// requested sizes are multiplied by. Plain value.
struct TitleFont {
  fendrel::SharedString family;
  float scale = 1;

  friend bool operator==(const TitleFont&, const TitleFont&) = default;
};

// The wallpaper's colours and the user's glass settings, present while a
// wallpaper is shown (and, for "tavrolith_glass" without one, the pair
// (white, black)). Plain value.
struct BackdropGlass {
  Backdrop backdrop;
  Glass glass;
};

// Registers Inter Regular, Medium and SemiBold, JetBrains Mono Regular and
// Cal Sans Regular with the text system in one call. A refusal stops the
// program with "Could not load embedded theme fonts: <the text system's
// error>".
void load_fonts(fendrel::App& app);

// Applies the appearance settings to the whole application: the preset,
// light or dark (ignored by presets that fix their own mode), the surface
// tones and rim, the wallpaper's colours with the glass settings while one
// is shown, and the title and text typefaces. Needs the component theme's
// start-up (`fendrel_component::init`). The kit is activated once, with the
// given typefaces. Calling it twice with the same settings leaves the same
// result; the spinner look is installed on the first call only.
void apply_theme(ThemeChoice choice, bool dark, const Surfaces& surfaces, const std::optional<BackdropGlass>& backdrop,
                 tavrolith_components::typeface::Typeface title, tavrolith_components::typeface::Typeface text,
                 fendrel::App& app);

}  // namespace tavrolith_ui::theme
