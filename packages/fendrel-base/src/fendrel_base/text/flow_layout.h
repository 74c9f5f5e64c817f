// Breaking a flow of text, objects and images into lines: text wraps at the
// line wrapper's breaks, spans that change the font count with their own
// widths (a bold word is wrapped at its bold width; a code span moves to the
// next line whole, and breaks between words, or between graphemes, only when
// it is wider than the line), every line takes its height and baseline from
// its tallest piece, objects sit on the baseline and images on the line's
// middle. A pure function of its inputs apart from the text system's caches.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/text_system/line_wrapper.h"
#include "fendrel_base/text/inline_flow.h"
#include "fendrel_base/text/inline_object.h"

namespace fendrel_base::text::inline_flow {

// The pieces of a finished layout are plain values (an object's copy shares
// its element cell).

// A placed object: its top-left corner and its column over its line.
struct PositionedObject {
  MeasuredInlineObject object;
  std::size_t item_index = 0;
  fendrel::Point<fendrel::Pixels> origin;
  fendrel::Bounds<fendrel::Pixels> line_bounds;
};

// A placed piece of one text item, all of one text size.
struct PositionedText {
  std::vector<LinkEntry> links;
  // Relative to the piece; a code span's background has moved to `text_box`.
  std::vector<HighlightEntry> highlights;
  fendrel::SharedString text;
  std::size_t item_index = 0;
  // Grown or shrunk to the line's height around the text.
  fendrel::Bounds<fendrel::Pixels> bounds;
  // Within the item's text.
  fendrel::ByteRange source_range;
  fendrel::Bounds<fendrel::Pixels> line_bounds;
  // A code span's rounded background, never beyond its line.
  std::optional<std::pair<fendrel::Bounds<fendrel::Pixels>, fendrel::Hsla>> text_box;
  fendrel::Pixels font_size;
};

struct PositionedImage {
  std::size_t item_index = 0;
  fendrel::Bounds<fendrel::Pixels> bounds;
};

using PositionedFragment = std::variant<PositionedObject, PositionedText, PositionedImage>;

// A finished layout, in coordinates from the flow's top-left corner.
// Immutable once shared.
struct InlineFlowLayout {
  // In line order, left to right.
  std::vector<PositionedFragment> fragments;
  // What it was made for.
  std::optional<fendrel::Pixels> wrap_width;
  // The widest line by the sum of the line heights.
  fendrel::Size<fendrel::Pixels> size;
};

// The lines of `items` at `wrap_width` (none: only hard line breaks) in
// `text_style`. `object_sizes` and `objects` are index-aligned with `items`:
// every image needs its size and every object its measurement (a missing one
// stops the program). An object without an element of its own, and any
// image, wider than the wrap width is scaled down to it, keeping its
// proportions; an object with an element keeps its size and overflows.
InlineFlowLayout layout_measured_flow(std::span<const MeasureItem> items,
                                      std::span<const std::optional<fendrel::Size<fendrel::Pixels>>> object_sizes,
                                      std::span<const std::optional<MeasuredInlineObject>> objects,
                                      std::optional<fendrel::Pixels> wrap_width, const fendrel::TextStyle& text_style,
                                      fendrel::Window& window, fendrel::App& app);

// Measures a string with one highlight over all of it, laid out unwrapped.
using FlowMeasure = std::function<fendrel::Pixels(std::string_view text, const InlineHighlight& highlight)>;

// The wrapper's pieces for the bytes [start, end) of one text item: plain
// text as text pieces; a bold or italic word followed by a zero-length piece
// of its extra width; a span of another font family (code) as unbreakable
// pieces: whole when it fits `wrap_width`, else per word, and per grapheme
// for a word that is wider still (4 px of padding each for a span with a
// text size of its own). Pieces borrow `text`.
void push_text_wrap_fragments(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const HighlightEntry> highlights, fendrel::Pixels wrap_width,
                              const FlowMeasure& measure, std::vector<fendrel::WrapFragment>& out);

// The lines of the hard line [start, end) from the wrapper's break
// positions (offsets into the hard line, clamped to it): consecutive
// distinct positions bound the lines, the tail ends at `end`, and an empty
// hard line is one empty line.
std::vector<fendrel::ByteRange> line_ranges(std::size_t start, std::size_t end, std::span<const std::size_t> breaks);

}  // namespace fendrel_base::text::inline_flow
