// The gallery's theme resolution: one theme of a theme-set file resolved
// over the built-in colours of its mode, printed colour by colour.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "fendrel/color/hsla.h"
#include "fendrel_component/theme/theme_color.h"

namespace fendrel_component::tools {

// "#rrggbbaa": each RGBA channel × 255, rounded half away from zero and
// clamped to 0..255, in lower-case hex.
std::string theme_color_hex(const fendrel::Hsla& color);

// The 139 colours as pretty JSON in field order, each key with
// {"color": "#rrggbbaa", "paint": "solid" or "gradient"}.
std::string resolved_theme_json(const theme::ThemeColor& colors, const theme::ThemeTokens& tokens);

// Reads the file at `path` as --read-theme-set does, resolves the theme
// called `name` (the first of that name) over ThemeColor::light or
// ThemeColor::dark by its mode and writes its JSON to `out`, returning 0.
// Otherwise writes one line to `err` and returns 1: "<path>: <reason>" for a
// file that cannot be read or does not read, "<path>: no theme named
// "<name>"" for an unknown name.
int resolve_theme_main(std::string_view path, std::string_view name, std::ostream& out, std::ostream& err);

}  // namespace fendrel_component::tools
