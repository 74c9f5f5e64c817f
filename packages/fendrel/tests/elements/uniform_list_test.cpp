// The uniform list: serving item-scroll requests (one table over both ways
// of asking), the visible range, and the list in a window over the test
// platform: rows drawn, offsets corrected, requests dropped, reversed lists,
// sizing from the items, and a uniform list inside a variable-height list.
#include "fendrel/elements/uniform_list.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/list.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::open_view;
using testing::size_of;
using testing::test_window;

// A thousand rows of 20 px are 20000 px of content, so in a viewport of 200 px offsets run from 0
// to -19800. The function is called directly with numbers, without a window.
TEST(UniformListScroll, RequestsAgainstAThousandRowsOfTwentyInTwoHundred) {
  struct Case {
    const char* name;
    // The values in order are the item, the alignment, the number of rows to keep clear above the
    // item, and whether to scroll even if the item is already in view.
    DeferredItemScroll request;
    bool reversed;
    float from;
    float to;
  };
  // For item 75, Top gives 75 × 20 = 1500, Bottom 76 × 20 - 200 = 1320, and Center 1510, the
  // middle of the row, less 100 = 1410. Keeping two rows clear takes 40 px off the top: Top stops
  // at 1460, and Center uses the 160 px left, whose middle is at 120, giving 1510 - 120 = 1390.
  // Item 51 at 1020 would lie under those 40 px when the view starts at 1000, so it counts as
  // hidden and the view moves to 980. In a reversed list item i is row 999 - i.
  const Case cases[] = {
      {"top", {75, ItemScrollAlignment::Top}, false, -1000, -1500},
      {"bottom", {75, ItemScrollAlignment::Bottom}, false, -1000, -1320},
      {"center", {75, ItemScrollAlignment::Center}, false, -1000, -1410},
      {"nearest, in view", {52, ItemScrollAlignment::Nearest}, false, -1000, -1000},
      {"top, in view", {52, ItemScrollAlignment::Top}, false, -1000, -1000},
      {"strict top, in view", {52, ItemScrollAlignment::Top, 0, true}, false, -1000, -1040},
      {"nearest, partly above", {49, ItemScrollAlignment::Nearest}, false, -990, -980},
      {"nearest, partly below", {60, ItemScrollAlignment::Nearest}, false, -1010, -1020},
      {"nearest, far below", {300, ItemScrollAlignment::Nearest}, false, -1000, -5820},
      {"top near the end is clamped", {995, ItemScrollAlignment::Top}, false, -1000, -19800},
      {"center on the first item is clamped", {0, ItemScrollAlignment::Center}, false, -1000, 0},
      {"two rows kept above", {75, ItemScrollAlignment::Top, 2}, false, -1000, -1460},
      {"two rows kept above, item in view but under them", {51, ItemScrollAlignment::Top, 2}, false, -1000, -980},
      {"center with rows kept above", {75, ItemScrollAlignment::Center, 2}, false, -1000, -1390},
      {"reversed: item 0 is the last row", {0, ItemScrollAlignment::Top}, true, 0, -19800},
      {"reversed: the last item is row 0", {999, ItemScrollAlignment::Top}, true, -1000, 0},
      {"reversed: beyond the end is row 0", {5000, ItemScrollAlignment::Top}, true, -1000, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(serve_item_scroll(c.request, c.reversed, 1000, px(20), px(200), px(c.from)).value(), c.to)
        << c.name;
}

// Five rows take 100 px of 200, so the limit of the offset is 0, and even a strict request cannot
// go past it. The tall row 2 spans 600 to 900 around a view of 650 to 850, and the offset goes to
// its top at -600.
TEST(UniformListScroll, ShortListsAndTallItemsClamp) {
  // Five rows of 20 fit in 200: nothing can scroll.
  EXPECT_FLOAT_EQ(serve_item_scroll({4, ItemScrollAlignment::Top}, false, 5, px(20), px(200), px(0)).value(), 0);
  EXPECT_FLOAT_EQ(
      serve_item_scroll({4, ItemScrollAlignment::Top, 0, true}, false, 5, px(20), px(200), px(0)).value(), 0);
  // A 300 px row sticking out at both ends counts as above: to the top.
  EXPECT_FLOAT_EQ(serve_item_scroll({2, ItemScrollAlignment::Nearest}, false, 10, px(300), px(200), px(-650)).value(),
                  -600);
}

// The range is half-open: last is one past the final row that meets the viewport, and a row counts
// even if it is only partly inside.
TEST(UniformListRange, RowsThatMeetTheViewport) {
  struct Case {
    std::size_t count;
    float item;
    float padding_top;
    float offset;
    std::size_t first;
    std::size_t last;
  };
  // At -1010 the view covers 1010 to 1210: 50.5 rounds down to 50 and 60.5 rounds up to 61. With
  // 10 px of padding and an offset of -25 the start is (25 - 10) / 20, so row 0, but the end is
  // still 225 / 20 rounded up, 12, as without padding. A positive offset of 100 pushes the rows
  // down and leaves 100 px for five of them. Rows of zero height cannot be divided by, so the
  // whole count is returned.
  const Case cases[] = {
      {1000, 20, 0, -1000, 50, 60},
      {1000, 20, 0, -1010, 50, 61},
      {1000, 20, 10, -25, 0, 12},  // a row seen only under the padding still counts
      {1000, 20, 0, -25, 1, 12},
      {5, 20, 0, 0, 0, 5},
      {5, 0, 0, 0, 0, 5},  // zero-height rows are all visible
      {1000, 20, 0, 100, 0, 5},
  };
  for (const Case& c : cases) {
    const auto [first, last] = uniform_visible_range(c.count, px(c.item), px(200), px(c.padding_top), px(c.offset));
    EXPECT_EQ(first, c.first) << c.offset;
    EXPECT_EQ(last, c.last) << c.offset;
  }
}

// ---------------------------------------------------------------------------
// In a window

struct Calls {
  // Holds one entry per call of the row callback in the order of the calls, including those made
  // to measure a single row.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t count = 1000;
  float row_height = 20;
  // When unset, the view measures item 0.
  std::optional<std::size_t> measured_item;
  // With FromStyle the view also gives the list a fixed size of 200 × 200; with FromItems it sets
  // none.
  UniformListSizing sizing = UniformListSizing::FromStyle;
  std::optional<DefiniteLength> padding;
  UniformListWidth width = UniformListWidth::FitViewport;
  // Rows this wide, else as wide as the list.
  std::optional<float> row_width;
};

struct UniformView {
  UniformListScrollHandle handle;
  std::shared_ptr<Calls> calls;

  Div render(Window&, Context<UniformView>&) {
    UniformList list = uniform_list(
        ElementId::name(SharedString("rows")), calls->count,
        [calls = calls](std::size_t from, std::size_t to, Window&, App&) {
          // Logged before the rows are built, with the range exactly as the list asked for it.
          calls->ranges.emplace_back(from, to);
          std::vector<AnyElement> rows;
          for (std::size_t i = from; i < to; ++i)
            rows.push_back(into_any_element(div()
                                                .size(Size<Length>{calls->row_width
                                                                       ? Length(px(*calls->row_width))
                                                                       : Length(DefiniteLength::from_fraction(1)),
                                                                   Length(px(calls->row_height))})
                                                .background(Fill(Hsla{0.1f * static_cast<float>(i % 10), 1, 0.5f, 1}))));
          return rows;
        });
    // Builders hand back the list itself, so each result moves into a new
    // value before it replaces the old one.
    UniformList tracked = std::move(list)
                              .track_scroll(handle)
                              .with_sizing(calls->sizing)
                              .with_width(calls->width)
                              .with_measured_item(calls->measured_item.value_or(0));
    // Padding is set only when a test asks for it, so the other tests work with rows that start at
    // 0.
    if (calls->padding) {
      UniformList padded = std::move(tracked).padding(*calls->padding);
      tracked = std::move(padded);
    }
    // A fixed size is left out for FromItems, because the list is then meant to get its height
    // from its rows.
    if (calls->sizing == UniformListSizing::FromStyle) {
      UniformList sized = std::move(tracked).size(size_of(200, 200));
      tracked = std::move(sized);
    }
    // Wheel lines are 20 px, as the text's lines.
    TextStyleRefinement lines;
    lines.line_height = DefiniteLength(px(20));
    return div().size(size_of(200, 200)).text(lines).child(std::move(tracked));
  }
};

// Keeps the scroll handle and the calls outside the window, so a test can set them before open()
// or between two draws and read the results after draw().
class UniformListWindow : public ::testing::Test {
 protected:
  // The view gets copies of the handle and of the shared pointer, both of which still refer to the
  // fixture's state. The window is as large as the list, so quad positions in the scene are also
  // positions in the list.
  void open() {
    handle = open_view<UniformView>(cx, [&](Context<UniformView>&) { return UniformView{scroll, calls}; },
                                    {px(200), px(200)});
  }
  // The log is cleared first, so it holds the calls of this frame alone. The render is forced
  // because the tests change the settings behind the view's back, and nothing tells the window
  // that it is out of date.
  void draw() {
    calls->ranges.clear();
    test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // The range of the visible rows: the last range asked for.
  std::pair<std::size_t, std::size_t> drawn_range() const {
    // Relies on the visible rows being asked for after the measured one. With no calls at all it
    // gives 0 to 0.
    return calls->ranges.empty() ? std::pair<std::size_t, std::size_t>{} : calls->ranges.back();
  }
  // The row backgrounds are the only fills in this view, so there is one quad per drawn row, in
  // the order of painting.
  std::vector<float> drawn_tops() {
    std::vector<float> tops;
    for (const Quad& quad : test_window(cx, handle).last_drawn_scene()->quads())
      tops.push_back(quad.bounds.origin.y.value());
    return tops;
  }

  testing::TestAppContext cx;
  UniformListScrollHandle scroll;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  AnyWindowHandle handle;
};

TEST_F(UniformListWindow, DrawsOnlyTheRowsInView) {
  open();
  scroll.set_offset({px(0), px(-1000)});
  draw();
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{50, 60}));
  std::vector<float> expected;
  // Row 50 sits at 0 once the offset of -1000 is applied, and the following rows are 20 px apart,
  // down to 180.
  for (int i = 0; i < 10; ++i)
    expected.push_back(20.0f * static_cast<float>(i));
  EXPECT_EQ(drawn_tops(), expected);
  ASSERT_TRUE(scroll.last_sizes());
  // The second of the two sizes is that of the content, 1000 × 20. The largest offset is reported
  // as a positive 19800 although the offsets themselves are negative.
  EXPECT_FLOAT_EQ(scroll.last_sizes()->second.height.value(), 20000.0f);
  EXPECT_FLOAT_EQ(scroll.max_offset().y.value(), 19800.0f);
}

TEST_F(UniformListWindow, ARequestIsServedOnceAtTheNextFrame) {
  open();
  scroll.set_offset({px(0), px(-1000)});
  draw();
  scroll.request_scroll_to_item(75, ItemScrollAlignment::Top);
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -1000.0f) << "never at once";
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -1500.0f);
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{75, 85}));
  EXPECT_FALSE(scroll.has_pending_scroll());
  // Moves away from the served item by hand. If the request were still there, the next frame would
  // jump back to -1500.
  scroll.set_offset({px(0), px(-100)});
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -100.0f) << "the request was used up";
}

TEST_F(UniformListWindow, AnEmptyListRendersNothingAndDropsItsRequest) {
  calls->count = 0;
  open();
  // Item 30 does not exist yet. Once the list has 100 rows it would be a valid target at -600, so
  // an offset still at 0 shows that the request was dropped and not put off.
  scroll.request_scroll_to_item(30, ItemScrollAlignment::Top);
  draw();
  EXPECT_TRUE(calls->ranges.empty()) << "the rendering function is not called";
  EXPECT_FALSE(scroll.has_pending_scroll());
  calls->count = 100;
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), 0.0f) << "not served later";
}

TEST_F(UniformListWindow, ShrinkingPullsTheOffsetBack) {
  open();
  // The end of item 999 is the end of the content, so this scrolls as far down as possible, to
  // 20000 - 200 = 19800.
  scroll.request_scroll_to_item(999, ItemScrollAlignment::Bottom);
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -19800.0f);
  // With 500 rows the content is 10000 px and the limit becomes 9800, so the old offset lies far
  // beyond the end. The view then starts at 9800 / 20 = row 490, and row 499 lands at 9980 - 9800
  // = 180.
  calls->count = 500;
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -9800.0f);
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{490, 500}));
  EXPECT_FLOAT_EQ(drawn_tops().back(), 180.0f) << "the last row sits at the bottom";
}

TEST_F(UniformListWindow, AMeasuredIndexBeyondTheEndMeasuresTheLastItem) {
  calls->count = 30;
  calls->measured_item = 500;
  open();
  draw();
  ASSERT_FALSE(calls->ranges.empty());
  // The first call of a frame is the one that measures. Index 500 is brought down to 29, the last
  // of 30, so the callback is never asked for an item that does not exist.
  EXPECT_EQ(calls->ranges.front(), (std::pair<std::size_t, std::size_t>{29, 30}));
}

TEST_F(UniformListWindow, AReversedListStartsWithTheLastItem) {
  calls->count = 100;
  // The direction belongs to the scroll handle and is set before the window opens, so the first
  // frame is already reversed.
  scroll.set_reversed(true);
  open();
  draw();
  // Row 0 shows item 99, so the ten rows at the top are items 90 to 99. The callback still gets an
  // ascending range of items, not row numbers.
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{90, 100}));
  scroll.request_scroll_to_item(0, ItemScrollAlignment::Top);
  draw();
  // Item 0 is row 99, whose top at 1980 is past the limit of 2000 - 200, so the offset stops at
  // -1800.
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -1800.0f) << "item 0 is at the end";
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{0, 10}));
}

TEST_F(UniformListWindow, ZeroHeightRowsAreAllVisible) {
  calls->count = 7;
  // Rows without height must not lead to a division by zero or an empty range; the list asks for
  // all seven.
  calls->row_height = 0;
  open();
  draw();
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{0, 7}));
}

TEST_F(UniformListWindow, SizedFromItsItems) {
  calls->count = 4;
  calls->sizing = UniformListSizing::FromItems;
  open();
  draw();
  EXPECT_EQ(drawn_range(), (std::pair<std::size_t, std::size_t>{0, 4}));
  ASSERT_TRUE(scroll.last_sizes());
  // The first of the two sizes is that of the list itself. No size was set, so the 80 px can only
  // come from the rows, although the window would offer 200.
  EXPECT_FLOAT_EQ(scroll.last_sizes()->first.height.value(), 80.0f) << "four rows of 20";
}

TEST_F(UniformListWindow, TopPaddingIsCountedForTheFirstRow) {
  calls->padding = DefiniteLength(px(10));
  open();
  // With the padding row 0 spans 10 to 30, so 5 px of it still show at an offset of -25. Without
  // the padding it would end at 20, and row 1 would be the first.
  scroll.set_offset({px(0), px(-25)});
  draw();
  EXPECT_EQ(drawn_range().first, 0u);
}

// Content as wide as the viewport, or as the measured item when it is
// wider: only then do the rows follow a horizontal offset.
TEST(UniformListWidthMode, GrowToItemScrollsRowsWiderThanTheViewport) {
  struct Case {
    const char* what;
    UniformListWidth width;
    float row_width;
    float content_width;
    float offset_x;
  };
  // Rows of 500 px in a 200 px viewport leave 300 px to scroll, so -120 stands. Rows of 150 px are
  // narrower than the viewport; the content is then 200 px wide, there is no room to scroll, and
  // the offset goes back to 0.
  const Case cases[] = {
      {"fit: wide rows are cut at the viewport", UniformListWidth::FitViewport, 500, 200, 0},
      {"grow: wide rows scroll", UniformListWidth::GrowToItem, 500, 500, -120},
      {"grow: narrow rows take the viewport and the offset returns", UniformListWidth::GrowToItem, 150, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestAppContext cx;
    UniformListScrollHandle scroll;
    auto calls = std::make_shared<Calls>();
    calls->width = c.width;
    calls->row_width = c.row_width;
    const AnyWindowHandle window = open_view<UniformView>(
        cx, [&](Context<UniformView>&) { return UniformView{scroll, calls}; }, {px(200), px(200)});
    test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
    ASSERT_TRUE(scroll.last_sizes());
    EXPECT_FLOAT_EQ(scroll.last_sizes()->second.width.value(), c.content_width);
    // The offset is set after a first frame has established the content width. Two frames follow,
    // so what is read below was drawn from an offset that the frame before had already corrected.
    scroll.set_offset({px(-120), px(0)});
    test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
    test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
    std::vector<float> lefts;
    for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads())
      lefts.push_back(quad.bounds.origin.x.value());
    ASSERT_FALSE(lefts.empty());
    EXPECT_EQ(lefts.front(), c.offset_x) << "the first row's left edge";
    // The stored offset is compared only in the mode that scrolls sideways. For the other mode the
    // test looks at where the row is drawn and makes no claim about the handle.
    if (c.width == UniformListWidth::GrowToItem) {
      EXPECT_FLOAT_EQ(scroll.offset().x.value(), c.offset_x);
    }
  }
}

TEST_F(UniformListWindow, TheWheelMovesTheSharedOffset) {
  open();
  // Whole lines glide over the next frames unless motion is reduced.
  cx.update([](App& app) { app.set_reduced_motion(true); });
  // The pointer is placed over the list, at the same point the wheel events below carry, and a
  // frame is drawn before they are sent.
  test_window(cx, handle).simulate_mouse_position({px(50), px(50)});
  test_window(cx, handle).simulate_resize({px(200), px(200)});
  draw();
  testing::in_window(cx, handle, [](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(50), px(50)}, ScrollDelta::lines({0, -3}), {}, {}}, app);
  });
  // Three lines of 20 px, read without drawing a frame first: the event itself changes the offset
  // held by the handle.
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -60.0f);
  testing::in_window(cx, handle, [](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(50), px(50)}, ScrollDelta::pixels({px(0), px(500)}), {}, {}},
                                app);
  });
  // The 500 px upwards from -60 go past the top. The offset is compared only after this frame,
  // which brings it back to 0.
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), 0.0f) << "not above the top, from the next prepaint on";
}

// A variable-height list whose rows each hold a uniform list: measuring a
// row lays the inner list's item out as a root of its own while the row is
// itself being laid out as one.
struct NestedView {
  ListState state;

  List render(Window&, Context<NestedView>&) {
    return list(state,
                [](std::size_t ix, Window&, App&) {
                  // The outer index serves as the id of the inner list, so the lists in different
                  // rows do not share an identity. Five rows of 12 px fill the 60 px of the outer
                  // row exactly.
                  return into_any_element(
                      div().size(size_of(200, 60)).child(
                          uniform_list(ElementId::integer(ix), 5,
                                       [](std::size_t from, std::size_t to, Window&, App&) {
                                         std::vector<AnyElement> rows;
                                         for (std::size_t i = from; i < to; ++i)
                                           rows.push_back(into_any_element(
                                               div().size(size_of(100, 12)).background(Fill(Hsla{0, 1, 0.5f, 1}))));
                                         return rows;
                                       })
                              .with_sizing(UniformListSizing::FromItems)));
                })
        .size(size_of(200, 200));
  }
};

// In the fourth outer row, from 180 to 240, the inner rows start at 180, 192, 204, 216 and 228.
// Two of them start above the edge at 200, which gives 3 × 5 + 2 = 17 quads.
TEST(UniformListNested, InsideAVariableHeightListRowsAreMeasuredAndDrawn) {
  testing::TestAppContext cx;
  ListState state(10, ListGravity::Top, px(0));
  const AnyWindowHandle handle =
      open_view<NestedView>(cx, [&](Context<NestedView>&) { return NestedView{state}; }, {px(200), px(200)});
  test_window(cx, handle).simulate_request_frame();
  // Four rows of 60 px meet the 200 px list, each with five inner rows of
  // 12 px; the last three inner rows of the fourth lie below the list and
  // are clipped away.
  EXPECT_EQ(test_window(cx, handle).last_drawn_scene()->quads().size(), 17u);
  // The height adds up the outer rows measured so far, four of 60 px. The other six of the ten
  // have not been laid out and add nothing.
  EXPECT_FLOAT_EQ(state.items().summary().height, 240.0f);
}

}  // namespace
}  // namespace fendrel
