// A shaped line as the font back end lays it out: positioned glyphs grouped
// by font, and the line's metrics. Positions are logical pixels from the
// start of the line; byte indices point into its UTF-8 text.
#pragma once

#include <cstddef>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/scene/render_glyph_params.h"

namespace fendrel {

// One positioned glyph. Plain value.
struct ShapedGlyph {
  GlyphId id;
  // x along the line from 0 at its start; y the offset from the baseline.
  Point<Pixels> position;
  // Byte index of the character or cluster the glyph draws.
  std::size_t index = 0;
  // Painted in colour.
  bool is_emoji = false;

  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// The glyphs of one font, in visual order. Plain value.
struct ShapedRun {
  FontId font_id;
  std::vector<ShapedGlyph> glyphs;

  friend bool operator==(const ShapedRun&, const ShapedRun&) = default;
};

// One line of text as shaped: immutable once made and shared by reference
// count. Plain value.
struct LineLayout {
  Pixels font_size;
  // The advance of the whole line.
  Pixels width;
  // Both positive.
  Pixels ascent;
  Pixels descent;
  std::vector<ShapedRun> runs;
  // Length of the text in bytes.
  std::size_t len = 0;

  friend bool operator==(const LineLayout&, const LineLayout&) = default;
};

}  // namespace fendrel
