/*
 * Turns measured inline items (text, objects and images) into positioned fragments on wrapped
 * lines. layout_measured_flow puts the items on one flat offset axis, cuts it at line feeds, and
 * feeds the pieces from push_text_wrap_fragments to the line wrapper, whose breaks line_ranges
 * turns back into offset ranges. A further pass over those lines shapes the text, finds how far
 * each line reaches above and below its baseline, and then places the pieces. Objects and images
 * must be measured beforehand, as a missing size is fatal. Between calls only the break iterators
 * of each thread are kept.
 */
#include "fendrel_base/text/flow_layout.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "fendrel/elements/text.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/utils.h"

namespace fendrel_base::text::inline_flow {

using fendrel::Bounds;
using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::px;
using fendrel::WrapFragment;

namespace {

struct FlowBreakCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

bool flow_on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
}

// Where ICU breaks `text` into words (UBRK_WORD: words, runs of spaces and
// single punctuation marks alike) or grapheme clusters (UBRK_CHARACTER),
// both ends included. One iterator of each kind per thread: opening one
// loads the rules, which costs far more than a span's breaks.
std::vector<std::size_t> flow_breaks(std::string_view text, UBreakIteratorType type) {
  thread_local std::unique_ptr<UBreakIterator, FlowBreakCloser> words;
  thread_local std::unique_ptr<UBreakIterator, FlowBreakCloser> graphemes;
  std::unique_ptr<UBreakIterator, FlowBreakCloser>& iterator = type == UBRK_WORD ? words : graphemes;
  std::vector<std::size_t> out;
  UErrorCode status = U_ZERO_ERROR;
  // A failed open leaves the slot null, so this call falls back to the two ends of the text and a
  // later one tries again.
  if (!iterator) {
    iterator.reset(ubrk_open(type, "", nullptr, 0, &status));
    if (U_FAILURE(status))
      iterator.reset();
  }
  // ICU gives offsets as 32-bit integers, so text too long for them is not split and comes back as
  // its two ends.
  if (iterator && text.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    UText utf8 = UTEXT_INITIALIZER;
    status = U_ZERO_ERROR;
    utext_openUTF8(&utf8, text.data(), static_cast<std::int64_t>(text.size()), &status);
    // The iterator is kept between calls and still refers to the previous text, so it has to be
    // pointed at the new one before each walk.
    ubrk_setUText(iterator.get(), &utf8, &status);
    if (U_SUCCESS(status)) {
      for (std::int32_t at = ubrk_first(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get())) {
        const auto offset = static_cast<std::size_t>(at);
        // Only character boundaries may cut the text.
        if (offset <= text.size() && flow_on_boundary(text, offset) && (out.empty() || offset > out.back()))
          out.push_back(offset);
      }
    }
    utext_close(&utf8);
  }
  // Callers walk neighbouring pairs, so both ends must be present. Empty text gives the single
  // entry 0 and therefore no pair.
  if (out.empty() || out.front() != 0)
    out.insert(out.begin(), 0);
  if (out.back() != text.size())
    out.push_back(text.size());
  return out;
}

bool flow_all_space(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t'; });
}

// Halves toward zero, as device-pixel line heights are snapped.
float flow_round_half_down(float x) { return std::copysign(std::ceil(std::fabs(x) - 0.5f), x); }

}  // namespace

// Appends pieces whose lengths add up to end - start; that is what lets the wrapper's break
// indices be read as byte offsets. `p` marks how far the text is covered, so highlights have to
// come in ascending order, and one that reaches back before `p` counts only from `p` on.
void push_text_wrap_fragments(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const HighlightEntry> highlights, Pixels wrap_width,
                              const FlowMeasure& measure, std::vector<WrapFragment>& out) {
  end = std::min(end, text.size());
  std::size_t p = std::min(start, end);
  for (const auto& [range, highlight] : highlights) {
    // A highlight that sets no weight, style or family stays in the plain text: `p` does not move,
    // so the next piece picks up these bytes.
    if (!highlight.style.font_weight && !highlight.style.font_style && !highlight.font_family)
      continue;
    const std::size_t a = std::max(p, range.start);
    const std::size_t b = std::min(range.end, end);
    if (a >= b)
      continue;
    if (a > p)
      out.push_back(WrapFragment::from_text(text.substr(p, a - p)));
    const std::string_view span = text.substr(a, b - a);
    if (!highlight.font_family) {
      // A heavier or slanted word: the wrapper measures it in the base font,
      // a zero-length piece after it adds what the restyle makes wider.
      const std::vector<std::size_t> breaks = flow_breaks(span, UBRK_WORD);
      for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        const std::string_view word = span.substr(breaks[i], breaks[i + 1] - breaks[i]);
        out.push_back(WrapFragment::from_text(word));
        if (flow_all_space(word))
          continue;
        // A word 40 px wide in the base font and 43 px in bold gets an extra piece of 3 px. A
        // restyle that makes it narrower adds nothing, and the word counts at its base width.
        const Pixels extra = measure(word, highlight) - measure(word, InlineHighlight{});
        if (extra > px(0))
          out.push_back(WrapFragment::inline_object(extra, 0));
      }
    } else {
      // The same 4 px that the layout adds to a boxed piece's width. The two must agree, or a line
      // could come out wider than the width it was wrapped to.
      const Pixels pad = px(highlight.size_scale ? 4.0f : 0.0f);
      const Pixels whole = measure(span, highlight) + pad;
      // A span that fits on a line by itself is one unbreakable piece and moves to the next line
      // intact. With a wrap width of 100, a span of 90 + 4 px stays whole, while one of 98 + 4 px
      // is cut into words.
      if (whole <= wrap_width) {
        out.push_back(WrapFragment::inline_object(whole, span.size()));
      } else {
        const std::vector<std::size_t> breaks = flow_breaks(span, UBRK_WORD);
        for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
          const std::string_view word = span.substr(breaks[i], breaks[i + 1] - breaks[i]);
          // Each word carries its own padding, because it may end up alone on a line, where the
          // layout adds those pixels again.
          const Pixels width = measure(word, highlight) + pad;
          if (width <= wrap_width) {
            out.push_back(WrapFragment::inline_object(width, word.size()));
            continue;
          }
          // A word wider than a whole line is cut between grapheme clusters, so a letter and its
          // combining accent stay together.
          const std::vector<std::size_t> clusters = flow_breaks(word, UBRK_CHARACTER);
          for (std::size_t j = 0; j + 1 < clusters.size(); ++j) {
            const std::string_view cluster = word.substr(clusters[j], clusters[j + 1] - clusters[j]);
            out.push_back(WrapFragment::inline_object(measure(cluster, highlight) + pad, cluster.size()));
          }
        }
      }
    }
    p = b;
  }
  if (p < end)
    out.push_back(WrapFragment::from_text(text.substr(p, end - p)));
}

// Breaks count from `start`. They are clamped to the end, and one that does not advance is
// dropped: for 10 to 20 with breaks 4, 4 and 15 the lines are {10, 14} and {14, 20}.
std::vector<ByteRange> line_ranges(std::size_t start, std::size_t end, std::span<const std::size_t> breaks) {
  std::vector<ByteRange> lines;
  std::size_t p = start;
  for (std::size_t position : breaks) {
    const std::size_t q = start + std::min(position, end - start);
    if (q > p) {
      lines.push_back({p, q});
      p = q;
    }
  }
  // An empty range still yields one empty line, so a blank line between two line feeds is not
  // lost.
  if (p < end || start == end)
    lines.push_back({p, end});
  return lines;
}

namespace {

// A piece on a line before the line's extents are known.
struct FlowPiece {
  enum class Kind : std::uint8_t { Object, Text, Image };
  Kind kind = Kind::Text;
  std::size_t item_index = 0;
  float width = 0;
  float height = 0;
  // Above the baseline.
  float ascent = 0;
  // Text only.
  float descent = 0;
  std::vector<LinkEntry> links;
  std::vector<HighlightEntry> highlights;
  fendrel::SharedString text;
  // Offsets within the item, not on the flat axis; an object or image has {0, 1}.
  ByteRange source_range;
  float font_size = 0;
  // Relative to the text's top as shaped: x, y, width, height.
  std::optional<std::pair<Bounds<Pixels>, fendrel::Hsla>> text_box;
};

const MeasureItem::Text* flow_text(const MeasureItem& item) { return std::get_if<MeasureItem::Text>(&item.value); }

}  // namespace

// object_sizes and objects run parallel to items, with an entry set where the item is of that
// kind. Sizes are fitted to the line before wrapping, so wrapping and placement work with the same
// widths. Without wrap_width nothing is shrunk and lines end only at line feeds.
InlineFlowLayout layout_measured_flow(std::span<const MeasureItem> items,
                                      std::span<const std::optional<fendrel::Size<Pixels>>> object_sizes,
                                      std::span<const std::optional<MeasuredInlineObject>> objects,
                                      std::optional<Pixels> wrap_width, const fendrel::TextStyle& text_style,
                                      fendrel::Window& window, fendrel::App&) {
  // 1. Base metrics.
  const Pixels rem = window.rem_size();
  const float scale = window.scale_factor();
  const float font_size = text_style.font_size_in_pixels(rem).value();
  const float nominal_line_height = text_style.line_height_in_pixels(rem).value();
  // Makes a plain line a whole number of device pixels tall: 21 px at scale 1.5 is 31.5 device
  // pixels, which rounds to 31 and gives about 20.67 px.
  const float line_height = flow_round_half_down(nominal_line_height * scale) / scale;

  // 2. Flat offsets: a text item spans its bytes, anything else one.
  std::vector<std::size_t> starts;
  starts.reserve(items.size());
  std::size_t total = 0;
  for (const MeasureItem& item : items) {
    // For "ab", an image and "cd" the starts are 0, 2 and 3, and the total is 5.
    starts.push_back(total);
    total += item.length();
  }
  InlineFlowLayout layout;
  // With no content the result has no fragments, and wrap_width is not recorded in it.
  if (total == 0)
    return layout;
  layout.wrap_width = wrap_width;

  fendrel::WindowTextSystem& text_system = window.expect_text_system();

  // 3. Objects that draw their label shrink to the line; images too: the
  // transcript clips what passes its right edge and never scrolls sideways,
  // so a picture wider than the line would be cut off there.
  std::vector<std::optional<MeasuredInlineObject>> fitted(objects.begin(), objects.end());
  // Pads with empty entries, so that indexing by item stays in range when the caller passed fewer.
  fitted.resize(items.size());
  std::vector<std::optional<fendrel::Size<Pixels>>> image_sizes(object_sizes.begin(), object_sizes.end());
  image_sizes.resize(items.size());
  if (wrap_width) {
    const float wrap = std::max(wrap_width->value(), 0.0f);
    for (std::optional<MeasuredInlineObject>& object : fitted) {
      // An object with an element of its own keeps its measured size. The width test also keeps
      // the division below from dividing by zero.
      if (!object || object->element || !(object->width.value() > 0))
        continue;
      // An object 300 px wide, 30 high, with its baseline at 24 and a 15 px font, on a 200 px
      // line: the factor is 2/3, giving 200 by 20, baseline 16 and font size 10. All four must
      // shrink together or the label would no longer sit on the line's baseline.
      const float factor = std::min(wrap / object->width.value(), 1.0f);
      object->width *= factor;
      object->height *= factor;
      object->baseline *= factor;
      object->font_size *= factor;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::optional<fendrel::Size<Pixels>>& size = image_sizes[i];
      if (!size || !std::holds_alternative<MeasureItem::Image>(items[i].value) || !(size->width.value() > wrap))
        continue;
      // One factor for both sides keeps the proportions: 800 by 600 on a 400 px line becomes 400
      // by 300.
      const float factor = wrap / size->width.value();
      *size = {size->width * factor, size->height * factor};
    }
  }

  // 4. Lines: hard lines at line feeds, then soft breaks within each.
  std::vector<ByteRange> hard_lines;
  {
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const MeasureItem::Text* text = flow_text(items[i]);
      if (text == nullptr)
        continue;
      const std::string_view view = text->text.view();
      for (std::size_t at = view.find('\n'); at != std::string_view::npos; at = view.find('\n', at + 1)) {
        // The line feed belongs to neither line: a, line feed, b gives {0, 1} and {2, 3}. A feed
        // at the very end leaves an empty last line.
        hard_lines.push_back({line_start, starts[i] + at});
        line_start = starts[i] + at + 1;
      }
    }
    hard_lines.push_back({line_start, total});
  }

  const auto measure = [&](std::string_view text, const InlineHighlight& highlight) -> Pixels {
    // One highlight over the whole text, turned into runs by the same text_runs call as the final
    // shaping, so widths for wrapping and for placing rest on the same styling.
    const HighlightEntry whole{ByteRange{0, text.size()}, highlight};
    const std::vector<fendrel::TextRun> runs = text_runs(text.size(), text_style, std::span(&whole, 1));
    return text_system.layout_line(text, px(font_size * highlight.size_scale.value_or(1.0f)), runs, std::nullopt)->width;
  };

  std::vector<ByteRange> lines;
  if (!wrap_width) {
    lines = hard_lines;
  } else {
    const fendrel::Font font = fendrel::text_run_for(text_style, 0).font;
    // The wrapper knows only the paragraph's base font and size; what other styles add reaches it
    // through the pieces.
    fendrel::LineWrapperHandle wrapper = text_system.text_system()->line_wrapper(font, px(font_size));
    std::vector<WrapFragment> pieces;
    std::vector<std::size_t> breaks;
    for (const ByteRange& hard : hard_lines) {
      pieces.clear();
      for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t item_start = starts[i];
        const std::size_t item_end = item_start + items[i].length();
        if (item_end <= hard.start || item_start >= hard.end)
          continue;
        if (std::holds_alternative<MeasureItem::Image>(items[i].value)) {
          if (item_start < hard.start || item_end > hard.end)
            continue;
          if (!image_sizes[i])
            fendrel::fatal("image size should be measured before wrapping");
          // The length 1 matches the single step an image takes on the flat axis; any other value
          // would shift the breaks after it.
          pieces.push_back(WrapFragment::inline_object(image_sizes[i]->width, 1));
        } else if (std::holds_alternative<MeasureItem::Object>(items[i].value)) {
          if (!fitted[i])
            fendrel::fatal("inline object should be measured before wrapping");
          pieces.push_back(WrapFragment::inline_object(fitted[i]->width, 1));
        } else {
          const MeasureItem::Text& text = *flow_text(items[i]);
          // From the flat axis to bytes within this item, cut to the part that lies on this hard
          // line.
          const std::size_t from = std::max(hard.start, item_start) - item_start;
          const std::size_t to = std::min(hard.end, item_end) - item_start;
          push_text_wrap_fragments(text.text.view(), from, to, text.highlights, *wrap_width, measure, pieces);
        }
      }
      breaks.clear();
      // The indices count from the start of the hard line, as line_ranges expects.
      fendrel::WrapLineSequence sequence = wrapper->wrap_line(pieces, *wrap_width);
      while (const std::optional<fendrel::Boundary> boundary = sequence.next())
        breaks.push_back(boundary->index);
      for (const ByteRange& line : line_ranges(hard.start, hard.end, breaks))
        lines.push_back(line);
    }
  }

  // 5. The base line box: where a space of the paragraph's font sits.
  const std::vector<fendrel::TextRun> space_runs = text_runs(1, text_style, {});
  const fendrel::ShapedLine space = text_system.shape_line(fendrel::SharedString::from_static(" "), px(font_size),
                                                           space_runs, std::nullopt);
  const float a0 = space.layout->ascent.value();
  const float d0 = space.layout->descent.value();
  const float base_baseline = (line_height - a0 - d0) * 0.5f + a0;
  // How far the base font sticks out of a tight line box. With a line height of 12, ascent 12 and
  // descent 4 the baseline is at (12 - 16) / 2 + 12 = 10, and the font overhangs by 2 on both
  // sides. With a line height of 20 the baseline is at 14 and both overhangs are 0.
  const float over_below = std::max(0.0f, d0 - (line_height - base_baseline));
  const float over_above = std::max(0.0f, a0 - base_baseline);

  float y = 0;
  float flow_width = 0;
  std::vector<FlowPiece> pieces;
  for (const ByteRange& line : lines) {
    pieces.clear();
    // Each line starts from the base line box and can only grow, so a blank line is as tall as a
    // plain one.
    float below = line_height - base_baseline;
    float above = base_baseline;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::size_t item_start = starts[i];
      const std::size_t item_end = item_start + items[i].length();
      if (!(item_end > line.start && item_start < line.end))
        continue;
      if (std::holds_alternative<MeasureItem::Image>(items[i].value)) {
        if (item_start < line.start || item_end > line.end)
          continue;
        if (!image_sizes[i])
          fendrel::fatal("image size should be measured before layout");
        const float w = image_sizes[i]->width.value();
        const float h = image_sizes[i]->height.value();
        // Centred on the middle of the line box.
        const float a = std::min(std::max(h * 0.5f + base_baseline - line_height * 0.5f, 0.0f), h);
        // For an image 40 px high, a line height of 20 and the baseline at 14, `a` is 20 + 14 - 10
        // = 24. The line then reaches 24 above and 16 below the baseline, 40 in all.
        below = std::max(below, h - a);
        above = std::max(above, a);
        FlowPiece piece;
        piece.kind = FlowPiece::Kind::Image;
        piece.item_index = i;
        piece.width = w;
        piece.height = h;
        piece.ascent = a;
        piece.source_range = {0, 1};
        pieces.push_back(std::move(piece));
      } else if (std::holds_alternative<MeasureItem::Object>(items[i].value)) {
        if (!fitted[i])
          fendrel::fatal("inline object should be measured before layout");
        const MeasuredInlineObject& object = *fitted[i];
        const float h = object.height.value();
        const float a = object.baseline.value();
        // `baseline` is measured down from the object's top, so the rest of its height hangs below
        // the line's baseline.
        below = std::max(below, h - a);
        above = std::max(above, a);
        FlowPiece piece;
        piece.kind = FlowPiece::Kind::Object;
        piece.item_index = i;
        piece.width = object.width.value();
        piece.height = h;
        piece.ascent = a;
        piece.source_range = {0, 1};
        pieces.push_back(std::move(piece));
      } else {
        const MeasureItem::Text& text = *flow_text(items[i]);
        const std::size_t from = std::max(line.start, item_start) - item_start;
        const std::size_t to = std::min(line.end, item_end) - item_start;
        // A piece is shaped at a single font size, so the text is cut where the size factor
        // changes as well as at the ends of the line.
        for (const auto& [size_range, factor] : text_size_ranges(text.text.size(), text.highlights)) {
          const std::size_t a = std::max(from, size_range.start);
          const std::size_t b = std::min(to, size_range.end);
          if (a >= b)
            continue;
          FlowPiece piece;
          piece.kind = FlowPiece::Kind::Text;
          piece.item_index = i;
          piece.text = fendrel::SharedString(text.text.view().substr(a, b - a));
          // The slices must count from `a`, as piece.text does, because text_runs is given only
          // the length b - a.
          piece.highlights = slice_ranges(text.highlights, a, b);
          piece.links = slice_ranges(text.links, a, b);
          piece.source_range = {a, b};
          piece.font_size = factor * font_size;
          const std::vector<fendrel::TextRun> runs = text_runs(b - a, text_style, piece.highlights);
          const fendrel::ShapedLine shaped = text_system.shape_line(piece.text, px(piece.font_size), runs, std::nullopt);
          const float w = shaped.width().value();
          const float ascent = shaped.layout->ascent.value();
          const float descent = shaped.layout->descent.value();
          piece.ascent = ascent;
          piece.descent = descent;
          piece.height = ascent + descent;
          piece.width = w;
          const bool boxed = std::ranges::any_of(piece.highlights, [](const HighlightEntry& h) {
            return h.second.size_scale.has_value();
          });
          if (boxed) {
            // A code span: 2 px of its box on each side, a box from above
            // the capitals to below the baseline.
            piece.width = w + 4;
            float cap = 0;
            // The piece may mix fonts, so the tallest capitals among its runs set the height of
            // the box.
            for (const fendrel::TextRun& run : runs) {
              const fendrel::FontId id = text_system.text_system()->resolve_font(run.font);
              cap = std::max(cap, text_system.text_system()->cap_height(id, px(piece.font_size)).value());
            }
            // With ascent 12, descent 4, capitals of 10 and a 14 px font, the padding is 2 + 1.75
            // = 3.75. The box then starts at 12 - 10 - 3.75 = -1.75 and is 17.5 high, ending 3.75
            // below the baseline.
            const float pad = descent * 0.5f + piece.font_size * 0.125f;
            std::optional<fendrel::Hsla> color;
            // The first background found colours the box. All backgrounds are then taken off the
            // highlights, so that the piece carries the colour only once.
            for (const HighlightEntry& h : piece.highlights)
              if (!color && h.second.style.background_color)
                color = h.second.style.background_color;
            if (color)
              piece.text_box = std::pair{Bounds<Pixels>{{px(0), px((ascent - cap) - pad)}, {px(w + 4), px(cap + 2 * pad)}},
                                         *color};
            for (HighlightEntry& h : piece.highlights)
              h.second.style.background_color.reset();
          }
          // Taking off the base font's overhang keeps plain text from stretching a tight line: in
          // the example with a line height of 12, descent 4 - 2 gives 2 and ascent 12 - 2 gives
          // 10, exactly the base box.
          below = std::max(below, descent - over_below);
          above = std::max(above, ascent - over_above);
          pieces.push_back(std::move(piece));
        }
      }
    }

    // Positioning on the line's shared baseline.
    const float baseline_y = y + above;
    const float height = above + below;
    float x = 0;
    for (FlowPiece& piece : pieces) {
      // The piece's own x and width, but the full height of the line, unlike the tighter bounds of
      // an object or image.
      const Bounds<Pixels> line_bounds{{px(x), px(y)}, {px(piece.width), px(height)}};
      switch (piece.kind) {
        case FlowPiece::Kind::Object: {
          PositionedObject placed{*fitted[piece.item_index], piece.item_index,
                                  {px(x), px(baseline_y - piece.ascent)}, line_bounds};
          layout.fragments.emplace_back(std::move(placed));
          break;
        }
        case FlowPiece::Kind::Image:
          layout.fragments.emplace_back(PositionedImage{
              piece.item_index, {{px(x), px(baseline_y - piece.ascent)}, {px(piece.width), px(piece.height)}}});
          break;
        case FlowPiece::Kind::Text: {
          const float gap_above = above - piece.ascent;
          const float gap_below = below - piece.descent;
          // Grows the text's bounds by the same amount above and below, up to the nearer edge of
          // the line. With gaps of 12 and 5 it grows by 5 on each side. On a tight line the gaps
          // are negative and the bounds shrink, but by no more than half the height on each side,
          // so the height never drops below zero.
          const float grow = std::max(std::min(gap_above, gap_below), -piece.height * 0.5f);
          PositionedText placed;
          placed.links = std::move(piece.links);
          placed.highlights = std::move(piece.highlights);
          placed.text = std::move(piece.text);
          placed.item_index = piece.item_index;
          placed.bounds = {{px(x), px(baseline_y - (piece.ascent + grow))},
                           {px(piece.width), px(piece.height + 2 * grow)}};
          placed.source_range = piece.source_range;
          placed.line_bounds = line_bounds;
          placed.font_size = px(piece.font_size);
          if (piece.text_box) {
            const Bounds<Pixels>& box = piece.text_box->first;
            // The box keeps the whole height around the span's capitals,
            // however tight the line.
            const float top = baseline_y - piece.ascent + box.origin.y.value();
            placed.text_box = std::pair{Bounds<Pixels>{{px(x + box.origin.x.value()), px(top)}, box.size},
                                        piece.text_box->second};
          }
          layout.fragments.emplace_back(std::move(placed));
          break;
        }
      }
      x += piece.width;
    }
    // The flow is as wide as its widest line, which may be less than the wrap width.
    flow_width = std::max(flow_width, x);
    y += height;
  }

  layout.size = {px(flow_width), px(y)};
  return layout;
}

}  // namespace fendrel_base::text::inline_flow
