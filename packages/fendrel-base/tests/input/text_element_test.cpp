// The input's text element in real frames on the test platform: the size it
// asks for, the lines it finds visible, the rows it shapes and their styles,
// where it places the carets and how it scrolls to them, what its paint
// stores and when it notifies, and when it draws the caret at all.
#include "fendrel_base/input/base/element/text_element.h"

#include "fendrel_base/input/base/element/editor_scrollbar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"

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

  TextElement<M> element;
  std::shared_ptr<std::optional<TextPrepaintState>> sink;

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                Window& window, App& app) {
    return element.request_layout(id, window, app);
  }
  TextPrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, Bounds<Pixels> bounds,
                             fendrel::NoState& r, Window& window, App& app) {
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

  explicit ElementHarness(Size<Pixels> box = {px(300), px(200)}, std::string placeholder = "Type here")
      : box(box), placeholder(std::move(placeholder)) {
    window = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx,
        [this](Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[this](Window&, App&) { return build(); }};
        },
        {std::max(px(400), box.width + px(100)), std::max(px(300), box.height + px(100))});
    in_window([&](Window& window, App& app) {
      input = app.new_entity<State>([&](Context<State>& cx) { return State::make(window, cx); });
      });
    fendrel::testing::test_window(cx, window).simulate_active_status_change(true);
    frame();
  }

  AnyElement build() {
    fendrel::Div outer = fendrel::div().display(fendrel::Display::Flex).flex_direction(fendrel::FlexDirection::Column);
    fendrel::Div holder = fendrel::testing::sized(fendrel::div(), box.width.value(), box.height.value())
                              .display(fendrel::Display::Flex)
                              .flex_direction(fendrel::FlexDirection::Column);
    if (text_style)
      holder = std::move(holder).text(*text_style);
    if (input) {
      holder.push_child(fendrel::into_any_element(Probe<M>{TextElement<M>(*input, SharedString(placeholder)), sink}));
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
    in_window([&](Window& window, App& app) {
      app.update_entity(*input, [&](State& state, Context<State>& cx) { f(state, window, cx); });
    });
    cx.run_until_parked();
  }
  void frame() {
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
  const State& state() {
    return cx.with_app([&](App& app) -> const State& { return app.read_entity(*input); });
  }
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

  TestAppContext cx;
  Size<Pixels> box;
  std::string placeholder;
  std::optional<fendrel::TextStyleRefinement> text_style;
  AnyWindowHandle window;
  std::optional<Entity<State>> input;
  std::shared_ptr<std::optional<TextPrepaintState>> sink = std::make_shared<std::optional<TextPrepaintState>>();
};

CursorSelection input_testing_caret(std::size_t at, std::size_t id = 0) {
  CursorSelection s;
  s.start = at;
  s.end = at;
  s.id = id;
  return s;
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
    ElementHarness<InputMode> h({px(300), px(100)});
    EXPECT_EQ(h.last().text_bounds.size.height, h.line_height()) << "a single-line input is one line high";
  }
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
    EXPECT_FLOAT_EQ(row.decoration_runs[0].color.a, 0.5f);
  }

  // A masked value of four characters shows four bullets, 12 bytes.
  ElementHarness<InputMode> masked({px(300), px(30)});
  masked.run([&](auto& s, Window&, auto&) { s.set_masked(true); });
  masked.set_text("p\xC3\xA4ss");
  masked.frame();
  const LastLayout& last = masked.last().last_layout;
  const auto& row = std::get<fendrel::ShapedLine>(last.lines->front().lines[0].content);
  EXPECT_EQ(row.text.view(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(last.visible_bytes, (fendrel::ByteRange{0, 12}));
}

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
  h.set_text("abcdefghij klmnopqrst");
  h.frame();
  const LastLayout& last = h.last().last_layout;
  ASSERT_TRUE(last.wrap_width.has_value());
  EXPECT_EQ(*last.wrap_width, px(110));
  EXPECT_GE(last.lines->front().lines.size(), 2u);
}

TEST(TextElementRows, AWrappingIndentStartsContinuationRowsUnderTheIndent) {
  ElementHarness<TextareaMode> h({px(120), px(200)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_wrapping_indent(true, cx); });
  h.set_text("    aaaa bbbb cccc dddd");
  h.frame();
  const LineLayout& line = h.last().last_layout.lines->front();
  ASSERT_GE(line.lines.size(), 3u);
  EXPECT_EQ(line.wrap_indent, px(40)) << "the x of the fifth character of the first row";
}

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
  wide.set_text(std::string(1 << 20, 'x'));
  wide.frame();
  EXPECT_EQ(wide.last().last_layout.lines->size(), 1u);
  EXPECT_FLOAT_EQ(wide.last().scroll_size.width.value(),
                  wide.last().last_layout.text_left.value() + 10.0f * (1 << 20) + 10.0f);
}

// ---------------------------------------------------------------------------
// The widest line's cache

TEST(TextElementLongestLine, MeasuresAgainOnlyWhenItsKeyChanges) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  h.set_text("short\na much longer line");
  h.frame();
  ASSERT_TRUE(h.state().longest_line_cell().has_value());
  EXPECT_EQ(h.last().scroll_size.width, px(180));
  // The same key reuses the width it holds, without measuring.
  h.state().longest_line_cell()->second = px(999);
  h.frame();
  EXPECT_EQ(h.last().scroll_size.width, px(999 + 10)) << "the cached width with the room right of the text";

  struct Change {
    const char* name;
    std::function<void(ElementHarness<TextareaMode>&)> apply;
  };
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
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const LongestLineKey before = h.state().longest_line_cell()->first;
    h.state().longest_line_cell()->second = px(999);
    c.apply(h);
    h.frame();
    if (h.state().soft_wrap()) {
      EXPECT_NE(h.last().scroll_size.width, px(999)) << "wrapping follows the wrap width";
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
    ElementHarness<EditorMode> probe({px(300), px(100)});
    const Pixels lh = probe.line_height();
    ElementHarness<EditorMode> h({px(300), lh * c.rows_high});
    h.set_text(numbered_lines(200));
    const std::size_t row_100 = h.state().text().line_start(100);
    h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(row_100)})); });
    h.frame();
    // Row 100's top sits one margin above the bottom edge.
    const Pixels scroll_y = h.last().scroll_offset.y;
    EXPECT_NEAR((lh * c.rows_high - lh * c.margin_rows - lh * 100.0f).value(), scroll_y.value(), 0.01);
  }
}

TEST(TextElementCarets, RevealsTheCaretSidewaysButNotASelectAll) {
  ElementHarness<EditorMode> h({px(300), px(200)});
  h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  h.set_text(std::string(200, 'x') + "\nline");
  h.frame();
  h.run([&](auto& s, Window&, auto& cx) {
    s.set_content_size({px(3000), px(3000)});
    s.update_scroll_offset(Point<Pixels>{px(-50), px(0)}, cx);
  });
  // A caret at the start of a line scrolled 50 px away comes back to 0.
  h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(201)})); });
  h.frame();
  EXPECT_EQ(h.last().scroll_offset.x, px(0));

  // Select-all does not scroll, even with its caret at the far end.
  h.run([&](auto& s, Window&, auto&) {
    CursorSelection all = input_testing_caret(0);
    all.end = s.text().len();
    s.set_selections(Selections({all}));
  });
  h.frame();
  EXPECT_EQ(h.last().scroll_offset.x, px(0));
  EXPECT_EQ(h.last().scroll_offset.y, px(0));
}

TEST(TextElementCarets, MaskedRightAlignedAndExtraCarets) {
  {
    ElementHarness<InputMode> h({px(300), px(30)});
    h.run([&](auto& s, Window&, auto&) { s.set_masked(true); });
    h.set_text("12345");
    h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections({input_testing_caret(5)})); });
    h.frame();
    ASSERT_EQ(h.last().cursors.size(), 1u);
    const LineLayout& line = h.last().last_layout.lines->front();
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
  EXPECT_FLOAT_EQ(h.last().cursors[0].height.value(), h.line_height().value() * 0.85f);
}

// ---------------------------------------------------------------------------
// Paint: what it stores and when it notifies

TEST(TextElementPaint, NotifiesOnlyWhenTheFramesGeometryChanged) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.set_text("hello\nworld");
  h.frame();
  h.frame();
  ASSERT_TRUE(h.state().last_layout().has_value());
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
    c.apply(h);
    h.frame();
    EXPECT_TRUE(h.asks_for_frame());
    h.frame();
    EXPECT_FALSE(h.asks_for_frame()) << "and the next frame, unchanged, asks for none";
  }
}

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
    s.set_searchable(true, cx);
    s.open_search(SearchRequest::Find, cx);
    s.update_search_query("the", CaseFolding::AsciiFolded, cx);
    CursorSelection word = input_testing_caret(4, 1);
    word.end = 7;
    CursorSelection other = input_testing_caret(12, 2);
    other.end = 15;
    s.set_selections(Selections({word, other}));
  });
  h.frame();
  EXPECT_EQ(h.last().search_paths.size(), 2u);
  EXPECT_TRUE(h.last().selection_paths.empty()) << "not focused: no selection is shaded";
  h.focus();
  h.frame();
  EXPECT_EQ(h.last().selection_paths.size(), 2u);
  EXPECT_EQ(h.last().search_paths.size(), 2u);
  EXPECT_TRUE(h.last().search_paths[0].second) << "the current match is flagged";
  EXPECT_FALSE(h.last().search_paths[1].second);

  // While a composition is under way the first selection is not shaded.
  h.run([&](auto& s, Window&, auto&) { s.set_marked_range(fendrel::ByteRange{4, 6}); });
  h.frame();
  EXPECT_EQ(h.last().selection_paths.size(), 1u);
}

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
  EXPECT_EQ(std::ranges::count_if(h.last().search_paths, [](const auto& p) { return p.second; }), 1);
}

TEST(TextElementShapes, ASelectionGoesAroundTokens) {
  ElementHarness<TextareaMode> h({px(300), px(100)});
  h.run([&](auto& s, Window& w, auto& cx) {
    s.set_value(std::string_view("a @tok b"), w, cx);
    s.install_tokens(InputContent{SharedString("a @tok b"), {{InlineToken("file:@tok", "@tok"), {2, 6}}}}, cx);
  });
  h.focus();
  struct Case {
    std::size_t start, end, shapes;
  };
  for (const Case c : {Case{0, 8, 2}, Case{3, 5, 0}, Case{0, 2, 1}}) {
    SCOPED_TRACE(c.start);
    h.run([&](auto& s, Window&, auto&) {
      CursorSelection sel = input_testing_caret(c.start);
      sel.end = c.end;
      s.set_selections(Selections({sel}));
    });
    h.frame();
    EXPECT_EQ(h.last().selection_paths.size(), c.shapes);
  }
}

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
  EXPECT_FLOAT_EQ(h.last().decoration_fills[0].second.a, 0.8f * 0.12f) << "no colour: the current-line colour, faint";
  EXPECT_EQ(h.last().decoration_fills[1].second, red);
  ASSERT_EQ(h.last().decoration_frames.size(), 1u);
  EXPECT_EQ(h.last().decoration_frames[0].second, *style.current_line_number_color) << "a frame at full alpha";
}

// ---------------------------------------------------------------------------
// The scrollbar's record

TEST(TextElementScrollbar, TheViewportLeavesTheGutterOutAndTakesTheInsetsIn) {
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
    EXPECT_EQ(record.viewport, (Bounds<Pixels>{{b.origin.x, b.origin.y - px(4)}, {px(306), px(112)}}))
        << "no gutter: the viewport starts at the text's edge";
    EXPECT_EQ(record.content_size.width, px(30 + 6 + 10)) << "a short line does not scroll sideways";
    EXPECT_LT(record.content_size.height, record.viewport.size.height);
    EXPECT_FALSE(record.soft_wrap);
    h.run([&](auto& s, Window&, auto& cx) { s.set_soft_wrap(true, cx); });
    h.frame();
    EXPECT_TRUE(h.state().scrollbar_layout_cell()->soft_wrap);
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
  const Pixels g = px(2) + gutter - px(6);
  const ScrollbarLayout record = *h.state().scrollbar_layout_cell();
  EXPECT_EQ(record.viewport.origin.x, h.last().text_bounds.origin.x + g);
  EXPECT_EQ(record.viewport.size.width, px(300) - g + px(6));
  EXPECT_EQ(record.content_size.width, gutter + px(500) + px(10) - g + px(6) + px(10))
      << "a line past the width: the gutter, the line and its room";
  EXPECT_FALSE(record.soft_wrap);
  EXPECT_EQ(h.state().scroll_handle().offset(), record.scroll_offset) << "the handle holds the frame's offset";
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
    for (int i = 0; i < 4; ++i) {
      frame();
      if (!asks_for_frame())
        return;
    }
  }
  fendrel::testing::TestWindow& platform() { return fendrel::testing::test_window(cx, window); }
  Point<Pixels> outside() { return {px(390), px(290)}; }
  Point<Pixels> origin() { return last().text_bounds.origin; }
  Pixels gutter() { return last().last_layout.text_left; }
  // Inside the gutter, left of the chevrons, on display row `row`.
  Point<Pixels> in_gutter(std::size_t row) {
    return {origin().x + px(1), origin().y + line_height() * (static_cast<float>(row) + 0.5f)};
  }
  // The centre of the chevron box on display row `row`.
  Point<Pixels> chevron(std::size_t row) {
    return {origin().x + gutter() - px(22) + px(7), origin().y + line_height() * (static_cast<float>(row) + 0.5f)};
  }
  void move_to(Point<Pixels> at) {
    platform().simulate_input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
    cx.run_until_parked();
  }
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
      if (sprite.bounds.size.width.value() == 14.0f && sprite.bounds.size.height.value() == 14.0f)
        out.push_back(sprite);
    }
    std::ranges::sort(out, {}, [](const fendrel::MonochromeSprite& sprite) { return sprite.bounds.origin.y.value(); });
    return out;
  }
  // The display rows the drawn chevrons sit on.
  std::vector<std::size_t> rows_drawn() {
    std::vector<std::size_t> rows;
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
  EXPECT_NE(mixed[0].tile, mixed[1].tile) << "the folded block's chevron is the other icon";
  EXPECT_EQ(mixed[1].tile, open[1].tile) << "an open block keeps the down chevron";
}

TEST(TextElementFolds, AClickFoldsAndTheNextFrameShowsTheFold) {
  FoldsHarness h;
  const std::size_t rows = h.state().display_map().display_row_count();

  // A chevron that was not drawn has no listener: the press folds nothing.
  h.press(h.chevron(1));
  EXPECT_FALSE(h.state().display_map().fold_map().is_folded(1));

  h.move_to(h.in_gutter(1));
  h.frame();
  h.press(h.chevron(1));
  EXPECT_TRUE(h.state().display_map().fold_map().is_folded(1));
  EXPECT_TRUE(h.dirty()) << "the fold asks for a frame";
  h.frame();
  EXPECT_EQ(h.folds(), (FoldSeen{{1, true}, {6, false}})) << "the next frame points it right";
  EXPECT_EQ(h.state().display_map().display_row_count(), rows - 2) << "lines 2 and 3 hidden";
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
      EXPECT_EQ(left, h.origin().x + px(2)) << "2 px right of the element's left edge";
    }
  }
}

}  // namespace
}  // namespace fendrel_base::input
