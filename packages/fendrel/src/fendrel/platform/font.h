// The font values that pass between the text system and the platform's font
// back end: font requests, face metrics, and the font runs of a line to shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/scene/render_glyph_params.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/font_properties.h"

namespace fendrel {

// A font request: family, features, fallbacks, weight and style. Cheap to
// copy: the lists are shared. Equal when the families are equal, the feature
// and fallback lists are the same list or equal element by element, the
// weights compare equal as floats and the styles are equal. Plain value.
struct Font {
  SharedString family;
  FontFeatures features;
  // No list when none were given.
  FontFallbacks fallbacks;
  FontWeight weight;
  FontStyle style = FontStyle::Normal;

  friend bool operator==(const Font&, const Font&) = default;
};

// Consistent with equality: the weight by its bit pattern, lists by length
// then element by element.
std::size_t hash_value(const Font& font);

struct FontHash {
  std::size_t operator()(const Font& font) const { return hash_value(font); }
};

// What the back end reports for one face, in font units. Plain value.
struct FontMetrics {
  std::uint32_t units_per_em = 1000;
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
  float underline_position = 0;
  float underline_thickness = 0;
  float cap_height = 0;
  float x_height = 0;
  Bounds<float> bounding_box;

  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

// One stretch of a line shaped with one font; the runs of a request cover
// the text from its start, in order. Plain value.
struct FontRun {
  std::size_t len = 0;
  FontId font_id;

  friend bool operator==(const FontRun&, const FontRun&) = default;
};

// A font file for `add_fonts`: static bytes that outlive the back end, or an
// owned buffer. Plain value.
using FontData = std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>>;

// How glyphs are rasterised: 0 the platform's default, 1 subpixel, any other
// value grayscale. Plain value.
enum class TextRenderingMode : std::uint8_t { PlatformDefault = 0, Subpixel = 1, Grayscale = 2 };

// A glyph that no available font could draw: its grapheme cluster and a flag
// that the back end supplies with it. Plain value.
struct MissingGlyph {
  SharedString text;
  bool flag = false;

  friend bool operator==(const MissingGlyph&, const MissingGlyph&) = default;
};

// Receives reports of missing glyphs from a font back end.
// Threading: thread-safe (back ends report from any thread).
class MissingGlyphSink {
 public:
  virtual ~MissingGlyphSink();
  virtual void report(std::vector<MissingGlyph> glyphs) = 0;
};

}  // namespace fendrel
