// Chips: their default look, the width cache and the rows of lines that
// hold them (inline_token_layout.h).
#include "fendrel_base/input/base/inline_token_layout.h"

#include <algorithm>
#include <string>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/fatal.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Pixels;
using fendrel::px;

fendrel::AnyElement render(const InlineTokenPresentation& presentation, const InlineTokenContext& context,
                           fendrel::Window& window, fendrel::App& app) {
  // Only the pointer is tested, so a non-null `render` has to hold a callable function: calling an
  // empty std::function throws instead of falling back to the default chip.
  if (presentation.render)
    return (*presentation.render)(context, window, app);
  return fendrel::into_any_element(fendrel::div().child(context.token.label()));
}

std::function<void(const fendrel::KeyDownEvent&, fendrel::Window&, App&)> token_chip_key_capture(bool disabled) {
  return [disabled](const fendrel::KeyDownEvent&, fendrel::Window&, App& app) {
    if (disabled)
      app.set_propagate_event(false);
  };
}

// The lower bound is applied last, so it wins over a smaller `max_width`: with a limit of 200, 250
// becomes 200 and 0 becomes 1, while a limit of 0.5 still gives 1.
Pixels chip_width(Pixels laid_out, Pixels max_width) {
  return fendrel::total_max(fendrel::total_min(laid_out, max_width), px(1));
}

bool operator==(const TokenLayoutKey& a, const TokenLayoutKey& b) {
  return a.font == b.font && fendrel::total_eq(a.font_size, b.font_size) && fendrel::total_eq(a.max_width, b.max_width) &&
         fendrel::total_eq(a.line_height, b.line_height) && a.soft_wrap_off == b.soft_wrap_off;
}

// TokenLayoutCache --------------------------------------------------------------

bool TokenLayoutCache::is_current(const TokenLayoutKey& key, std::uint64_t revision,
                                  const InlineTokenStore& store) const {
  // The key is empty until the first update, so a fresh cache is never current.
  if (!m_key || !(*m_key == key) || m_revision != revision)
    return false;
  // 0 stands for "no complete generation", so it is ruled out before the comparison.
  if (m_complete_generation != 0 && m_complete_generation == store.generation())
    return true;
  // Reached when the tokens changed since the last complete pass. The method is const and can't
  // record what it finds, so this scan repeats on each call until update stores the generation.
  return std::ranges::all_of(store.spans(),
                             [&](const InlineTokenSpan& span) { return m_widths.contains(span.token); });
}

bool TokenLayoutCache::update(TokenLayoutKey key, std::uint64_t revision,
                              std::span<const std::pair<InlineToken, Pixels>> measured,
                              const InlineTokenStore& store,
                              const std::function<Pixels(const TokenWidths&)>& widest_line) {
  bool changed = false;
  if (!m_key || !(*m_key == key)) {
    // Widths measured under another key can't be mixed with new ones. The completeness mark rests
    // on those widths, so it has to be dropped with them.
    m_widths.clear();
    m_complete_generation = 0;
    changed = true;
  } else {
    changed = m_revision != revision;
  }
  for (const auto& [token, width] : measured) {
    // A token measured twice in one pass with equal widths counts once; if the widths differ, the
    // later one stays. Comparing with total_eq keeps a repeated NaN from counting as a change in
    // every pass.
    auto [it, inserted] = m_widths.try_emplace(token, width);
    if (!inserted && !fendrel::total_eq(it->second, width)) {
      it->second = width;
      changed = true;
    }
    changed = changed || inserted;
  }
  const bool soft_wrap_off = key.soft_wrap_off;
  m_key = std::move(key);
  // Here the key and revision already match and no width is new, so the metrics, the widest width
  // and the stored revision stay as they are.
  if (!changed) {
    // A store whose tokens changed without an edit (new tokens installed
    // over the same text) is checked once here, not on every frame.
    if (m_complete_generation != store.generation())
      m_complete_generation =
          std::ranges::all_of(store.spans(), [&](const InlineTokenSpan& span) { return m_widths.contains(span.token); })
              ? store.generation()
              : 0;
    return false;
  }

  // One lookup per span serves both the metrics and the pruning: a width
  // is held when some span's lookup found it, and in the common pass every
  // stored width is found, so nothing is erased.
  auto metrics = std::make_shared<std::vector<InlineMetric>>();
  metrics->reserve(store.size());
  std::vector<const InlineToken*> found;
  found.reserve(store.size());
  for (const InlineTokenSpan& span : store.spans()) {
    if (auto it = m_widths.find(span.token); it != m_widths.end()) {
      metrics->push_back({span.range, it->second});
      // The address of the map's own key identifies the entry. It stays valid because
      // unordered_map nodes don't move and nothing is inserted before the pruning below.
      found.push_back(&it->first);
    }
  }
  // Two spans with equal tokens find the same key, so duplicates must go before the sizes are
  // compared. With widths for A, B and C and spans A, A, B, `found` shrinks to two entries against
  // three widths, and C is erased. The sort also serves the binary search.
  std::ranges::sort(found);
  found.erase(std::ranges::unique(found).begin(), found.end());
  if (found.size() != m_widths.size())
    std::erase_if(m_widths, [&](const auto& entry) { return !std::ranges::binary_search(found, &entry.first); });
  // A span without a width adds no metric, so equal sizes mean that every span was found.
  m_complete_generation = metrics->size() == store.size() ? store.generation() : 0;
  // The vector is swapped for a new one rather than edited, so a holder of the earlier metrics
  // keeps them unchanged.
  m_metrics = std::move(metrics);
  m_revision = revision;
  // Runs after the pruning, so the callback sees the final widths. With soft wrapping on,
  // `m_widest` keeps its earlier value.
  if (soft_wrap_off && widest_line)
    m_widest = widest_line(m_widths);
  return true;
}

// Lines with chips ---------------------------------------------------------------

namespace {

Pixels token_width(const TokenWidths& widths, const InlineToken& token) {
  auto it = widths.find(token);
  return it == widths.end() ? px(0) : it->second;
}

// The index of the first span that ends after `offset`.
std::size_t first_span_ending_after(std::span<const InlineTokenSpan> spans, std::size_t offset) {
  // The binary search needs the ends to ascend, which holds because spans are sorted and don't
  // overlap. For spans 2..5 and 8..10, offset 4 gives 0, offset 5 gives 1 and offset 10 gives 2.
  return static_cast<std::size_t>(
      std::ranges::partition_point(spans, [&](const InlineTokenSpan& span) { return span.range.end <= offset; }) -
      spans.begin());
}

// The byte offset of character number `count` of `line`, or its length.
std::size_t offset_of_char(std::string_view line, std::size_t count) {
  std::size_t offset = 0;
  for (std::size_t k = 0; k < count && offset < line.size(); ++k)
    offset += fendrel::utf8::char_at(line, offset).length;
  return std::min(offset, line.size());
}

// Three offset bases meet here: spans count from the start of the text, rows from the start of the
// line, and fragments from the start of their row. `runs_base` is where this line starts within
// `source.runs`.
LineLayout token_line(const TokenLineSource& source, std::size_t line, std::size_t line_start,
                      std::string_view line_text, std::size_t runs_base) {
  const std::size_t len = line_text.size();

  WrapRanges rows;
  std::uint32_t indent = 0;
  if (source.wrapper) {
    const auto found = source.wrapper->line_tree().seek<BufferRows>(BufferRows{line}, fendrel::Bias::Right);
    if (!found.item)
      fendrel::fatal("prepared line");
    rows = found.item->wrap_ranges;
    indent = found.item->indent;
  } else {
    // An empty line still gets one row, 0..0.
    rows.push_back({0, len});
  }

  std::vector<InputLine> lines;
  lines.reserve(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Rows past the line's text (a wrapper out of step) are held to it.
    const std::size_t r = std::min(rows[k].start, len);
    // `r` is at most `len`, so the clamp bounds are never reversed. With 8 bytes of text, a row
    // 6..12 becomes 6..8 and a row 10..12 becomes the empty 8..8.
    const std::size_t end = std::clamp(rows[k].end, r, len);
    Pixels x;
    InputLine::Fragments fragments;
    // Takes line offsets, cuts the runs at `runs_base` plus those offsets, and advances `x`; calls
    // must therefore go from left to right.
    auto add_text = [&](std::size_t a, std::size_t b) {
      fendrel::ShapedLine shaped = source.text_system.shape_line(
          fendrel::SharedString(line_text.substr(a, b - a)), source.font_size,
          runs_for_range(source.runs, runs_base, {a, b}), std::nullopt);
      const Pixels width = shaped.width();
      fragments.push_back({std::move(shaped), a - r, b - r, x, width});
      x = x + width;
    };
    std::size_t p = r;
    // Searching by end rather than start also finds a token that began on an earlier row and
    // reaches into this one.
    for (std::size_t i = first_span_ending_after(source.spans, line_start + r); i < source.spans.size(); ++i) {
      const InlineTokenSpan& span = source.spans[i];
      if (span.range.start >= line_start + end)
        break;
      // A chip not yet measured may have been wrapped across rows: only
      // the part inside this row is its box here.
      const std::size_t q = std::max(span.range.start - std::min(span.range.start, line_start), p);
      // Taking the min before subtracting keeps the unsigned result from wrapping below 0. With
      // the line at 100, a row 10..30 and a token at 115..120, `q` is 15 and `b` is 20, so the row
      // holds text 0..5, the chip 5..10 and text 10..20.
      const std::size_t b = std::clamp(span.range.end - std::min(span.range.end, line_start), q, end);
      if (p < q)
        add_text(p, q);
      const Pixels width = token_width(source.widths, span.token);
      fragments.push_back({std::nullopt, q - r, b - r, x, width});
      x = x + width;
      p = b;
    }
    if (p < end)
      add_text(p, end);
    lines.push_back(InputLine::fragments(fendrel::SharedString(line_text.substr(r, end - r)),
                                         std::move(fragments), end - r, x));
  }

  LineLayout layout = LineLayout{}.with_inline_lines(std::move(lines));
  // `indent` counts characters while x_for_index takes bytes, hence the conversion. A line with a
  // single row has no continuation row to indent.
  if (indent != 0 && layout.lines.size() >= 2)
    layout.wrap_indent = layout.lines[0].x_for_index(offset_of_char(line_text, indent));
  return layout;
}

}  // namespace

LineLayout layout_token_line(const TokenLineSource& source, std::size_t line, std::size_t line_start,
                             std::string_view line_text) {
  return token_line(source, line, line_start, line_text, 0);
}

std::vector<LineLayout> layout_token_lines(const TokenLineSource& source, std::size_t first_line,
                                           std::size_t line_count) {
  std::vector<LineLayout> layouts;
  layouts.reserve(line_count);
  const Rope& text = source.text;
  std::size_t runs_base = 0;
  for (std::size_t line = first_line; line < first_line + line_count; ++line) {
    // A line number past the last line is laid out from the end of the text, and the max below
    // keeps its range from being reversed.
    const std::size_t line_start = line < text.line_count() ? text.line_start(line) : text.len();
    const std::string line_text = text.text_in(line_start, std::max(line_start, line_end_offset(text, line)));
    layouts.push_back(token_line(source, line, line_start, line_text, runs_base));
    // The extra 1 counts the line break between lines: after "abc" the next line's runs start at
    // 4.
    runs_base += line_text.size() + 1;
  }
  return layouts;
}

Pixels widest_token_line(const TokenLineSource& source, const fendrel::TextRun& style) {
  const Rope& text = source.text;
  Pixels widest;
  auto shaped_width = [&](std::string_view piece) {
    // Nothing is shaped when a chip opens or closes the line or two chips touch.
    if (piece.empty())
      return px(0);
    fendrel::TextRun run = style;
    run.len = piece.size();
    return source.text_system.shape_line(fendrel::SharedString(piece), source.font_size, std::span(&run, 1),
                                         std::nullopt)
        .width();
  };
  std::size_t i = 0;
  while (i < source.spans.size()) {
    const std::size_t line = text.line_of_offset(source.spans[i].range.start);
    const std::size_t line_start = text.line_start(line);
    const std::string line_text = text.text_in(line_start, std::max(line_start, line_end_offset(text, line)));
    Pixels width;
    std::size_t p = 0;
    // Consumes the spans that start on this line. The first one always does, so `i` advances in
    // each outer pass and lines without tokens are never visited.
    for (; i < source.spans.size() && text.line_of_offset(source.spans[i].range.start) == line; ++i) {
      const InlineTokenSpan& span = source.spans[i];
      // `p` is the end of the previous chip and never exceeds the line's length, which keeps the
      // clamp bounds in order.
      const std::size_t q = std::clamp(span.range.start - line_start, p, line_text.size());
      const std::size_t b = std::clamp(span.range.end - std::min(span.range.end, line_start), q, line_text.size());
      width = width + shaped_width(std::string_view(line_text).substr(p, q - p)) +
              token_width(source.widths, span.token);
      p = b;
    }
    width = width + shaped_width(std::string_view(line_text).substr(p));
    widest = fendrel::total_max(widest, width);
  }
  return widest;
}

}  // namespace fendrel_base::input
