// An input's geometry over a hand-built last frame: pointers resolved to
// offsets, scrolling a place into view with its margins, clamping and
// storing the scroll offset, bounds, and cursors added at a place.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_text_system.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::InputHarness;

// Stores a hand-made frame in a live input and then calls its state directly, so geometry is
// tested without a real paint. geo_paint reads the input's present text, so the tests set the text
// first and call it again when they want other rows or bounds. Scrolling is then read from the
// pending offset or the scroll handle, and redraws from the harness's count of notifications.
constexpr float k_geo_line_height = 20;
// With the insets geo_paint adds, 4 px and 6 px, the text's origin in the window is (104, 56). A
// height of 600 px shows 30 rows of 20.
constexpr Bounds<Pixels> k_geo_bounds{{px(100), px(50)}, {px(200), px(600)}};

using GeoShaper = input_testing::TestShaper;

// A last frame of the given visible lines (buffer rows from `first_row`),
// the text at 4 px from the left and the first line 6 px below the top.
template <class M>
void geo_paint(InputHarness<M>& input, GeoShaper& shaper, std::size_t first_row, std::size_t count,
               Bounds<Pixels> bounds = k_geo_bounds) {
  input.run([&](auto& s, Window&, auto& cx) {
    auto lines = std::make_shared<std::vector<LineLayout>>();
    LastLayout last;
    // Stops at the text's last line when more rows are asked for than it has.
    for (std::size_t row = first_row; row < first_row + count && row < s.text().line_count(); ++row) {
      const std::size_t start = s.text().line_start(row);
      // Leaves out the line break: a line ends one byte before the next one starts, and the last
      // line, having no break, ends with the text. In "ab\ncdef\nxy" row 1 is 3 to 7.
      const std::size_t end = row + 1 < s.text().line_count() ? s.text().line_start(row + 1) - 1 : s.text().len();
      const std::string text = s.text().text_in(start, end);
      lines->push_back(shaper.line({text}));
      // The lines, their starts and their rows stay in step, one entry each. Starts are offsets in
      // the whole text, so a frame that begins at row 1 still resolves to places in the buffer.
      last.line_starts.push_back(start);
      last.visible_rows.push_back(row);
    }
    last.line_height = px(k_geo_line_height);
    last.space_width = px(shaper.glyph());
    last.alignment_width = bounds.size.width;
    last.text_align = s.text_align();
    last.lines = std::move(lines);
    last.first_line_top = px(6);
    last.text_left = px(4);
    s.set_last_layout(std::move(last), bounds);
    s.set_input_bounds(bounds, cx);
  });
}

// Breaks stand between lines and not after the last, so a count of 3 gives exactly three lines in
// 20 bytes.
std::string geo_numbered_lines(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  return out;
}

TEST(InputGeometry, PointersResolveAboveBelowAndInsideTheLines) {
  GeoShaper shaper;
  InputHarness<TextareaMode> input;
  EXPECT_EQ(input.state().resolve_mouse_position({px(120), px(60)}), MousePosition{}) << "before the first paint";
  input.set_text("ab\ncdef\nxy");
  geo_paint(input, shaper, 1, 1);  // only "cdef" shows
  const float g = shaper.glyph();
  // Takes x and y from the text's origin instead of the window's corner, so y 0 to 20 is the first
  // visible row.
  auto at = [&](float x, float y) { return input.state().resolve_mouse_position({px(104 + x), px(56 + y)}); };
  // The visible line starts at byte 3, and 1.2 glyphs are nearest to the boundary after one glyph:
  // 3 + 1 = 4.
  EXPECT_EQ(at(g * 1.2f, 5), (MousePosition{4, false, 0}));
  EXPECT_EQ(at(5, -10), (MousePosition{3, false, 0})) << "above the view: the first visible line's start";
  // The line is four glyphs wide, so 6.1 glyphs is 2.1 past its end, counted as two whole columns
  // while the offset stays at 7.
  EXPECT_EQ(at(g * 6.1f, 45), (MousePosition{7, false, 2})) << "below: the last line's end, two columns past it";

  // A masked line shows three-byte mask characters.
  InputHarness<TextareaMode> masked;
  masked.set_text("abc");
  masked.run([](auto& s, Window&, auto&) { s.set_masked(true); });
  // Built here because geo_paint would shape the real letters. The shown line has nine bytes for a
  // text of three, and no insets are set, so the pointer below is measured from x 100.
  masked.run([&](auto& s, Window&, auto&) {
    LastLayout last;
    last.line_height = px(k_geo_line_height);
    last.space_width = px(g);
    auto lines = std::make_shared<std::vector<LineLayout>>();
    lines->push_back(shaper.line({"\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2"}));
    last.lines = std::move(lines);
    last.line_starts = {0};
    last.visible_rows = {0};
    s.set_last_layout(std::move(last), k_geo_bounds);
  });
  const float bullet_width = shaper.shape("\xe2\x80\xa2").width().value();
  // 1.9 mask characters are nearest to the boundary after the second one.
  EXPECT_EQ(masked.state().resolve_mouse_position({px(100 + bullet_width * 1.9f), px(51)}).offset, 2u)
      << "index 6 of the mask is after the second real character";

  // A single line looks at x only.
  InputHarness<InputMode> line;
  line.set_text("hello");
  geo_paint(line, shaper, 0, 1);
  // The y lies far below the only row, where an input of several lines would give the line's end.
  EXPECT_EQ(line.state().resolve_mouse_position({px(104 + g * 2.2f), px(5000)}).offset, 2u);
}

TEST(InputGeometry, ScrollingIntoViewKeepsItsMarginsAndRules) {
  GeoShaper shaper;
  InputHarness<EditorMode> editor;
  editor.set_text(geo_numbered_lines(100));
  // A hundred rows are 2000 px, which leaves 1400 px to scroll under a 600 px view, well beyond
  // what the cases ask for.
  editor.run([](auto& s, Window&, auto&) { s.set_content_size({px(400), px(100 * k_geo_line_height)}); });
  geo_paint(editor, shaper, 0, 30);  // 600 px: 30 rows
  // Returns the pending offset. The expected values all count from an unscrolled view: the second
  // call gives -20 and does not build on the -60 left pending by the first.
  auto scroll = [&](std::size_t row, ScrollRule rule, bool margin) {
    editor.run([&](auto& s, Window&, auto& cx) {
      s.scroll_to_with_padding(s.text().line_start(row), rule, margin, cx);
    });
    return *editor.state().pending_scroll_offset();
  };
  // Row 30 covers y 600 to 620 and the view ends at 600. The margin of three counts the row
  // itself, so the view must reach 660, which is an offset of -60.
  EXPECT_EQ(scroll(30, ScrollRule::Either, true).y, px(-60)) << "three rows of margin: two more rows below";
  EXPECT_EQ(scroll(30, ScrollRule::Either, false).y, px(-20)) << "no margin: the row itself";
  EXPECT_EQ(scroll(30, ScrollRule::TowardsStart, true).y, px(0)) << "rule 0 never moves the view down";
  EXPECT_EQ(scroll(5, ScrollRule::Either, true).y, px(0)) << "in view: unchanged";

  // Ten rows visible: one row of margin only.
  geo_paint(editor, shaper, 0, 10, {{px(100), px(50)}, {px(200), px(200)}});
  // Row 10 covers 200 to 220 in a view of 200 px. A margin of one row is the row itself, so 20 px
  // are enough.
  EXPECT_EQ(scroll(10, ScrollRule::Either, true).y, px(-20));

  // Horizontally: 10 px of room left of the caret.
  InputHarness<TextareaMode> area;
  area.set_text("0123456789012345678901234567890123456789");
  area.run([](auto& s, Window&, auto&) { s.set_content_size({px(2000), px(20)}); });
  geo_paint(area, shaper, 0, 1);
  const float g = shaper.glyph();
  const float caret_x = 20 * g;
  area.run([&](auto& s, Window&, auto&) { fendrel::ScrollHandle handle = s.scroll_handle();
    // Leaves the caret 4 px into the view, inside the 10 px that are to stay free, so the call
    // below has to move the content 6 px back to the right.
    handle.set_offset({px(-(caret_x - 4)), px(0)});
  });
  area.run([&](auto& s, Window&, auto& cx) { s.scroll_to_with_padding(20, ScrollRule::Either, false, cx); });
  EXPECT_EQ(area.state().pending_scroll_offset()->x, px(10 - caret_x));

  // A paste brings its cursor into view; so does cleaning, to the start.
  editor.run([](auto& s, Window&, auto&) { s.set_selections(Selections({CursorSelection{}})); });
  // The caret ends on the last of 40 pasted lines, below the ten rows of the stored frame, so the
  // offset must become negative.
  editor.run([](auto& s, Window& w, auto& cx) {
    s.insert_clipboard(fendrel::ClipboardItem::new_string(geo_numbered_lines(40)), w, cx);
  });
  EXPECT_LT(editor.state().pending_scroll_offset()->y, px(0));
  editor.run([](auto& s, Window& w, auto& cx) { s.clean(w, cx); });
  EXPECT_EQ(editor.state().pending_scroll_offset()->y, px(0));

  InputHarness<TextareaMode> unpainted;
  // No frame has been stored, so there are no rows to measure against and no offset is left
  // pending.
  unpainted.run([](auto& s, Window&, auto& cx) { s.scroll_to_with_padding(0, ScrollRule::Either, false, cx); });
  EXPECT_EQ(unpainted.state().pending_scroll_offset(), std::nullopt);
}

TEST(InputGeometry, ScrollOffsetsClampAndRedrawOnlyWhenChanged) {
  InputHarness<TextareaMode> area;
  area.run([](auto& s, Window&, auto& cx) {
    s.set_input_bounds({{}, {px(200), px(100)}}, cx);
    s.set_content_size({px(50), px(20)});
  });
  EXPECT_EQ(area.state().clamp_scroll_offset({px(-5), px(-30)}), (Point<Pixels>{px(0), px(0)}));
  area.run([](auto& s, Window&, auto&) { s.set_text_align(fendrel::TextAlign::Center); });
  // Content that fits still gets 2 px of sideways play when it is centred.
  EXPECT_EQ(area.state().clamp_scroll_offset({px(-5), px(0)}), (Point<Pixels>{px(-2), px(0)}));
  area.run([](auto& s, Window&, auto&) { s.set_content_size({px(500), px(400)}); });
  // Still centred, so x stops at 500 - 200 = 300 plus the same 2 px, and y at 400 - 100 = 300.
  EXPECT_EQ(area.state().clamp_scroll_offset({px(-900), px(-900)}), (Point<Pixels>{px(-302), px(-300)}));

  InputHarness<InputMode> line;
  line.run([](auto& s, Window&, auto& cx) {
    s.set_input_bounds({{}, {px(100), px(20)}}, cx);
    s.set_content_size({px(300), px(20)});
  });
  const int before = line.notifications;
  line.run([](auto& s, Window&, auto& cx) { s.update_scroll_offset(std::nullopt, cx); });
  EXPECT_EQ(line.notifications, before) << "unchanged: no redraw";
  // Content 300 px wide in a box of 100 leaves 200 px to scroll, so -500 stops at -200.
  line.run([](auto& s, Window&, auto& cx) { s.update_scroll_offset(Point<Pixels>{px(-500), px(-40)}, cx); });
  EXPECT_EQ(line.state().scroll_handle().offset(), (Point<Pixels>{px(-200), px(0)})) << "x clamped, y always 0";
  EXPECT_GT(line.notifications, before);
}

TEST(InputGeometry, BoundsRewrapOnlyOnANewWidthAndCursorsAddOnlyWhereNoneIs) {
  GeoShaper shaper;
  InputHarness<TextareaMode> area;
  area.set_text("ab\ncd");
  geo_paint(area, shaper, 0, 2);
  // Counted after geo_paint, which sets the bounds itself and may already have notified.
  const int before = area.notifications;
  area.run([](auto& s, Window&, auto& cx) { s.set_input_bounds({{px(100), px(50)}, {px(200), px(900)}}, cx); });
  EXPECT_EQ(area.notifications, before) << "a new height alone neither re-wraps nor redraws";
  area.run([](auto& s, Window&, auto& cx) { s.set_input_bounds({{px(100), px(50)}, {px(300), px(900)}}, cx); });
  EXPECT_GT(area.notifications, before);

  CursorSelection selected;
  selected.start = 1;
  selected.end = 4;
  area.select({selected});
  area.run([](auto& s, Window&, auto& cx) { s.add_cursor_at(2, cx); });
  EXPECT_EQ(area.state().selections().size(), 1u) << "inside a selection: none";
  // A selection does not contain its own end: 1 to 4 covers bytes 1, 2 and 3, so a cursor at 4
  // stands apart from it.
  area.run([](auto& s, Window&, auto& cx) { s.add_cursor_at(4, cx); });
  ASSERT_EQ(area.state().selections().size(), 2u) << "at its end: one";
  EXPECT_EQ(area.state().selections().list().back().start, 4u);
  EXPECT_TRUE(area.state().selections().list().back().preferred_column.has_value());
  EXPECT_TRUE(area.state().history().merge_blocked()) << "the next edit starts a step of its own";
}

}  // namespace
}  // namespace fendrel_base::input
