// Whether a theme is light or dark, and how theme documents write it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/json/codec.h"

namespace fendrel_component::theme {

// One byte: light 0, dark 1, and no third value. Theme configurations carry
// it, the theme's two configuration slots are indexed by it (light first) and
// maps by mode hash it like any small value. Plain value.
enum class ThemeMode : std::uint8_t { Light = 0, Dark = 1 };

// "light" or "dark".
std::string_view to_string(ThemeMode mode);

}  // namespace fendrel_component::theme

// Read only (nothing writes a mode back): the string "light" or "dark",
// compared whole and case-sensitively after unescaping, or an object whose
// one key names the mode and whose value is null ({"dark": null}).
// - another name X: "unknown variant `X`, expected `light` or `dark`";
// - null, a number, a boolean, an array, an empty object, or a second member
//   of the object: "expected value";
// - a member value other than null: "invalid type: U, expected unit";
// - the end of the text: "EOF while parsing a value", or "EOF while parsing
//   an object" inside the object; other broken text keeps the reader's words.
template <>
struct base::json::Codec<fendrel_component::theme::ThemeMode> {
  static bool read(Reader& reader, fendrel_component::theme::ThemeMode& mode);
};
