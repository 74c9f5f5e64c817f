// The JSON form of a colour, as theme files carry it: a string "#rrggbbaa"
// written in lower case; "#rgb", "#rgba", "#rrggbb" and "#rrggbbaa" accepted
// when read; null for no colour (through base::json's std::optional codec).
#pragma once

#include "base/json/codec.h"
#include "fendrel/color/hsla.h"

// Writing converts to RGBA and writes each channel × 255, rounded half away
// from zero and clamped to 0..255, as two lower-case hex digits, alpha always
// included. Reading accepts all four text forms of Rgba::try_from; a parse
// failure carries the parser's message, and any JSON type but a string fails
// with "invalid type: …, expected a string in the format #rrggbb or
// #rrggbbaa". Read into std::optional<Hsla> so that null means no colour.
template <>
struct base::json::Codec<fendrel::Hsla> {
  static void write(Writer& writer, const fendrel::Hsla& color);
  static bool read(Reader& reader, fendrel::Hsla& color);
};
