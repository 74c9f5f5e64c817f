// The input's text element in real frames on the test platform: the size it
// asks for, the lines it finds visible, the rows it shapes and their styles,
// where it places the carets and how it scrolls to them, what its paint
// stores and when it notifies, and when it draws the caret at all.
#include "fendrel_base/input/base/element/text_element.h"

#include "fendrel_base/input/base/element/editor_scrollbar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/token_chips.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using namespace std::chrono_literals;
using fendrel::AnyElement;
using fendrel::AnyWindowHandle;
using fendrel::App;
using fendrel::Bounds;
using fendrel::Context;
using fendrel::Entity;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Size;
using fendrel::Window;
using fendrel::testing::TestAppContext;

// The text element with its prepaint result kept for the test.
template <class M>
struct Probe {
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = TextPrepaintState;

  // The wrapped element does the real work in each pass; the probe adds only the copy taken in
  // prepaint, so what a test observes is the element's own behaviour in a full frame.
  TextElement<M> element;
  // Shared with the harness, because a new probe is built for each render and is gone after its
  // frame. The optional stays empty until the first prepaint, which lets the harness tell "no
  // frame yet" from a result.
  std::shared_ptr<std::optional<TextPrepaintState>> sink;

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                Window& window, App& app) {
    return element.request_layout(id, window, app);
  }
  TextPrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, Bounds<Pixels> bounds,
                             fendrel::NoState& r, Window& window, App& app) {
    // The copy is taken before the state is handed on, since paint receives that state by mutable
    // reference. A test therefore reads the values as prepaint left them, whatever paint does with
    // its own instance.
    TextPrepaintState out = element.prepaint(id, bounds, r, window, app);
    *sink = out;
    return out;
  }
  void paint(const std::optional<fendrel::GlobalElementId>& id, Bounds<Pixels> bounds, fendrel::NoState& r,
             TextPrepaintState& p, Window& window, App& app) {
    element.paint(id, bounds, r, p, window, app);
  }
};

// One input of mode `M` drawn by its text element in a box of a test
// window; every frame renders afresh and keeps the prepaint result.
template <class M>
class ElementHarness {
 public:
  using State = InputBaseState<M>;

  // The window is at least 400 by 300 px and otherwise 100 px larger than the box on both axes, so
  // the box is never squeezed by the window and leaves room outside it for a pointer. A 300 by 200
  // box gives exactly 400 by 300.
  explicit ElementHarness(Size<Pixels> box = {px(300), px(200)}, std::string placeholder = "Type here")
      : box(box), placeholder(std::move(placeholder)) {
    // The window has to come first because making the input needs one. Whatever is rendered before
    // the input exists goes through build() with an empty optional, which then leaves the element
    // out. The render callback captures this, so a harness must stay at its address for as long as
    // its window can draw.
    window = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx,
        [this](Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[this](Window&, App&) { return build(); }};
        },
        {std::max(px(400), box.width + px(100)), std::max(px(300), box.height + px(100))});
    in_window([&](Window& window, App& app) {
      input = app.new_entity<State>([&](Context<State>& cx) { return State::make(window, cx); });
      });
    // Carets are drawn only in an active window, so the window is activated here once and the
    // tests need to care for focus alone.
    fendrel::testing::test_window(cx, window).simulate_active_status_change(true);
    frame();
  }

  // Reads box, text_style, on_press and input afresh on each render. A test can therefore assign
  // to these members directly and see the effect in the next frame, without rebuilding the
  // harness.
  AnyElement build() {
    fendrel::Div outer = fendrel::div().display(fendrel::Display::Flex).flex_direction(fendrel::FlexDirection::Column);
    fendrel::Div holder = fendrel::testing::sized(fendrel::div(), box.width.value(), box.height.value())
                              .display(fendrel::Display::Flex)
                              .flex_direction(fendrel::FlexDirection::Column);
    // auto(...) moves the holder into a temporary, the builder call works on that temporary, and
    // the result is assigned back. The assignment thus never reads from the object it is writing
    // to.
    if (text_style)
      holder = auto(std::move(holder)).text(*text_style);
    if (on_press)
      holder = auto(std::move(holder)).on_any_mouse_down(on_press);
    if (input) {
      holder.push_child(fendrel::into_any_element(Probe<M>{TextElement<M>(*input, SharedString(placeholder)), sink}));
      // A single-line input gets no scrollbar. The other modes get one over the same input, which
      // is how the tests of the scrollbar's record have a real reader of it in the tree.
      if constexpr (!std::is_same_v<M, InputMode>)
        holder.push_child(fendrel::into_any_element(EditorScrollbar<M>(*input)));
    }
    outer.push_child(fendrel::into_any_element(std::move(holder)));
    return fendrel::into_any_element(std::move(outer));
  }

  template <class F>
  decltype(auto) in_window(F&& f) {
    return fendrel::testing::in_window(cx, window, std::forward<F>(f));
  }
  template <class F>
  void run(F&& f) {
    // Runs one update of the input and then lets pending work finish, but draws nothing itself.
    // Tests rely on that: they can look at the dirty state an update left behind, and they call
    // frame() when they want its result in last().
    in_window([&](Window& window, App& app) {
      app.update_entity(*input, [&](State& state, Context<State>& cx) { f(state, window, cx); });
    });
    cx.run_until_parked();
  }
  void frame() {
    // The refresh makes the window draw even when nothing has been notified, so plain assignments
    // to the state or to the harness show up too. Running until parked afterwards lets the work
    // that the draw scheduled settle before a test looks.
    in_window([](Window& w, App&) { w.refresh(); });
    fendrel::testing::test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
  }
  void set_text(std::string_view text) {
    run([&](State& s, Window& w, Context<State>& cx) { s.set_value(text, w, cx); });
  }
  void focus() {
    in_window([&](Window& w, App& app) {
      app.update_entity(*input, [&](State& s, Context<State>&) { s.focus(w, app); });
    });
    cx.run_until_parked();
  }
  // The reference leads to the live state and not to a snapshot, so later updates show through it.
  // Tests that compare before with after copy the value they need first.
  const State& state() {
    return cx.with_app([&](App& app) -> const State& { return app.read_entity(*input); });
  }
  // Refers to the slot that each prepaint overwrites, so a reference kept across frame() shows the
  // newer frame. Reading before any prepaint throws, which ends the test with a clear message
  // instead of undefined behaviour.
  const TextPrepaintState& last() {
    if (!sink->has_value())
      throw std::runtime_error("no frame was prepainted");
    return **sink;
  }
  // Whether the last frame's paint notified the input: inside a draw that
  // marks it dirty for the next frame rather than asking for one.
  bool asks_for_frame() {
    return in_window([&](Window& w, App&) { return w.invalidator().is_view_dirty(input->entity_id()); });
  }
  Pixels line_height() {
    return in_window([](Window& w, App&) { return w.line_height(); });
  }
  // The caret quads of the last drawn frame: 2 px wide, in the caret colour.
  std::size_t carets_drawn() {
    const fendrel::Scene* scene = fendrel::testing::test_window(cx, window).last_drawn_scene();
    if (scene == nullptr)
      return 0;
    std::size_t n = 0;
    for (const fendrel::Quad& quad : scene->quads()) {
      if (std::abs(quad.bounds.size.width.value() - 2.0f) < 0.01f)
        ++n;
    }
    return n;
  }

  // Declared ahead of the window and input handles, and members are destroyed in reverse order, so
  // the app context outlives the handles into it.
  TestAppContext cx;
  Size<Pixels> box;
  std::string placeholder;
  std::optional<fendrel::TextStyleRefinement> text_style;
  // A bubble-phase press listener around the element: what a press on the
  // text passes on to the input's own handling.
  std::function<void(const fendrel::MouseDownEvent&, Window&, App&)> on_press;
  AnyWindowHandle window;
  // Empty between the opening of the window and the creation of the input, and build() tests for
  // that. After the constructor it is set, which is why the other helpers dereference it
  // unchecked.
  std::optional<Entity<State>> input;
  std::shared_ptr<std::optional<TextPrepaintState>> sink = std::make_shared<std::optional<TextPrepaintState>>();
};

// A caret at `at`.
CursorSelection input_testing_caret(std::size_t at, std::size_t id = 0) {
  return input_testing::cursor_selection(at, at, id);
}

std::string numbered_lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0)
      text += '\n';
    text += "line " + std::to_string(i);
  }
  return text;
}

// ---------------------------------------------------------------------------
// The size asked for

TEST(TextElementLayout, AsksForOneLineOrTheLayoutsRows) {
  {
    // The box is 100 px high on purpose: a single-line input that filled its box would report that
    // height instead of one line.
    ElementHarness<InputMode> h({px(300), px(100)});
    EXPECT_EQ(h.last().text_bounds.size.height, h.line_height()) << "a single-line input is one line high";
  }
  // The expected count is the stored row count held between one row and the maximum: 0 is raised
  // to 1, 3 of 5 stays 3, and 9 of 5 comes down to 5. No grow value leaves the text area in its
  // plain layout.
  struct Case {
    const char* name;
    std::optional<std::pair<std::size_t, std::size_t>> grow;  // rows, max rows
    std::size_t rows;
  };
  const Case cases[] = {
      {"a plain text area at least one line", std::nullopt, 1},
      {"a row-limited layout with no rows still one line", std::pair<std::size_t, std::size_t>{0, 5}, 1},
      {"rows within the maximum", std::pair<std::size_t, std::size_t>{3, 5}, 3},
      {"rows above the maximum the maximum", std::pair<std::size_t, std::size_t>{9, 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A box of no height: the element's own minimum decides.
    ElementHarness<TextareaMode> h({px(300), px(0)});
    if (c.grow) {
      h.run([&](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>&) {
        // The row count is written after make(), which is given a minimum of 1, so that the layout
        // can hold a count outside its range. The element must cope with 0 and with 9 when the
        // maximum is 5.
        AutoGrowLayout grow = AutoGrowLayout::make(1, c.grow->second);
        grow.rows = c.grow->first;
        s.set_layout_mode(grow);
      });
    }
    h.frame();
    EXPECT_FLOAT_EQ(h.last().text_bounds.size.height.value(), h.line_height().value() * static_cast<float>(c.rows));
  }
}

// ---------------------------------------------------------------------------
// Visible lines

TEST(TextElementVisibleRange, FindsTheLinesAtTheScrollPosition) {
  ElementHarness<TextareaMode> h({px(300), px(200)});
  const Pixels lh = h.line_height();
  // Calls the range function directly with a height of 200 px instead of reading it from a frame,
  // so a change of scroll or folds shows at once without drawing.
  auto range = [&] {
    return h.cx.with_app([&](App& app) {
      return calculate_visible_range(app.read_entity(*h.input), lh, px(200));
    });
  };
  // Empty text: its one line.
  VisibleRange empty = range();
  EXPECT_EQ(empty.lines, std::vector<std::size_t>{0});
  EXPECT_EQ(empty.start, 0u);
  EXPECT_EQ(empty.end, 1u);
  EXPECT_EQ(empty.top, px(0));

  h.set_text(numbered_lines(100));
  h.frame();
  // The number of rows that cover 200 px, a partly covered one included. If a line were 20 px high
  // this would be 10, and the range would end at 12.
  const std::size_t fitting = static_cast<std::size_t>(std::ceil(200.0f / lh.value()));
  VisibleRange top = range();
  EXPECT_EQ(top.start, 0u);
  EXPECT_EQ(top.end, fitting + 2) << "the line under the bottom edge and one more";
  EXPECT_EQ(top.lines.size(), top.end - top.start);

  // Scrolled half a row into line 10: line 10 starts the range at its top.
  h.run([&](auto& s, Window&, auto& cx) { s.update_scroll_offset(Point<Pixels>{px(0), -(lh * 10.5f)}, cx); });
  VisibleRange mid = range();
  EXPECT_EQ(mid.start, 10u);
  EXPECT_EQ(mid.top, lh * 10.0f);

  // A fold hiding lines 12 to 14: the range covers them, the lines skip them.
  h.run([&](auto& s, Window&, auto&) {
    s.display_map().fold_map().set_candidates({FoldRange{11, 15}});
    s.display_map().fold_map().set_folded(11, true);
    s.display_map().refresh_folds();
  });
  VisibleRange folded = range();
  EXPECT_EQ(folded.start, 10u);
  for (std::size_t hidden : {12u, 13u, 14u})
    EXPECT_EQ(std::ranges::count(folded.lines, hidden), 0) << hidden;
  EXPECT_EQ(std::ranges::count(folded.lines, 11u), 1);
  // start and end are line numbers in the text, while lines lists what is shown. The three hidden
  // lines take no room on screen, so the range has to reach further down the text to fill the same
  // height.
  EXPECT_GT(folded.end, 15u);
}

TEST(TextElementVisibleRange, OverscrollAndTheRowLimitedClamp) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  const Pixels lh = h.line_height();
  h.set_text(numbered_lines(20));
  h.frame();
  auto range_at = [&](Pixels scroll_y) {
    h.run([&](auto& s, Window&, auto&) {
      // Straight into the handle: the clamps under test are the range's own.
      fendrel::ScrollHandle handle = s.scroll_handle();
      // The local handle shares its offset with the one in the input, so setting it here moves the
      // input itself.
      handle.set_offset({px(0), scroll_y});
    });
    return h.cx.with_app([&](App& app) { return calculate_visible_range(app.read_entity(*h.input), lh, px(100)); });
  };
  EXPECT_EQ(range_at(px(40)).start, 0u) << "a positive scroll shows the top";
  EXPECT_EQ(range_at(px(40)).top, px(0));

  h.run([&](auto& s, Window&, auto&) { s.set_layout_mode(AutoGrowLayout::make(1, 3)); });
  // Far below the content's end: held where the last row meets the bottom.
  const VisibleRange held = range_at(lh * -1000.0f);
  const Pixels lowest = px(100) - lh * 20.0f;
  EXPECT_EQ(held.start, static_cast<std::size_t>(std::floor(-lowest.value() / lh.value())));
}

// ---------------------------------------------------------------------------
// Rows and their styles

TEST(TextElementRows, PlaceholderMaskAndDisabledColours) {
  // The input has no text yet, so its placeholder is shown. Its newline makes two rows inside a
  // single line layout, whereas real text gets one layout for each of its lines.
  ElementHarness<TextareaMode> h({px(300), px(100)}, "Say\nsomething");
  InputEditorStyle style;
  style.muted_text_color = fendrel::Hsla{0.5f, 0.5f, 0.5f, 1.0f};
  h.run([&](auto& s, Window&, auto&) { s.set_editor_style(style); });
  h.frame();
  {
    const LastLayout& last = h.last().last_layout;
    ASSERT_EQ(last.lines->size(), 1u) << "the placeholder is one layout";
    const LineLayout& line = last.lines->front();
    ASSERT_EQ(line.lines.size(), 2u) << "one row per placeholder line";
    // A row's content is a variant, and these rows hold plain shaped text. std::get throws on the
    // other alternative, so a row of the wrong kind fails the test instead of being misread.
    const auto& row = std::get<fendrel::ShapedLine>(line.lines[0].content);
    EXPECT_EQ(row.text.view(), "Say");
    ASSERT_FALSE(row.decoration_runs.empty());
    EXPECT_EQ(row.decoration_runs[0].color, style.muted_text_color);
  }
  h.run([&](auto& s, Window&, auto& cx) { s.set_disabled(true, cx); });
  h.frame();
  {
    const auto& row = std::get<fendrel::ShapedLine>(h.last().last_layout.lines->front().lines[0].content);
    EXPECT_FLOAT_EQ(row.decoration_runs[0].color.a, 0.5f) << "a disabled input's placeholder at half alpha";
  }
  // Its text too, halved once.
  h.set_text("abc");
  h.frame();
  {
    const auto& row = std::get<fendrel::ShapedLine>(h.last().last_layout.lines->front().lines[0].content);
    ASSERT_FALSE(row.decoration_runs.empty());
    // The colour starts at full alpha, so one halving gives 0.5. A value of 0.25 would mean that
    // the dimming was applied twice, once to the style and once more to the run.
    EXPECT_FLOAT_EQ(row.decoration_runs[0].color.a, 0.5f);
  }

  // A masked value of four characters shows four bullets, 12 bytes.
  ElementHarness<InputMode> masked({px(300), px(30)});
  masked.run([&](auto& s, Window&, auto&) { s.set_masked(true); });
  // Four characters in five bytes, as the second one takes two in UTF-8. The mask counts
  // characters, so it shows four bullets of three bytes each, 12 in all; counting bytes would show
  // five bullets and give the length away.
  masked.set_text("p\xC3\xA4ss");
  masked.frame();
  const LastLayout& last = masked.last().last_layout;
  const auto& row = std::get<fendrel::ShapedLine>(last.lines->front().lines[0].content);
  EXPECT_EQ(row.text.view(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  // The visible bytes are those of the displayed bullets and not of the value, which has 5.
  // Offsets into a masked input must be converted before they are used on its rows.
  EXPECT_EQ(last.visible_bytes, (fendrel::ByteRange{0, 12}));
}

// The whitespace markers take the style's whitespace colour when it sets
// one, else the muted text colour.
TEST(TextElementRows, WhitespaceMarkersTakeTheWhitespaceColourElseTheMutedOne) {
  const fendrel::Hsla muted{0.5f, 0.5f, 0.5f, 1.0f};
  const fendrel::Hsla marker{0.1f, 0.8f, 0.4f, 1.0f};
  for (const bool with_colour : {false, true}) {
    SCOPED_TRACE(with_colour ? "a whitespace colour" : "none");
    ElementHarness<EditorMode> h;
    InputEditorStyle style;
    style.muted_text_color = muted;
    if (with_colour)
      style.whitespace_color = marker;
    h.run([&](auto& s, Window&, auto& cx) {
      s.set_editor_style(style);
      s.set_show_whitespace(true, cx);
    });
    // One space and one tab, so both kinds of marker have something to stand for in this line.
    h.set_text("a b\tc");
    h.frame();
    const LineLayout& line = h.last().last_layout.lines->front();
    // The indicators are optional on a line layout, and the assertion guards the dereferences in
    // the loop below.
    ASSERT_TRUE(line.whitespace_indicators.has_value());
    for (const fendrel::ShapedLine* shaped :
         {&line.whitespace_indicators->space_marker, &line.whitespace_indicators->tab_marker}) {
      ASSERT_FALSE(shaped->decoration_runs.empty());
      EXPECT_EQ(shaped->decoration_runs[0].color, with_colour ? marker : muted);
    }
  }
}

// The marked range is byte 1 to 2 of "abc", so the row splits into the runs "a", "b" and "c", and
// only the middle one carries the straight 1 px underline of a composition. The second half turns
// to wrapping at the width the box leaves for text.
TEST(TextElementRows, TheCompositionIsUnderlinedAndSoftWrapBreaksLongLines) {
  ElementHarness<TextareaMode> h({px(120), px(200)});
  h.set_text("abc");
  h.run([&](auto& s, Window&, auto&) { s.set_marked_range(fendrel::ByteRange{1, 2}); });
  h.frame();
  const auto& row = std::get<fendrel::ShapedLine>(h.last().last_layout.lines->front().lines[0].content);
  ASSERT_EQ(row.decoration_runs.size(), 3u) << "before, the marked text, after";
  EXPECT_FALSE(row.decoration_runs[0].underline.has_value());
  ASSERT_TRUE(row.decoration_runs[1].underline.has_value());
  EXPECT_EQ(row.decoration_runs[1].underline->thickness, px(1));
  EXPECT_FALSE(row.decoration_runs[1].underline->wavy);

  // 20 glyphs of 10 px in a box 120 wide (110 px of text): two rows.
  h.run([&](auto& s, Window&, auto&) { s.set_marked_range(std::nullopt); });
  // The first ten letters and the space are eleven glyphs, exactly the 110 px there are, so the
  // other ten letters have to go to another row. The 10 px that the box has beyond the wrap width
  // are the room kept right of the text.
  h.set_text("abcdefghij klmnopqrst");
  h.frame();
  const LastLayout& last = h.last().last_layout;
  ASSERT_TRUE(last.wrap_width.has_value());
  EXPECT_EQ(*last.wrap_width, px(110));
  EXPECT_GE(last.lines->front().lines.size(), 2u);
}

// The four leading spaces are 40 px wide, and continuation rows start there instead of at 0. The
// text has 23 glyphs, 230 px, which two rows of 110 px could not hold even without the indent,
// hence at least three rows.
TEST(TextElementRows, AWrappingIndentStartsContinuationRowsUnderTheIndent) {
  ElementHarness<TextareaMode> h({px(120), px(200)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_wrapping_indent(true, cx); });
  h.set_text("    aaaa bbbb cccc dddd");
  h.frame();
  const LineLayout& line = h.last().last_layout.lines->front();
  ASSERT_GE(line.lines.size(), 3u);
  EXPECT_EQ(line.wrap_indent, px(40)) << "the x of the fifth character of the first row";
}

// Extreme sizes in both directions. The room right of the text and the gutter would push the wrap
// width of a 0 or 1 px box below zero, so it is held at 1 px, where wrapping still has a positive
// width to work with and lines are still laid out.
TEST(TextElementRows, ZeroAndNonFiniteSizesAndAHugeLineDrawASaneFrame) {
  for (const Size<Pixels> box : {Size<Pixels>{px(0), px(0)}, Size<Pixels>{px(1), px(1)}}) {
    ElementHarness<EditorMode> h(box);
    h.set_text(numbered_lines(50));
    h.frame();
    EXPECT_FALSE(h.last().last_layout.lines->empty());
    ASSERT_TRUE(h.last().last_layout.wrap_width.has_value());
    EXPECT_EQ(*h.last().last_layout.wrap_width, px(1)) << "never below one pixel";
  }
  ElementHarness<EditorMode> wide({px(300), px(100)});
  wide.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  // A single line of 1,048,576 glyphs at 10 px is 10,485,760 px wide. That is below 2^24, so a
  // float still holds whole pixels exactly and the expected scroll width can be compared without a
  // wide tolerance.
  wide.set_text(std::string(1 << 20, 'x'));
  wide.frame();
  EXPECT_EQ(wide.last().last_layout.lines->size(), 1u);
  EXPECT_FLOAT_EQ(wide.last().scroll_size.width.value(),
                  wide.last().last_layout.text_left.value() + 10.0f * (1 << 20) + 10.0f);
}

// ---------------------------------------------------------------------------
// The widest line's cache

TEST(TextElementLongestLine, MeasuresAgainOnlyWhenItsKeyChanges) {
  // Wrapping is turned off because only then does the widest line set the scroll width. That width
  // is kept in the state together with the key it was measured under, and this test plants a false
  // width there to see when the element trusts it.
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  h.set_text("short\na much longer line");
  h.frame();
  ASSERT_TRUE(h.state().longest_line_cell().has_value());
  // 18 glyphs of 10 px. Even with 10 px of room beside it this line fits the 300 px box, and the
  // width is reported without that room; the planted width of 999 px below goes past the box and
  // does get it.
  EXPECT_EQ(h.last().scroll_size.width, px(180));
  // The same key reuses the width it holds, without measuring.
  h.state().longest_line_cell()->second = px(999);
  h.frame();
  EXPECT_EQ(h.last().scroll_size.width, px(999 + 10)) << "the cached width with the room right of the text";

  struct Change {
    const char* name;
    std::function<void(ElementHarness<TextareaMode>&)> apply;
  };
  // The changes are applied to one harness in this order and add up. Soft wrap is switched on in
  // the fourth step and stays on for the fifth, so the last two take the wrapping branch below and
  // the first three the other.
  const Change changes[] = {
      {"an edit",
       [](auto& h) {
         h.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{0, 0}, "x"}}, w, cx); });
       }},
      {"a rem size", [](auto& h) { h.in_window([](Window& w, App&) { w.set_rem_size(px(20)); }); }},
      {"a font size",
       [](auto& h) {
         fendrel::TextStyleRefinement text;
         text.font_size = fendrel::AbsoluteLength(px(24));
         h.text_style = text;
       }},
      {"soft wrap", [](auto& h) { h.run([](auto& s, Window&, auto& cx) { s.set_soft_wrap(true, cx); }); }},
      {"a wrap width", [](auto& h) { h.box.width = px(250); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // The key is copied, since the frame below may replace the one in the cell. The wrong width is
    // planted again for each step, because the step before has just put a fresh measurement there.
    const LongestLineKey before = h.state().longest_line_cell()->first;
    h.state().longest_line_cell()->second = px(999);
    c.apply(h);
    h.frame();
    // While lines wrap, the width must follow the wrap width and so stay within the box; the key
    // is not compared here. Without wrapping, the key itself has to differ, since that is what
    // makes the element measure again.
    if (h.state().soft_wrap()) {
      EXPECT_NE(h.last().scroll_size.width, px(999)) << "wrapping follows the wrap width";
      EXPECT_LE(h.last().scroll_size.width, h.box.width) << "and the wrap width follows the box";
    } else {
      EXPECT_NE(h.state().longest_line_cell()->first, before);
      EXPECT_NE(h.last().scroll_size.width, px(999));
    }
  }

  // A NaN size never matches, so it is measured again every time.
  LongestLineKey nan;
  nan.font_size = px(std::nanf(""));
  EXPECT_NE(nan, nan);
}

// ---------------------------------------------------------------------------
// Carets and scrolling into view

TEST(TextElementCarets, TheMarginKeepsRowsAroundTheCaret) {
  struct Case {
    float rows_high;
    float margin_rows;
  };
  for (const Case c : {Case{30, 3}, Case{10, 1}, Case{1, 0.5f}}) {
    SCOPED_TRACE(c.rows_high);
    // Exists only to learn the line height, which the box of the harness under test has to be a
    // multiple of and which is known only once there is a window.
    ElementHarness<EditorMode> probe({px(300), px(100)});
    const Pixels lh = probe.line_height();
    ElementHarness<EditorMode> h({px(300), lh * c.rows_high});
    h.set_text(numbered_lines(200));
    const std::size_t row_100 = h.state().text().line_start(100);
    h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(row_100)})); });
    h.frame();
    // Row 100's top sits one margin above the bottom edge.
    const Pixels scroll_y = h.last().scroll_offset.y;
    // The top of row 100 lies 100 line heights down the content. In a box of 30 rows with a margin
    // of 3 the scroll position is 30 - 3 - 100 = -73 rows, which leaves the caret's row 27 rows
    // below the upper edge. In a box one row high it is 1 - 0.5 - 100 = -99.5.
    EXPECT_NEAR((lh * c.rows_high - lh * c.margin_rows - lh * 100.0f).value(), scroll_y.value(), 0.01);
  }
}

// Carets pull the view sideways as well as up and down, but selecting everything must leave it
// where the reader was. With wrapping off, the 200 glyphs run to 2000 px, far past the 300 px box,
// so sideways scrolling is really possible.
TEST(TextElementCarets, RevealsTheCaretSidewaysButNotASelectAll) {
  ElementHarness<EditorMode> h({px(300), px(200)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  h.set_text(std::string(200, 'x') + "\nline");
  h.frame();
  h.run([&](auto& s, Window&, auto& cx) {
    // The content size is stored before the offset, so that 50 px to the side lies well inside the
    // content.
    s.set_content_size({px(3000), px(3000)});
    s.update_scroll_offset(Point<Pixels>{px(-50), px(0)}, cx);
  });
  // A caret at the start of a line scrolled 50 px away comes back to 0.
  h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(201)})); });
  h.frame();
  EXPECT_EQ(h.last().scroll_offset.x, px(0));

  // Select-all does not scroll, even with its caret at the far end.
  h.run([&](auto& s, Window&, auto&) {
    s.set_selections(Selections({input_testing::cursor_selection(0, s.text().len())}));
  });
  h.frame();
  EXPECT_EQ(h.last().scroll_offset.x, px(0));
  EXPECT_EQ(h.last().scroll_offset.y, px(0));
}

// Three rules for placing carets: a masked offset is converted to the bullets, a caret at the
// right edge keeps its own width inside the box, and carets beyond the visible lines are laid out
// only within a small reach.
TEST(TextElementCarets, MaskedRightAlignedAndExtraCarets) {
  {
    ElementHarness<InputMode> h({px(300), px(30)});
    h.run([&](auto& s, Window&, auto&) { s.set_masked(true); });
    h.set_text("12345");
    h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(5)})); });
    h.frame();
    ASSERT_EQ(h.last().cursors.size(), 1u);
    const LineLayout& line = h.last().last_layout.lines->front();
    // Offset 5 in the value stands for five characters, and five bullets of three bytes end at
    // byte 15. Using 5 directly would fall inside the second bullet.
    EXPECT_EQ(h.last().cursors[0].x, h.last().text_bounds.origin.x + line.lines[0].x_for_index(15))
        << "after byte 15 of the bullets";
  }
  {
    ElementHarness<InputMode> h({px(100), px(30)});
    h.run([&](auto& s, Window&, auto&) { s.set_text_align(fendrel::TextAlign::Right); });
    h.set_text("abcdefghij");
    h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(10)})); });
    h.frame();
    ASSERT_EQ(h.last().cursors.size(), 1u);
    // Ten glyphs of 10 px fill the 100 px box, so a caret after the last one would start at the
    // very edge and be cut off. Held at 98 px or less, its 2 px stay visible.
    EXPECT_LE(h.last().cursors[0].x.value(), 100.0f - 2.0f) << "never closer than 2 px to the right edge";
  }
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.set_text(numbered_lines(100));
  h.frame();
  const std::size_t end = h.last().last_layout.visible_end;
  const auto& text = h.state().text();
  h.run([&](auto& s, Window&, auto&) {
    s.set_selections(Selections({input_testing_caret(0, 1), input_testing_caret(text.line_start(end + 2), 2),
                                 input_testing_caret(text.line_start(end + 3), 3)}));
  });
  h.frame();
  ASSERT_EQ(h.last().cursors.size(), 2u) << "a caret two lines past the range is laid out, three is not";
  EXPECT_TRUE(h.last().cursors[0].primary);
  EXPECT_FALSE(h.last().cursors[1].primary);
  EXPECT_EQ(h.last().cursors[0].width, px(2));
  // A caret is 85 percent of the line height, so it stays clear of the rows above and below.
  EXPECT_FLOAT_EQ(h.last().cursors[0].height.value(), h.line_height().value() * 0.85f);
}

// ---------------------------------------------------------------------------
// Paint: what it stores and when it notifies

TEST(TextElementPaint, NotifiesOnlyWhenTheFramesGeometryChanged) {
  // Paint stores the layout and bounds for code that runs between frames, and it notifies when
  // they differ from those of the frame before. Notifying every time would make each frame ask for
  // another one without end; not notifying at all would leave readers of the stored geometry a
  // frame behind.
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.set_text("hello\nworld");
  // Two frames before the checks: the first stores new geometry and may ask for another, and the
  // second has nothing left to report.
  h.frame();
  h.frame();
  ASSERT_TRUE(h.state().last_layout().has_value());
  // "hello" takes bytes 0 to 4 and its newline byte 5, so the second line starts at 6.
  EXPECT_EQ(h.state().last_layout()->line_starts, (std::vector<std::size_t>{0, 6}));
  EXPECT_EQ(h.state().last_bounds(), h.last().text_bounds);

  h.frame();
  EXPECT_FALSE(h.asks_for_frame()) << "an unchanged frame asks for no other";

  struct Change {
    const char* name;
    std::function<void(ElementHarness<TextareaMode>&)> apply;
  };
  const Change changes[] = {
      {"a resize", [](auto& h) { h.box = {px(250), px(100)}; }},
      {"a line height",
       [](auto& h) {
         fendrel::TextStyleRefinement text;
         text.line_height = fendrel::DefiniteLength(px(30));
         h.text_style = text;
       }},
      {"a caret move",
       [](auto& h) { h.run([](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(3)})); }); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // Each change is checked over two frames. The first must ask for a follow-up, since its
    // geometry is new, and the second must not, since by then it draws what is already stored.
    c.apply(h);
    h.frame();
    EXPECT_TRUE(h.asks_for_frame());
    h.frame();
    EXPECT_FALSE(h.asks_for_frame()) << "and the next frame, unchanged, asks for none";
  }
}

// The conditions for drawing a caret are taken away and given back one at a time: focus, the blink
// phase, the window's active state and the enabled state. The clock moves only when the test
// advances it, so the blink phases are exact.
TEST(TextElementPaint, CaretsAreDrawnWhileFocusedActiveEnabledAndShown) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.set_text("abc");
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 0u) << "not focused";
  h.focus();
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 1u);

  // Keys faster than the pause keep the caret solid.
  for (int i = 0; i < 5; ++i) {
    // Five steps of 200 ms make a full second, twice the 500 ms blink interval, so a blink that
    // was not held off would have hidden the caret on the way. Each key comes within the 300 ms
    // pause and starts it anew.
    h.cx.advance_clock(200ms);
    h.run([](auto& s, Window&, auto& cx) { s.pause_blink_cursor(cx.app()); });
    h.frame();
    EXPECT_EQ(h.carets_drawn(), 1u) << i;
  }
  // One pause after the last key it hides, and an interval later it shows.
  h.cx.advance_clock(300ms);
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 0u);
  h.cx.advance_clock(500ms);
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 1u);

  fendrel::testing::test_window(h.cx, h.window).simulate_active_status_change(false);
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 0u) << "an inactive window draws none";
  fendrel::testing::test_window(h.cx, h.window).simulate_active_status_change(true);
  h.focus();
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 1u);
  // The input is still the focused one and the window is active, so the disabled state alone takes
  // the caret away.
  h.run([](auto& s, Window&, auto& cx) { s.set_disabled(true, cx); });
  h.frame();
  EXPECT_EQ(h.carets_drawn(), 0u) << "a disabled input draws none";
}

// ---------------------------------------------------------------------------
// Shaded ranges

TEST(TextElementShapes, SelectionsOnlyWhileFocusedMatchesAlways) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.set_text("the cat and the hat");
  h.run([&](auto& s, Window&, auto& cx) {
    // The search has to be allowed before it can be opened, and open before it takes a query.
    // "the" is found at bytes 0 to 3 and 12 to 15. The second selection below covers the second
    // match exactly, so matches and selections are seen to be shaded independently.
    s.set_searchable(true, cx);
    s.open_search(SearchRequest::Find, cx);
    s.update_search_query("the", CaseFolding::AsciiFolded, cx);
    s.set_selections(
        Selections({input_testing::cursor_selection(4, 7, 1), input_testing::cursor_selection(12, 15, 2)}));
  });
  h.frame();
  EXPECT_EQ(h.last().search_paths.size(), 2u);
  EXPECT_TRUE(h.last().selection_paths.empty()) << "not focused: no selection is shaded";
  h.focus();
  h.frame();
  EXPECT_EQ(h.last().selection_paths.size(), 2u);
  EXPECT_EQ(h.last().search_paths.size(), 2u);
  // The second value of a pair marks the match the search stands on. Paint gives that match its
  // extra fill, so at most one pair should have it set.
  EXPECT_TRUE(h.last().search_paths[0].second) << "the current match is flagged";
  EXPECT_FALSE(h.last().search_paths[1].second);

  // While a composition is under way the first selection is not shaded.
  h.run([&](auto& s, Window&, auto&) { s.set_marked_range(fendrel::ByteRange{4, 6}); });
  h.frame();
  EXPECT_EQ(h.last().selection_paths.size(), 1u);
}

// The input is not focused, so no selection is shaded and the paths in the scene come from the
// search alone: three matches and one extra fill for the current one, four in all.
TEST(TextElementShapes, TheCurrentMatchStandsOutFromTheOthersAndFromASelection) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.set_text("the cat the hat the");
  // The theme's selection: its accent, translucent.
  InputEditorStyle style;
  style.selection_color = fendrel::Hsla{0.6f, 0.8f, 0.5f, 0.4f};
  h.run([&](auto& s, Window&, auto& cx) {
    s.set_editor_style(style);
    s.set_searchable(true, cx);
    s.open_search(SearchRequest::Find, cx);
    s.update_search_query("the", CaseFolding::AsciiFolded, cx);
  });
  h.frame();
  ASSERT_EQ(h.last().search_paths.size(), 3u);
  const fendrel::Scene* scene = fendrel::testing::test_window(h.cx, h.window).last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  // Every match is filled with the match colour; the current one, first,
  // is filled a second time with the selection's colour over it.
  ASSERT_EQ(scene->paths().size(), 4u);
  const fendrel::Hsla selection = style.selection_color;
  // The wash is the selection's colour with its saturation cut to 0.1, while hue, lightness and
  // alpha stay. It follows the theme in this way and still looks greyer than a selection.
  fendrel::Hsla match = selection;
  match.s = 0.1f;
  std::vector<fendrel::Hsla> fills;
  for (const fendrel::Path<fendrel::ScaledPixels>& path : scene->paths())
    fills.push_back(path.color.solid);
  // Compares by channel with a tolerance of 0.001 to allow for float arithmetic. The two colours
  // looked for differ by 0.7 in saturation, so the tolerance cannot mix them up.
  const auto same = [](const fendrel::Hsla& a, const fendrel::Hsla& b) {
    return std::abs(a.h - b.h) < 1e-3f && std::abs(a.s - b.s) < 1e-3f && std::abs(a.l - b.l) < 1e-3f &&
           std::abs(a.a - b.a) < 1e-3f;
  };
  std::vector<fendrel::Bounds<fendrel::ScaledPixels>> washed, selected;
  for (const fendrel::Path<fendrel::ScaledPixels>& path : scene->paths()) {
    if (same(path.color.solid, match))
      washed.push_back(path.bounds);
    else if (same(path.color.solid, selection))
      selected.push_back(path.bounds);
  }
  ASSERT_EQ(washed.size(), 3u) << "every match has the wash";
  ASSERT_EQ(selected.size(), 1u) << "the current match alone gets the selection's colour";
  // The whole text is 19 glyphs, 190 px, and stays on one row, so the order from left to right is
  // the order of the matches and the smallest x belongs to the first.
  for (const fendrel::Bounds<fendrel::ScaledPixels>& other : washed)
    EXPECT_LE(selected[0].origin.x.value(), other.origin.x.value()) << "over the current match, the first";
  // The bounds must be equal and not merely overlap: the second fill covers the same shape as the
  // wash beneath it.
  EXPECT_NE(std::find(washed.begin(), washed.end(), selected[0]), washed.end()) << "drawn over its wash";
}

// A thousand lines with one match each. Shaping all the matches would cost time in proportion to
// the text, so the element keeps to the lines it laid out, and the number of paths equals the
// number of visible lines.
TEST(TextElementShapes, OnlyTheVisibleMatchesAreLaidOut) {
  ElementHarness<TextareaMode> h({px(300), px(60)});
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += i ? "\nab" : "ab";
  h.set_text(text);
  h.run([&](auto& s, Window&, auto& cx) {
    s.set_searchable(true, cx);
    s.open_search(SearchRequest::Find, cx);
    s.update_search_query("ab", CaseFolding::Exact, cx);
  });
  h.frame();
  const std::size_t laid_out = h.last().last_layout.visible_end - h.last().last_layout.visible_start;
  EXPECT_EQ(h.last().search_paths.size(), laid_out);
  EXPECT_LT(laid_out, 10u);
  // The first match is the current one and is in view, so exactly one of the pairs is flagged.
  EXPECT_EQ(std::ranges::count_if(h.last().search_paths, [](const auto& p) { return p.second; }), 1);
}

// A chip shows its own selected state, so the shading leaves its bytes out. The token covers bytes
// 2 to 6 of "a @tok b".
TEST(TextElementShapes, ASelectionGoesAroundTokens) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.run([&](auto& s, Window& w, auto& cx) {
    // The value goes in first and the tokens after it, because their ranges are byte offsets into
    // exactly this text.
    s.set_value(std::string_view("a @tok b"), w, cx);
    s.install_tokens(InputContent{SharedString("a @tok b"), {{InlineToken("file:@tok", "@tok"), {2, 6}}}}, cx);
  });
  h.focus();
  struct Case {
    std::size_t start, end, shapes;
  };
  // From 0 to 8 the token splits the shading into "a " and " b", two shapes. From 3 to 5 the
  // selection lies wholly inside the token and nothing is left. From 0 to 2 it ends where the
  // token starts and stays one shape.
  for (const Case c : {Case{0, 8, 2}, Case{3, 5, 0}, Case{0, 2, 1}}) {
    SCOPED_TRACE(c.start);
    h.run([&](auto& s, Window&, auto&) {
      s.set_selections(Selections({input_testing::cursor_selection(c.start, c.end)}));
    });
    h.frame();
    EXPECT_EQ(h.last().selection_paths.size(), c.shapes);
  }
}

// Fills and frames come out in two separate lists, each in the order the decorations were given.
// The frame runs from byte 2 to 14, past the newline at byte 10, and still counts as one shape
// although it covers two lines.
TEST(TextElementShapes, RangeDecorationsFillOrFrameInTheirColour) {
  ElementHarness<EditorMode> h({px(300), px(100)});
  h.set_text("first line\nsecond line");
  InputEditorStyle style;
  style.current_line_number_color = fendrel::Hsla{0.3f, 0.5f, 0.5f, 0.8f};
  const fendrel::Hsla red{0, 1, 0.5f, 1};
  h.run([&](auto& s, Window&, auto&) {
    s.set_editor_style(style);
    s.extras().range_decorations.set(DecorationCollectionId{1},
                                      {RangeDecoration{{0, 5}, std::nullopt, true},
                                       RangeDecoration{{2, 14}, std::nullopt, false},
                                       RangeDecoration{{6, 8}, red, true}});
  });
  h.frame();
  ASSERT_EQ(h.last().decoration_fills.size(), 2u);
  // The fallback multiplies the colour's own alpha by 0.12 instead of replacing it: 0.8 * 0.12 =
  // 0.096. A decoration with a colour of its own, like the red one, keeps it untouched.
  EXPECT_FLOAT_EQ(h.last().decoration_fills[0].second.a, 0.8f * 0.12f) << "no colour: the current-line colour, faint";
  EXPECT_EQ(h.last().decoration_fills[1].second, red);
  ASSERT_EQ(h.last().decoration_frames.size(), 1u);
  EXPECT_EQ(h.last().decoration_frames[0].second, *style.current_line_number_color) << "a frame at full alpha";
}

// ---------------------------------------------------------------------------
// The scrollbar's record

TEST(TextElementScrollbar, TheViewportLeavesTheGutterOutAndTakesTheInsetsIn) {
  // The insets are top 4, right 6, bottom 8 and left 2. Having four different values shows in the
  // sums below which side went in where.
  const fendrel::Edges<Pixels> insets{px(4), px(6), px(8), px(2)};
  {
    ElementHarness<TextareaMode> h({px(300), px(100)});
    h.run([&](auto& s, Window&, auto& cx) {
      s.set_editor_paddings(insets, cx);
      s.set_soft_wrap(false, cx);
    });
    h.set_text("abc");
    h.frame();
    const Bounds<Pixels> b = h.last().text_bounds;
    const ScrollbarLayout record = *h.state().scrollbar_layout_cell();
    // The viewport starts 4 px above the text and is 4 + 100 + 8 = 112 px high. Its width is 300 +
    // 6 = 306, as the right inset is taken in while the left edge stays at the text.
    EXPECT_EQ(record.viewport, (Bounds<Pixels>{{b.origin.x, b.origin.y - px(4)}, {px(306), px(112)}}))
        << "no gutter: the viewport starts at the text's edge";
    EXPECT_EQ(record.content_size.width, px(30 + 6 + 10)) << "a short line does not scroll sideways";
    EXPECT_LT(record.content_size.height, record.viewport.size.height);
    EXPECT_FALSE(record.soft_wrap);
    h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(true, cx); });
    h.frame();
    EXPECT_TRUE(h.state().scrollbar_layout_cell()->soft_wrap);
    // With wrapping on, the content is 290 + 6 + 10 = 306 px wide, the same as the viewport, so
    // there is nothing to scroll sideways.
    EXPECT_EQ(h.state().scrollbar_layout_cell()->content_size.width, px(290 + 6 + 10))
        << "wrapping: the wrap width stands for the line";
  }
  ElementHarness<EditorMode> h({px(300), px(100)});
  h.run([&](auto& s, Window&, auto& cx) {
    s.set_editor_paddings(insets, cx);
    s.set_soft_wrap(false, cx);
  });
  h.set_text(std::string(50, 'x'));
  h.frame();
  const Pixels gutter = h.last().last_layout.text_left;
  // The part of the element that the viewport leaves out on the left. With the editor's gutter of
  // 54 px this is 2 + 54 - 6 = 50 px, which makes the viewport 300 - 50 + 6 = 256 px wide.
  const Pixels g = px(2) + gutter - px(6);
  const ScrollbarLayout record = *h.state().scrollbar_layout_cell();
  EXPECT_EQ(record.viewport.origin.x, h.last().text_bounds.origin.x + g);
  EXPECT_EQ(record.viewport.size.width, px(300) - g + px(6));
  // With the same 54 px gutter the content is 54 + 500 + 10 - 50 + 6 + 10 = 530 px wide, against a
  // viewport of 256. The part left out must be subtracted here as it is there, or the bar's thumb
  // would be sized against the wrong length.
  EXPECT_EQ(record.content_size.width, gutter + px(500) + px(10) - g + px(6) + px(10))
      << "a line past the width: the gutter, the line and its room";
  EXPECT_FALSE(record.soft_wrap);
  EXPECT_EQ(h.state().scroll_handle().offset(), record.scroll_offset) << "the handle holds the frame's offset";
}

// ---------------------------------------------------------------------------
// The gutter

TEST(TextElementGutter, DigitCellsLabelsAndWidths) {
  struct Digits {
    std::size_t lines, digits;
  };
  // The digit count is held between 3 and 7. Short files keep three cells, so the text does not
  // shift when a file grows past 9 or 99 lines, and a huge line count cannot widen the gutter
  // further.
  for (const Digits d : {Digits{0, 3}, Digits{1, 3}, Digits{100, 3}, Digits{999, 3}, Digits{1000, 4},
                         Digits{10'000'000, 7}, Digits{1'000'000'000, 7}})
    EXPECT_EQ(line_number_digits(d.lines), d.digits) << d.lines;
  // The label takes a line index from 0, shows the number from 1 and pads it on the left. Index
  // 9,999,998 gives 9999999, the largest number that fits seven cells, and later lines repeat it
  // so that the width holds.
  EXPECT_EQ(line_number_label(0, 3), "  1");
  EXPECT_EQ(line_number_label(9'999'997, 7), "9999998");
  EXPECT_EQ(line_number_label(9'999'998, 7), "9999999");
  EXPECT_EQ(line_number_label(123'456'789, 7), "9999999") << "capped";

  struct Switches {
    const char* name;
    bool editor;
    bool numbers;
    bool folding;
    float width;
  };
  // The widths add up from parts: three digit cells of 10 px, 6 px that an editor has with or
  // without numbers, and 18 px for chevrons when folding is on. A text area in a code layout does
  // not get the 6 px, so folding alone makes it 18.
  const Switches cases[] = {
      {"an editor with numbers", true, true, false, 3 * 10 + 6},
      {"and with folding", true, true, true, 3 * 10 + 6 + 18},
      {"an editor with folding only", true, false, true, 6 + 18},
      {"an editor with neither", true, false, false, 6},
      {"a text area in a code layout with folding only", false, false, true, 18},
  };
  for (const Switches& c : cases) {
    SCOPED_TRACE(c.name);
    // A generic lambda, because the two modes make harnesses of different types that share no base
    // class.
    auto check = [&](auto& h) {
      h.run([&](auto& s, Window&, auto& cx) {
        // code_editor() is null for a layout that is not a code layout, as in a text area. That
        // layout has to be put in place before the two switches below can be set through the
        // pointer.
        if (!s.layout_mode().code_editor())
          s.set_layout_mode(LayoutMode::code_editor(EditorLanguage::make(SharedString(), cx.app())));
        s.layout_mode().code_editor()->line_numbers = c.numbers;
        s.layout_mode().code_editor()->folding = c.folding;
      });
      h.set_text("a");
      h.frame();
      EXPECT_FLOAT_EQ(h.last().last_layout.text_left.value(), c.width);
      EXPECT_EQ(h.last().line_numbers.empty(), !c.numbers);
    };
    if (c.editor) {
      ElementHarness<EditorMode> h({px(300), px(100)});
      check(h);
    } else {
      ElementHarness<TextareaMode> h({px(300), px(100)});
      check(h);
    }
  }
  ElementHarness<TextareaMode> plain({px(300), px(100)});
  plain.set_text("a");
  plain.frame();
  EXPECT_EQ(plain.last().last_layout.text_left, px(0)) << "a plain text area has no gutter";
}

// 25 glyphs need 250 px, more than the whole 160 px box, so the first line takes several rows. The
// gutter keeps one entry for each row, with only the first one labelled, so that numbers and rows
// can be walked with the same index.
TEST(TextElementGutter, AWrappedLineKeepsOneNumberAndEmptyRows) {
  ElementHarness<EditorMode> h({px(160), px(200)});
  h.set_text(std::string(25, 'x') + "\nb");
  h.frame();
  const TextPrepaintState& p = h.last();
  ASSERT_EQ(p.line_numbers.size(), 2u);
  const std::size_t rows = p.last_layout.lines->front().lines.size();
  ASSERT_GE(rows, 2u);
  EXPECT_EQ(p.line_numbers[0].size(), rows);
  EXPECT_EQ(p.line_numbers[0][0].text.view(), "  1");
  for (std::size_t r = 1; r < rows; ++r)
    EXPECT_TRUE(p.line_numbers[0][r].text.view().empty());
  EXPECT_EQ(p.line_numbers[1][0].text.view(), "  2");
}

// With a tab size of 4, guides stand at columns 0, 4 and 8 as far as the indentation goes beyond
// them. Eight spaces give those at 0 and 4, and nine spaces also the one at 8, which lies 80 px
// into the text.
TEST(TextElementGutter, IndentGuidesPerLevelAcrossEmptyLinesAndNoneAtTabSizeZero) {
  ElementHarness<EditorMode> h({px(300), px(200)});
  h.run([&](auto& s, Window&, auto&) { s.layout_mode().code_editor()->tab.tab_size = 4; });
  // 8 columns: two guides; the empty line keeps them; 9 columns: three.
  h.set_text("        a\n\n         b\nc");
  h.frame();
  ASSERT_TRUE(h.last().indent_guides.has_value());
  const auto& vertices = h.last().indent_guides->vertices;
  ASSERT_FALSE(vertices.empty());
  std::vector<float> xs;
  // Rounded to half pixels, since the stroke edges lie at half positions such as -0.5 and 0.5.
  // Without this, tiny float differences between rows would count as different positions.
  for (const auto& v : vertices)
    xs.push_back(std::round(v.xy_position.x.value() * 2) / 2);
  // std::unique drops only neighbours that are equal, so the sort has to come first. What remains
  // is a left and a right edge for each of the three columns, six values.
  std::ranges::sort(xs);
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  const float left = h.last().text_bounds.origin.x.value() + h.last().last_layout.text_left.value();
  // Each guide is a 1 px stroke centred on its column: three columns.
  EXPECT_EQ(xs.size(), 6u);
  EXPECT_FLOAT_EQ(xs.front(), left - 0.5f);
  EXPECT_FLOAT_EQ(xs.back(), left + 80.0f + 0.5f);

  h.run([&](auto& s, Window&, auto& cx) {
    s.layout_mode().code_editor()->tab.tab_size = 0;
    cx.notify();
  });
  h.frame();
  EXPECT_FALSE(h.last().indent_guides.has_value()) << "a tab size of 0 has no levels to guide";
}

// The shadow over the gutter's edge blurs more as text slides beneath it, up to 8 px once 24 px
// have gone: a scroll of 12 px gives 4, and 24 and 60 px both give 8. At 0.4 px there is none, so
// a rounding remainder does not show.
TEST(TextElementPaint, TheScrollShadowGrowsWithTheSidewaysScroll) {
  ElementHarness<EditorMode> h({px(300), px(100)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  h.set_text(std::string(200, 'x'));
  h.frame();
  struct Case {
    float scroll_x;
    std::optional<float> blur;
  };
  for (const Case c : {Case{-12, 4.0f}, Case{-24, 8.0f}, Case{-60, 8.0f}, Case{-0.4f, std::nullopt}}) {
    SCOPED_TRACE(c.scroll_x);
    h.run([&](auto& s, Window&, auto&) {
      fendrel::ScrollHandle handle = s.scroll_handle();
      handle.set_offset({px(c.scroll_x), px(0)});
    });
    h.frame();
    const fendrel::Scene* scene = fendrel::testing::test_window(h.cx, h.window).last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    if (c.blur) {
      ASSERT_EQ(scene->backdrops().size(), 1u);
      EXPECT_FLOAT_EQ(scene->backdrops()[0].blur_radius.value(), *c.blur);
      EXPECT_FLOAT_EQ(scene->backdrops()[0].bounds.size.width.value(), 24.0f);
    } else {
      EXPECT_TRUE(scene->backdrops().empty());
    }
  }

  // A completion of two more lines pushes the text down by two rows; the
  // shadow reaches over them.
  h.run([&](auto& s, Window&, auto&) {
    fendrel::ScrollHandle handle = s.scroll_handle();
    handle.set_offset({px(-24), px(0)});
  });
  h.frame();
  const fendrel::Scene* plain = fendrel::testing::test_window(h.cx, h.window).last_drawn_scene();
  ASSERT_EQ(plain->backdrops().size(), 1u);
  // The number is taken out of the scene before the next frame is drawn, since the pointer belongs
  // to the last drawn scene and is not to be relied on after that.
  const float without = plain->backdrops()[0].bounds.size.height.value();
  h.focus();
  // The part before the first newline continues the caret's own line and adds no height; the other
  // two parts become rows of their own. The shadow must therefore grow by two line heights and not
  // three.
  h.run([&](auto& s, Window&, auto&) { s.extras().inline_completion.text = "a\nb\nc"; });
  h.frame();
  ASSERT_EQ(h.last().ghost_lines.size(), 2u);
  const fendrel::Scene* ghost = fendrel::testing::test_window(h.cx, h.window).last_drawn_scene();
  ASSERT_EQ(ghost->backdrops().size(), 1u);
  EXPECT_FLOAT_EQ(ghost->backdrops()[0].bounds.size.height.value(), without + 2 * h.line_height().value());
}

// ---------------------------------------------------------------------------
// Ghost text

TEST(TextElementGhostText, TheCompletionsLinesAtTheCaret) {
  ElementHarness<EditorMode> h({px(300), px(100)});
  h.set_text("let x = ");
  h.focus();
  const Pixels lh = h.line_height();
  struct Case {
    const char* completion;
    std::optional<std::string> first;
    std::vector<std::string> others;
  };
  // The completion is split at its newlines. The first part goes behind the caret and is left out
  // when empty, while each later part gets its own row, with a space in place of an empty one so
  // that there is something to shape. "a\n\nb" gives "a", then a blank row and "b".
  const Case cases[] = {
      {"abc", "abc", {}},
      {"\nabc", std::nullopt, {"abc"}},
      {"a\n\nb", "a", {" ", "b"}},
      {"a\n", "a", {" "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completion);
    h.run([&](auto& s, Window&, auto&) { s.extras().inline_completion.text = c.completion; });
    h.frame();
    const TextPrepaintState& p = h.last();
    ASSERT_EQ(p.ghost_first.has_value(), c.first.has_value());
    if (c.first) {
      EXPECT_EQ(p.ghost_first->text.view(), *c.first);
    }
    std::vector<std::string> others;
    for (const auto& line : p.ghost_lines)
      others.emplace_back(line.text.view());
    EXPECT_EQ(others, c.others);
    // The height the ghost rows take depends on the later parts only, so a completion of one line
    // moves nothing.
    EXPECT_EQ(p.ghost_height, lh * static_cast<float>(c.others.size()));
  }
}

// A completion is shaped only while the input has focus and the line it is anchored to is within
// the visible range. The middle step, focused and in view, proves that the other two are empty for
// the reason given and not because the text was missing.
TEST(TextElementGhostText, NotShapedUnfocusedOrWithTheCaretOutOfView) {
  ElementHarness<EditorMode> h({px(300), px(60)});
  h.set_text(numbered_lines(40));
  h.run([&](auto& s, Window&, auto&) { s.extras().inline_completion.text = "more"; });
  h.frame();
  EXPECT_FALSE(h.last().ghost_first.has_value()) << "unfocused";
  h.focus();
  h.frame();
  EXPECT_TRUE(h.last().ghost_first.has_value());
  // A caret on the line just past the range's end.
  const std::size_t past = h.last().last_layout.visible_end;
  const std::size_t at = h.state().text().line_start(past);
  h.run([&](auto& s, Window&, auto& cx) {
    s.set_selections(Selections({input_testing_caret(0)}));
    // The composition's end is the anchor, not the cursor.
    s.set_marked_range(fendrel::ByteRange{at, at});
    cx.notify();
  });
  h.frame();
  EXPECT_FALSE(h.last().ghost_first.has_value());
}


// ---------------------------------------------------------------------------
// Inline token chips

// Chips whose widths the test sets, by label (30 px unless set; a selected
// chip takes `selected_width` when set), counting how often each is drawn.
struct ChipBook {
  // Counts calls of the render callback by label, whether a chip is laid out to be measured or to
  // be placed. The counts only grow, so a test copies the map before a step and looks at the
  // difference.
  std::map<std::string, int> drawn;
  std::map<std::string, float> width;
  std::optional<float> selected_width;
  std::vector<InlineTokenClickEvent> clicks;
  // The selection the input held when the handler ran (it reads the input,
  // which fails while the input is being updated).
  std::vector<fendrel::ByteRange> selection_at_click;
};

// Builds the callbacks that report into the book. They share its ownership, so the book lives as
// long as the presentation does. Without clickable the click handler stays unset, which makes the
// chips passive and not merely silent.
template <class M>
InlineTokenPresentation chip_book_presentation(const std::shared_ptr<ChipBook>& book, bool clickable,
                                               const Entity<InputBaseState<M>>& input) {
  InlineTokenPresentation presentation;
  presentation.render = std::make_shared<const InlineTokenPresentation::Render>(
      [book](const InlineTokenContext& context, Window&, App&) {
        const std::string label(context.token.label().view());
        ++book->drawn[label];
        float w = book->width.contains(label) ? book->width.at(label) : 30.0f;
        // The selected width overrides the one set for the label, so that selecting a chip can
        // change the layout of its line.
        if (context.selected && book->selected_width)
          w = *book->selected_width;
        return fendrel::into_any_element(fendrel::testing::sized(fendrel::div(), w, 10));
      });
  if (clickable) {
    presentation.on_click = std::make_shared<const InlineTokenPresentation::OnClick>(
        [book, input](const InlineTokenClickEvent& event, Window&, App& app) {
          book->clicks.push_back(event);
          // Reads the input through the app, which works only if the handler is called after the
          // input's update has ended. A handler called from inside the update would fail here and
          // so fail the test.
          const CursorSelection& primary = app.read_entity(input).selections().primary();
          book->selection_at_click.push_back({primary.start, primary.end});
        });
  }
  return presentation;
}

// A text with tokens placed where "@name" stands.
InputContent chips_content(const std::string& text) {
  // The text keeps its "@name" and the token is laid over those bytes; the label drops the "@".
  // For "ab @tok cd" this gives one token with the label "tok" over bytes 3 to 7. A name runs up
  // to the next space, newline or end and must not hold a second "@", or two overlapping ranges
  // would come out.
  InputContent content{SharedString(text), {}};
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n')
      ++end;
    const std::string name = text.substr(at, end - at);
    content.tokens.push_back({InlineToken("mention:" + name, name).with_label(name.substr(1)), {at, end}});
  }
  return content;
}

// Sets the value, the tokens and the presentation in one update, so no frame sees tokens without a
// way to draw them. The frame at the end does the first measuring pass, and callers can read
// widths and positions right away.
template <class M>
void install_chips(ElementHarness<M>& h, const std::string& text, const std::shared_ptr<ChipBook>& book,
                   bool clickable = true) {
  h.run([&](auto& s, Window& w, auto& cx) {
    s.set_value(std::string_view(text), w, cx);
    s.install_tokens(chips_content(text), cx);
    s.install_token_presentation(chip_book_presentation(book, clickable, *h.input), cx);
  });
  h.frame();
}

// Leaves out labels whose count has not changed. Comparing the result with an expected map
// therefore fails both when a chip was drawn too often and when one was drawn that should not have
// been.
std::map<std::string, int> chips_drawn_since(const ChipBook& book, const std::map<std::string, int>& before) {
  std::map<std::string, int> out;
  for (const auto& [label, n] : book.drawn) {
    const int was = before.contains(label) ? before.at(label) : 0;
    if (n != was)
      out[label] = n - was;
  }
  return out;
}

// Widths are kept by token and measured again only when the key or the text changes. The tokens
// "a" and "b" stand on the first two lines and "c" on the last of 40, so the number of draws tells
// a full pass, which reaches "c", from a frame that only places what is visible.
TEST(TextElementTokens, TheWidthCacheFollowsMaskKeyAndEdits) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  std::string text = "one @a\ntwo @b";
  for (int i = 2; i < 40; ++i)
    text += "\nline " + std::to_string(i);
  text += " @c";  // far below the bottom edge
  auto book = std::make_shared<ChipBook>();
  book->width = {{"a", 40}, {"b", 50}, {"c", 60}};
  install_chips(h, text, book);
  using Drawn = std::map<std::string, int>;
  const TokenLayoutCache* cache = h.state().token_layout_cache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->widths().size(), 3u) << "the first pass measures the tokens off screen too";
  // The lookup needs a token equal to the installed one, so it is built with the same id, text and
  // label that chips_content gives it.
  EXPECT_EQ(cache->widths().at(InlineToken("mention:@c", "@c").with_label("c")), px(60));
  EXPECT_EQ(h.state().display_map().wrapper().inline_metrics(), cache->metrics()) << "the very list is handed over";
  ASSERT_TRUE(h.last().token_chips);
  EXPECT_EQ(h.last().token_chips->size(), 2u) << "only the visible chips are placed";

  struct Step {
    const char* name;
    std::function<void()> apply;
    Drawn drawn;  // chips laid out in the frame after the step
    std::size_t metrics;
  };
  // The steps run on one input and build on each other: unmasking can find a current cache only
  // because masking left it alone. A count of 1 for a visible chip in a full pass also shows that
  // the measured chip is the one placed; laying it out twice would count 2.
  const std::vector<Step> steps{
      {"a frame that changes nothing: only the visible chips", [] {}, Drawn{{"a", 1}, {"b", 1}}, 3},
      {"masked: nothing is laid out and wrapping keeps no room",
       [&] { h.run([](auto& s, Window&, auto& cx) { s.set_masked(true); cx.notify(); }); }, Drawn{}, 0},
      {"unmasked: the cache is still current, so only the visible chips",
       [&] { h.run([](auto& s, Window&, auto& cx) { s.set_masked(false); cx.notify(); }); },
       Drawn{{"a", 1}, {"b", 1}}, 3},
      {"a new font size measures every token again",
       [&] {
         fendrel::TextStyleRefinement style;
         style.font_size = fendrel::AbsoluteLength(px(18));
         h.text_style = style;
       },
       Drawn{{"a", 1}, {"b", 1}, {"c", 1}}, 3},
      {"a new width measures every token again", [&] { h.box.width = px(260); }, Drawn{{"a", 1}, {"b", 1}, {"c", 1}}, 3},
      {"typing over a token: a full pass that keeps the off-screen width",
       [&] {
         // "one @a" and its newline take 7 units and "two " another 4, so 11 to 13 is "@b". The
         // edit makes a new text revision and thus a full pass, but "c" is not drawn again: its
         // width is carried over, as the token itself did not change.
         h.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(fendrel::Utf16Range{11, 13}, "x", w, cx); });
       },
       Drawn{{"a", 1}}, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Drawn before = book->drawn;
    step.apply();
    h.frame();
    EXPECT_EQ(chips_drawn_since(*book, before), step.drawn);
    EXPECT_EQ(h.state().display_map().wrapper().inline_metrics()->size(), step.metrics);
  }
  // Fetched anew after the steps instead of trusting the pointer taken before them.
  cache = h.state().token_layout_cache();
  EXPECT_EQ(cache->widths().size(), 2u) << "the token typed over left the cache";
  EXPECT_EQ(cache->revision(), h.state().edit_version());
  // The box was narrowed to 260 px in a step above, and 10 px of it are the room right of the
  // text.
  EXPECT_EQ(cache->key()->max_width, px(250)) << "the text width is the key's";
}

// The box of 300 px leaves 290 for text. The requested widths of 1000, 0 and 20 become 290, 1 and
// 20. A chip wider than the text could never be wrapped into view, and one of no width would leave
// nothing to see or press.
TEST(TextElementTokens, WidthsAreClampedSharedAndCountedInTheLine) {
  ElementHarness<InputMode> h({px(300), px(40)});
  auto book = std::make_shared<ChipBook>();
  book->width = {{"wide", 1000}, {"none", 0}, {"same", 20}};
  install_chips(h, "@wide @none @same x @same", book);
  const TokenLayoutCache& cache = *h.state().token_layout_cache();
  EXPECT_EQ(cache.widths().size(), 3u) << "equal tokens share one width";
  ASSERT_EQ(cache.metrics()->size(), 4u) << "but each placed token has its entry";
  const std::vector<InlineMetric>& metrics = *cache.metrics();
  EXPECT_EQ(metrics[0].width, px(290)) << "no wider than the text";
  EXPECT_EQ(metrics[1].width, px(1)) << "never narrower than a pixel";
  EXPECT_EQ(metrics[2].width, metrics[3].width);
  // The chips alone come to 331 px, and the spaces and the "x" between them add to that. Leaving
  // either part out would make the scroll width too small to reach the end of the line.
  EXPECT_GT(cache.widest(), px(290 + 1 + 20 + 20)) << "the line's width counts its chips and its text";
  EXPECT_EQ(h.last().scroll_size.width, cache.widest() + px(10)) << "and is what scrolls sideways";
  ASSERT_TRUE(h.last().token_chips);
  EXPECT_EQ(h.last().token_chips->size(), 4u);
}

// The box leaves 150 px for text. Beside the chip stand six glyphs, 60 px, so the line is 90 px
// with the chip at 30 and fits one row; with the selected chip at 120 it is 180 and must wrap. The
// wrapping has to happen in the frame that found the new width, or one frame would draw text over
// the chip.
TEST(TextElementTokens, ASelectedChipsNewWidthReWrapsItsLine) {
  ElementHarness<TextareaMode> h({px(160), px(100)});
  auto book = std::make_shared<ChipBook>();
  book->selected_width = 120;
  install_chips(h, "ab @tok cd", book);
  const InlineMetrics before = h.state().token_layout_cache()->metrics();
  const std::size_t rows_before = h.state().display_map().wrapper().line_tree().summary().wrap_rows;
  EXPECT_EQ(rows_before, 1u);
  h.run([](auto& s, Window&, auto& cx) {
    // Stretched from a caret to the whole ten bytes, so the token at 3 to 7 lies inside the
    // selection and its chip is rendered as selected.
    CursorSelection all = input_testing_caret(0);
    all.end = 10;
    s.set_selections(Selections({all}));
    cx.notify();
  });
  h.frame();
  const InlineMetrics after = h.state().token_layout_cache()->metrics();
  EXPECT_NE(after, before) << "a new width rebuilds the metrics";
  EXPECT_EQ((*after)[0].width, px(120));
  EXPECT_GT(h.state().display_map().wrapper().line_tree().summary().wrap_rows, rows_before)
      << "the same frame wraps around the wider chip";
  EXPECT_GT(h.last().last_layout.lines->front().lines.size(), 1u);
}

// The row count is the wrapped count held between 1 and 5, and the notification goes by the height
// shown and not by the number stored. 5 to 7 stays at five rows and says nothing, 4 to 7 becomes 5
// and notifies, and 0 to 1 says nothing, because a stored 0 is already shown as one row.
TEST(TextElementTokens, TheRowLimitedLayoutNotifiesOnlyWhenItsHeightChanges) {
  struct Case {
    std::size_t stored, wrapped, now;
    bool notify;
  };
  for (const Case c : {Case{3, 4, 4, true}, Case{5, 7, 5, false}, Case{4, 7, 5, true}, Case{0, 1, 1, false},
                       Case{1, 0, 1, false}, Case{2, 1, 1, true}}) {
    SCOPED_TRACE(::testing::Message() << c.stored << " -> " << c.wrapped);
    AutoGrowLayout layout = AutoGrowLayout::make(1, 5);
    layout.rows = c.stored;
    EXPECT_EQ(update_token_rows(layout, c.wrapped), c.notify);
    EXPECT_EQ(layout.rows, c.now);
  }
  // In a real frame: a chip that widens makes the box taller.
  ElementHarness<TextareaMode> h({px(160), px(100)});
  h.run([](auto& s, Window&, auto&) { s.set_layout_mode(AutoGrowLayout::make(1, 5)); });
  auto book = std::make_shared<ChipBook>();
  install_chips(h, "ab @tok cd", book);
  EXPECT_EQ(std::get<AutoGrowLayout>(h.state().layout_mode().variant()).rows, 1u);
  // With 140 px the chip fits neither behind "ab ", which would make 170 px, nor before " cd",
  // against the 150 px there are. It takes a row of its own and the line has three. The book is
  // plain test data that nobody observes, hence the notify that follows.
  book->width["tok"] = 140;
  h.run([](auto&, Window&, auto& cx) { cx.notify(); });
  h.frame();
  EXPECT_EQ(std::get<AutoGrowLayout>(h.state().layout_mode().variant()).rows, 3u);
  EXPECT_TRUE(h.asks_for_frame()) << "the next frame lays the taller box out";
}

// What a sequence of pointer events over a chip did.
struct ChipPressCase {
  const char* name;
  bool disabled = false;
  std::function<void(ElementHarness<InputMode>&, Point<Pixels> at)> events;
  fendrel::ByteRange selection;
  std::size_t handler_calls;
  // Presses that reached the input's own handling, and those of them that
  // came marked as handled.
  std::size_t reached;
  std::size_t reached_handled;
  bool focused = false;
};

// Draws after each event, so the next one meets the listeners and positions of an up-to-date
// frame, as it would with events that come some time apart.
void chip_send(ElementHarness<InputMode>& h, fendrel::PlatformInput event) {
  fendrel::testing::test_window(h.cx, h.window).simulate_input(std::move(event));
  h.frame();
}

fendrel::MouseDownEvent chip_down(Point<Pixels> at, std::size_t clicks = 1, fendrel::Modifiers modifiers = {},
                                  fendrel::MouseButton button = fendrel::MouseButton::Left) {
  return fendrel::MouseDownEvent{at, button, clicks, modifiers, false};
}
fendrel::MouseUpEvent chip_up(Point<Pixels> at, std::size_t clicks = 1,
                              fendrel::MouseButton button = fendrel::MouseButton::Left) {
  return fendrel::MouseUpEvent{at, button, clicks, {}};
}
// The left button is held during the move, which makes it a drag that starts at the press.
fendrel::MouseMoveEvent chip_move(Point<Pixels> at) {
  return fendrel::MouseMoveEvent{at, fendrel::MouseButton::Left, {}};
}

// A press on a chip is recorded and resolved on release, so each case sends a whole sequence and
// then checks every side effect: selection, focus, handler calls, how often the press went on to
// the input's own handling, and that no recorded press is left behind. The token of "ab @tok cd"
// is bytes 3 to 7.
TEST(TextElementTokens, PressesAndClicksOnAChip) {
  using Hh = ElementHarness<InputMode>;
  const fendrel::ByteRange caret{0, 0};
  const fendrel::ByteRange token{3, 7};
  const fendrel::Modifiers shift{.shift = true};
  const fendrel::Modifiers alt{.alt = true};
  const fendrel::Modifiers control{.control = true};
  const std::vector<ChipPressCase> cases{
      {"a click selects and activates", false,
       [](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at));
         chip_send(h, chip_up(at));
       },
       token, 1, 1, 0},
      {"control does not matter", false,
       [&](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at, 1, control));
         chip_send(h, chip_up(at));
       },
       token, 1, 1, 0},
      {"moving exactly 4 px keeps the click", false,
       [](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at));
         chip_send(h, chip_move({at.x + px(2), at.y + px(2)}));
         chip_send(h, chip_up({at.x + px(2), at.y + px(2)}));
       },
       token, 1, 1, 0},
      {"moving 5 px cancels it", false,
       [](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at));
         // The distance is the sum of both axes: 3 + 2 = 5 is past the limit of 4, while 2 + 2 = 4
         // in the case above is not. Measured in a straight line the two would be about 3.6 and
         // 2.8, and both would count as clicks.
         chip_send(h, chip_move({at.x + px(3), at.y - px(2)}));
         chip_send(h, chip_up({at.x + px(3), at.y - px(2)}));
       },
       caret, 0, 1, 0},
      {"shift records nothing", false,
       [&](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at, 1, shift));
         chip_send(h, chip_up(at));
       },
       caret, 0, 1, 0},
      {"alt records nothing", false,
       [&](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at, 1, alt));
         chip_send(h, chip_up(at));
       },
       caret, 0, 1, 0},
      {"the right button passes through", false,
       [](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at, 1, {}, fendrel::MouseButton::Right));
         chip_send(h, chip_up(at, 1, fendrel::MouseButton::Right));
       },
       caret, 0, 1, 0},
      {"a double click selects and focuses; only its first click activates", false,
       [](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at));
         chip_send(h, chip_up(at));
         // The selection from the first click is cleared, so that the token being selected at the
         // end is the doing of the second press alone.
         h.run([](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(0)})); });
         chip_send(h, chip_down(at, 2));
         chip_send(h, chip_up(at, 2));
       },
       token, 1, 2, 1, true},
      {"a disabled input's chip stops every press", true,
       [](Hh& h, Point<Pixels> at) {
         chip_send(h, chip_down(at));
         chip_send(h, chip_up(at));
         chip_send(h, chip_down(at, 1, {}, fendrel::MouseButton::Right));
       },
       caret, 0, 0, 0},
  };
  for (const ChipPressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Hh h({px(300), px(40)});
    std::size_t reached = 0;
    std::size_t reached_handled = 0;
    // Set before install_chips, whose frame registers it. It stands for the input's own press
    // handling: a press the chip stops never gets here, and one it has dealt with but lets through
    // arrives with the default prevented.
    h.on_press = [&](const fendrel::MouseDownEvent&, Window& w, App&) {
      ++reached;
      reached_handled += w.default_prevented() ? 1 : 0;
    };
    auto book = std::make_shared<ChipBook>();
    install_chips(h, "ab @tok cd", book);
    h.run([&](auto& s, Window&, auto& cx) {
      // The caret goes back to 0 after the text is installed, so a selection of 3 to 7 at the end
      // can only come from the events.
      s.set_selections(Selections({input_testing_caret(0)}));
      s.set_disabled(c.disabled, cx);
    });
    h.frame();
    const Bounds<Pixels> text = *h.state().last_bounds();
    // Byte 3 is where the token starts, so this is the chip's upper left corner relative to the
    // text. The press goes 10 px into the 30 px chip and to the middle of the line, clear of the
    // edges even after the small moves.
    const Point<Pixels> start = h.state().line_and_position_for_offset(3)->point;
    const Point<Pixels> at{text.origin.x + start.x + px(10), text.origin.y + h.line_height() * 0.5f};
    c.events(h, at);
    const CursorSelection& selection = h.state().selections().primary();
    EXPECT_EQ((fendrel::ByteRange{selection.start, selection.end}), c.selection);
    ASSERT_EQ(book->clicks.size(), c.handler_calls);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(reached_handled, c.reached_handled);
    const fendrel::FocusId focus = h.state().focus_handle().id();
    EXPECT_EQ(h.in_window([&](Window& w, App&) { return w.focused() == focus; }), c.focused);
    EXPECT_FALSE(h.state().pending_token_press()) << "no press is left over";
    if (c.handler_calls > 0) {
      const InlineTokenClickEvent& event = book->clicks.front();
      EXPECT_EQ(event.range, token);
      EXPECT_EQ(event.token.label().view(), "tok");
      EXPECT_EQ(event.bounds.origin, (Point<Pixels>{text.origin.x + start.x, text.origin.y + start.y}));
      EXPECT_EQ(event.bounds.size, (Size<Pixels>{px(30), h.line_height()})) << "the chip's box, one line tall";
      EXPECT_TRUE(std::holds_alternative<fendrel::MouseDownEvent>(event.trigger));
      // The handler saw the token already selected. An application that replaces the selection
      // from its click handler can rely on that order.
      EXPECT_EQ(book->selection_at_click.front(), token) << "called after the update, with the token selected";
    }
  }
}

// A reader meets an actionable chip as a button named by its token and
// clicks it without the pointer: the token is activated and not selected.
// A chip of a disabled input, or one with no click handler, is no button.
TEST(TextElementTokens, AReaderMeetsAnActionableChipAsAButton) {
  using Hh = ElementHarness<InputMode>;
  struct Case {
    const char* name;
    bool disabled;
    bool clickable;
    bool button;
  };
  const Case cases[] = {
      {"actionable", false, true, true},
      {"disabled", true, true, false},
      {"without a click handler", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hh h({px(300), px(40)});
    auto book = std::make_shared<ChipBook>();
    install_chips(h, "ab @tok cd", book, c.clickable);
    h.run([&](auto& s, Window&, auto& cx) {
      s.set_selections(Selections({input_testing_caret(0)}));
      s.set_disabled(c.disabled, cx);
    });
    fendrel::testing::TestWindow& window = fendrel::testing::test_window(h.cx, h.window);
    // The accessibility tree is sent only after a reader has asked for it, and it is filled by a
    // frame, so the activation, the pending work and the draw have to come in this order.
    window.simulate_a11y_activation();
    h.cx.run_until_parked();
    h.frame();
    ASSERT_FALSE(window.a11y_updates().empty());
    std::optional<fendrel::A11yNodeId> chip;
    bool named_elsewhere = false;
    for (const auto& [id, node] : window.a11y_updates().back()->nodes) {
      // Role, name and action must all sit on one node. A node that has the name but is no
      // clickable button is recorded apart, since a reader would then announce the token twice or
      // offer something it cannot use.
      if (node.role == fendrel::A11yRole::Button && node.label == "tok" && node.supports(fendrel::A11yAction::Click))
        chip = id;
      else if (node.label == "tok")
        named_elsewhere = true;
    }
    EXPECT_EQ(chip.has_value(), c.button);
    EXPECT_FALSE(named_elsewhere) << "no other node carries the token's name";
    if (!chip)
      continue;
    // The request names the node found above and carries no further data. It goes through no
    // pointer position, so there is no press to record and nothing to select.
    window.simulate_a11y_action(std::make_shared<const fendrel::A11yActionRequest>(
        fendrel::A11yActionRequest{fendrel::A11yAction::Click, *chip, std::nullopt}));
    h.cx.run_until_parked();
    ASSERT_EQ(book->clicks.size(), 1u);
    EXPECT_EQ(book->clicks.front().range, (fendrel::ByteRange{3, 7}));
    EXPECT_TRUE(std::holds_alternative<TokenActionTrigger>(book->clicks.front().trigger)) << "a click without the pointer";
    const CursorSelection& selection = h.state().selections().primary();
    EXPECT_EQ((fendrel::ByteRange{selection.start, selection.end}), (fendrel::ByteRange{0, 0})) << "nothing selected";
  }
}

// Under centre and right alignment the chip sits in its box among the
// row's moved text pieces, where presses find it.
TEST(TextElementTokens, ChipsMoveWithTheirRowsAlignment) {
  for (const fendrel::TextAlign align : {fendrel::TextAlign::Left, fendrel::TextAlign::Center, fendrel::TextAlign::Right}) {
    SCOPED_TRACE(static_cast<int>(align));
    ElementHarness<InputMode> h({px(300), px(40)});
    auto book = std::make_shared<ChipBook>();
    h.run([&](auto& s, Window&, auto&) { s.set_text_align(align); });
    install_chips(h, "ab @tok cd", book);
    h.frame();
    const Bounds<Pixels> text = *h.state().last_bounds();
    const Point<Pixels> start = h.state().line_and_position_for_offset(3)->point;
    // The row is 90 px wide, and left alignment puts the chip 30 px in. Centred or right-aligned
    // in this 300 px box it must stand well past 100, so the check tells a moved row from an
    // unmoved one.
    if (align != fendrel::TextAlign::Left) {
      EXPECT_GT(start.x.value(), 100.0f) << "the row moved right";
    }
    const Point<Pixels> at{text.origin.x + start.x + px(10), text.origin.y + h.line_height() * 0.5f};
    chip_send(h, chip_down(at));
    chip_send(h, chip_up(at));
    ASSERT_EQ(book->clicks.size(), 1u);
    EXPECT_EQ(book->clicks.front().bounds.origin.x, text.origin.x + start.x);
  }
}

// Calls the resolving step directly with presses that a real pointer could hardly produce in a
// test. A click counts only if the recorded press names the same token start and the same text
// version; after an edit the same offset may belong to something else.
TEST(TextElementTokens, AClickResolvesOnlyItsOwnCurrentPress) {
  ElementHarness<InputMode> h({px(300), px(40)});
  auto book = std::make_shared<ChipBook>();
  install_chips(h, "ab @tok cd", book);
  // Both events have the same default position, so the distance between them is 0 and cannot be
  // what rejects a case.
  const fendrel::ClickEvent click{fendrel::ClickEvent::Mouse{chip_down({}), chip_up({})}};
  struct Case {
    const char* name;
    std::optional<PendingTokenPress> pending;  // text version relative to the input's
    bool unpainted;
    bool selects;
    bool activates;
  };
  // Read once for all cases. Setting selections does not count as an edit, so the version still
  // holds in the last case, after the others have run.
  const std::uint64_t version = h.state().edit_version();
  for (const Case c : {Case{"no press", std::nullopt, false, false, false},
                       Case{"a press on another chip", PendingTokenPress{8, version, {}}, false, false, false},
                       Case{"an edit since the press", PendingTokenPress{3, version - 1, {}}, false, false, false},
                       Case{"no layout yet", PendingTokenPress{3, 0, {}}, true, true, false},
                       Case{"a current press", PendingTokenPress{3, version, {}}, false, true, true}}) {
    SCOPED_TRACE(c.name);
    std::optional<TokenActivation> result;
    bool selected = false;
    h.in_window([&](Window& window, App& app) {
      using State = InputBaseState<InputMode>;
      Entity<State> input = *h.input;
      // A new input that has never been drawn, with the same text and token. Its click can select,
      // which needs only the text, but it yields no activation, since there is no painted box to
      // report.
      if (c.unpainted) {
        input = app.new_entity<State>([&](Context<State>& cx) { return State::make(window, cx); });
        app.update_entity(input, [&](State& s, Context<State>& cx) {
          s.set_value(std::string_view("ab @tok cd"), window, cx);
          s.install_tokens(chips_content("ab @tok cd"), cx);
          s.install_token_presentation(chip_book_presentation(book, true, input), cx);
        });
      }
      app.update_entity(input, [&](State& s, Context<State>& cx) {
        s.set_selections(Selections({input_testing_caret(0)}));
        s.pending_token_press() = c.pending;
        if (c.unpainted)
          s.pending_token_press()->text_version = s.edit_version();
        result = resolve_token_click(s, 3, click, cx);
        selected = s.selections().primary().start == 3 && s.selections().primary().end == 7;
        EXPECT_FALSE(s.pending_token_press()) << "taken whatever comes of it";
      });
    });
    EXPECT_EQ(selected, c.selects);
    EXPECT_EQ(result.has_value(), c.activates);
  }
}

// ---------------------------------------------------------------------------
// Fold chevrons

using FoldSeen = std::vector<std::pair<std::size_t, bool>>;

// A code editor of ten numbered lines whose blocks start at lines 1 and 6,
// its caret on line 0 and the pointer parked outside it, driven through the
// test window's input like a user drives it.
class FoldsHarness : public ElementHarness<EditorMode> {
 public:
  explicit FoldsHarness(std::vector<FoldRange> blocks = {FoldRange::make(1, 4), FoldRange::make(6, 8)},
                        std::string text = numbered_lines(10))
      : ElementHarness<EditorMode>({px(300), px(200)}) {
    set_text(text);
    run([&](State& s, Window&, Context<State>&) {
      s.display_map().fold_map().set_candidates(std::move(blocks));
      s.display_map().refresh_folds();
      s.set_selections(Selections({input_testing_caret(0)}));
    });
    move_to(outside());
    settle();
  }

  // Draws until the paint no longer asks for another frame.
  void settle() {
    // Four frames are the most it draws. A paint that keeps asking ends the loop without a failure
    // here, so tests that depend on a quiet state check dirty() themselves.
    for (int i = 0; i < 4; ++i) {
      frame();
      if (!asks_for_frame())
        return;
    }
  }
  fendrel::testing::TestWindow& platform() { return fendrel::testing::test_window(cx, window); }
  // The window is 400 by 300 px and the box 300 by 200, so this point is inside the window but
  // well off the element.
  Point<Pixels> outside() { return {px(390), px(290)}; }
  Point<Pixels> origin() { return last().text_bounds.origin; }
  Pixels gutter() { return last().last_layout.text_left; }
  // Inside the gutter, left of the chevrons, on display row `row`.
  Point<Pixels> in_gutter(std::size_t row) {
    return {origin().x + px(1), origin().y + line_height() * (static_cast<float>(row) + 0.5f)};
  }
  // The centre of the chevron box on display row `row`.
  Point<Pixels> chevron(std::size_t row) {
    // The chevron's box is 14 px wide and starts 22 px left of the text, so its centre is 7 px
    // further on. With a gutter of 54 px the box spans 32 to 46 and the centre is at 39. The row
    // is a display row, so it changes when lines above are folded.
    return {origin().x + gutter() - px(22) + px(7), origin().y + line_height() * (static_cast<float>(row) + 0.5f)};
  }
  void move_to(Point<Pixels> at) {
    platform().simulate_input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
    cx.run_until_parked();
  }
  // Draws nothing afterwards, unlike chip_send, so a test can see whether the press itself asked
  // for a frame.
  void press(Point<Pixels> at) {
    platform().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    platform().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
    cx.run_until_parked();
  }
  // The default chevrons drawn in the last frame (14 px square sprites),
  // top to bottom.
  std::vector<fendrel::MonochromeSprite> chevrons_drawn() {
    std::vector<fendrel::MonochromeSprite> out;
    const fendrel::Scene* scene = platform().last_drawn_scene();
    if (scene == nullptr)
      return out;
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites()) {
      // The icons are told from other sprites by their exact size, so this holds for frames in
      // which no other sprite is 14 px square.
      if (sprite.bounds.size.width.value() == 14.0f && sprite.bounds.size.height.value() == 14.0f)
        out.push_back(sprite);
    }
    // Sorted by height on the screen, as the order in the scene need not follow the rows.
    std::ranges::sort(out, {}, [](const fendrel::MonochromeSprite& sprite) { return sprite.bounds.origin.y.value(); });
    return out;
  }
  // The display rows the drawn chevrons sit on.
  std::vector<std::size_t> rows_drawn() {
    std::vector<std::size_t> rows;
    // Dividing and cutting off the fraction works because a chevron is centred in its row: on row
    // 4 with lines of 20 px its top is at 83 px, and 83 / 20 gives 4. It assumes a view that is
    // not scrolled.
    for (const fendrel::MonochromeSprite& sprite : chevrons_drawn())
      rows.push_back(static_cast<std::size_t>((sprite.bounds.origin.y.value() - origin().y.value()) /
                                              line_height().value()));
    return rows;
  }
  bool dirty() { return asks_for_frame(); }
  // The last frame's chevrons: (line, folded), in order.
  FoldSeen folds() {
    FoldSeen out;
    if (last().fold_icons)
      for (const FoldIconLayout& icon : *last().fold_icons)
        out.emplace_back(icon.line, icon.folded);
    return out;
  }
};

TEST(TextElementFolds, OpenBlocksShowOnHoverOrOnTheCaretsLineFoldedOnesAlways) {
  FoldsHarness h;
  EXPECT_EQ(h.folds(), (FoldSeen{{1, false}, {6, false}})) << "every visible block start is laid out";
  EXPECT_TRUE(h.rows_drawn().empty()) << "open blocks hide their chevrons while the pointer is away";

  h.move_to(h.in_gutter(3));
  h.frame();
  EXPECT_EQ(h.rows_drawn(), (std::vector<std::size_t>{1, 6})) << "over the gutter every chevron shows";
  const std::vector<fendrel::MonochromeSprite> open = h.chevrons_drawn();
  ASSERT_EQ(open.size(), 2u);
  const Pixels lh = h.line_height();
  // The same 22 px that chevron() uses, here checked against the drawn sprite, so the presses in
  // the other tests are known to hit the icon.
  EXPECT_EQ(open[0].bounds.origin.x.value(), (h.origin().x + h.gutter() - px(22)).value());
  EXPECT_EQ(open[0].bounds.origin.y.value(), (h.origin().y + lh + (lh - px(14)) * 0.5f).value())
      << "centred on its line";

  // The caret's line keeps its chevron when the pointer leaves.
  h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(s.text().line_start(6))})); });
  h.move_to(h.outside());
  h.settle();
  EXPECT_EQ(h.rows_drawn(), (std::vector<std::size_t>{6}));

  // A folded block shows its chevron, pointing right, all the time.
  h.run([&](auto& s, Window&, auto&) {
    s.display_map().fold_map().set_folded(1, true);
    s.display_map().refresh_folds();
  });
  h.settle();
  EXPECT_EQ(h.folds(), (FoldSeen{{1, true}, {6, false}}));
  EXPECT_EQ(h.rows_drawn(), (std::vector<std::size_t>{1, 4})) << "line 6 moved up by the two hidden lines";
  const std::vector<fendrel::MonochromeSprite> mixed = h.chevrons_drawn();
  ASSERT_EQ(mixed.size(), 2u);
  // The tile names the image that was drawn, so different tiles mean different icons even though
  // size and colour may agree.
  EXPECT_NE(mixed[0].tile, mixed[1].tile) << "the folded block's chevron is the other icon";
  EXPECT_EQ(mixed[1].tile, open[1].tile) << "an open block keeps the down chevron";
}

// Follows a fold from press to frame and back. Listeners come with the drawn chevrons, so a block
// can be folded only where its icon is showing, and each press has to aim at the display row the
// block has in the latest frame.
TEST(TextElementFolds, AClickFoldsAndTheNextFrameShowsTheFold) {
  FoldsHarness h;
  const std::size_t rows = h.state().display_map().display_row_count();

  // A chevron that was not drawn has no listener: the press folds nothing.
  h.press(h.chevron(1));
  EXPECT_FALSE(h.state().display_map().fold_map().is_folded(1));

  // The move only marks the input dirty; it takes the frame for the chevrons to be drawn and to
  // get their listeners.
  h.move_to(h.in_gutter(1));
  h.frame();
  h.press(h.chevron(1));
  EXPECT_TRUE(h.state().display_map().fold_map().is_folded(1));
  EXPECT_TRUE(h.dirty()) << "the fold asks for a frame";
  h.frame();
  EXPECT_EQ(h.folds(), (FoldSeen{{1, true}, {6, false}})) << "the next frame points it right";
  EXPECT_EQ(h.state().display_map().display_row_count(), rows - 2) << "lines 2 and 3 hidden";
  // The entries are line numbers of the text, in display order, so the hidden lines show as the
  // gap between 1 and 4.
  EXPECT_EQ(h.last().last_layout.visible_rows, (std::vector<std::size_t>{0, 1, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(h.rows_drawn(), (std::vector<std::size_t>{1, 4}));

  // The other block folds beside it, at its new place.
  h.press(h.chevron(4));
  h.frame();
  EXPECT_EQ(h.folds(), (FoldSeen{{1, true}, {6, true}}));
  EXPECT_EQ(h.state().display_map().display_row_count(), rows - 3);

  // Unfolding both: the hidden rows are gone and every line shows again.
  h.press(h.chevron(1));
  h.frame();
  EXPECT_EQ(h.rows_drawn(), (std::vector<std::size_t>{1, 6})) << "line 6 back in its place";
  h.press(h.chevron(6));
  h.frame();
  EXPECT_EQ(h.folds(), (FoldSeen{{1, false}, {6, false}}));
  EXPECT_TRUE(h.state().display_map().fold_map().folded().empty());
  EXPECT_EQ(h.state().display_map().display_row_count(), rows);
  EXPECT_EQ(h.last().last_layout.visible_rows.size(), 10u);

  // A block whose candidate went since the frame was drawn folds nothing,
  // and the input still redraws.
  h.settle();
  h.run([&](auto& s, Window&, auto&) { s.display_map().fold_map().set_candidates({FoldRange::make(6, 8)}); });
  h.press(h.chevron(1));
  EXPECT_TRUE(h.state().display_map().fold_map().folded().empty());
  EXPECT_TRUE(h.dirty());
}

// The chevrons depend only on whether the pointer is over the gutter, not on where in it. Asking
// for a frame on each move would redraw the editor for nothing while the mouse travels.
TEST(TextElementFolds, OnlyCrossingTheGuttersEdgeRedraws) {
  FoldsHarness h;
  ASSERT_FALSE(h.dirty());
  h.move_to(h.in_gutter(2));
  EXPECT_TRUE(h.dirty()) << "entering the gutter";
  h.frame();
  ASSERT_FALSE(h.dirty());
  h.move_to(h.in_gutter(5));
  h.move_to(h.chevron(6));
  EXPECT_FALSE(h.dirty()) << "moving within the gutter";
  h.move_to({h.origin().x + h.gutter() + px(40), h.in_gutter(5).y});
  EXPECT_TRUE(h.dirty()) << "leaving it for the text";
  h.frame();
  h.move_to({h.origin().x + h.gutter() + px(80), h.in_gutter(2).y});
  EXPECT_FALSE(h.dirty()) << "moving over the text";
}

// Turning folding off must remove the room, the icons and the listeners together. The block
// candidates stay in the fold map, so it is the switch and not missing data that keeps the gutter
// quiet.
TEST(TextElementFolds, FoldingOffLaysOutAndRegistersNothing) {
  FoldsHarness h;
  const Pixels with_folding = h.gutter();
  h.run([&](auto& s, Window&, auto&) { s.layout_mode().code_editor()->folding = false; });
  h.settle();
  EXPECT_EQ(h.gutter(), with_folding - px(18)) << "no room for chevrons";
  EXPECT_TRUE(h.folds().empty()) << "the candidates are still there, but nothing is laid out";
  h.move_to(h.in_gutter(1));
  EXPECT_FALSE(h.dirty()) << "no hover listener";
  h.frame();
  EXPECT_TRUE(h.rows_drawn().empty());
  h.press({h.origin().x + with_folding - px(22) + px(7), h.in_gutter(1).y});
  EXPECT_FALSE(h.state().display_map().fold_map().is_folded(1));
}

// A builder from the style can replace the default icon, and its box must land exactly where the
// default would. The first line wraps, which tells apart a position counted in lines from one
// counted in display rows.
TEST(TextElementFolds, TheStylesIconSitsAtTheGutterEdgeAndBelowWrappedLines) {
  const fendrel::Hsla mark{0.3f, 1.0f, 0.5f, 1.0f};
  struct Case {
    const char* name;
    bool line_numbers;
  };
  for (const Case c : {Case{"numbers hidden", false}, Case{"numbers shown", true}}) {
    SCOPED_TRACE(c.name);
    // Line 0 wraps over several rows; blocks start at lines 0 and 1.
    FoldsHarness h({FoldRange::make(0, 1), FoldRange::make(1, 3)},
                   std::string(120, 'w') + "\n" + numbered_lines(5));
    auto calls = std::make_shared<std::vector<std::pair<std::size_t, bool>>>();
    h.run([&](auto& s, Window&, auto& cx) {
      s.layout_mode().code_editor()->line_numbers = c.line_numbers;
      s.set_soft_wrap(true, cx);
      // Starts from the style the input already has, so that only the icon differs and the colours
      // and sizes stay as they were.
      InputEditorStyle style = s.editor_style();
      style.fold_icon = std::make_shared<const FoldIconBuilder>([calls, mark](std::size_t ix, bool folded) {
        calls->emplace_back(ix, folded);
        return fendrel::into_any_element(
            fendrel::testing::sized(fendrel::div(), 14, 14).background(fendrel::Fill(mark)));
      });
      s.set_editor_style(std::move(style));
    });
    h.move_to(h.in_gutter(0));
    h.settle();
    // Cleared after settling, so the list holds the calls of exactly one frame, one for each
    // chevron. The pointer rests in the gutter, so both open blocks are shown.
    calls->clear();
    h.frame();
    EXPECT_EQ(*calls, (FoldSeen{{0, false}, {1, false}})) << "called with each chevron's index and fold";
    if (!c.line_numbers) {
      EXPECT_EQ(h.gutter(), px(6 + 18));
    }
    const std::size_t wrapped = h.last().last_layout.lines->front().lines.size();
    ASSERT_GT(wrapped, 1u);
    std::vector<Bounds<Pixels>> boxes;
    for (const fendrel::Quad& quad : h.platform().last_drawn_scene()->quads()) {
      // The icon is a plain box in a colour nothing else here is given, which makes it findable
      // among the quads. Its numbers are taken over one for one as the element's pixels.
      if (quad.background.solid == mark)
        boxes.push_back({{px(quad.bounds.origin.x.value()), px(quad.bounds.origin.y.value())},
                         {px(quad.bounds.size.width.value()), px(quad.bounds.size.height.value())}});
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(h.chevrons_drawn().empty()) << "the style's icon replaces the default one";
    const Pixels lh = h.line_height();
    const Pixels left = h.origin().x + h.gutter() - px(22);
    EXPECT_EQ(boxes[0], (Bounds<Pixels>{{left, h.origin().y + (lh - px(14)) * 0.5f}, {px(14), px(14)}}))
        << "on the wrapped line's first row";
    EXPECT_EQ(boxes[1].origin.y, h.origin().y + lh * static_cast<float>(wrapped) + (lh - px(14)) * 0.5f)
        << "the next line's chevron below all its rows";
    if (!c.line_numbers) {
      // Without numbers the gutter is 6 + 18 = 24 px, and 24 - 22 leaves 2, so the icon is still
      // fully inside the element.
      EXPECT_EQ(left, h.origin().x + px(2)) << "2 px right of the element's left edge";
    }
  }
}

}  // namespace
}  // namespace fendrel_base::input
