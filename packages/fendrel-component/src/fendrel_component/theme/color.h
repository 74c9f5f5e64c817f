// The component library's colours: the built-in palette (black, white and 22
// scales of 11 shades, read once from the embedded default-colors.json), the
// names by which colour texts reach it, and the colour texts of theme
// documents ("#0a0a0a", "red-500/50", "linear-gradient(135deg, …)") turned
// into colours and backgrounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json/reader.h"
#include "base/result.h"
#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"

namespace fendrel_component::theme {

// ---------------------------------------------------------------------------
// Palette

// One palette entry: its shade number (50 … 950; 0 for black and white) and
// its colour, always opaque. Plain value.
struct VelmoraColor {
  std::size_t scale = 0;
  fendrel::Hsla hsla;

  friend bool operator==(const VelmoraColor&, const VelmoraColor&) = default;
};

// One scale: shade number to entry.
using ColorScale = std::unordered_map<std::size_t, VelmoraColor>;

// The whole palette. Plain value.
struct VelmoraColors {
  VelmoraColor black;
  VelmoraColor white;
  ColorScale slate;
  ColorScale gray;
  ColorScale zinc;
  ColorScale neutral;
  ColorScale stone;
  ColorScale red;
  ColorScale orange;
  ColorScale amber;
  ColorScale yellow;
  ColorScale lime;
  ColorScale green;
  ColorScale emerald;
  ColorScale teal;
  ColorScale cyan;
  ColorScale sky;
  ColorScale blue;
  ColorScale indigo;
  ColorScale violet;
  ColorScale purple;
  ColorScale fuchsia;
  ColorScale pink;
  ColorScale rose;
};

// The names of the 22 scales in the palette's order, each with its member.
struct ColorScaleMember {
  std::string_view name;
  ColorScale VelmoraColors::*member;
};
extern const std::array<ColorScaleMember, 22> k_color_scales;

// The palette read from a palette document: the top-level object with
// "black", "white" and the 22 scales, other members skipped. The errors are
// the JSON reader's, with their line and column; a part of an "hslChannel"
// text that is no number fails with "failed to parse number".
base::Result<VelmoraColors> read_velmora_colors(std::string_view document);

// The palette of a built-in document: a document that does not read stops
// the program with "failed to parse default-colors.json: " and the reader's
// error, or with "failed to parse number" for a part of an "hslChannel" text
// that is no number.
VelmoraColors velmora_colors_or_stop(std::string_view document);

// The embedded palette document, default-colors.json.
std::string_view default_colors_document();

// The process-wide palette. The first access, from any thread, reads the
// embedded document while concurrent first readers wait; afterwards it is
// read-only. The document is built in, so one that does not read is a
// broken build and stops the program (velmora_colors_or_stop).
struct DefaultColors {
  const VelmoraColors& operator*() const;
  const VelmoraColors* operator->() const { return &**this; }
};
inline constexpr DefaultColors DEFAULT_COLORS{};

// "H S% L%" (hue in degrees, saturation and lightness in percent; any number
// of "%" after each part, or none) as an opaque colour, each part divided and
// clamped to 0..1. Not three parts: "expected hslChannel has 3 parts, e.g:
// '210 40% 98%'"; a part that is no number: "failed to parse number".
base::Result<fendrel::Hsla> from_hsl_channel(std::string_view text);
// The same for the JSON string the reader stands at; false with the
// reader's error set otherwise.
bool from_hsl_channel(base::json::Reader& reader, fendrel::Hsla& out);

// A scale the reader stands at: an array of entries, each an object with
// "hslChannel" (or "hsla") and an optional "scale", or a pair [shade,
// "hslChannel"]. A later entry of a shade replaces an earlier one. False
// with the reader's error set when it does not read.
bool color_scales(base::json::Reader& reader, ColorScale& out);

// The palette names that colour texts accept. "slate", "zinc" and "stone"
// are in the palette but have no name. Plain value.
struct ColorName {
  enum Value : std::uint8_t {
    White,
    Black,
    Neutral,
    Gray,
    Red,
    Orange,
    Amber,
    Yellow,
    Lime,
    Green,
    Emerald,
    Teal,
    Cyan,
    Sky,
    Blue,
    Indigo,
    Violet,
    Purple,
    Fuchsia,
    Pink,
    Rose,
  };
  static constexpr std::size_t k_count = 21;

  Value value = White;

  // The name after full Unicode lower-casing, compared exactly (nothing is
  // trimmed); bytes that are not UTF-8 count as U+FFFD. Otherwise "Invalid
  // color name".
  static base::Result<ColorName> try_from(std::string_view text);

  // The text that names it ("white", "neutral", …).
  std::string_view text() const;

  // The colour of `shade` in this name's scale, shade 500 where the scale
  // has no such shade; black and white ignore the shade. Reads the palette.
  fendrel::Hsla scale(std::size_t shade) const;

  friend constexpr bool operator==(ColorName, ColorName) = default;
};

// ---------------------------------------------------------------------------
// Colour texts
//
// Whitespace is Unicode's White_Space. Every failure is an error value with a
// message for the theme's author; no text, of any bytes, crashes or yields a
// NaN colour or position.

// A colour text: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (trailing
// whitespace allowed), or a palette name with an optional shade and opacity:
// "red", "red-100", "blue-300/50", "black/25". A shade that does not read or
// that the scale lacks gives shade 500; an opacity that does not read is
// ignored; an opacity multiplies the alpha by opacity / 100 (clamped). Errors:
// "Empty color name", "Invalid color name", "Invalid color opacity" (above
// 100), and the hexadecimal reader's messages.
base::Result<fendrel::Hsla> try_parse_color(std::string_view text);

// A colour text as a solid background, or a linear gradient; every alpha is
// limited to `max_alpha` and clamped to 0..1. A text that is neither gives
// the gradient reader's error.
base::Result<fendrel::Background> try_parse_background_clamped(std::string_view text, float max_alpha);

// The parts of "linear-gradient(<angle or 'to' sides>, <stop>, <stop>)".
// Plain value.
struct LinearGradient {
  float angle = 180;
  fendrel::LinearColorStop from;
  fendrel::LinearColorStop to;
};

// "linear-gradient(" in any case, two stops with an optional first
// argument: "<n>deg" (taken modulo 360 into 0..360) or "to" with sides
// (top 0, right 90, bottom 180, left 270 and the corners between); no angle
// means 180. Errors: "Unsupported background value", "Expected
// linear-gradient with two color stops, e.g. linear-gradient(135deg, #000,
// #fff)", "Unsupported linear-gradient angle: …", "Unsupported
// linear-gradient direction: …", the number reader's and the stops' errors.
base::Result<LinearGradient> parse_linear_gradient(std::string_view text);

// "<colour text> [<n>%]": the colour, and the position n / 100 clamped to
// 0..1, `default_position` without one. Errors: "Expected color in
// linear-gradient color stop", the number reader's and the colour's errors.
base::Result<fendrel::LinearColorStop> parse_linear_color_stop(std::string_view text, float default_position);

// A decimal 32-bit float as theme texts write numbers: an optional sign,
// digits with an optional fraction and exponent, or "inf", "infinity", "nan"
// in any case. Too large gives an infinity, too small zero. Errors: "cannot
// parse float from empty string", "invalid float literal".
base::Result<float> parse_f32(std::string_view text);

}  // namespace fendrel_component::theme
