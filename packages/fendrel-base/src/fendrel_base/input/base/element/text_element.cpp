// The input's text element: layout request, prepaint (shown text, wrapping,
// visible lines, runs, rows, content size, carets and scrolling) and paint
// (run backgrounds, text, carets, the input method and the paint update).
#include "fendrel_base/input/base/element/text_element.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/saturate.h"
#include "fendrel/elements/text.h"
#include "fendrel/geometry/length.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel/style/style.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/input/base/element/runs.h"
#include "fendrel_base/input/base/element/shapes.h"
#include "fendrel_base/input/base/element/token_chips.h"
#include "fendrel_base/input/base/entity_input_handler.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state_helpers.h"
#include "fendrel_base/input/base/vertical_target.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Bounds;
using fendrel::ByteRange;
using fendrel::Hsla;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::SharedString;
using fendrel::ShapedLine;
using fendrel::Size;
using fendrel::TextRun;
using fendrel::Window;

namespace {

// A masked input shows each character as this three-byte bullet.
constexpr std::string_view k_bullet = "\xE2\x80\xA2";
constexpr std::size_t k_bullet_bytes = 3;
constexpr float k_caret_width = 2.0f;
constexpr float k_caret_height = 0.85f;
// Room kept right of the text in the content width and the wrap width.
constexpr float k_text_right_pad = 10.0f;

bool te_less(Pixels a, Pixels b) { return fendrel::total_cmp(a, b) < 0; }

Hsla te_dim(Hsla color, bool disabled) {
  if (disabled)
    color.a *= 0.5f;
  return color;
}

// The shown text's offset of a text offset: a masked input shows three
// bytes per character.
// Sets the character boxes of the input's node (the open node around the
// text, when it publishes the text as its value) from the rows as laid
// out: one box per character of the visible lines, its line break included
// as one space's width, one row high.
void te_character_boxes(const Rope& text, const LastLayout& last, Bounds<Pixels> text_bounds, Window& window) {
  // Enough for any text a reader asks about; a longer one loses the boxes
  // past it, not the frame's time.
  constexpr std::size_t k_most = 20000;
  fendrel::A11yNode* node = window.a11y().builder().open_node();
  if (!node || !node->value || !last.lines)
    return;
  const float s = window.scale_factor();
  fendrel::A11yCharacterBoxes out;
  bool started = false;
  Pixels top = last.first_line_top;
  const std::size_t count = std::min(last.lines->size(), last.line_starts.size());
  for (std::size_t i = 0; i < count && out.boxes.size() < k_most; ++i) {
    const LineLayout& line = (*last.lines)[i];
    const std::size_t start = std::min(last.line_starts[i], text.len());
    const std::size_t row = text.line_of_offset(start);
    const std::size_t end = row + 1 < text.line_count() ? text.line_start(row + 1) : text.len();
    const std::size_t first_char = text.offset_to_char_index(start);
    if (!started) {
      out.first = first_char;
      started = true;
    } else if (first_char != out.first + out.boxes.size()) {
      break;
    }
    for (std::size_t at = start; at < end && out.boxes.size() < k_most;) {
      const std::size_t next = text.ceil_boundary(at + 1);
      const std::optional<Point<Pixels>> from = line.position_for_index(at - start, last, false);
      if (!from)
        break;
      const bool line_break = text.char_at(at) == U'\n';
      const std::optional<Point<Pixels>> to =
          line_break ? std::nullopt : line.position_for_index(next - start, last, false);
      float x0 = from->x.value();
      float x1 = to && to->y == from->y ? to->x.value() : x0 + last.space_width.value();
      if (x1 < x0)
        std::swap(x0, x1);
      const float left = text_bounds.origin.x.value() + last.text_left.value();
      const float y = text_bounds.origin.y.value() + top.value() + from->y.value();
      out.boxes.push_back(fendrel::A11yRect{(left + x0) * s, y * s, (left + x1) * s,
                                            (y + last.line_height.value()) * s});
      at = next;
    }
    top += last.line_height * static_cast<float>(line.lines.size());
  }
  node->character_boxes = std::move(out);
}

std::size_t te_shown_offset(const Rope& text, bool masked, std::size_t offset) {
  return masked ? text.offset_to_char_index(std::min(offset, text.len())) * k_bullet_bytes : offset;
}


// How far the text layer moves right under `align` when the content is
// `slack` wider than the element: never left.
Pixels te_align_shift(fendrel::TextAlign align, Pixels slack) {
  Pixels shift;
  if (align == fendrel::TextAlign::Center)
    shift = slack * 0.5f;
  else if (align == fendrel::TextAlign::Right)
    shift = slack;
  return te_less(px(0), shift) ? shift : px(0);
}

std::size_t te_line_start(const Rope& text, std::size_t row) {
  return row < text.line_count() ? text.line_start(row) : text.len();
}

// The bullets standing for `count` characters.
std::string te_bullets(std::size_t count) {
  std::string out;
  out.reserve(count * k_bullet_bytes);
  for (std::size_t i = 0; i < count; ++i)
    out.append(k_bullet);
  return out;
}

struct ShownText {
  // The text as shown on the rows: the text itself, its bullets, or the
  // placeholder.
  const Rope* rope = nullptr;
  Rope storage;
  bool placeholder = false;
  Hsla color;
};

ShapedLine te_shape(Window& window, std::string text, Pixels font_size, std::span<const TextRun> runs) {
  return window.expect_text_system().shape_line(SharedString(std::move(text)), font_size, runs, std::nullopt);
}

// How far a wrapped line's continuation rows are indented: the x of the
// first glyph at or after `indent` characters into its first row.
Pixels te_wrap_indent(const LineLayout& line, std::string_view line_text, std::uint32_t indent) {
  if (indent == 0 || line.lines.size() < 2)
    return px(0);
  std::size_t index = 0;
  for (std::uint32_t walked = 0; walked < indent && index < line_text.size(); ++walked) {
    const auto lead = static_cast<unsigned char>(line_text[index]);
    index += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return line.lines[0].x_for_index(std::min(index, line_text.size()));
}

bool te_has_background(std::span<const TextRun> runs) {
  return std::ranges::any_of(runs, [](const TextRun& run) { return run.background_color.has_value(); });
}

// The auto-growing layout: its rows are limited, and its scroll is held to
// the content.
template <class M>
bool te_row_limited(const InputBaseState<M>& state) {
  return std::holds_alternative<AutoGrowLayout>(state.layout_mode().variant());
}

}  // namespace

// ---------------------------------------------------------------------------
// Visible range and gutter

template <class M>
VisibleRange calculate_visible_range(const InputBaseState<M>& state, Pixels line_height, Pixels height) {
  const DisplayMap& map = state.display_map();
  const std::size_t rows = map.display_row_count();
  const LineSummary summary = map.wrapper().line_tree().summary();
  if (rows == 0 || summary.buffer_rows == 0)
    return {};
  Pixels scroll_y = state.pending_scroll_offset() ? state.pending_scroll_offset()->y : state.scroll_handle().offset().y;
  if (te_row_limited(state)) {
    const Pixels low = fendrel::total_min(height - line_height * static_cast<float>(summary.wrap_rows), px(0));
    scroll_y = fendrel::total_max(low, fendrel::total_min(scroll_y, px(0)));
  }
  const Pixels top = fendrel::total_max(-scroll_y, px(0));
  const Pixels bottom = top + height;
  std::size_t first_row = base::saturate_cast<std::size_t>(std::floor(top.value() / line_height.value()));
  std::size_t last_row = base::saturate_cast<std::size_t>(std::ceil(bottom.value() / line_height.value()));
  first_row = std::min(first_row, rows - 1);
  last_row = std::min(last_row, rows - 1);
  VisibleRange out;
  out.start = map.display_row_to_buffer_line(first_row);
  const std::size_t last_line = map.display_row_to_buffer_line(last_row);
  if (std::optional<RowRange> range = map.buffer_line_to_display_row_range(out.start))
    first_row = range->start;
  out.end = std::min(last_line + 2, summary.buffer_rows);
  out.lines.reserve(out.end > out.start ? out.end - out.start : 0);
  for (std::size_t line = out.start; line < out.end; ++line) {
    if (map.wrap_map().visible_wrap_row_count_for_line(line, map.fold_map()) != 0)
      out.lines.push_back(line);
  }
  out.top = line_height * static_cast<float>(first_row);
  return out;
}

std::size_t line_number_digits(std::size_t line_count) {
  const std::size_t lines = std::max<std::size_t>(line_count, 1);
  std::size_t magnitude = 0;
  for (std::size_t n = lines; n >= 10; n /= 10)
    ++magnitude;
  return std::min<std::size_t>(std::max<std::size_t>(magnitude, 2), 6) + 1;
}

std::string line_number_label(std::size_t line, std::size_t digits) {
  std::string label = std::to_string(std::min<std::size_t>(line + 1, 9'999'999));
  if (label.size() < digits)
    label.insert(0, digits - label.size(), ' ');
  return label;
}

template <class M>
Pixels gutter_width(const InputBaseState<M>& state, Pixels font_size, Window& window) {
  const CodeEditorLayout* editor = state.layout_mode().code_editor();
  Pixels width = is_editor_mode<M> ? px(6) : px(0);
  if (editor && editor->line_numbers) {
    const std::size_t digits = line_number_digits(state.text().line_count());
    const TextRun run = fendrel::text_run_for(window.text_style(), digits);
    width = te_shape(window, std::string(digits, '+'), font_size, std::span<const TextRun>(&run, 1)).width() + px(6);
  }
  if (editor && editor->folding)
    width += px(18);
  return width;
}

template <class M>
bool caret_visible(const InputBaseState<M>& state, const Window& window, const App& app) {
  if (window.focused() != state.focus_handle().id() || state.disabled() || !window.is_window_active())
    return false;
  return app.read_entity(state.blink_cursor()).shows_caret();
}

// ---------------------------------------------------------------------------
// Layout request

template <class M>
std::pair<fendrel::LayoutId, fendrel::NoState> TextElement<M>::request_layout(
    const std::optional<fendrel::GlobalElementId>&, Window& window, App& app) {
  const State& state = app.read_entity(m_state);
  const Pixels line_height = window.line_height();
  fendrel::Style style;
  style.size.width = fendrel::Length(fendrel::relative(1));
  if constexpr (std::is_same_v<M, InputMode>) {
    style.size.height = fendrel::Length(line_height);
  } else {
    float rows = 1.0f;
    if (const AutoGrowLayout* grow = std::get_if<AutoGrowLayout>(&state.layout_mode().variant()))
      rows = static_cast<float>(std::min(grow->max_rows, std::max<std::size_t>(grow->rows, 1)));
    style.size.height = fendrel::Length(fendrel::relative(1));
    style.flex_grow = 1.0f;
    style.min_size.height = fendrel::Length(line_height * rows);
  }
  return {window.request_layout(style, {}, app), fendrel::NoState{}};
}

// ---------------------------------------------------------------------------
// Prepaint

template <class M>
TextPrepaintState TextElement<M>::prepaint(const std::optional<fendrel::GlobalElementId>&, Bounds<Pixels> bounds,
                                           fendrel::NoState&, Window& window, App& app) {
  const fendrel::TextStyle text_style = window.text_style();
  const Pixels font_size = text_style.font_size_in_pixels(window.rem_size());
  const TextRun style_run = fendrel::text_run_for(text_style, 0);

  // 1. The space's advance.
  const TextRun space_run{1, style_run.font, style_run.color, std::nullopt, std::nullopt, std::nullopt};
  const Pixels space_width = te_shape(window, " ", font_size, std::span<const TextRun>(&space_run, 1)).width();

  // 2. The display map measures in this frame's font.
  app.update_entity(m_state, [&](State& s, fendrel::Context<State>&) {
    s.display_map().set_font(style_run.font, font_size, app);
  });

  const State& state = app.read_entity(m_state);
  const Rope& text = state.text();
  const bool masked = state.masked();
  const bool disabled = state.disabled();

  // 3. What is shown, in which colour.
  ShownText shown;
  if (text.is_empty()) {
    // A placeholder is the program's text, which may come from anywhere:
    // bytes that are not UTF-8 show as U+FFFD rather than stop the program.
    std::string repaired;
    shown.storage = Rope(state_detail::repaired_utf8(m_placeholder.view(), repaired));
    shown.rope = &shown.storage;
    shown.placeholder = true;
    shown.color = state.editor_style().muted_text_color;
  } else if (masked) {
    shown.storage = Rope(te_bullets(text.char_count()));
    shown.rope = &shown.storage;
    shown.color = text_style.color;
  } else {
    shown.rope = &text;
    shown.color = text_style.color;
  }
  shown.color = te_dim(shown.color, disabled);

  // 4.–7. Gutter, wrap width, line height and text width. The wrap width
  // never drops below 1 px, as the text width does not: a narrower element
  // still wraps at one glyph a row rather than at a negative width.
  const Pixels gutter = gutter_width(state, font_size, window);
  const Pixels text_width = fendrel::total_max(bounds.size.width - gutter - px(k_text_right_pad), px(1));
  std::optional<Pixels> wrap_width;
  if constexpr (!std::is_same_v<M, InputMode>) {
    if (state.soft_wrap())
      wrap_width = text_width;
  }
  const TextWrapper& wrapper = state.display_map().wrapper();
  if (wrapper.wrap_width() != wrap_width || wrapper.wrapping_indent() != state.wrapping_indent()) {
    app.update_entity(m_state, [&](State& s, fendrel::Context<State>&) {
      s.display_map().on_layout_changed(wrap_width, app);
      s.display_map().set_wrapping_indent(s.wrapping_indent(), app);
    });
  }
  const Pixels line_height = window.line_height();

  // 8. The chips' widths, measured before anything is laid out around them;
  // a change re-wraps the display map at once, so this frame uses it.
  TokenChipMap token_chips = measure_tokens(m_state, text_style, line_height, text_width, bounds.size.height, window, app);
  const bool tokens_shown = tokens_active(state);

  // 9. The visible lines.
  VisibleRange visible;
  if constexpr (std::is_same_v<M, InputMode>) {
    visible.lines = {0};
    visible.start = 0;
    visible.end = 1;
  } else {
    visible = calculate_visible_range(state, line_height, bounds.size.height);
  }
  const std::size_t last_line = visible.end > visible.start ? visible.end - 1 : 0;
  const ByteRange text_bytes{te_line_start(text, visible.start), line_end_offset(text, last_line)};
  const ByteRange visible_bytes{te_shown_offset(text, masked, text_bytes.start),
                                te_shown_offset(text, masked, text_bytes.end)};
  std::vector<std::size_t> line_starts;
  line_starts.reserve(visible.lines.size());
  for (std::size_t line : visible.lines)
    line_starts.push_back(te_shown_offset(text, masked, te_line_start(text, line)));

  // 10. Runs, then rows.
  const TextRun base_run{0, style_run.font, shown.color, std::nullopt, std::nullopt, std::nullopt};
  std::optional<ByteRange> marked = state.marked_range();
  if (marked && masked)
    marked = ByteRange{te_shown_offset(text, true, marked->start), te_shown_offset(text, true, marked->end)};
  const fendrel::UnderlineStyle marked_underline = marked_text_underline(shown.color);

  std::optional<HighlightList> highlights;
  std::vector<ColorSegment> color_segments;
  if (!shown.placeholder) {
    const CodeEditorLayout* editor = state.layout_mode().code_editor();
    const InputEditorStyle& editor_style = state.editor_style();
    std::vector<std::span<const TextDecoration>> layers = state.decoration_layers();
    HighlightSources sources{.text = text,
                             .visible_lines = visible.lines,
                             .visible_bytes = text_bytes,
                             .highlighter = nullptr,
                             .resolver = *editor_style.highlight_styles,
                             .diagnostics = nullptr,
                             .error_color = editor_style.error_color,
                             .warning_color = editor_style.warning_color,
                             .info_color = editor_style.info_color,
                             .hint_color = editor_style.hint_color,
                             .semantic_tokens = {},
                             .decoration_layers = layers,
                             .link = std::nullopt,
                             .masked = masked};
    // The highlighter stays borrowed for the whole pipeline.
    std::optional<HighlighterCell::RefMut> borrowed;
    if (editor && !masked) {
      borrowed.emplace(editor->highlighter->borrow_mut());
      sources.highlighter = borrowed->get().get();
      if (sources.highlighter)
        sources.diagnostics = &editor->diagnostics;
    }
    if constexpr (is_editor_mode<M>) {
      for (auto& [range, style] : state.semantic_token_styles(text_bytes, *editor_style.highlight_styles))
        sources.semantic_tokens.push_back({range, style});
      // The link's range belongs to the text of its answer: an edit since
      // may have cut it short.
      if (state.extras().hover_definition.is_shown())
        sources.link = clamp_to_text(text, state.extras().hover_definition.range);
      const std::size_t first = visible.start;
      for (const DocumentColor& color : state.extras().lsp.document_colors) {
        if (color.range.start.line > last_line || color.range.end.line < first)
          continue;
        const ByteRange range{position_to_offset(text, color.range.start), position_to_offset(text, color.range.end)};
        if (range.start < range.end)
          color_segments.push_back({range, color.color});
      }
    }
    highlights = highlight_styles(sources);
  }
  // Highlights restyle the text style's own colour and halve each run when
  // disabled; the plain path takes the shown colour, halved already.
  std::vector<TextRun> runs;
  if (highlights) {
    const TextRun style_base{0, style_run.font, text_style.color, std::nullopt, std::nullopt, std::nullopt};
    runs = runs_from_styles(highlights->styles, style_base, disabled, marked, marked_underline);
  } else {
    runs = plain_runs(base_run, shown.rope->len(), marked, marked_underline);
  }

  std::optional<WhitespaceIndicators> indicators;
  if (state.show_whitespace()) {
    const InputEditorStyle& style = state.editor_style();
    const Hsla marker_color = te_dim(style.whitespace_color.value_or(style.muted_text_color), disabled);
    const TextRun marker{k_bullet_bytes, style_run.font, marker_color, std::nullopt, std::nullopt, std::nullopt};
    const TextRun arrow{3, style_run.font, marker_color, std::nullopt, std::nullopt, std::nullopt};
    indicators = WhitespaceIndicators{
        te_shape(window, std::string(k_bullet), font_size * 0.5f, std::span<const TextRun>(&marker, 1)),
        te_shape(window, "\xE2\x86\x92", font_size, std::span<const TextRun>(&arrow, 1))};
  }

  auto lines = std::make_shared<std::vector<LineLayout>>();
  if (shown.placeholder) {
    std::vector<PlaceholderLine> pieces;
    if constexpr (std::is_same_v<M, InputMode>)
      pieces.push_back(PlaceholderLine{std::string(m_placeholder.view()), runs});
    else
      pieces = placeholder_line_runs(m_placeholder.view(), runs);
    std::vector<ShapedLine> rows;
    bool background = false;
    for (PlaceholderLine& piece : pieces) {
      background = background || te_has_background(piece.runs);
      rows.push_back(te_shape(window, std::move(piece.text), font_size, piece.runs));
    }
    LineLayout layout = LineLayout{}.with_lines(std::move(rows)).with_whitespaces(indicators);
    layout.has_background = background;
    lines->push_back(std::move(layout));
  } else if (tokens_shown) {
    // Rows of text pieces and chip boxes of the measured widths; chips and
    // whitespace markers do not mix.
    const TokenLayoutCache* cache = state.token_layout_cache();
    if (cache == nullptr)
      fendrel::fatal("tokens measured before shaping");
    const TextWrapper* wrapped = nullptr;
    if constexpr (!std::is_same_v<M, InputMode>)
      wrapped = &wrapper;
    std::size_t position = highlights ? 0 : (visible.lines.empty() ? 0 : line_starts.front());
    lines->reserve(visible.lines.size());
    for (std::size_t i = 0; i < visible.lines.size(); ++i) {
      const std::size_t line = visible.lines[i];
      const std::size_t start = line_starts[i];
      const std::string line_text = text.text_in(start, std::max(start, line_end_offset(text, line)));
      if (!highlights)
        position = start;
      std::vector<TextRun> line_runs = runs_for_range(runs, position, {0, line_text.size()});
      std::size_t covered = 0;
      for (const TextRun& run : line_runs)
        covered += run.len;
      if (covered < line_text.size()) {
        TextRun rest = base_run;
        rest.len = line_text.size() - covered;
        line_runs.push_back(std::move(rest));
      }
      if (std::optional<std::vector<TextRun>> aligned = align_runs_to_char_boundaries(line_text, line_runs))
        line_runs = std::move(*aligned);
      const TokenLineSource source{text,      state.token_store()->spans(),  cache->widths(), font_size,
                                   line_runs, window.expect_text_system(), wrapped};
      lines->push_back(layout_token_line(source, line, start, line_text));
      position += line_text.size() + 1;
    }
  } else {
    // Runs count from the first visible line's start when they come from
    // highlights, from the text's start on the plain path.
    std::size_t position = highlights ? 0 : (visible.lines.empty() ? 0 : line_starts.front());
    const Rope& rows_text = *shown.rope;
    const LineTree& tree = wrapper.line_tree();
    lines->reserve(visible.lines.size());
    for (std::size_t i = 0; i < visible.lines.size(); ++i) {
      const std::size_t line = visible.lines[i];
      const std::size_t start = line_starts[i];
      const std::size_t end = te_shown_offset(text, masked, line_end_offset(text, line));
      const std::string line_text = rows_text.text_in(start, std::max(start, end));
      // Highlight runs skip folded lines, as the clipped styles do.
      if (!highlights)
        position = start;
      std::vector<ShapedLine> rows;
      bool background = false;
      std::uint32_t indent = 0;
      auto shape_row = [&](std::size_t row_start, std::size_t row_end) {
        std::vector<TextRun> row_runs = runs_for_range(runs, position, {row_start, row_end});
        if (!color_segments.empty())
          row_runs = split_runs_by_bg_segments(start + row_start, row_runs, color_segments);
        std::string row_text = line_text.substr(row_start, row_end - row_start);
        // A highlighter that left a gap at the row's end: the rest in the
        // base style, so every byte is shaped with a run.
        std::size_t covered = 0;
        for (const TextRun& run : row_runs)
          covered += run.len;
        if (covered < row_text.size()) {
          TextRun rest = base_run;
          rest.len = row_text.size() - covered;
          row_runs.push_back(std::move(rest));
        }
        if (std::optional<std::vector<TextRun>> aligned = align_runs_to_char_boundaries(row_text, row_runs))
          row_runs = std::move(*aligned);
        background = background || te_has_background(row_runs);
        rows.push_back(te_shape(window, std::move(row_text), font_size, row_runs));
      };
      if constexpr (std::is_same_v<M, InputMode>) {
        shape_row(0, line_text.size());
      } else {
        const auto found = tree.seek<BufferRows>(BufferRows{line}, fendrel::Bias::Right);
        // The visible lines come from this tree, so each has its item; one
        // missing means the wrapper fell behind the text.
        if (!found.item)
          fendrel::fatal("line should exists in wrapper");
        indent = found.item->indent;
        for (std::size_t r = 0; r < found.item->wrap_ranges.size(); ++r) {
          ByteRange range = found.item->wrap_ranges[r];
          if (masked) {
            // The wrapper counts the real text; the rows show bullets.
            const std::size_t real = text.line_start(line);
            range = {te_shown_offset(text, true, real + range.start) - start,
                     te_shown_offset(text, true, real + range.end) - start};
          }
          range.end = std::min(range.end, line_text.size());
          range.start = std::min(range.start, range.end);
          shape_row(range.start, range.end);
        }
      }
      LineLayout layout = LineLayout{}.with_lines(std::move(rows));
      layout.wrap_indent = te_wrap_indent(layout, line_text, indent);
      layout.has_background = background;
      lines->push_back(std::move(layout).with_whitespaces(indicators));
      position += line_text.size() + 1;
    }
  }

  // 11. How wide the text is: the wrap width, else the longest line,
  // measured again only when what it depends on changed.
  Pixels content_width;
  if (wrap_width) {
    content_width = *wrap_width;
  } else if (tokens_shown) {
    // The widest line with its chips at their widths.
    content_width = state.token_layout_cache()->widest();
  } else {
    const LineSummary summary = wrapper.line_tree().summary();
    LongestLineKey key{wrap_width, style_run.font, state.edit_version(), summary.longest_row, summary.longest_len,
                       font_size};
    auto& cell = state.longest_line_cell();
    std::optional<std::pair<LongestLineKey, Pixels>> cached = std::move(cell);
    const auto laid_out = std::ranges::find(visible.lines, summary.longest_row);
    if (cached && cached->first == key) {
      content_width = cached->second;
    } else if (laid_out != visible.lines.end() && !shown.placeholder) {
      // Shaped for this frame already: its rows are not wrapped.
      content_width = (*lines)[static_cast<std::size_t>(laid_out - visible.lines.begin())].width;
      cached.emplace(std::move(key), content_width);
    } else {
      const std::size_t row = std::min<std::size_t>(summary.longest_row, text.line_count() - 1);
      const std::size_t start = te_shown_offset(text, masked, text.line_start(row));
      const std::size_t end = te_shown_offset(text, masked, line_end_offset(text, row));
      std::string longest = shown.placeholder ? std::string() : shown.rope->text_in(start, std::max(start, end));
      const TextRun run{longest.size(), style_run.font, shown.color, std::nullopt, std::nullopt, std::nullopt};
      content_width = te_shape(window, std::move(longest), font_size, std::span<const TextRun>(&run, 1)).width();
      cached.emplace(std::move(key), content_width);
    }
    cell = std::move(cached);
  }

  // 13. The scroll content's size.
  Size<Pixels> scroll_size;
  scroll_size.width = gutter + content_width + px(k_text_right_pad);
  if (!te_less(bounds.size.width, scroll_size.width))
    scroll_size.width = content_width;
  if (state.text_align() != fendrel::TextAlign::Left)
    scroll_size.width = gutter + content_width;
  // 12. Ghost text: the pending completion at the caret, while focused and
  // with the caret's line in view; long ghost lines never wrap.
  TextPrepaintState out;
  if constexpr (is_editor_mode<M>) {
    const std::optional<std::string>& completion = state.extras().inline_completion.text;
    const CursorSelection& first = state.selections().primary();
    const std::size_t anchor =
        std::min(state.marked_range() ? state.marked_range()->end : (first.reversed ? first.start : first.end),
                 text.len());
    const std::size_t anchor_line = text.line_of_offset(anchor);
    if (window.focused() == state.focus_handle().id() && completion && visible.start <= anchor_line &&
        anchor_line < visible.end) {
      Hsla ghost = state.editor_style().muted_text_color;
      ghost.a *= 0.5f;
      std::size_t at = 0;
      for (bool first_line = true;; first_line = false) {
        const std::size_t end = std::min(completion->find('\n', at), completion->size());
        std::string piece = completion->substr(at, end - at);
        if (!first_line && piece.empty())
          piece = " ";
        if (!piece.empty()) {
          const TextRun run{piece.size(), style_run.font, ghost, std::nullopt, std::nullopt, std::nullopt};
          ShapedLine shaped = te_shape(window, std::move(piece), font_size, std::span<const TextRun>(&run, 1));
          if (first_line)
            out.ghost_first = std::move(shaped);
          else
            out.ghost_lines.push_back(std::move(shaped));
        }
        if (end == completion->size())
          break;
        at = end + 1;
      }
      out.ghost_height = line_height * static_cast<float>(out.ghost_lines.size());
    }
  }

  Pixels bottom_space;
  if constexpr (is_editor_mode<M>) {
    bottom_space = state.bottom_rows() ? line_height * static_cast<float>(*state.bottom_rows())
                                       : fendrel::total_max(bounds.size.height * 0.5f, line_height * 3.0f);
    bottom_space = fendrel::total_max(bottom_space, out.ghost_height);
  }
  scroll_size.height =
      fendrel::total_max(line_height * static_cast<float>(wrapper.line_tree().summary().wrap_rows) + bottom_space,
             bounds.size.height);

  LastLayout& last = out.last_layout;
  last.line_height = line_height;
  last.space_width = space_width;
  last.alignment_width = bounds.size.width;
  last.text_align = state.text_align();
  last.lines = lines;
  last.line_starts = std::move(line_starts);
  last.visible_rows = visible.lines;
  last.wrap_width = wrap_width;
  last.first_line_top = visible.top;
  last.text_left = gutter;
  last.visible_start = visible.start;
  last.visible_end = visible.end;
  last.visible_bytes = visible_bytes;
  last.wrapping_indent = state.wrapping_indent();

  // 14. Carets, and the scroll that keeps the primary one in view.
  Point<Pixels> scroll = state.scroll_handle().offset();
  Pixels margin = line_height;
  const bool row_limited = te_row_limited(state);
  if (!row_limited) {
    const std::size_t rows = base::saturate_cast<std::size_t>(bounds.size.height.value() / line_height.value());
    margin = state.scroll_context_rows() ? line_height * static_cast<float>(*state.scroll_context_rows())
             : rows < 24                          ? line_height
                                                  : line_height * 3.0f;
    margin = fendrel::total_min(margin, line_height * static_cast<float>(rows) * 0.5f);
  }
  const Pixels caret_height = line_height * k_caret_height;
  const Pixels centring = (line_height - caret_height) * 0.5f;
  const Pixels reveal_margin = state.text_align() == fendrel::TextAlign::Left     ? px(10)
                               : state.text_align() == fendrel::TextAlign::Center ? px(2)
                                                                                  : px(0);
  // Where `offset` (on buffer line `line`) is drawn, unscrolled: the line's
  // display row, and on a laid-out line the x and wrapped row within it.
  auto caret_place = [&](std::size_t offset, std::size_t line, bool affinity) {
    Point<Pixels> at{px(0), line_height * static_cast<float>(state.display_map().buffer_line_to_display_row(line))};
    if (const std::optional<std::size_t> i = state_detail::laid_out_row_index(last, line)) {
      const std::size_t shown = te_shown_offset(text, masked, offset);
      const std::size_t index = shown > last.line_starts[*i] ? shown - last.line_starts[*i] : 0;
      if (std::optional<Point<Pixels>> p = (*lines)[*i].position_for_index(index, last, affinity))
        at = {p->x, at.y + p->y};
    }
    return at;
  };
  const std::vector<CursorSelection>& selections = state.selections().list();
  for (std::size_t k = 0; k < selections.size(); ++k) {
    const CursorSelection& selection = selections[k];
    std::size_t caret = selection.reversed ? selection.start : selection.end;
    if (k == 0 && state.marked_range())
      caret = state.marked_range()->end;
    caret = std::min(caret, text.len());
    const std::size_t line = text.line_of_offset(caret);
    if (k > 0 && (line + 2 < visible.start || line > visible.end + 2))
      continue;
    const Point<Pixels> at = caret_place(caret, line, k == 0 && state.cursor_affinity());
    if (k == 0) {
      out.cursor_line = line;
      const std::optional<CursorSelection>& revealed = state.revealed_selection();
      const bool unchanged = revealed && revealed->reversed == selection.reversed && revealed->id == selection.id &&
                             revealed->start == selection.start && revealed->end == selection.end;
      const bool everything = selection.end - std::min(selection.start, selection.end) == text.len() && !text.is_empty();
      if (!unchanged && !everything) {
        const Pixels limit = bounds.size.width - gutter - reveal_margin;
        if (te_less(limit, scroll.x + at.x))
          scroll.x = limit - at.x;
        else if (te_less(scroll.x + at.x, px(0)))
          scroll.x = -at.x;
        if (te_less(bounds.size.height - margin, scroll.y + at.y))
          scroll.y = bounds.size.height - margin - at.y;
        else if (te_less(scroll.y + at.y, margin))
          scroll.y = fendrel::total_min(margin - at.y, px(0));
        if (state.auto_scroll().delta()) {
          const std::size_t other = std::min(selection.reversed ? selection.start : selection.end, text.len());
          const Point<Pixels> end_at = caret_place(other, text.line_of_offset(other), false);
          if (te_less(end_at.x + scroll.x, px(0)))
            scroll.x = -end_at.x;
          if (te_less(end_at.y + scroll.y, px(0)))
            scroll.y = -end_at.y;
        }
      }
    }
    const Pixels shown_scroll_x = state.pending_scroll_offset() ? state.pending_scroll_offset()->x : scroll.x;
    Pixels x = at.x + bounds.origin.x + gutter + shown_scroll_x;
    if (state.text_align() == fendrel::TextAlign::Right)
      x = fendrel::total_min(x, bounds.origin.x + bounds.size.width - px(2));
    out.cursors.push_back(
        {x, at.y + bounds.origin.y + centring, px(k_caret_width), caret_height, k == 0});
  }
  if (state.pending_scroll_offset())
    scroll = *state.pending_scroll_offset();
  if (row_limited) {
    const Pixels low = fendrel::total_min(bounds.size.height - scroll_size.height, px(0));
    scroll.y = fendrel::total_max(low, fendrel::total_min(scroll.y, px(0)));
  }
  for (const CursorRenderInfo& cursor : out.cursors) {
    if (cursor.primary) {
      last.cursor_bounds = Bounds<Pixels>{{cursor.x, cursor.y}, {cursor.width, cursor.height}};
      break;
    }
  }

  // 15. Shaded ranges, placed at the text origin.
  const Point<Pixels> origin{bounds.origin.x + scroll.x, bounds.origin.y + scroll.y};
  const SearchSession& search = state.search();
  if (search.open()) {
    const std::shared_ptr<const SearchMatcher::Matches>& matches = search.matcher().matches();
    auto match = std::ranges::upper_bound(*matches, visible_bytes.start, {}, &ByteRange::end);
    for (; match != matches->end() && match->start < visible_bytes.end; ++match) {
      if (std::optional<fendrel::Path<Pixels>> path = layout_match_range(*match, last, origin))
        out.search_paths.emplace_back(
            std::move(*path), static_cast<std::size_t>(match - matches->begin()) == search.matcher().current());
    }
  }
  if (window.focused() == state.focus_handle().id()) {
    const InlineTokenStore* tokens = state.token_store();
    for (std::size_t k = 0; k < selections.size(); ++k) {
      std::size_t start = selections[k].start;
      std::size_t end = selections[k].end;
      if (selections[k].id == selections.front().id && state.marked_range() &&
          state.marked_range()->start < state.marked_range()->end)
        start = end = state.marked_range()->end;
      if (start == end)
        continue;
      start = te_shown_offset(text, masked, start);
      end = te_shown_offset(text, masked, end);
      std::size_t lo = std::max(std::min(start, end), visible_bytes.start);
      const std::size_t hi = std::min(std::max(start, end), visible_bytes.end);
      if (lo >= hi)
        continue;
      auto shade = [&](std::size_t from, std::size_t to) {
        if (std::optional<fendrel::Path<Pixels>> path = layout_match_range({from, to}, last, origin))
          out.selection_paths.push_back(std::move(*path));
      };
      if (tokens_shown) {
        const std::span<const InlineTokenSpan> spans = tokens->spans();
        for (std::size_t i = tokens->first_ending_after(lo); i < spans.size() && spans[i].range.start < hi; ++i) {
          if (lo < spans[i].range.start)
            shade(lo, spans[i].range.start);
          lo = std::max(lo, spans[i].range.end);
        }
      }
      if (lo < hi)
        shade(lo, hi);
    }
  }
  if constexpr (is_editor_mode<M>) {
    // The hover's range belongs to the text of its answer, as the link's.
    if (const std::optional<HoverPopoverState>& hover = state.extras().hover_popover) {
      if (const std::optional<ByteRange> range = clamp_to_text(text, hover->range))
        out.hover_path = layout_match_range(*range, last, origin);
    }
    for (const ColorSegment& segment : color_segments) {
      if (std::optional<fendrel::Path<Pixels>> path = layout_match_range(segment.range, last, origin))
        out.document_color_paths.emplace_back(std::move(*path), segment.color);
    }
    // Each visible line with its break, touching ranges joined.
    std::vector<ByteRange> shown_ranges;
    const std::size_t n = std::min(last.line_starts.size(), lines->size());
    for (std::size_t i = 0; i < n; ++i) {
      const ByteRange range{last.line_starts[i],
                            std::min(last.line_starts[i] + (*lines)[i].len + 1, visible_bytes.end)};
      if (range.start >= range.end)
        continue;
      if (!shown_ranges.empty() && shown_ranges.back().end == range.start)
        shown_ranges.back().end = range.end;
      else
        shown_ranges.push_back(range);
    }
    const InputEditorStyle& editor_style = state.editor_style();
    const Hsla current_line = editor_style.current_line_number_color.value_or(editor_style.text_color);
    const Bounds<Pixels> mask = window.content_mask();
    for (const RangeDecoration* decoration : state.extras().range_decorations.intersecting(shown_ranges)) {
      if (!decoration->filled) {
        if (std::optional<fendrel::Path<Pixels>> path =
                layout_frame_range(decoration->range, last, origin, window.scale_factor(), mask.origin.x,
                                   mask.origin.x + mask.size.width))
          out.decoration_frames.emplace_back(std::move(*path), decoration->color.value_or(current_line));
      } else if (std::optional<fendrel::Path<Pixels>> path = layout_match_range(decoration->range, last, origin)) {
        Hsla fill = current_line;
        fill.a *= 0.12f;
        out.decoration_fills.emplace_back(std::move(*path), decoration->color.value_or(fill));
      }
    }
  }

  // 16. Line numbers, the primary caret's in the current-line colour.
  const CodeEditorLayout* code_layout = state.layout_mode().code_editor();
  if (code_layout && code_layout->line_numbers) {
    const InputEditorStyle& editor_style = state.editor_style();
    const std::size_t digits = line_number_digits(text.line_count());
    const Hsla ordinary = te_dim(editor_style.muted_text_color, disabled);
    const Hsla current = te_dim(editor_style.current_line_number_color.value_or(text_style.color), disabled);
    const std::size_t n = std::min(visible.lines.size(), lines->size());
    out.line_numbers.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string label = line_number_label(visible.lines[i], digits);
      const TextRun run{label.size(), style_run.font, visible.lines[i] == out.cursor_line ? current : ordinary,
                        std::nullopt, std::nullopt, std::nullopt};
      std::vector<ShapedLine> entry;
      entry.push_back(te_shape(window, std::move(label), font_size, std::span<const TextRun>(&run, 1)));
      for (std::size_t r = 1; r < (*lines)[i].lines.size(); ++r)
        entry.push_back(te_shape(window, std::string(), font_size, {}));
      out.line_numbers.push_back(std::move(entry));
    }
  }

  // 18. Indent guides: one segment per indent level at each line's top,
  // an empty line keeping the guides of the line above. A tab size of 0
  // has no levels, so nothing is drawn.
  if constexpr (!std::is_same_v<M, InputMode>) {
    const std::uint32_t tab = state.layout_mode().tab_size() ? state.layout_mode().tab_size()->tab_size : 2;
    const bool wanted = !code_layout || code_layout->indent_guides;
    if (wanted && tab > 0 && !shown.placeholder) {
      const TextRun run{tab, style_run.font, text_style.color, std::nullopt, std::nullopt, std::nullopt};
      const Pixels column =
          te_shape(window, std::string(tab, ' '), font_size, std::span<const TextRun>(&run, 1)).width() /
          static_cast<float>(tab);
      const TabSize measure{tab, false};
      fendrel::PathBuilder guides = fendrel::PathBuilder::stroke(px(1));
      bool any = false;
      std::vector<Pixels> above;
      Pixels top = visible.top;
      const std::size_t n = std::min(visible.lines.size(), lines->size());
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t line = visible.lines[i];
        const std::size_t start = text.line_start(line);
        const std::size_t end = line_end_offset(text, line);
        if (end > start) {
          above.clear();
          // Only the leading blanks are read, chunk by chunk.
          std::size_t indent = 0;
          Rope::Chunks chunks = text.chunks_from(start);
          for (std::size_t at = start; at < end;) {
            std::optional<std::string_view> piece = chunks.next();
            if (!piece || piece->empty())
              break;
            const std::string_view part = piece->substr(0, std::min(piece->size(), end - at));
            const std::size_t stop = part.find_first_not_of(" \t");
            indent += measure.indent_count(part.substr(0, stop == std::string_view::npos ? part.size() : stop));
            if (stop != std::string_view::npos)
              break;
            at += part.size();
          }
          const std::size_t levels = (indent + tab - 1) / tab;
          for (std::size_t level = 0; level < levels; ++level)
            above.push_back(gutter + column * static_cast<float>(level * tab));
        }
        for (const Pixels x : above) {
          guides.move_to({origin.x + x, origin.y + top});
          guides.line_to({origin.x + x, origin.y + top + line_height});
          any = true;
        }
        top += line_height * static_cast<float>(std::max<std::size_t>((*lines)[i].lines.size(), 1));
      }
      if (any) {
        if (base::Result<fendrel::Path<Pixels>> built = std::move(guides).build())
          out.indent_guides = std::move(*built);
      }
    }
  }

  // 19. What the scrollbar reads.
  // The viewport covers the text and the insets around it, but not the
  // gutter strip; the content is measured the same way.
  {
    fendrel::Edges<Pixels> insets;
    if constexpr (!std::is_same_v<M, InputMode>)
      insets = state.editor_paddings();
    const Pixels g = gutter == px(0) ? px(0) : insets.left + gutter - px(6);
    const Bounds<Pixels> viewport{{bounds.origin.x + g, bounds.origin.y - insets.top},
                                  {bounds.size.width - g + insets.right,
                                   insets.top + bounds.size.height + insets.bottom}};
    Pixels c = gutter + content_width;
    if (state.text_align() == fendrel::TextAlign::Left)
      c = te_less(bounds.size.width, gutter + content_width + px(k_text_right_pad))
              ? gutter + content_width + px(k_text_right_pad)
              : content_width;
    const Size<Pixels> content{c - g + insets.right + px(k_text_right_pad), scroll_size.height};
    state.scrollbar_layout_cell() = ScrollbarLayout{viewport, content, scroll, state.soft_wrap()};
  }

  // 20. The gutter strip's hitbox (the fold chevrons' hover), then the
  // chevrons of the visible lines.
  out.gutter_hitbox = window.insert_hitbox(
      Bounds<Pixels>{{bounds.origin.x, origin.y + visible.top}, {gutter, bounds.size.height}},
      fendrel::HitboxMode::PassThrough);
  if (std::vector<FoldIconLayout> icons = layout_fold_icons(
          m_state, state, visible.lines, *lines, {bounds.origin, scroll.y, visible.top, gutter, line_height}, window,
          app);
      !icons.empty())
    out.fold_icons = std::make_shared<std::vector<FoldIconLayout>>(std::move(icons));

  // 21. The element's hitbox, and the definition link's over it.
  out.hitbox = window.insert_hitbox(bounds, fendrel::HitboxMode::PassThrough);
  if constexpr (is_editor_mode<M>)
    out.link_hitbox = hover_definition_hitbox(state, window);

  // 22. The chips, placed over their boxes in the laid-out rows.
  if (tokens_shown) {
    const std::span<const InlineTokenSpan> spans = state.token_store()->spans();
    std::vector<TokenPlacement> placements;
    Pixels top = origin.y + visible.top;
    // Chips move with their row's text under centre and right alignment,
    // as paint places the text pieces.
    const Pixels shift = te_align_shift(last.text_align, scroll_size.width - bounds.size.width);
    for (std::size_t i = 0; i < lines->size() && i < last.line_starts.size(); ++i) {
      const LineLayout& line = (*lines)[i];
      std::size_t row_start = last.line_starts[i];
      for (std::size_t r = 0; r < line.lines.size(); ++r) {
        const InputLine& row = line.lines[r];
        const Pixels left = origin.x + gutter + (r == 0 ? px(0) : line.wrap_indent);
        if (const auto* fragments = std::get_if<InputLine::Fragments>(&row.content)) {
          for (const InlineFragment& fragment : *fragments) {
            // A chip box, where its token starts.
            const std::size_t at = state.token_store()->first_ending_after(row_start + fragment.start);
            if (fragment.line || at >= spans.size() || spans[at].range.start != row_start + fragment.start)
              continue;
            const Pixels x = left + shift + row.fragments_offset(last.text_align, last.alignment_width) + fragment.x;
            placements.push_back({state.token_context(spans[at], line_height, text_width),
                                  {x, top + line_height * static_cast<float>(r)}});
          }
        }
        row_start += row.len;
      }
      top += line_height * static_cast<float>(line.lines.size());
    }
    out.token_chips = std::make_shared<std::vector<fendrel::AnyElement>>(
        prepaint_tokens(m_state, std::move(placements), std::move(token_chips), line_height, window, app));
  }
  out.scroll_size = scroll_size;
  out.scroll_offset = scroll;
  out.text_bounds = Bounds<Pixels>{{bounds.origin.x + scroll.x, bounds.origin.y + scroll.y}, bounds.size};

  // 23. Where each shown character stands, on the input's node, for a
  // reader's questions about positions (a masked text publishes none).
  if (window.a11y_active()) {
    const State& now = app.read_entity(m_state);
    if (!now.masked() && !now.text().is_empty())
      te_character_boxes(now.text(), out.last_layout, out.text_bounds, window);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Paint

template <class M>
void TextElement<M>::paint(const std::optional<fendrel::GlobalElementId>&, Bounds<Pixels> bounds, fendrel::NoState&,
                           TextPrepaintState& prepaint, Window& window, App& app) {
  const State& state = app.read_entity(m_state);
  const bool show_carets = caret_visible(state, window, app);
  const bool focused = window.focused() == state.focus_handle().id();
  const CursorSelection revealed = state.selections().primary();
  const InputEditorStyle& style = state.editor_style();
  const Hsla caret_color = style.caret_color;

  // The input method works on the text where it is drawn this frame.
  handle_input(m_state, prepaint.text_bounds, window, app);

  const LastLayout& last = prepaint.last_layout;
  const Pixels line_height = window.line_height();
  const Pixels align_offset =
      te_align_shift(last.text_align, prepaint.scroll_size.width - prepaint.text_bounds.size.width);

  const Point<Pixels> origin = prepaint.text_bounds.origin;
  const std::size_t count = last.lines ? std::min(last.lines->size(), last.visible_rows.size()) : 0;
  const bool disabled = state.disabled();
  // A plain colour and a flag rather than an optional: at -O2 g++ 12 takes
  // the optional's copies for maybe-uninitialised reads.
  const bool has_line_highlight = style.line_highlight_color.has_value();
  const Hsla line_highlight = te_dim(style.line_highlight_color.value_or(Hsla{}), disabled);
  const Hsla background = te_dim(style.background_color, disabled);
  const bool numbered = !prepaint.line_numbers.empty();
  fendrel::Edges<Pixels> insets;
  if constexpr (!std::is_same_v<M, InputMode>)
    insets = state.editor_paddings();

  // The caret's line, across its wrapped rows, in the text area.
  const std::size_t numbered_lines = std::min(prepaint.line_numbers.size(), last.visible_rows.size());
  if (numbered && has_line_highlight) {
    Pixels y = last.first_line_top;
    for (std::size_t i = 0; i < numbered_lines; ++i) {
      const Pixels height = line_height * static_cast<float>(prepaint.line_numbers[i].size());
      if (last.visible_rows[i] == prepaint.cursor_line) {
        fendrel::PaintQuad quad;
        quad.bounds = {{bounds.origin.x, origin.y + y}, {prepaint.text_bounds.size.width, height}};
        quad.background = fendrel::solid_background(line_highlight);
        window.paint_quad(quad);
      }
      y += height;
    }
  }
  const Hsla gutter_color = style.gutter_color.value_or(background);

  // The text layer: run backgrounds under the text, guides, shaded
  // ranges, the rows, the carets. It reports where it drew the caret's
  // line.
  std::optional<Pixels> caret_line_top;
  auto text_layer = [&] {
    const Pixels x = origin.x + last.text_left + align_offset;
    Pixels y = last.first_line_top;
    for (std::size_t i = 0; i < count; ++i) {
      const LineLayout& line = (*last.lines)[i];
      if (line.has_background) {
        for (std::size_t r = 0; r < line.lines.size(); ++r) {
          const Pixels row_x = r == 0 ? x : x + line.wrap_indent;
          line.lines[r].paint_pass(last.text_align, last.alignment_width, true, window, app,
                                   {row_x, origin.y + y + line_height * static_cast<float>(r)}, line_height);
        }
      }
      y += line_height * static_cast<float>(line.lines.size());
      if (last.visible_rows[i] == prepaint.cursor_line)
        y += prepaint.ghost_height;
    }
    if (prepaint.indent_guides) {
      Hsla guide = style.indent_guide_color;
      guide.a *= 0.85f;
      window.paint_path(std::move(*prepaint.indent_guides), guide);
      prepaint.indent_guides.reset();
    }
    for (auto& [path, color] : prepaint.decoration_fills)
      window.paint_path(path, color);
    for (auto& [path, color] : prepaint.decoration_frames)
      window.paint_path(path, color);
    // Matches and selections only in the active window. Every match is a
    // grey wash of the selection; the current one gets the selection's own
    // colour over that wash, so it looks like a selection drawn over a match.
    if (window.is_window_active()) {
      Hsla match_color = style.selection_color;
      match_color.s = 0.1f;
      for (auto& [path, current] : prepaint.search_paths) {
        window.paint_path(path, match_color);
        if (current)
          window.paint_path(path, style.selection_color);
      }
      for (fendrel::Path<Pixels>& path : prepaint.selection_paths)
        window.paint_path(std::move(path), style.selection_color);
      prepaint.selection_paths.clear();
      if (prepaint.hover_path) {
        window.paint_path(std::move(*prepaint.hover_path), match_color);
        prepaint.hover_path.reset();
      }
    }
    for (auto& [path, color] : prepaint.document_color_paths)
      window.paint_path(path, te_dim(color, state.disabled()));

    y = last.first_line_top;
    for (std::size_t i = 0; i < count; ++i) {
      const LineLayout& line = (*last.lines)[i];
      line.paint(last.text_align, last.alignment_width, window, app, {x, origin.y + y}, line_height);
      const Pixels line_top = y;
      y += line_height * static_cast<float>(line.lines.size());
      if (last.visible_rows[i] != prepaint.cursor_line)
        continue;
      caret_line_top = origin.y + line_top;
      // The ghost lines after the first push the text below them down,
      // each over a band that hides what lies there.
      for (const ShapedLine& ghost : prepaint.ghost_lines) {
        fendrel::PaintQuad band;
        band.bounds = {{origin.x + last.text_left, origin.y + y},
                       {prepaint.text_bounds.size.width - last.text_left, line_height}};
        band.background = fendrel::solid_background(background);
        window.paint_quad(band);
        (void)ghost.paint({origin.x + last.text_left, origin.y + y}, line_height, last.text_align,
                          last.alignment_width, window, app);
        y += line_height;
      }
    }
    if (prepaint.token_chips) {
      for (fendrel::AnyElement& chip : *prepaint.token_chips)
        chip.paint(window, app);
    }
    if (show_carets && window.focused() == state.focus_handle().id()) {
      for (const CursorRenderInfo& cursor : prepaint.cursors) {
        fendrel::PaintQuad quad;
        quad.bounds = {{cursor.x, cursor.y + prepaint.scroll_offset.y}, {cursor.width, cursor.height}};
        quad.background = fendrel::solid_background(caret_color);
        window.paint_quad(quad);
      }
    }

  };
  // With line numbers the text layer never draws into the gutter.
  const Bounds<Pixels> mask = window.content_mask();
  const Pixels text_area_left = fendrel::total_min(bounds.origin.x + last.text_left, mask.origin.x + mask.size.width);
  const Bounds<Pixels> text_area{{text_area_left, mask.origin.y},
                                 {mask.origin.x + mask.size.width - text_area_left, mask.size.height}};
  // Rows of a text of many lines scroll, so its clip is a scrolling
  // viewport's; one line never scrolls up or down.
  if constexpr (!std::is_same_v<M, InputMode>)
    window.with_scroll_viewport(numbered ? text_area : mask, text_layer);
  else if (numbered)
    window.with_content_mask(text_area, text_layer);
  else
    text_layer();

  // A shadow at the gutter's edge while the text is scrolled sideways,
  // stronger the further it is. It and the gutter reach over a multi-line
  // completion's rows, which push the text down.
  const Pixels strip_top = bounds.origin.y - insets.top;
  const Pixels strip_height = bounds.size.height + prepaint.ghost_height + insets.top + insets.bottom;
  if (numbered && te_less(prepaint.scroll_offset.x, px(-0.5f))) {
    const float opacity = std::min(prepaint.scroll_offset.x.value() / -24.0f, 1.0f);
    const Bounds<Pixels> strip{{text_area_left, strip_top}, {px(24), strip_height}};
    window.with_content_mask(text_area, [&] {
      window.paint_backdrop(strip, {}, fendrel::BackdropStyle{px(8.0f * opacity), px(0), 1.0f, 3});
      Hsla from = gutter_color;
      from.a *= opacity;
      Hsla to = gutter_color;
      to.a = 0;
      fendrel::PaintQuad quad;
      quad.bounds = strip;
      quad.background =
          fendrel::linear_gradient(90, fendrel::linear_color_stop(from, 0), fendrel::linear_color_stop(to, 1));
      window.paint_quad(quad);
    });
  }

  // The gutter: its background over the insets, the caret line's band and
  // the numbers, one entry per display row.
  if (numbered) {
    fendrel::PaintQuad back;
    back.bounds = {{bounds.origin.x - insets.left, strip_top}, {insets.left + last.text_left, strip_height}};
    back.background = fendrel::solid_background(gutter_color);
    window.paint_quad(back);
    Pixels y = last.first_line_top;
    for (std::size_t i = 0; i < numbered_lines; ++i) {
      const Pixels row_y = origin.y + y;
      const std::vector<ShapedLine>& entry = prepaint.line_numbers[i];
      const Pixels height = line_height * static_cast<float>(entry.size());
      if (last.visible_rows[i] == prepaint.cursor_line && has_line_highlight) {
        fendrel::PaintQuad band;
        band.bounds = {{bounds.origin.x - insets.left, row_y}, {insets.left + last.text_left, height}};
        band.background = fendrel::solid_background(line_highlight);
        window.paint_quad(band);
      }
      Pixels row = row_y;
      for (const ShapedLine& number : entry) {
        (void)number.paint({bounds.origin.x, row}, line_height, fendrel::TextAlign::Left, std::nullopt, window, app);
        row += line_height;
      }
      y += height;
      if (last.visible_rows[i] == prepaint.cursor_line)
        y += prepaint.ghost_height;
    }
  }
  paint_fold_icons(prepaint, m_state.entity_id(), window, app);

  // One update stores the frame; it notifies only when the geometry moved.
  LastLayout stored = last;
  app.update_entity(m_state, [&](State& s, fendrel::Context<State>& cx) {
    s.apply_paint(std::move(stored), prepaint.text_bounds, bounds, prepaint.scroll_size, prepaint.scroll_offset,
                  revealed, cx);
  });
  paint_pointer_listeners(prepaint.hitbox, window);
  // Alt turns a control-click into an ordinary one, so the link shows no
  // hand while it is held.
  if (prepaint.link_hitbox && !window.modifiers().alt)
    window.set_cursor_style(fendrel::CursorStyle::PointingHand, prepaint.link_hitbox->id);

  // The ghost text's first line right of the primary caret, over a band
  // that hides the text under it.
  if (focused && prepaint.ghost_first && caret_line_top) {
    const auto primary = std::ranges::find_if(prepaint.cursors, &CursorRenderInfo::primary);
    if (primary != prepaint.cursors.end()) {
      const Point<Pixels> at{primary->x + primary->width, *caret_line_top};
      fendrel::PaintQuad band;
      band.bounds = {at, {prepaint.ghost_first->width() + px(4), line_height}};
      band.background = fendrel::solid_background(background);
      window.paint_quad(band);
      (void)prepaint.ghost_first->paint(at, line_height, last.text_align, std::nullopt, window, app);
    }
  }
}

template <class M>
void TextElement<M>::paint_pointer_listeners(const fendrel::Hitbox& hitbox, Window& window) const {
  // While an input is on screen, a touch that starts anywhere in the window
  // is stamped as one before any element handles it, so that its press (a
  // double tap, a long press) tells itself from a mouse press.
  window.on_mouse_event<fendrel::TouchDragEvent>(
      [](const fendrel::TouchDragEvent& event, fendrel::DispatchPhase phase, Window&, App& app) {
        if (phase == fendrel::DispatchPhase::Capture && event.phase == fendrel::TouchPhase::Started)
          GlobalState::note_touch(app);
      });
  // A long press that begins over the text and that the input takes is the
  // input's to its end, wherever the finger goes; one it refuses stays free
  // for the listeners after it.
  // The listeners hold the state weakly: they stay in the window until the
  // frame after the input was last drawn, and must not keep it alive when
  // its owner has dropped it.
  window.on_mouse_event<fendrel::LongPressEvent>([weak = m_state.downgrade(), hitbox](
                                                     const fendrel::LongPressEvent& event, fendrel::DispatchPhase phase,
                                                     Window& w, App& app) {
    if (phase != fendrel::DispatchPhase::Bubble)
      return;
    const std::optional<fendrel::Entity<State>> alive = weak.upgrade();
    if (!alive)
      return;
    const fendrel::Entity<State>& state = *alive;
    if (event.phase == fendrel::TouchPhase::Started) {
      if (w.default_prevented() || !w.is_hovered(hitbox))
        return;
      bool taken = false;
      app.update_entity(state, [&](State& s, fendrel::Context<State>& cx) { taken = s.on_long_press(event, w, cx); });
      if (!taken)
        return;
      w.set_long_press_owner(state.entity_id());
    } else {
      if (w.long_press_owner() != state.entity_id())
        return;
      app.update_entity(state,
                        [&](State& s, fendrel::Context<State>& cx) { static_cast<void>(s.on_long_press(event, w, cx)); });
    }
    w.prevent_default();
    app.set_propagate_event(false);
  });
  // The move listener looks at the button before it leases the state, so
  // that plain hovering costs nothing.
  window.on_mouse_event<fendrel::MouseMoveEvent>(
      [weak = m_state.downgrade()](const fendrel::MouseMoveEvent& event, fendrel::DispatchPhase, Window& w, App& app) {
        if (event.pressed_button != fendrel::MouseButton::Left)
          return;
        if (const std::optional<fendrel::Entity<State>> state = weak.upgrade())
          app.update_entity(*state,
                            [&](State& s, fendrel::Context<State>& cx) { s.on_drag_move(event.position, w, cx); });
      });
  window.on_mouse_event<fendrel::MouseUpEvent>(
      [weak = m_state.downgrade()](const fendrel::MouseUpEvent&, fendrel::DispatchPhase phase, Window&, App& app) {
        if (phase != fendrel::DispatchPhase::Bubble)
          return;
        if (const std::optional<fendrel::Entity<State>> state = weak.upgrade())
          app.update_entity(*state, [](State& s, fendrel::Context<State>&) { s.end_pointer_selection(); });
      });
}

template <class M>
void InputBaseState<M>::apply_paint(LastLayout layout, Bounds<Pixels> text_bounds, Bounds<Pixels> element_bounds,
                                    Size<Pixels> content_size, Point<Pixels> scroll_offset, CursorSelection revealed,
                                    Cx& cx) {
  const bool unchanged = m_last_bounds && *m_last_bounds == text_bounds && m_input_bounds == element_bounds &&
                         m_content_size == content_size && m_last_layout &&
                         m_last_layout->cursor_bounds == layout.cursor_bounds &&
                         m_last_layout->line_height == layout.line_height;
  m_last_layout = std::move(layout);
  m_last_bounds = text_bounds;
  m_last_cursor_offset = primary_cursor();
  set_input_bounds(element_bounds, cx);
  m_revealed_selection = revealed;
  m_content_size = content_size;
  update_scroll_offset(scroll_offset, cx);
  m_pending_scroll_offset.reset();
  if (!unchanged)
    cx.notify();
}

template <class M>
void InputBaseState<M>::set_soft_wrap(bool on, Cx& cx) {
  m_soft_wrap = on;
  m_longest_line.reset();
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_show_whitespace(bool on, Cx& cx) {
  m_show_whitespace = on;
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_wrapping_indent(bool on, Cx& cx) {
  m_wrapping_indent = on;
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_bottom_rows(std::optional<std::size_t> rows, Cx& cx) {
  m_bottom_rows = rows;
  cx.notify();
}

#define FENDREL_BASE_TEXT_ELEMENT_MEMBERS(M)                                                                        \
  template void InputBaseState<M>::apply_paint(LastLayout, Bounds<Pixels>, Bounds<Pixels>, Size<Pixels>,          \
                                               Point<Pixels>, CursorSelection, InputBaseState<M>::Cx&);           \
  template void InputBaseState<M>::set_soft_wrap(bool, InputBaseState<M>::Cx&);                                    \
  template void InputBaseState<M>::set_show_whitespace(bool, InputBaseState<M>::Cx&);                              \
  template void InputBaseState<M>::set_wrapping_indent(bool, InputBaseState<M>::Cx&);                              \
  template void InputBaseState<M>::set_bottom_rows(std::optional<std::size_t>, InputBaseState<M>::Cx&);            \
  template Pixels gutter_width(const InputBaseState<M>&, Pixels, Window&);                                         \
  template bool caret_visible(const InputBaseState<M>&, const Window&, const App&);                                \
  template class TextElement<M>;

FENDREL_BASE_TEXT_ELEMENT_MEMBERS(InputMode)
FENDREL_BASE_TEXT_ELEMENT_MEMBERS(TextareaMode)
FENDREL_BASE_TEXT_ELEMENT_MEMBERS(EditorMode)

template VisibleRange calculate_visible_range(const InputBaseState<TextareaMode>&, Pixels, Pixels);
template VisibleRange calculate_visible_range(const InputBaseState<EditorMode>&, Pixels, Pixels);

}  // namespace fendrel_base::input
