// The settings page's fixed tables and its one record: the two sections,
// the presets' display names, the typefaces' family names and labels, the
// surfaces, the glass layers, the surface colours and the border styles the
// controls edit, and the state of a shortcut being recorded. The setup's
// appearance step reads the same names.
//
// Threading: the tables are constants; a `Recording` belongs to its
// window's root view (main-thread-only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/entity/subscription.h"
#include "fendrel/shared_string/shared_string.h"
#include "tavrolith_components/typeface/typeface.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/records.h"

namespace desktop::shell::settings_page {

// The choices of one set, for the arrows of its container (rows.h).
class ChoiceSet;

using tavrolith_components::typeface::Typeface;
using tavrolith_ui::theme::Glass;
using tavrolith_ui::theme::RimStyle;
using tavrolith_ui::theme::Surfaces;
using tavrolith_ui::theme::ThemeChoice;
using tavrolith_ui::theme::Tone;

// One entry of the section switch. Plain value of static texts.
struct Section {
  bool shortcuts;
  const char* id;
  tavrolith_ui::components::Symbol icon;
  const char* label;
};
inline constexpr std::array<Section, 2> k_sections = {{
    {false, "settings-appearance", tavrolith_ui::components::Symbol::Sun, "Appearance"},
    {true, "settings-shortcuts", tavrolith_ui::components::Symbol::Keyboard, "Keyboard shortcuts"},
}};

// The name a preset's card shows ("Tokyo Night"); the one table of display
// names, which the setup's appearance step shows too. A value outside the
// enumeration gives the first preset's name.
std::string_view theme_name(ThemeChoice choice);

// An id part made from a display name: lower case (ASCII letters), every
// space a "-" ("Tokyo Night" gives "tokyo-night").
std::string id_part(std::string_view name);

// A typeface's family name ("Plus Jakarta Sans"; "Theme" for the theme's
// own).
std::string_view family_name(Typeface typeface);
// What a picker shows for the typeface: the theme's own reads "Same as
// text" for titles and "Theme default" for text, every other its family
// name.
std::string_view typeface_label(Typeface typeface, bool titles);

// The three surfaces the tone controls edit, in their order.
struct SurfaceRow {
  const char* label;
  Tone Surfaces::* field;
};
inline constexpr std::array<SurfaceRow, 3> SURFACES = {{
    {"Outer panels", &Surfaces::outer},
    {"Center panel", &Surfaces::center},
    {"Cards", &Surfaces::cards},
}};
// The row a new window edits: "Center panel".
inline constexpr std::size_t k_first_surface_row = 1;

// The five glass layers, in their order.
struct GlassLayer {
  const char* id;
  const char* label;
  std::uint8_t Glass::* field;
};
inline constexpr std::array<GlassLayer, 5> GLASS_LAYERS = {{
    {"glass-tint", "Window tint", &Glass::tint},
    {"glass-outer", "Outer panels", &Glass::outer},
    {"glass-panel", "Center panel", &Glass::panel},
    {"glass-cards", "Cards and menus", &Glass::cards},
    {"glass-blur", "Background blur", &Glass::blur},
}};

// The colour swatches of a surface: none keeps the theme's own colour.
struct SurfaceColour {
  const char* id;
  const char* label;
  std::optional<std::uint16_t> hue;
};
inline constexpr std::array<SurfaceColour, 8> k_surface_colours = {{
    {"surface-color-theme", "Theme", std::nullopt},
    {"surface-color-blue", "Blue", 215},
    {"surface-color-violet", "Violet", 265},
    {"surface-color-pink", "Pink", 325},
    {"surface-color-red", "Red", 0},
    {"surface-color-amber", "Amber", 40},
    {"surface-color-green", "Green", 145},
    {"surface-color-teal", "Teal", 180},
}};

// The border styles' card names, in `RimStyle` order.
inline constexpr std::array<const char*, 5> k_border_style_names = {"Soft", "Hairline", "Etched", "Sheen", "Glow"};
// The card name of a style; a value outside the enumeration reads "Soft".
std::string_view border_style_name(RimStyle style);

// The refusal of a keystroke without Ctrl, Alt or Win that is no function
// key.
inline constexpr std::string_view k_shortcut_needs_modifier = "Use Ctrl, Alt, or Win with a key, or a function key.";
// The prompt of the row being recorded.
inline constexpr std::string_view k_shortcut_prompt = "Press a key \u00b7 Escape cancels";

// One shortcut being recorded: the last refusal, the command, and the
// keystroke interceptor, which dropping the record removes.
// Threading: main-thread-only.
struct Recording {
  std::optional<fendrel::SharedString> note;
  std::string_view id;
  fendrel::Subscription subscription;
};

}  // namespace desktop::shell::settings_page
