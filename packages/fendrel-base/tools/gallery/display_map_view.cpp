// The `display-map` view. Its first frame is the same whenever it is drawn:
// the text is generated, the width comes from the window's size, the top row
// is 0 and the first block is folded.
#include "display_map_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/display_map/display_map.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using input::DisplayMap;
using input::FoldRange;
using input::LineLayout;
using input::Rope;

namespace {

// ---------------------------------------------------------------------------
// The text

constexpr std::array<const char*, 12> k_words = {"alpha", "bravo",  "charlie", "delta", "echo",   "foxtrot",
                                                 "golf",  "hotel",  "india",   "juliet", "kilo", "lima"};

// One word of the fixed list, chosen from three counters.
const char* word(std::size_t a, std::size_t b, std::size_t c) { return k_words[(a * 7 + b * 3 + c) % k_words.size()]; }

// The body line `i` of block `b`: which kind of line it is follows from both.
std::string body_line(std::size_t b, std::size_t i) {
  // Consecutive body lines step through the six kinds, starting at b % 6. Block 4 has 3 + 4 % 5 =
  // 7 body lines, so it runs through kinds 4, 5, 0, 1, 2, 3 and 4 again.
  switch ((b + i) % 6) {
    case 0:
      return fmt::format("    let value_{} = input.len() + {};", i, b);
    // Doubled braces come out of fmt as single ones. The tabs are real, one leading and one in
    // mid-line, so tabs show up at more than one column.
    case 1:
      return fmt::format("\tif value_{} > {} {{\treturn value_{}; }}", i, b, i);
    case 2: {
      // A comment long enough to wrap two or three times.
      std::string line = "    // ";
      // Gives 140, 170, 200 or 230 bytes. The loop stops at the first word that reaches the
      // length, so a line can end a few bytes past it.
      const std::size_t length = 140 + (b % 4) * 30;
      for (std::size_t k = 0; line.size() < length; ++k) {
        line += word(b, i, k);
        line += ' ';
      }
      // Drops the space after the last word. The loop has run at least once, since the prefix is
      // far shorter than the smallest length.
      line.pop_back();
      return line;
    }
    case 3:
      return fmt::format("        nested(value_{}, \"a  b\", {});\t// two spaces, then a tab", i, b);
    case 4:
      return "";
    default: {
      std::string line = "    call(";
      for (std::size_t k = 0; line.size() < 170; ++k)
        line += fmt::format("{}_{}, ", word(b, k, i), k);
      // Cuts the ", " left by the last argument before the call is closed.
      line.resize(line.size() - 2);
      return line + ");";
    }
  }
}

// The lines and the foldable blocks found in them. Candidates hold zero-based indices into the
// lines and are in ascending order of start line, which the binary search in `render` depends on.
struct Generated {
  std::vector<std::string> lines;
  std::vector<FoldRange> candidates;
};

// Uses counters alone, with no randomness or clock, so each call gives the same result. That lets
// the text and the fold candidates come from separate calls and still agree on line numbers.
Generated generate() {
  Generated out;
  // The size is tested only between blocks, so the last block may run over. A block is at most 10
  // lines (header, 7 body lines, closing brace, blank), which the 16 spare places cover.
  out.lines.reserve(k_generated_lines + 16);
  out.lines.emplace_back("// generated text: 5,000 lines in blocks");
  for (std::size_t b = 0; out.lines.size() < k_generated_lines; ++b) {
    // Taken before the push, so it is the header's own index. Block 0 has its header at 1, body at
    // 2 to 4, closing brace at 5 and blank at 6, which puts block 1's header at 7.
    const std::size_t header = out.lines.size();
    out.lines.push_back(fmt::format("fn block_{}(input: &str) {{", b));
    const std::size_t body = 3 + b % 5;
    for (std::size_t i = 0; i < body; ++i)
      out.lines.push_back(body_line(b, i));
    // Index of the closing brace. A block whose brace falls beyond the final length gets no
    // candidate, because the resize below cuts that line off and the range would point past the
    // text.
    const std::size_t closing = out.lines.size();
    out.lines.emplace_back("}");
    out.lines.emplace_back("");
    if (closing < k_generated_lines)
      out.candidates.push_back(FoldRange::make(header, closing));
  }
  // Trims the last block's overrun, so the line count is exact even if the text ends inside a
  // block.
  out.lines.resize(k_generated_lines);
  return out;
}

// ---------------------------------------------------------------------------
// Measures

constexpr float k_page_padding = 16;
constexpr float k_caption_height = 18;
constexpr float k_page_gap = 14;
constexpr float k_font_size = 13;
// Drawing, button placement, wheel pixels and the count of visible rows all use this one height.
// They must keep sharing it, or buttons and text would drift apart.
constexpr float k_line_height = 18;
// The fold buttons' column, then the text.
constexpr float k_gutter = 30;
constexpr float k_text_right = 8;
constexpr float k_button = 14;
// Rows a notch of the wheel scrolls.
constexpr float k_rows_per_notch = 3;

// Used both by the display map to measure and by `shape` to draw. If the two differed, rows would
// no longer break where the drawn text reaches the width.
Font text_font() { return Font{SharedString::from_static("DejaVu Sans Mono"), {}, {}, FontWeight::normal(), FontStyle::Normal}; }

// The text area's size in a window of `viewport`: the page's padding, its
// caption and gap above, the padding below.
Size<Pixels> text_area_size(Size<Pixels> viewport) {
  // An 800 by 600 window leaves 800 - 32 = 768 wide and 600 - 32 - 18 - 14 = 536 high. Windows
  // smaller than the margins are clamped to 0 below.
  const float width = viewport.width.value() - 2 * k_page_padding;
  const float height = viewport.height.value() - 2 * k_page_padding - k_caption_height - k_page_gap;
  return {px(std::max(width, 0.0f)), px(std::max(height, 0.0f))};
}

// Shapes the text as one run in one colour. The run's length is in bytes and must cover the whole
// text; empty text is passed with no runs at all.
ShapedLine shape(Window& window, std::string_view text, Hsla color, float size = k_font_size) {
  const TextRun run{text.size(), text_font(), color, std::nullopt, std::nullopt, std::nullopt};
  return window.expect_text_system().shape_line(SharedString(text), px(size),
                                                std::span<const TextRun>(&run, text.empty() ? 0 : 1), std::nullopt);
}

// One buffer line in view: its rows' texts, its hanging indent in space
// widths, and the display row its first row is at (above the top when the
// top row is a later row of the line).
struct LineInView {
  std::vector<std::string> rows;
  std::uint32_t indent = 0;
  // Signed because it can be negative: with the top row at 12, a line that starts at display row
  // 10 has -2 here.
  std::ptrdiff_t row_from_top = 0;
};

// ---------------------------------------------------------------------------
// The view

// Main-thread-only, an entity's state.
struct DisplayMapView {
  // The same text the map was fed. The map's wrap ranges are turned into offsets in this rope, so
  // the two must change together.
  Rope text;
  // Starts with no wrap width; the first render supplies one through `push_width`.
  DisplayMap map{text_font(), std::nullopt, px(k_font_size)};
  std::vector<FoldRange> candidates;
  // A display row, not a buffer line, so its meaning shifts whenever wrapping or folds change.
  // Whatever changes those must bring it back within `last_row`.
  std::size_t top_row = 0;
  // What is left of pixel scrolling short of a whole row.
  float pending_rows = 0;
  // Starts at 0, which no render pushes because widths are kept at 1 or more, so the first push
  // always counts as a change.
  float wrap_width = 0;

  // Returns 0 for a map without rows, as subtracting from an unsigned zero would wrap around.
  std::size_t last_row() const {
    const std::size_t count = map.display_row_count();
    return count == 0 ? 0 : count - 1;
  }

  // Re-wraps only when the width changed; the top keeps its buffer line.
  void push_width(float width, App& app) {
    // Must be read before the map hears of the new width, since afterwards `top_row` would be
    // looked up in the new rows. Only the line is remembered, not which of its wrapped rows was on
    // top.
    const std::size_t top_line = map.display_row_to_buffer_line(top_row);
    const bool changed = width != wrap_width;
    wrap_width = width;
    map.on_layout_changed(px(width), app);
    if (changed)
      top_row = map.buffer_line_to_display_row(top_line);
    top_row = std::min(top_row, last_row());
  }

  // Carries fractions over between events. With 18-pixel rows, a 10-pixel scroll adds 0.56 and
  // moves nothing; a second makes 1.11, moves one row and leaves 0.11. Truncation goes towards
  // zero, so scrolling up behaves the same way.
  void scroll_by_rows(float rows) {
    pending_rows += rows;
    const float whole = std::trunc(pending_rows);
    pending_rows -= whole;
    // Computed as a signed double so that scrolling above the first row gives a negative number to
    // clamp, where unsigned arithmetic would wrap.
    const double next = static_cast<double>(top_row) + static_cast<double>(whole);
    top_row = next <= 0 ? 0 : std::min(static_cast<std::size_t>(next), last_row());
  }

  // The fold map is edited first and the display map refreshed after, so the row count used for
  // the clamp is the new one. Buttons exist only on lines that start at or below the top row, so
  // the rows above the top stay as they were.
  void toggle(std::uint64_t line) {
    input::FoldMap& folds = map.fold_map();
    folds.set_folded(line, !folds.is_folded(line));
    map.refresh_folds();
    top_row = std::min(top_row, last_row());
  }

  // The lines that meet `rows` display rows from the top.
  std::vector<LineInView> lines_in_view(std::size_t rows) const {
    std::vector<LineInView> out;
    const std::size_t count = map.display_row_count();
    // The last window of rows may be shorter than asked for, when the text ends first.
    const std::size_t end = std::min(count, top_row + rows);
    const input::LineTree& tree = map.wrapper().line_tree();
    // Advances by whole buffer lines: each pass jumps to the end of the line's row range, so a
    // line wrapped into several rows is collected once.
    for (std::size_t row = top_row; row < end;) {
      const std::size_t line = map.display_row_to_buffer_line(row);
      const std::optional<input::RowRange> range = map.buffer_line_to_display_row_range(line);
      const auto found = tree.seek<input::BufferRows>(input::BufferRows{line}, Bias::Right);
      if (!range || range->end <= row || !found.item)
        break;
      LineInView shown;
      shown.indent = found.item->indent;
      // Both sides are cast before subtracting, because the line may start above the top row.
      shown.row_from_top = static_cast<std::ptrdiff_t>(range->start) - static_cast<std::ptrdiff_t>(top_row);
      // Wrap ranges count bytes from the start of their line, so the line's offset in the rope is
      // added to each.
      const std::size_t start = text.line_start(line);
      // Takes all the line's rows, even those above the top or below the bottom edge; the content
      // mask in `paint_rows` hides them.
      for (std::size_t r = 0; r < found.item->wrap_ranges.size(); ++r) {
        const ByteRange bytes = found.item->wrap_ranges[r];
        shown.rows.push_back(text.slice(start + bytes.start, start + bytes.end).to_string());
      }
      out.push_back(std::move(shown));
      // Always moves forward, since a range ending at or before `row` has already left the loop.
      row = range->end;
    }
    return out;
  }

  std::string area_value() const {
    // Line numbers are zero-based inside and shown from 1.
    return fmt::format("top line {}, {} rows", map.display_row_to_buffer_line(top_row) + 1, map.display_row_count());
  }

  Div render(Window& window, Context<DisplayMapView>& cx) {
    const Size<Pixels> area = text_area_size(window.viewport_size());
    // Must come before anything below that reads rows, because it can re-wrap the text and move
    // the top. The floor of 1 keeps the width positive in a very narrow window.
    push_width(std::max(area.width.value() - k_gutter - k_text_right, 1.0f), cx);
    // Rounded up so a partly visible last row is drawn too: 536 / 18 = 29.8 gives 30 rows.
    const auto rows = static_cast<std::size_t>(std::ceil(area.height.value() / k_line_height));
    // Painting happens after this function has returned, so the paint callback shares ownership of
    // these copied rows and does not point into the view.
    auto shown = std::make_shared<std::vector<LineInView>>(lines_in_view(rows));

    // The event callbacks hold this handle and reach the view through `update`, not through
    // `this`.
    const Entity<DisplayMapView> self = cx.entity();
    Div text_area = div()
                        .id("text-area")
                        .role(A11yRole::Document)
                        .aria_label(SharedString::from_static("Generated text"))
                        .aria_value(SharedString(area_value()))
                        .position(Position::Relative)
                        .flex_grow(1.0f)
                        .overflow(Overflow::Hidden)
                        .background(Fill(k_surface))
                        .on_scroll_wheel([self](const ScrollWheelEvent& event, Window&, App& app) {
                          // The sign is flipped because a positive delta moves towards the start
                          // of the text. A pixel delta of -36 becomes 2 rows down, and a line
                          // delta of 1 becomes 3 rows up.
                          const float rows = event.delta.is_pixels()
                                                 ? -event.delta.pixel_delta().y.value() / k_line_height
                                                 : -event.delta.line_delta().y * k_rows_per_notch;
                          // A NaN or infinity added to `pending_rows` would stay there and spoil
                          // later scrolls.
                          if (!std::isfinite(rows) || rows == 0)
                            return;
                          self.update(app, [rows](DisplayMapView& view, Context<DisplayMapView>& cx) {
                            view.scroll_by_rows(rows);
                            cx.notify();
                          });
                        });

    // 24 pixels wide, which leaves 6 pixels before the text at 30. It is pushed ahead of the fold
    // buttons that sit on it.
    Div rail = div().size(Size<Length>{px_length(k_gutter - 6), fraction(1)}).background(Fill(k_backdrop));
    rail.style().position = Position::Absolute;
    rail.style().inset.left = px_length(0);
    rail.style().inset.top = px_length(0);
    text_area.push_child(into_any_element(std::move(rail)));

    auto rows_canvas = canvas([](Bounds<Pixels>, Window&, App&) {},
                              [shown](Bounds<Pixels> bounds, NoState&, Window& window, App& app) {
                                paint_rows(*shown, bounds, window, app);
                              });
    rows_canvas.style().position = Position::Absolute;
    // Starts the canvas at the end of the gutter, so the bounds handed to `paint_rows` begin where
    // the text does.
    rows_canvas.style().inset.left = px_length(k_gutter);
    rows_canvas.style().inset.top = px_length(0);
    rows_canvas.style().inset.right = px_length(0);
    rows_canvas.style().inset.bottom = px_length(0);
    text_area.push_child(into_any_element(std::move(rows_canvas)));

    // Walks the same lines as `lines_in_view`, after the same width push, so buttons line up with
    // the painted rows.
    for (std::size_t row = top_row, end = std::min(map.display_row_count(), top_row + rows); row < end;) {
      const std::size_t line = map.display_row_to_buffer_line(row);
      const std::optional<input::RowRange> range = map.buffer_line_to_display_row_range(line);
      if (!range || range->end <= row)
        break;
      const auto candidate = std::lower_bound(candidates.begin(), candidates.end(), line,
                                              [](const FoldRange& c, std::size_t l) { return c.start_line < l; });
      // A line whose first row is scrolled off the top gets no button, which also keeps the
      // unsigned subtraction below from wrapping.
      if (candidate != candidates.end() && candidate->start_line == line && range->start >= top_row)
        text_area.push_child(into_any_element(fold_button(self, line, range->start - top_row)));
      row = range->end;
    }

    return view_page().child(
        div()
            .size(Size<Length>{Length::automatic(), px_length(k_caption_height)})
            .flex_shrink(0.0f)
            .truncate()
            .child(caption("5,000 generated lines wrapped at the window's width; the buttons fold blocks", k_muted,
                           12)))
        .child(std::move(text_area));
  }

  // The id is built from the buffer line and not the row, so a button keeps its identity while the
  // text scrolls.
  Div fold_button(const Entity<DisplayMapView>& self, std::uint64_t line, std::size_t row_from_top) const {
    const bool folded = map.fold_map().is_folded(line);
    Div button = div()
                     .id(ElementId::named_integer(SharedString::from_static("fold"), line))
                     .role(A11yRole::Button)
                     .aria_label(SharedString(fmt::format("{} line {}", folded ? "Unfold" : "Fold", line + 1)))
                     .size(sized(k_button, k_button))
                     .display(Display::Flex)
                     .align_items(AlignItems::Center)
                     .justify_content(AlignContent::Center)
                     .border_widths(AbsoluteLength(px(1)))
                     .border_color(folded ? k_accent : k_faint)
                     .corner_radii(AbsoluteLength(px(3)))
                     .background(Fill(folded ? k_accent_soft : k_surface))
                     .text(text_of(k_ink, 9))
                     .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                     .on_click([self, line](const ClickEvent&, Window&, App& app) {
                       self.update(app, [line](DisplayMapView& view, Context<DisplayMapView>& cx) {
                         view.toggle(line);
                         cx.notify();
                       });
                     })
                     .child(SharedString::from_static(folded ? "\u25B8" : "\u25BE"));
    button.style().position = Position::Absolute;
    // Centres the 14-pixel button in the 24-pixel rail: (24 - 14) / 2 = 5.
    button.style().inset.left = px_length(5);
    // Centres the button in its row: row 3 gives 3 * 18 + (18 - 14) / 2 = 56 pixels.
    button.style().inset.top =
        px_length(static_cast<float>(row_from_top) * k_line_height + (k_line_height - k_button) / 2);
    return button;
  }

  // Each line in view as a line layout of its wrap rows, continuation rows
  // at the line's hanging indent, spaces and tabs marked.
  static void paint_rows(const std::vector<LineInView>& shown, Bounds<Pixels> bounds, Window& window, App& app) {
    // As the text inputs mark them: a bullet at half the font size, an
    // arrow at the full size, in one colour.
    const input::WhitespaceIndicators indicators{shape(window, "\u2022", k_faint, k_font_size / 2),
                                                 shape(window, "\u2192", k_faint)};
    const Pixels space = shape(window, " ", k_ink).width();
    // Clips to the canvas, which is needed because lines are painted whole and may begin above it
    // or end below it.
    window.with_content_mask(bounds, [&] {
      for (const LineInView& line : shown) {
        std::vector<ShapedLine> rows;
        rows.reserve(line.rows.size());
        for (const std::string& row : line.rows)
          rows.push_back(shape(window, row, k_ink));
        LineLayout layout = LineLayout{}.with_lines(std::move(rows));
        // Converts the indent from space widths to pixels, using the width of a space shaped in
        // the same font and size as the rows.
        layout.wrap_indent = space * static_cast<float>(line.indent);
        // `auto(...)` makes a temporary moved out of `layout`, and the result is assigned back, so
        // `layout` is valid again before it is painted.
        layout = auto(std::move(layout)).with_whitespaces(indicators);
        // A line starting two rows above the top gets an origin 36 pixels above the canvas, which
        // brings its third row level with the top edge.
        const Point<Pixels> origin{bounds.origin.x,
                                   bounds.origin.y + px(static_cast<float>(line.row_from_top) * k_line_height)};
        layout.paint(TextAlign::Left, std::nullopt, window, app, origin, px(k_line_height));
      }
    });
  }
};

}  // namespace

// Puts newlines between lines and none after the last, so the text has exactly as many lines as
// were generated and the candidates' indices fit it.
std::string generated_text() {
  const Generated generated = generate();
  std::string text;
  for (std::size_t i = 0; i < generated.lines.size(); ++i) {
    if (i != 0)
      text.push_back('\n');
    text += generated.lines[i];
  }
  return text;
}

std::vector<FoldRange> generated_fold_candidates() { return generate().candidates; }

AnyView make_display_map_view(App& app) {
  return AnyView(app.new_entity<DisplayMapView>([](Context<DisplayMapView>& cx) {
    DisplayMapView view;
    view.text = Rope(generated_text());
    view.candidates = generated_fold_candidates();
    // The map gets its text before any folds are set, since the fold ranges name lines of that
    // text.
    view.map.on_text_changed(view.text, {0, 0}, view.text, cx);
    view.map.fold_map().set_candidates(view.candidates);
    // The first block starts folded, so the first frame shows a fold.
    if (!view.candidates.empty())
      view.map.fold_map().set_folded(view.candidates.front().start_line, true);
    // Folds set on the fold map are followed by a refresh here, as in `toggle`, before any rows
    // are read.
    view.map.refresh_folds();
    return view;
  }));
}

std::optional<DisplayMapSnapshot> display_map_snapshot(App& app, const AnyView& root) {
  std::optional<Entity<DisplayMapView>> view = root.entity().downcast<DisplayMapView>();
  if (!view)
    return std::nullopt;
  // Only reads the state and renders nothing, so before the first render the wrap width is still 0
  // and the rows are those of the unwrapped text.
  const DisplayMapView& v = view->read(app);
  DisplayMapSnapshot snapshot;
  snapshot.top_row = v.top_row;
  snapshot.top_line = v.map.display_row_to_buffer_line(v.top_row);
  snapshot.row_count = v.map.display_row_count();
  snapshot.wrap_width = v.wrap_width;
  snapshot.rewrapped_lines = v.map.wrapper().rewrapped_line_count();
  const std::span<const FoldRange> folded = v.map.fold_map().folded();
  // Copies the ranges out of the span, so the snapshot stays usable after the view's folds change.
  snapshot.folded.assign(folded.begin(), folded.end());
  return snapshot;
}

}  // namespace fendrel_base::gallery
