// The token writer that applying a theme hands to the component theme's
// edit: the palette written into the component library's colour tokens,
// fonts, sizes, editor colours and syntax styles, with the full control
// palette and monochrome code colours of "viduzevava" and the code colours
// of the presets that carry them. Tokens it does not name keep what the
// component theme's own light or dark configuration gave them.
//
// Threading: main-thread-only (it writes the theme global's value).
#pragma once

#include "fendrel/color/hsla.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/highlighter/theme.h"
#include "tavrolith_ui/theme/palette.h"
#include "tavrolith_ui/theme/records.h"

namespace fendrel_component::theme {
struct Theme;
struct ThemeColor;
}  // namespace fendrel_component::theme

namespace tavrolith_components::theme {
struct Kit;
}  // namespace tavrolith_components::theme

namespace tavrolith_ui::theme {

// What the writer is given. Plain value; `kit` is borrowed for the call.
struct TokenInputs {
  // The interface font family.
  fendrel::SharedString family;
  const tavrolith_components::theme::Kit* kit = nullptr;
  Palette palette;
  // The pressed colour of primary buttons.
  fendrel::Hsla pressed;
  ThemeChoice choice = ThemeChoice::Tavrolith;
  // The centre tone of the surface settings.
  Tone center;
};

// Writes everything below into `theme`, in order: fonts and sizes, the
// colour tokens every preset sets, the "viduzevava" controls, the two-tone
// table heads, the glass sliders, the scrollbar thumbs, and the editor and
// syntax colours of a copy of the highlight theme.
void write_tokens(fendrel_component::theme::Theme& theme, const TokenInputs& inputs);

// The full control palette of "viduzevava" over `colors`.
void viduzevava_controls(fendrel_component::theme::ThemeColor& colors, const Palette& p);
// All 41 syntax keys for "viduzevava": muted comments, grey punctuation,
// green strings and the text colour elsewhere.
void viduzevava_syntax(fendrel_component::highlighter::SyntaxColors& syntax, const Palette& p);
// All 41 syntax keys from a preset's eight code colours, with the text
// colour for variables and punctuation.
void preset_syntax(fendrel_component::highlighter::SyntaxColors& syntax, const PresetSyntax& colors,
                   const Palette& p);

// A style of that colour alone, its channels rounded to 8 bits as the
// theme files' colour text holds them (parts that are not numbers count as
// 0). Never fails.
fendrel_component::highlighter::ThemeStyle syntax_style(fendrel::Hsla color);

}  // namespace tavrolith_ui::theme
