// Text elements and the text layout handle.
#include "fendrel/elements/text.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <utility>

#include "fendrel/text_system/line_paint.h"
#include "fendrel/text_system/line_wrapper.h"
#include "fendrel/text_system/truncation.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/log.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Measures, places, draws and hit-tests text whose layout lives in one record that a `TextLayout`
// shares with its layout node's measure function. `layout` fixes style and runs and registers that
// function; the function shapes, wraps or truncates the text and writes the record; `prepaint`
// adds the bounds; painting and position queries read both. The order is binding: a query made too
// early ends in `fatal`, while `paint_lines` returns an error that the elements turn into one.
// Both elements go through these steps and, during prepaint, also hand their characters and boxes
// to the accessibility tree. Offsets are bytes throughout, except link ranges, which count
// characters.
constexpr std::string_view k_log_target = "fendrel::text";

// `std::strong_order` ranks every float, NaN included, so the binary search below gets a
// consistent answer for any input: a positive NaN sorts above infinity and lands past the last
// line. It also ranks -0.0 below +0.0, unlike `<`.
bool total_le(float a, float b) { return std::strong_order(a, b) != std::strong_ordering::greater; }
bool total_lt(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::less; }

// The line's width as it is drawn: unwrapped, limited by its wrap width.
float drawn_width(const WrappedLine& line) {
  const float width = line.layout->width().value();
  if (line.layout->wrap_width)
    return std::fmin(width, line.layout->wrap_width->value());
  return width;
}

// Each wrap boundary starts one more row, so an empty line still takes one row and two boundaries
// give three.
float rows(const WrappedLine& line) { return static_cast<float>(line.layout->wrap_boundaries.size() + 1); }


// Enough characters for any reply a reader asks about; a longer text loses
// the boxes past it, not the frame's time.
constexpr std::size_t k_most_character_boxes = 20000;

// Adds a text laid out inside a node that reads as its content to that
// node: its characters to the value, a line feed before it when the node
// holds text already, and a box per character as the text is placed (a
// ligature's characters share its glyph's box; a character with no glyph
// of its own, a line feed, gets an empty box where the text before it
// ends).
void publish_drawn_text(std::string_view text, const TextLayout& layout, Window& window) {
  // Leaves before any glyph work when no accessibility tree is being built, which keeps the cost
  // away from ordinary frames.
  if (text.empty() || !window.a11y_active())
    return;
  std::optional<A11yNodeId> link;
  A11yNode* node = window.a11y().builder().open_text_node(link);
  // The layout must already be placed here: `bounds()` below ends in `fatal` on a measured text
  // that had no prepaint.
  if (!node || !layout.inner())
    return;
  std::string& value = node->value ? *node->value : node->value.emplace();
  A11yCharacterBoxes& out = node->character_boxes ? *node->character_boxes : node->character_boxes.emplace();
  const Bounds<Pixels> placed = layout.bounds();
  const float s = window.scale_factor();
  const float line_height = layout.line_height().value();
  // A box without width at the right edge of the last one. With no box yet it stands at the text's
  // top left corner, one line high. Boxes are in device pixels, hence the factor `s`.
  const auto empty_box = [&]() {
    if (!out.boxes.empty()) {
      const A11yRect& last = out.boxes.back();
      return A11yRect{last.x1, last.y0, last.x1, last.y1};
    }
    const double x = placed.origin.x.value() * s;
    const double y = placed.origin.y.value() * s;
    return A11yRect{x, y, x, y + line_height * s};
  };
  // A text that goes on the row where the one before it ended (inline
  // code in a sentence, a list item after its bullet) reads on in the same
  // line; one on a row of its own starts a line.
  const auto continues_row = [&] {
    if (out.boxes.empty())
      return false;
    const A11yRect& last = out.boxes.back();
    const double x = placed.origin.x.value() * s;
    const double y = placed.origin.y.value() * s;
    const double row = std::max(last.y1 - last.y0, 1.0);
    // Half a row of vertical play lets smaller or shifted text stay in the line: after a box from
    // y 100 to 120, text at 108 continues it and text at 112 does not. One pixel of overlap to the
    // left is allowed for rounding.
    return std::abs(y - last.y0) < row / 2 && x >= last.x1 - 1;
  };
  // The line feed enters the value and the boxes together, because box number n belongs to
  // character number n. Only the cap may leave the boxes shorter than the value.
  if (!value.empty() && !continues_row()) {
    value += '\n';
    if (out.boxes.size() < k_most_character_boxes)
      out.boxes.push_back(empty_box());
  }
  if (link) {
    // In characters, as a reader counts the text.
    const auto characters = [](std::string_view bytes) {
      // Counts the bytes that start a character: UTF-8 continuation bytes look like 10xxxxxx, so a
      // two-byte "é" counts once.
      return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
      }));
    };
    // Must be counted after the line feed and before `text` is appended, so that `from` is the
    // position of the text's first character.
    const std::size_t from = characters(value);
    const std::size_t to = from + characters(text);
    std::vector<A11yTextLink>& links = node->links ? *node->links : node->links.emplace();
    // Pieces of one link that touch become one range. If a line feed was put between them, the old
    // range ends at, say, 5 and the new one starts at 6, so they stay apart.
    if (!links.empty() && links.back().node == *link && links.back().end == from)
      links.back().end = to;
    else
      links.push_back(A11yTextLink{*link, from, to});
  }
  value += text;
  // Boxes for the characters that get one, not for a whole long text.
  std::size_t boxed = 0;
  // Finds how many bytes of `text` still fit under the cap, in whole characters. With 19998 boxes
  // present, only the first two characters are counted, and the glyph search below can stop soon
  // after them.
  for (std::size_t count = out.boxes.size(); boxed < text.size() && count < k_most_character_boxes; ++count) {
    ++boxed;
    while (boxed < text.size() && (static_cast<unsigned char>(text[boxed]) & 0xc0) == 0x80)
      ++boxed;
  }
  // Whole rows are returned, so the list may run past the bytes asked for; the loop below stops at
  // the cap by itself.
  const std::vector<GlyphBox> glyphs =
      glyph_boxes(layout, window.text_style().text_align, placed.size.width, boxed + 1);
  std::size_t glyph = 0;
  for (std::size_t at = 0; at < text.size() && out.boxes.size() < k_most_character_boxes;) {
    std::size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xc0) == 0x80)
      ++next;
    // Starts ascend over the whole text: the glyph holding `at` is the
    // last one starting at or before it.
    while (glyph + 1 < glyphs.size() && glyphs[glyph + 1].start <= at)
      ++glyph;
    // All characters inside a glyph's byte range take its box: a ligature over bytes 0 to 2 gives
    // both letters the same one. A line feed is kept out even when a glyph's range covers it.
    if (glyph < glyphs.size() && glyphs[glyph].start <= at && at < glyphs[glyph].end && text[at] != '\n') {
      const GlyphBox& box = glyphs[glyph];
      const float x = placed.origin.x.value();
      const float y = placed.origin.y.value() + line_height * static_cast<float>(box.line);
      // `left` and `right` already hold the alignment shift and count from the text's left edge;
      // `line` counts wrapped rows over the whole text, so one multiplication gives the top.
      out.boxes.push_back(A11yRect{(x + box.left.value()) * s, y * s, (x + box.right.value()) * s,
                                   (y + line_height) * s});
    } else {
      out.boxes.push_back(empty_box());
    }
    at = next;
  }
}

}  // namespace

// `len` is in bytes. The measure function also calls this with 0, just to get the style's font.
TextRun text_run_for(const TextStyle& style, std::size_t len) {
  TextRun run;
  run.len = len;
  run.font = Font{style.font_family, style.font_features, style.font_fallbacks.value_or(FontFallbacks{}),
                  style.font_weight, style.font_style};
  run.color = style.color;
  run.background_color = style.background_color;
  run.underline = style.underline;
  run.strikethrough = style.strikethrough;
  return run;
}

// ---------------------------------------------------------------------------
// Measuring

// Fills the byte and row starts of the layout's hard lines.
static void index_lines(TextLayoutInner& inner) {
  // Both tables get one entry more than there are lines. "ab" and "cdef", the second wrapped onto
  // two rows, give line starts 0, 3, 8 and row starts 0, 1, 3.
  inner.line_starts.clear();
  inner.row_starts.clear();
  // Without lines the tables stay empty instead of holding the one closing entry, and the queries
  // take that size mismatch as nothing to search.
  if (inner.lines.empty())
    return;
  inner.line_starts.reserve(inner.lines.size() + 1);
  inner.row_starts.reserve(inner.lines.size() + 1);
  std::size_t start = 0;
  std::size_t row = 0;
  for (const WrappedLine& line : inner.lines) {
    inner.line_starts.push_back(start);
    inner.row_starts.push_back(row);
    // The 1 stands for the newline between hard lines. It is added after the last line too, so the
    // closing entry is one more than the text's length.
    start += line.len() + 1;
    row += line.layout->wrap_boundaries.size() + 1;
  }
  inner.line_starts.push_back(start);
  inner.row_starts.push_back(row);
}

// The measure function of a text's layout node. It may run many times for a
// node, with other constraints each time.
struct TextMeasure {
  // Style, runs and sizes are fixed when the layout is requested; the measure function does not
  // read the window's current text style.
  TextStyle style;
  std::vector<TextRun> runs;
  SharedString text;
  // Refers to the same record as the element's own handle, which is how a measurement reaches
  // prepaint and paint.
  TextLayout handle;
  Pixels font_size;
  Pixels line_height;

  Size<Pixels> operator()(Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window& window,
                          App&) const {
    // A width already decided by the layout wins over the space on offer. Without a definite
    // width, or when the white space style forbids wrapping, the lines stay unwrapped.
    std::optional<Pixels> wrap_width;
    if (style.white_space == WhiteSpace::Normal) {
      if (known.width)
        wrap_width = known.width;
      else if (available.width.is_definite())
        wrap_width = available.width.amount();
    }
    std::optional<Pixels> truncate_width;
    // For text that is both wrapped and clamped, only the presence of this width matters: the wrap
    // width and the clamp decide the cut there. Otherwise it is the limit that each hard line is
    // held against.
    if (style.text_overflow) {
      if (known.width)
        truncate_width = known.width;
      else if (available.width.is_definite())
        truncate_width = style.line_clamp ? available.width.amount() * static_cast<float>(*style.line_clamp)
                                          : available.width.amount();
    }

    std::optional<TextLayoutInner>& state = *handle.m_inner;
    // Reuse needs equal text and runs and no truncation on either side. The wrap width must match
    // too, though a call without one accepts the kept size as it is. A failed shaping is also
    // reused, with its zero size.
    if (state && state->size && !state->truncated && !truncate_width &&
        (!wrap_width || (state->wrap_width && state->wrap_width->value() == wrap_width->value())) &&
        state->measured_text == text.view() && state->measured_runs == runs)
      return *state->size;

    WindowTextSystem& shaping = window.expect_text_system();
    // The text and runs that get shaped. They are replaced only as a pair, since the runs' lengths
    // must add up to the text they belong to.
    SharedString laid_text = text;
    std::vector<TextRun> laid_runs = runs;
    if (truncate_width) {
      const TextRun whole = text_run_for(style, 0);
      LineWrapperHandle wrapper = shaping.text_system()->line_wrapper(whole.font, font_size);
      const TextOverflow& overflow = *style.text_overflow;
      // Any overflow kind other than `TruncateStart` cuts at the end.
      const TruncateSide side =
          overflow.kind == TextOverflow::Kind::TruncateStart ? TruncateSide::Start : TruncateSide::End;
      if (style.line_clamp && wrap_width) {
        TruncatedLine cut =
            wrapper->truncate_wrapped_line(text, *style.line_clamp, overflow.text, *wrap_width, runs, side);
        std::vector<TextRun> cut_runs(cut.runs().begin(), cut.runs().end());
        laid_text = cut.text;
        laid_runs = std::move(cut_runs);
      } else {
        // Starts as true so that a shaping failure leads to the cut, the cautious choice when the
        // width is unknown.
        bool cut = true;
        base::Result<std::vector<WrappedLine>> unwrapped =
            shaping.shape_text(text, font_size, runs, std::nullopt, std::nullopt);
        if (!unwrapped) {
          log_error(k_log_target, "failed to shape text for truncation: {}", unwrapped.error().message);
        } else {
          cut = false;
          // One hard line that is too wide is enough. The text was shaped without a wrap width
          // here, so its full width is compared.
          for (const WrappedLine& line : *unwrapped)
            cut = cut || drawn_width(line) > truncate_width->value();
        }
        // Text that fits is left alone and so gets no overflow mark.
        if (cut) {
          TruncatedLine truncated = wrapper->truncate_line(text, *truncate_width, overflow.text, runs, side);
          std::vector<TextRun> cut_runs(truncated.runs().begin(), truncated.runs().end());
          laid_text = truncated.text;
          laid_runs = std::move(cut_runs);
        }
      }
    }

    // Only the width changed: the lines wrap anew from their shaping, which
    // for a line of a million letters takes longer than a frame to redo.
    if (state && !state->truncated && !truncate_width && state->measured_text == text.view() &&
        state->measured_runs == runs)
      shaping.keep_shaping(text, font_size, runs, state->lines, state->font_generation);
    // Kept beside the lines, because the next measurement hands both back to `keep_shaping`.
    const std::size_t font_generation = shaping.font_generation();
    base::Result<std::vector<WrappedLine>> lines =
        shaping.shape_text(laid_text, font_size, laid_runs, wrap_width, style.line_clamp);
    // Built aside and moved in whole, so the record never mixes two measurements. The bounds are
    // not carried over: a new measurement needs a new prepaint.
    TextLayoutInner inner;
    inner.font_generation = font_generation;
    inner.wrap_width = wrap_width;
    // Set whenever a truncation width applied, even if nothing was cut, which bars this result
    // from both kinds of reuse above.
    inner.truncated = truncate_width.has_value();
    inner.line_height = line_height;
    // The full text and its runs, not the cut ones: later calls compare against what the element
    // asked for.
    inner.measured_text = text;
    inner.measured_runs = runs;
    if (!lines) {
      log_error(k_log_target, "failed to shape text: {}", lines.error().message);
      // A zero size still counts as measured, so prepaint and paint go on with no lines instead of
      // ending in `fatal`.
      inner.size = Size<Pixels>{};
      state = std::move(inner);
      return Size<Pixels>{};
    }
    float width = 0;
    float height = 0;
    for (const WrappedLine& line : *lines) {
      // Rounded up to a whole pixel: lines of 80.2 and 95.4 give 96. A box narrower than the text
      // would make it wrap when measured again at that width.
      width = std::ceil(std::fmax(width, drawn_width(line)));
      height += rows(line) * line_height.value();
    }
    // The length of what is drawn, which after a truncation differs from the length of
    // `measured_text`.
    inner.len = laid_text.size();
    inner.lines = std::move(*lines);
    // Has to follow the move of the lines into `inner`, since it reads them from there.
    index_lines(inner);
    inner.size = Size<Pixels>{Pixels(width), Pixels(height)};
    state = std::move(inner);
    return *state->size;
  }
};

// Reads the window's text style at the time of the call, so it must run while the style meant for
// this text is in force. Given runs are taken as they are; without them one run covers the whole
// text.
LayoutId TextLayout::layout(SharedString text, std::optional<std::vector<TextRun>> runs, Window& window, App&) {
  const TextStyle style = window.text_style();
  const Pixels rem_size = window.rem_size();
  const Pixels font_size = style.font_size_in_pixels(rem_size);
  const float scale = window.scale_factor();
  const float scaled = style.line_height_in_pixels(rem_size).value() * scale;
  // Snaps the line height to whole device pixels so that rows do not drift: 21 at a scale of 1.5
  // is 31.5, which rounds to 31 and comes back as about 20.67.
  const Pixels line_height = Pixels(device_pixels::round_half_toward_zero(scaled) / scale);
  std::vector<TextRun> resolved = runs ? std::move(*runs) : std::vector<TextRun>{text_run_for(style, text.size())};
  // The node's own style is the default one; its size comes from the measure function. The
  // function gets a copy of this handle, which keeps the shared record alive for as long as the
  // function exists.
  return window.request_measured_layout(
      Style(), MeasureFn(TextMeasure{style, std::move(resolved), std::move(text), *this, font_size, line_height}));
}

// ---------------------------------------------------------------------------
// Placing, painting and hit-testing

const TextLayoutInner& TextLayout::measured() const {
  if (!*m_inner)
    fatal("measurement has not been performed");
  return **m_inner;
}

// Gate for every query that needs window coordinates: checks for a measurement first, then for
// bounds.
const TextLayoutInner& TextLayout::placed() const {
  const TextLayoutInner& inner = measured();
  if (!inner.bounds)
    fatal("prepaint has not been performed");
  return inner;
}

// Only stores the bounds. `text` serves the failure message alone, to show which text was never
// measured.
void TextLayout::prepaint(Bounds<Pixels> bounds, std::string_view text) {
  if (!*m_inner || !(*m_inner)->size)
    fatal("measurement has not been performed on " + std::string(text));
  (*m_inner)->bounds = bounds;
}

// A phase run out of order is returned as an error, but a single line that fails to paint is just
// logged, so the lines after it still appear.
base::Result<void> TextLayout::paint_lines(Window& window, App& app) {
  if (!*m_inner)
    return base::failure("measurement has not been performed");
  const TextLayoutInner& inner = **m_inner;
  if (!inner.bounds)
    return base::failure("prepaint has not been performed");
  const Bounds<Pixels> bounds = *inner.bounds;
  const TextAlign align = window.text_style().text_align;
  Point<Pixels> origin = bounds.origin;
  for (const WrappedLine& line : inner.lines) {
    // Goes before the line's glyphs, which would otherwise be covered by their own background.
    line.paint_background(origin, inner.line_height, align, bounds.size.width, window, app);
    if (base::Result<void> painted = line.paint(origin, inner.line_height, align, bounds, window, app); !painted)
      log_error(k_log_target, "failed to paint a line of text: {}", painted.error().message);
    // Moves on by all the wrapped rows of the line, not by one row.
    origin.y += inner.line_height * rows(line);
  }
  return {};
}

// The value is the byte at the point; the error is the byte to fall back on when the point is on
// no character. Above the text that is 0, below it the text's length.
std::expected<std::size_t, std::size_t> TextLayout::index_for_position(Point<Pixels> point) const {
  const TextLayoutInner& inner = placed();
  const Bounds<Pixels> bounds = *inner.bounds;
  const float y = point.y.value();
  if (total_lt(y, bounds.origin.y.value()))
    return std::unexpected(std::size_t{0});
  const float line_height = inner.line_height.value();
  const auto top_of_row = [&](std::size_t row) {
    return bounds.origin.y.value() + static_cast<float>(row) * line_height;
  };
  const std::size_t count = inner.lines.size();
  if (inner.line_starts.size() != count + 1) {
    // Laid out before the lines were indexed: measured again next frame.
    return std::unexpected(std::size_t{0});
  }
  // The first hard line whose bottom is at or below the point.
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // `row_starts[middle + 1]` is the bottom of line `middle`. With row starts 0, 1, 3 and rows 20
    // high from y 0, a point at 20 still belongs to the first line and one at 30 to the second.
    if (total_le(y, top_of_row(inner.row_starts[middle + 1])))
      high = middle;
    else
      low = middle + 1;
  }
  if (low == count) {
    // Takes off the newline counted after the last line: line starts 0, 3, 8 give 7, the end of
    // the text.
    const std::size_t end = inner.line_starts[count];
    return std::unexpected(end == 0 ? std::size_t{0} : end - 1);
  }
  const WrappedLine& line = inner.lines[low];
  const float line_top = top_of_row(inner.row_starts[low]);
  const std::size_t line_start = inner.line_starts[low];
  // The line's layout counts from its own first row, so both coordinates are made relative to the
  // line, and its answer is moved back by `line_start`.
  const Point<Pixels> local{point.x - bounds.origin.x, Pixels(y - line_top)};
  std::expected<std::size_t, std::size_t> index =
      line.layout->_index_for_position(local, inner.line_height, IndexMatch::Exact);
  if (index)
    return *index + line_start;
  return std::unexpected(index.error() + line_start);
}

std::optional<Point<Pixels>> TextLayout::position_for_index(std::size_t index) const {
  const TextLayoutInner& inner = placed();
  const Bounds<Pixels> bounds = *inner.bounds;
  const std::size_t count = inner.lines.size();
  if (count == 0 || inner.line_starts.size() != count + 1)
    return std::nullopt;
  // The first hard line that ends at or after the index (its end is where
  // the next one starts, less its newline).
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // An index on a newline belongs to the line it ends: with "ab" first, index 2 is the end of
    // that line and index 3 the start of the next.
    if (inner.line_starts[middle] + inner.lines[middle].len() >= index)
      high = middle;
    else
      low = middle + 1;
  }
  // An index past the end of the last line has no position.
  if (low == count)
    return std::nullopt;
  const WrappedLine& line = inner.lines[low];
  std::optional<Point<Pixels>> position =
      line.layout->position_for_index(index - inner.line_starts[low], inner.line_height);
  if (!position)
    return std::nullopt;
  const Pixels line_top = bounds.origin.y + inner.line_height * static_cast<float>(inner.row_starts[low]);
  return Point<Pixels>{position->x + bounds.origin.x, position->y + line_top};
}

// The bytes shown between two window heights, given in either order and rounded out to whole rows.
// Heights outside the text are drawn in to its first or last row.
std::optional<ByteRange> TextLayout::bytes_on_rows(Pixels top, Pixels bottom) const {
  const TextLayoutInner& inner = placed();
  const std::size_t count = inner.lines.size();
  if (count == 0 || inner.line_starts.size() != count + 1)
    return std::nullopt;
  // The closing entry is the total number of rows. It is at least 1 here, so `rows - 1` cannot
  // wrap around.
  const std::size_t rows = inner.row_starts.back();
  const float origin = inner.bounds->origin.y.value();
  // Keeps the division below from dividing by zero.
  const float line_height = std::max(inner.line_height.value(), 1.0f);
  // The row at window y, clamped to the rows there are.
  const auto row_at = [&](Pixels y) -> std::size_t {
    const float at = std::floor((y.value() - origin) / line_height);
    // Written as a negation so that NaN also ends up at row 0.
    if (!(at > 0))
      return 0;
    // The cap comes before the conversion, because converting a float too large for the integer
    // type is undefined.
    return std::min(static_cast<std::size_t>(std::min(at, 1e15f)), rows - 1);
  };
  std::size_t first = row_at(top);
  std::size_t last = row_at(bottom);
  if (first > last)
    std::swap(first, last);
  // The hard line holding a row: the last one starting at or before it.
  const auto line_of = [&](std::size_t row) {
    const auto found = std::upper_bound(inner.row_starts.begin(), inner.row_starts.begin() + count, row);
    return static_cast<std::size_t>(found - inner.row_starts.begin()) - 1;
  };
  // A row's end marks a clean split of the bytes only where glyph indices ascend. For other lines,
  // such as right-to-left text, the whole hard line is taken instead.
  const auto ascends = [&](const WrappedLineLayout& line) {
    const LineLayout& shaped = *line.unwrapped_layout;
    return shaped.order.run_starts.size() == shaped.runs.size() && shaped.order.indices_ascend;
  };
  const std::size_t first_line = line_of(first);
  const std::size_t last_line = line_of(last);
  const WrappedLineLayout& opening = *inner.lines[first_line].layout;
  const WrappedLineLayout& closing = *inner.lines[last_line].layout;
  const std::size_t opening_row = first - inner.row_starts[first_line];
  const std::size_t closing_row = last - inner.row_starts[last_line];
  std::size_t start = inner.line_starts[first_line];
  // A row starts where the one before it ends; the first row starts with the line itself.
  if (ascends(opening) && opening_row > 0)
    start += opening.row_end(opening_row - 1);
  // By default the range runs to the start of the next hard line and so includes the newline. Only
  // a closing row that is not its line's last ends earlier.
  std::size_t end = inner.line_starts[last_line + 1];
  if (ascends(closing) && closing_row < closing.wrap_boundaries.size())
    end = inner.line_starts[last_line] + closing.row_end(closing_row);
  // The closing line start is one past the text, so a range reaching the last line is cut back: 8
  // becomes 7 in a text of 7 bytes.
  return ByteRange{start, std::min(end, inner.len)};
}

std::vector<std::shared_ptr<const WrappedLineLayout>> TextLayout::line_layouts() const {
  const TextLayoutInner& inner = measured();
  std::vector<std::shared_ptr<const WrappedLineLayout>> layouts;
  layouts.reserve(inner.lines.size());
  for (const WrappedLine& line : inner.lines)
    layouts.push_back(line.layout);
  return layouts;
}

std::size_t TextLayout::len() const { return measured().len; }

Bounds<Pixels> TextLayout::bounds() const { return *placed().bounds; }

Pixels TextLayout::line_height() const { return measured().line_height; }

// ---------------------------------------------------------------------------
// StyledText

StyledText&& StyledText::with_runs(std::vector<TextRun> runs) && {
  // The runs must cover the text exactly, without cutting a character in two; anything else ends
  // in `fatal` here rather than later in shaping.
  const std::string_view text = m_text.view();
  std::size_t cursor = 0;
  for (const TextRun& run : runs) {
    if (run.len == 0)
      continue;
    // `cursor` never exceeds the text's size, so the subtraction cannot wrap, whereas adding a
    // huge `run.len` to `cursor` could.
    if (run.len > text.size() - cursor)
      fatal("invalid text run");
    cursor += run.len;
    if (!utf8::is_char_boundary(text, cursor))
      fatal("invalid text run");
  }
  if (cursor != text.size())
    fatal("invalid text run");
  m_runs = std::move(runs);
  return std::move(*this);
}

// Highlights become runs only in `request_layout`, because they build on the window's text style
// of that moment.
StyledText&& StyledText::with_highlights(std::vector<HighlightedRange> highlights) && {
  m_highlights = std::move(highlights);
  return std::move(*this);
}

// Fills the gaps between highlights with the plain style: length 10 with a highlight from 2 to 5
// gives runs of 2, 3 and 5 bytes. The highlights must be in order and not overlap, or the lengths
// no longer add up to `len`.
std::vector<TextRun> StyledText::runs_from_highlights(const TextStyle& style, std::size_t len,
                                                      std::span<const HighlightedRange> highlights) {
  std::vector<TextRun> runs;
  std::size_t cursor = 0;
  for (const HighlightedRange& highlight : highlights) {
    if (cursor < highlight.range.start)
      runs.push_back(text_run_for(style, highlight.range.start - cursor));
    TextStyle highlighted = style;
    highlighted.highlight(highlight.style);
    // A reversed range counts as empty, where plain subtraction would wrap to a huge length.
    const std::size_t length =
        highlight.range.end < highlight.range.start ? 0 : highlight.range.end - highlight.range.start;
    runs.push_back(text_run_for(highlighted, length));
    cursor = highlight.range.end;
  }
  if (cursor < len)
    runs.push_back(text_run_for(style, len - cursor));
  return runs;
}

std::pair<LayoutId, NoState> StyledText::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                        App& app) {
  // Explicit runs win over highlights. They are moved out, so a second call would not find them
  // again.
  std::optional<std::vector<TextRun>> runs = std::exchange(m_runs, std::nullopt);
  if (!runs) {
    if (std::optional<std::vector<HighlightedRange>> highlights = std::exchange(m_highlights, std::nullopt))
      runs = runs_from_highlights(window.text_style(), m_text.size(), *highlights);
  }
  return {m_layout.layout(m_text, std::move(runs), window, app), NoState{}};
}

NoState StyledText::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                             Window& window, App&) {
  m_layout.prepaint(bounds, m_text.view());
  // Comes after the placement because it reads the layout's bounds.
  publish_drawn_text(m_text.view(), m_layout, window);
  return {};
}

void StyledText::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window,
                       App& app) {
  // An error here means that measuring or prepaint was skipped.
  if (base::Result<void> painted = m_layout.paint_lines(window, app); !painted)
    fatal("failed to paint " + m_text.str() + ": " + painted.error().message);
}

// Gives each glyph its byte range, wrapped row and horizontal extent, ordered by start byte within
// each hard line. `until` lets a caller that needs just the beginning of a long text skip the
// rest.
std::vector<GlyphBox> glyph_boxes(const TextLayout& layout, TextAlign align, Pixels width, std::size_t until) {
  std::vector<GlyphBox> boxes;
  std::size_t line_offset = 0;
  std::size_t row_base = 0;
  for (const std::shared_ptr<const WrappedLineLayout>& line : layout.line_layouts()) {
    if (line_offset >= until)
      break;
    const LineLayout& unwrapped = *line->unwrapped_layout;
    std::vector<const ShapedGlyph*> glyphs;
    // Wrap boundaries name a run and a glyph within it; this maps them into the flat list. With
    // runs of 4 and 3 glyphs, glyph 2 of run 1 is number 6.
    std::vector<std::size_t> run_start;
    for (const ShapedRun& run : unwrapped.runs) {
      run_start.push_back(glyphs.size());
      for (const ShapedGlyph& glyph : run.glyphs)
        glyphs.push_back(&glyph);
    }
    // The flat number of the first glyph of every row after the first, limited to the end of the
    // list.
    std::vector<std::size_t> cuts;
    for (const WrapBoundary& boundary : line->wrap_boundaries)
      if (boundary.run_index < run_start.size())
        cuts.push_back(std::min(run_start[boundary.run_index] + boundary.glyph_index, glyphs.size()));

    // A line whose indices ascend holds its rows' bytes in order: the rows
    // from the one that starts at or after `until` on are left out.
    std::size_t rows = cuts.size() + 1;
    std::size_t line_end = line_offset + line->len();
    const bool ascending =
        unwrapped.order.run_starts.size() == unwrapped.runs.size() && unwrapped.order.indices_ascend;
    if (ascending && until < line_end) {
      for (std::size_t r = 1; r < rows; ++r) {
        if (cuts[r - 1] < glyphs.size() && glyphs[cuts[r - 1]]->index + line_offset >= until) {
          rows = r;
          // The last box kept must end where the first row left out begins, not at the end of the
          // whole line.
          line_end = glyphs[cuts[r - 1]]->index + line_offset;
          break;
        }
      }
    }

    const std::size_t first_box = boxes.size();
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t s = r == 0 ? 0 : cuts[r - 1];
      const std::size_t e = r < cuts.size() ? cuts[r] : glyphs.size();
      if (s >= e)
        continue;
      // Distances within the row, exact however far along the line it lies.
      const double row_start_x = r == 0 ? 0 : exact_x(*glyphs[s]);
      const double row_end_x = e < glyphs.size() ? exact_x(*glyphs[e]) : exact_width(unwrapped);
      // Subtracts as double and narrows afterwards, since a float would lose the fraction far
      // along a line.
      const auto in_row = [&](double x) { return Pixels(static_cast<float>(x - row_start_x)); };
      const Pixels row_width = in_row(row_end_x);
      Pixels shift(0);
      if (align == TextAlign::Center)
        shift = (width - row_width) * 0.5f;
      else if (align == TextAlign::Right)
        shift = width - row_width;
      // A glyph's right edge is the left edge of the next one in its row, so the boxes of a row
      // meet without gaps.
      for (std::size_t k = s; k < e; ++k) {
        const double right = k + 1 < e ? exact_x(*glyphs[k + 1]) : row_end_x;
        const std::size_t start = glyphs[k]->index + line_offset;
        // The end is set to the start for now; it can be known only once the line's boxes are in
        // byte order.
        boxes.push_back(GlyphBox{start, start, row_base + r, in_row(exact_x(*glyphs[k])) + shift,
                                 in_row(right) + shift});
      }
    }
    const auto line_boxes = boxes.begin() + static_cast<std::ptrdiff_t>(first_box);
    // Glyphs stored out of byte order are sorted by start; a stable sort keeps glyphs of the same
    // byte in their drawn order.
    if (!ascending)
      std::stable_sort(line_boxes, boxes.end(), [](const GlyphBox& x, const GlyphBox& y) { return x.start < y.start; });
    // Each box ends where the next larger start begins.
    std::size_t next_start = line_end;
    // Walks backwards so that glyphs sharing a start also share an end: starts 0, 2, 2, 5 in a
    // line ending at 6 get the ends 2, 5, 5, 6.
    for (std::size_t i = boxes.size(); i > first_box; --i) {
      GlyphBox& box = boxes[i - 1];
      box.end = next_start;
      if (i - 1 > first_box && boxes[i - 2].start < box.start)
        next_start = box.start;
    }
    // Uses the full line even when rows were left out; the next offset is then past `until` and
    // the loop ends.
    line_offset += line->len() + 1;
    row_base += line->wrap_boundaries.size() + 1;
  }
  return boxes;
}

// ---------------------------------------------------------------------------
// Strings as elements

std::pair<LayoutId, TextLayout> TextElement::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                            App& app) {
  // A new handle for each request. It travels to the later phases as the element's layout state,
  // so the string itself stores nothing between them.
  TextLayout layout;
  const LayoutId id = layout.layout(text, std::nullopt, window, app);
  return {id, std::move(layout)};
}

NoState TextElement::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, TextLayout& layout,
                              Window& window, App&) {
  // Stores the bounds that `publish_drawn_text` then reads, so the two calls cannot change places.
  layout.prepaint(bounds, text.view());
  publish_drawn_text(text.view(), layout, window);
  return {};
}

void TextElement::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, TextLayout& layout, NoState&,
                        Window& window, App& app) {
  if (base::Result<void> painted = layout.paint_lines(window, app); !painted)
    fatal("failed to paint " + text.str() + ": " + painted.error().message);
}

}  // namespace fendrel
