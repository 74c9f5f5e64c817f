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
  // What `position.x` lost to a float's precision: far along a very long
  // line (past 2^24 px) a float holds x to no better than a pixel, so the
  // distances between glyphs, which drawing and wrapping measure, are taken
  // from `exact_x`.
  float x_rest = 0;

  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// The glyph's x as shaped: `position.x` with what it lost.
inline double exact_x(const ShapedGlyph& glyph) {
  return static_cast<double>(glyph.position.x.value()) + static_cast<double>(glyph.x_rest);
}

// Places the glyph at `x`: the float nearest to it and the rest.
inline void set_exact_x(ShapedGlyph& glyph, double x) {
  glyph.position.x = Pixels(static_cast<float>(x));
  glyph.x_rest = static_cast<float>(x - static_cast<double>(glyph.position.x.value()));
}

// The glyphs of one font, in visual order. Plain value.
struct ShapedRun {
  FontId font_id;
  std::vector<ShapedGlyph> glyphs;

  friend bool operator==(const ShapedRun&, const ShapedRun&) = default;
};

// How a line's glyphs can be searched without walking them all: where each
// run's glyphs start in the line's glyph order, and what may be searched by
// halves. Built by the line layout cache once a line is shaped
// (`index_glyphs`, fendrel/text_system/line_layout.h); a line without it (one
// made by hand) is searched glyph by glyph. A line of two megabytes without
// a space has a few thousand rows: a query per row or per character that
// walked the glyphs cost the square of the line's length. Plain value.
struct GlyphOrder {
  // One per run: the position of its first glyph in the line's order.
  std::vector<std::size_t> run_starts;
  std::size_t count = 0;
  // Byte indices never go back along the line (no right-to-left run).
  bool indices_ascend = false;
  // x never goes back along the line.
  bool x_ascends = false;
  // When indices go back somewhere: for each glyph, the largest byte index
  // of the glyphs up to it, which never goes back and so can be halved.
  std::vector<std::size_t> index_ceilings = {};

  friend bool operator==(const GlyphOrder&, const GlyphOrder&) = default;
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
  // What `width` lost to a float's precision (see `ShapedGlyph::x_rest`).
  float width_rest = 0;
  // Empty until indexed (see `GlyphOrder`); derived from the runs, so two
  // lines compare equal whether indexed or not.
  GlyphOrder order = {};

  friend bool operator==(const LineLayout& a, const LineLayout& b) {
    return a.font_size == b.font_size && a.width == b.width && a.ascent == b.ascent && a.descent == b.descent &&
           a.runs == b.runs && a.len == b.len && a.width_rest == b.width_rest;
  }
};

// The line's advance as shaped: `width` with what it lost.
inline double exact_width(const LineLayout& layout) {
  return static_cast<double>(layout.width.value()) + static_cast<double>(layout.width_rest);
}

}  // namespace fendrel
