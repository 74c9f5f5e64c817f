// The list in a window over the test platform: which items are drawn and
// measured, pulling back at the end, gravity, pending anchors, following the
// end, autoscroll from inside an item, wheel scrolling, the adding up of one
// frame's wheel deltas and the glide.
#include "fendrel/elements/list.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "list_fixture.h"

namespace fendrel {
namespace {

using list_tests::index_range;
using list_tests::ListWindow;
using list_tests::uniform_heights;

ListOffset offset_at(std::size_t ix, float offset = 0) { return {ix, Pixels(offset)}; }

std::vector<float> tops_from(float first, std::size_t count, float step) {
  std::vector<float> tops;
  for (std::size_t i = 0; i < count; ++i)
    tops.push_back(first + step * static_cast<float>(i));
  return tops;
}

TEST(ListLayout, DrawsTheViewportAndMeasuresTheOverdrawAroundIt) {
  ListWindow w(ListState(100, ListGravity::Top, px(100)), uniform_heights(100, 50));
  w.state.jump_to_item(10);
  w.draw();
  EXPECT_EQ(w.drawn_tops(), tops_from(0, 6, 50)) << "items 10 to 15 fill the 300 px";
  EXPECT_EQ(w.measured(), index_range(8, 18)) << "16 and 17 below, 8 and 9 above";
  // Measured items in the margins are not rendered again.
  w.draw();
  EXPECT_EQ(w.rows->rendered, index_range(10, 16));
  EXPECT_EQ(w.state.scroll_position(), offset_at(10));
}

TEST(ListLayout, APositionPastTheEndIsPulledBack) {
  struct Case {
    const char* name;
    ListGravity gravity;
    std::size_t count;
    ListOffset start;
    std::optional<DefiniteLength> padding;
    std::optional<ListOffset> stored;
    std::vector<float> tops;
  };
  const Case cases[] = {
      {"past the end", ListGravity::Top, 100, offset_at(98), std::nullopt, offset_at(94), tops_from(0, 6, 50)},
      {"bottom padding counts", ListGravity::Top, 100, offset_at(99), DefiniteLength(px(10)), offset_at(94, 20),
       tops_from(-10, 6, 50)},
      {"short content at the top", ListGravity::Top, 3, offset_at(2, 10), std::nullopt, offset_at(0), tops_from(0, 3, 50)},
      {"short content at the bottom", ListGravity::Bottom, 3, offset_at(3), std::nullopt, std::nullopt,
       tops_from(150, 3, 50)},
      {"the bottom's end", ListGravity::Bottom, 100, offset_at(100), std::nullopt, std::nullopt, tops_from(0, 6, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w(ListState(c.count, c.gravity, px(0)), uniform_heights(c.count, 50), 300, c.padding);
    w.state.inner()->borrow_mut()->scroll_top = c.start;
    w.draw();
    EXPECT_EQ(w.state.inner()->borrow()->scroll_top, c.stored);
    EXPECT_EQ(w.drawn_tops(), c.tops);
  }
}

TEST(ListLayout, AShrinkingItemKeepsItsAnchorWithinItsNewHeight) {
  ListWindow w(ListState(20, ListGravity::Top, px(0)), uniform_heights(20, 100));
  w.state.inner()->borrow_mut()->scroll_top = offset_at(3, 80);
  w.draw();
  w.rows->heights[3] = 50;
  w.state.remeasure_items_with_scroll_anchor(3, 4);
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), offset_at(3, 50));
  EXPECT_FALSE(w.state.inner()->borrow()->pending_anchor.has_value());
  // An anchor for another item than the top one is dropped.
  w.state.inner()->borrow_mut()->pending_anchor = PendingAnchor{5, px(30)};
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), offset_at(3, 50));
  EXPECT_FALSE(w.state.inner()->borrow()->pending_anchor.has_value());
}

TEST(ListLayout, FollowingTheEndShowsNewItemsAndPausesWhenTheUserScrollsUp) {
  ListWindow w(ListState(10, ListGravity::Top, px(0)), uniform_heights(40, 50));
  w.state.follow_end();
  w.draw();
  EXPECT_EQ(w.drawn_tops(), tops_from(0, 6, 50));
  EXPECT_EQ(w.state.scroll_position(), offset_at(4));

  w.state.splice(10, 10, 2);
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), offset_at(6)) << "the new last item sits at the bottom";

  w.state.scroll_by(px(-75));
  EXPECT_EQ(w.state.end_following(), EndFollowing::Paused);
  w.draw();
  const ListOffset paused = w.state.scroll_position();
  EXPECT_EQ(paused, offset_at(4, 25));
  w.state.splice(12, 12, 3);
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), paused) << "the view keeps its place while items arrive";
  EXPECT_EQ(w.state.end_following(), EndFollowing::Paused);

  // Back to within a pixel of the end: following resumes.
  w.state.inner()->borrow_mut()->scroll_top = offset_at(9, 49.5f);
  w.draw();
  EXPECT_TRUE(w.state.is_following_end());
  w.state.splice(15, 15, 1);
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), offset_at(10));
}

TEST(ListLayout, VisibleRowsStayInPlaceWhileRowsAboveThemChange) {
  ListWindow w(ListState(1000, ListGravity::Top, px(320)), uniform_heights(1000, 30));
  w.state.jump_to_item(500);
  w.draw();
  w.state.scroll_by(px(45));
  w.draw();
  ASSERT_EQ(w.state.scroll_position(), offset_at(501, 15));
  const std::vector<float> before = w.drawn_tops();

  // Rows arrive above, and rows above grow; the top row is still the top row.
  w.rows->heights.insert(w.rows->heights.begin(), 50, 70.0f);
  w.state.splice(0, 0, 50);
  for (std::size_t i = 0; i < 400; ++i)
    w.rows->heights[i] = 44;
  w.state.remeasure_items_with_scroll_anchor(0, 400);
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), offset_at(551, 15));
  EXPECT_EQ(w.drawn_tops(), before);
  EXPECT_EQ(w.rows->rendered.front(), 551u) << "the first row drawn is the same row";

  // Jumping elsewhere and back lands on the same rows again.
  w.state.jump_to_item(10);
  w.draw();
  w.state.jump_to_item(551);
  w.state.scroll_by(px(15));
  w.draw();
  EXPECT_EQ(w.drawn_tops(), before);
}

TEST(ListLayout, AListNoTallerThanItsPaddingDrawsNothing) {
  ListWindow w(ListState(10, ListGravity::Top, px(0)), uniform_heights(10, 50), 20, DefiniteLength(px(10)));
  w.draw();
  EXPECT_TRUE(w.drawn_tops().empty());
}

TEST(ListLayout, ANewWidthMeasuresEveryItemAgainButANewHeightDoesNot) {
  ListWindow w(ListState(100, ListGravity::Top, px(100)), uniform_heights(100, 50));
  w.draw();
  w.draw();
  EXPECT_EQ(w.rows->rendered, index_range(0, 6));
  *w.size = testing::size_of(200, 250);
  w.draw();
  EXPECT_EQ(w.rows->rendered, index_range(0, 5)) << "a height change renders only what is visible";
  *w.size = testing::size_of(150, 250);
  w.draw();
  EXPECT_EQ(w.rows->rendered, index_range(0, 7)) << "a width change measures the overdraw again";
}

// An element that asks, once, to have an area around itself scrolled into
// view while it prepaints (as a text cursor does).
struct AutoscrollProbe {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  std::shared_ptr<bool> asked;
  float shift = 0;
  // The area's top in the window, in place of the probe's own top shifted.
  std::optional<float> top = std::nullopt;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    Style style;
    style.size = testing::size_of(10, 20);
    return {window.request_layout(style, {}, app), {}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&, Window& window, App&) {
    if (!*asked) {
      *asked = true;
      window.request_autoscroll({{bounds.origin.x, top ? px(*top) : bounds.origin.y + px(shift)}, bounds.size});
    }
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

TEST(ListLayout, AnItemAsksToBeScrolledIntoView) {
  struct Case {
    const char* name;
    ListOffset start;
    std::size_t item;
    float shift;
    ListOffset answer;
    std::optional<float> top = std::nullopt;
  };
  const Case cases[] = {
      // The area's bottom at 100 + 400 + 20 = 520 meets the viewport's bottom.
      {"below the viewport", offset_at(0), 2, 400, offset_at(2, 120)},
      // The area's top 120 px above item 10's top comes to the viewport's top.
      {"above the viewport", offset_at(10), 10, -120, offset_at(7, 30)},
      {"above everything", offset_at(1), 1, -120, offset_at(0, 0)},
      // Item 1 stands at the list's top, at +0: a top of -0 lies above it in
      // the order of floats, and the walk takes an offset of -0 as negative.
      {"a top of -0 above an item at +0", offset_at(1), 1, 0, offset_at(0, 50), -0.0f},
      {"a top of +0 at an item at +0", offset_at(1), 1, 0, offset_at(1), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w(ListState(40, ListGravity::Top, px(0)), uniform_heights(40, 50));
    auto asked = std::make_shared<bool>(false);
    w.rows->decorate = [&](std::size_t ix, Div row) {
      if (ix == c.item)
        return into_any_element(std::move(row).child(AutoscrollProbe{asked, c.shift, c.top}));
      return into_any_element(std::move(row));
    };
    w.state.inner()->borrow_mut()->scroll_top = c.start;
    w.draw();
    EXPECT_TRUE(*asked);
    EXPECT_EQ(w.state.scroll_position(), c.answer);
  }
}

TEST(ListLayout, ARequestFromOutsideTheListIsDropped) {
  ListWindow w(ListState(40, ListGravity::Top, px(0)), uniform_heights(40, 50));
  w.draw();
  w.in_window([](Window& window, App&) { window.request_autoscroll({{px(0), px(900)}, {px(10), px(10)}}); });
  w.draw();
  EXPECT_EQ(w.state.scroll_position(), offset_at(0));
}

TEST(ListLayout, AFocusedItemFarAwayIsStillRendered) {
  ListWindow w(ListState(100, ListGravity::Top, px(0)), uniform_heights(100, 50));
  w.draw();
  std::optional<FocusHandle> focus;
  w.in_window([&](Window& window, App& app) {
    focus.emplace(app.focus_handles());
    auto inner = w.state.inner()->borrow_mut();
    std::vector<ListItem> items = inner->items.items();
    items[50].focus_handle = *focus;
    items[80].focus_handle = FocusHandle(app.focus_handles());
    inner->items = ListItems::from_items(items);
    window.focus(*focus);
  });
  w.draw();
  std::vector<std::size_t> expected = index_range(0, 6);
  expected.push_back(50);
  EXPECT_EQ(w.rows->rendered, expected) << "after the visible rows, only the focused one";
  EXPECT_EQ(w.drawn_tops().size(), 6u) << "it is clipped by the list";
  EXPECT_TRUE(w.state.items().items()[50].focus_handle.has_value()) << "its record is kept";
}

// ---------------------------------------------------------------------------
// Wheel and glide

class ListWheel : public ::testing::Test {
 protected:
  ListWheel() : w(ListState(100, ListGravity::Top, px(0)), uniform_heights(100, 50)) {
    // The pointer rests over the list.
    testing::test_window(w.cx, w.handle).simulate_mouse_position({px(100), px(100)});
    testing::test_window(w.cx, w.handle).simulate_resize({px(200), px(300)});
  }

  // The first frame, after which every row's height is known (the rows out
  // of sight through the uniform hint).
  void first_draw() {
    w.draw();
    w.state.apply_uniform_item_height(px(50));
    w.draw();
  }
  void wheel(ScrollDelta delta) {
    w.in_window([&](Window& window, App& app) {
      window.dispatch_mouse_event(ScrollWheelEvent{{px(100), px(100)}, delta, {}, TouchPhase::Moved}, app);
    });
  }
  void wheel_pixels(float y) { wheel(ScrollDelta::pixels({px(0), px(y)})); }
  void wheel_lines(float y) { wheel(ScrollDelta::lines({0, y})); }
  float offset() { return w.state.inner()->borrow()->pixel_offset(w.state.scroll_position()); }
  // Frames at 60 per second until the glide has run out.
  int glide_frames() {
    int frames = 0;
    while (w.state.inner()->borrow()->smooth.is_running() && frames < 100) {
      w.cx.advance_clock(std::chrono::milliseconds(16));
      w.frame();
      ++frames;
    }
    return frames;
  }

  ListWindow w;
};

TEST_F(ListWheel, PixelDeltasScrollAtOnceAndStopAtBothEnds) {
  first_draw();
  struct Case {
    float delta;
    float offset;
  };
  const Case cases[] = {{-60, 60}, {-1000, 1060}, {100, 960}, {2000, 0}, {-100000, 4700}, {-10, 4700}};
  for (const Case& c : cases) {
    wheel_pixels(c.delta);
    w.draw();
    EXPECT_FLOAT_EQ(offset(), c.offset) << c.delta;
  }
}

TEST_F(ListWheel, EventsOfOneFrameAddUpOrTheLaterWins) {
  w.state.jump_to_item(4);
  first_draw();
  wheel_pixels(-30);
  wheel_pixels(-20);
  EXPECT_FLOAT_EQ(offset(), 250) << "same direction: the sum from the frame's position";
  w.draw();
  wheel_pixels(-30);
  wheel_pixels(20);
  EXPECT_FLOAT_EQ(offset(), 230) << "opposite directions: the later one";
}

// A delta that is no number, or that becomes none in pixels or when added
// up, leaves the list where it is; the next event of the frame still counts
// from the frame's position.
TEST_F(ListWheel, ADeltaThatIsNoNumberIsDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float largest = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    std::vector<ScrollDelta> deltas;
    float offset;
  };
  const Case cases[] = {
      {"not a number", {ScrollDelta::pixels({px(0), px(nan)})}, 200},
      {"not a number sideways", {ScrollDelta::pixels({px(nan), px(-30)})}, 200},
      {"infinite", {ScrollDelta::pixels({px(0), px(-inf)})}, 200},
      {"lines that are past the largest float in pixels", {ScrollDelta::lines({0, -largest / 2})}, 200},
      {"a sum past the largest float",
       {ScrollDelta::pixels({px(0), px(-largest)}), ScrollDelta::pixels({px(0), px(-largest)})}, 4700},
      {"then a finite one", {ScrollDelta::pixels({px(0), px(nan)}), ScrollDelta::pixels({px(0), px(-30)})}, 230},
  };
  w.state.jump_to_item(4);
  first_draw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.state.jump_to_item(4);
    w.draw();
    for (const ScrollDelta& delta : c.deltas)
      wheel(delta);
    w.draw();
    EXPECT_FLOAT_EQ(offset(), c.offset);
    EXPECT_FALSE(w.state.inner()->borrow()->smooth.is_running());
  }
}

TEST(ListWheelDeltas, OneFramesDeltasAddUpOnlyWhileTheyGoTheSameWay) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float accumulated;
    float event;
    float expected;  // not a number: the event's own
  };
  const Case cases[] = {
      {"same way", -10, -15, -25},
      {"the other way", -10, 15, 15},
      {"+0 goes with a positive delta", 0.0f, 5, 5},
      {"-0 goes with a negative delta", -0.0f, -5, -5},
      {"+0 and -0 differ", 0.0f, -0.0f, -0.0f},
      {"an accumulated value that is not a number matches nothing", nan, 5, 5},
      {"nor does an event that is not a number", 5, nan, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScrollDelta pixels = coalesce_scroll_delta(ScrollDelta::pixels({px(c.accumulated), px(c.accumulated)}),
                                                     ScrollDelta::pixels({px(c.event), px(c.event)}));
    const ScrollDelta lines =
        coalesce_scroll_delta(ScrollDelta::lines({c.accumulated, c.accumulated}), ScrollDelta::lines({c.event, c.event}));
    for (float got : {pixels.pixel_delta().x.value(), pixels.pixel_delta().y.value(), lines.line_delta().x,
                      lines.line_delta().y}) {
      if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(got)) << got;
      } else {
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
      }
    }
  }
  const ScrollDelta mixed = coalesce_scroll_delta(ScrollDelta::lines({1, 1}), ScrollDelta::pixels({px(4), px(4)}));
  EXPECT_TRUE(mixed.is_pixels()) << "kinds that differ: the event's";
  EXPECT_EQ(mixed.pixel_delta().y.value(), 4);
}

TEST_F(ListWheel, WholeLineStepsGlideUnlessMotionIsReduced) {
  first_draw();
  wheel_lines(-3);
  EXPECT_FLOAT_EQ(offset(), 0) << "nothing moves at once";
  const int frames = glide_frames();
  EXPECT_GT(frames, 2);
  EXPECT_LT(frames, 30);
  EXPECT_NEAR(offset(), 60, 0.01);

  w.cx.update([](App& app) { app.set_reduced_motion(true); });
  w.draw();
  wheel_lines(-3);
  EXPECT_FLOAT_EQ(offset(), 120) << "reduced motion jumps";
  wheel_lines(1.5f);
  EXPECT_FLOAT_EQ(offset(), 30) << "a fractional step scrolls at once from the frame's position";
}

TEST_F(ListWheel, APixelDeltaDuringAGlideAddsTheUnspentDistance) {
  first_draw();
  wheel_lines(-5);
  w.cx.advance_clock(std::chrono::milliseconds(16));
  w.frame();
  const float moved = offset();
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 100);
  wheel_pixels(-10);
  EXPECT_NEAR(offset(), 110, 0.01) << "the glide's rest plus the new delta";
  EXPECT_FALSE(w.state.inner()->borrow()->smooth.is_running());
}

TEST_F(ListWheel, ScrollingUpPausesFollowing) {
  w.state.follow_end();
  first_draw();
  wheel_pixels(50);
  EXPECT_EQ(w.state.end_following(), EndFollowing::Paused);
  EXPECT_FLOAT_EQ(offset(), 4650);
}

// A wheel step up while the end keeps growing: following stops at the
// event, whatever arrives before the glide's first step has moved the view
// (no time yet, or less than a pixel), and the view stays where the user
// took it; gliding back down to the end follows again.
TEST(ListWheelWhileFollowing, AStepUpStopsFollowingAndTheViewStaysWhileTheEndGrows) {
  struct Case {
    const char* name;
    std::chrono::microseconds before_first_step;
    bool append;  // a new row arrives; else the last row grows
  };
  const Case cases[] = {
      {"the last row grows before any time passed", std::chrono::microseconds(0), false},
      {"a row arrives before any time passed", std::chrono::microseconds(0), true},
      {"the last row grows after a step of under a pixel", std::chrono::microseconds(200), false},
      {"a row arrives after a step of under a pixel", std::chrono::microseconds(200), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w(ListState(20, ListGravity::Top, px(0)), uniform_heights(20, 50));
    testing::test_window(w.cx, w.handle).simulate_mouse_position({px(100), px(100)});
    testing::test_window(w.cx, w.handle).simulate_resize({px(200), px(300)});
    auto offset = [&] { return w.state.inner()->borrow()->pixel_offset(w.state.scroll_position()); };
    auto grow = [&] {
      if (c.append) {
        w.rows->heights.push_back(50);
        w.state.splice(w.state.len(), w.state.len(), 1);
      } else {
        w.rows->heights.back() += 40;
        w.state.remeasure_items(w.state.len() - 1, w.state.len());
      }
    };
    auto wheel_lines = [&](float lines) {
      w.in_window([&](Window& window, App& app) {
        window.dispatch_mouse_event(
            ScrollWheelEvent{{px(100), px(100)}, ScrollDelta::lines({0, lines}), {}, TouchPhase::Moved}, app);
      });
    };
    auto glide = [&] {
      for (int frames = 0; w.state.inner()->borrow()->smooth.is_running() && frames < 100; ++frames) {
        w.cx.advance_clock(std::chrono::milliseconds(16));
        w.frame();
      }
    };
    w.state.follow_end();
    w.draw();
    w.state.apply_uniform_item_height(px(50));
    w.draw();
    ASSERT_FLOAT_EQ(offset(), 700);
    ASSERT_TRUE(w.state.is_following_end());

    wheel_lines(3);
    EXPECT_FALSE(w.state.is_following_end()) << "the step up is the user's choice from the event on";
    grow();
    w.cx.advance_clock(c.before_first_step);
    w.draw();
    EXPECT_FALSE(w.state.is_following_end());
    glide();
    EXPECT_FALSE(w.state.is_following_end());
    EXPECT_NEAR(offset(), 640, 0.01) << "three lines above where the end was";

    const ListOffset kept = w.state.scroll_position();
    for (int chunk = 0; chunk < 3; ++chunk) {
      grow();
      w.draw();
    }
    EXPECT_FALSE(w.state.is_following_end());
    EXPECT_EQ(w.state.scroll_position(), kept);

    wheel_lines(-100);
    glide();
    w.draw();
    EXPECT_TRUE(w.state.is_following_end()) << "back at the end, it follows again";
    grow();
    w.draw();
    EXPECT_NEAR(offset(), w.state.inner()->borrow()->total_height() - 300, 0.01);
  }
}

// Far down a long list, a notch's glide loses nothing: its first step,
// taken a few microseconds after the notch, is less than the float of an
// offset of some hundred thousand pixels can tell apart, and the view stays
// where it was for that step; the glide goes on and every notch moves the
// view by its line. In one item as tall as a reply of twenty thousand
// lines, and among ten thousand rows whose heights add up to millions.
TEST(ListWheelFarDown, EveryNotchMovesTheViewByItsLine) {
  struct Case {
    const char* name;
    std::vector<float> heights;
  };
  const Case cases[] = {
      {"one item of 420,000 px between two short ones", {74, 420'000, 55}},
      {"ten thousand rows of 300 px", std::vector<float>(10'000, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w(ListState(c.heights.size(), ListGravity::Top, px(0)), c.heights);
    testing::test_window(w.cx, w.handle).simulate_mouse_position({px(100), px(100)});
    auto offset = [&] {
      const ListOffset at = w.state.scroll_position();
      return static_cast<double>(w.state.inner()->borrow()->height_before(at.item_ix)) +
             static_cast<double>(at.offset_in_item.value());
    };
    w.state.follow_end();
    w.draw();
    // The rows out of sight counted at their height.
    w.state.apply_uniform_item_height(px(300));
    w.state.jump_to_end();
    w.draw();
    double before = offset();
    ASSERT_GT(before, 100'000) << "the view opens at the far end";
    for (int notch = 0; notch < 10; ++notch) {
      w.in_window([&](Window& window, App& app) {
        window.dispatch_mouse_event(
            ScrollWheelEvent{{px(100), px(100)}, ScrollDelta::lines({0, 1}), {}, TouchPhase::Moved}, app);
      });
      // The glide's first frame comes at once after the notch.
      w.cx.advance_clock(std::chrono::microseconds(10));
      w.frame();
      for (int frames = 0; w.state.inner()->borrow()->smooth.is_running() && frames < 100; ++frames) {
        w.cx.advance_clock(std::chrono::milliseconds(16));
        w.frame();
      }
      const double after = offset();
      EXPECT_NEAR(before - after, List::k_line_height, 0.1) << "notch " << notch;
      before = after;
    }
  }
}

TEST_F(ListWheel, WheelEventsWaitForThePrepaintAfterAReset) {
  first_draw();
  w.state.reset_items(100);
  wheel_pixels(-60);
  EXPECT_FLOAT_EQ(offset(), 0);
  w.draw();
  w.state.apply_uniform_item_height(px(50));
  wheel_pixels(-60);
  EXPECT_FLOAT_EQ(offset(), 60);
}

TEST_F(ListWheel, ABottomListAtItsEndForgetsItsPosition) {
  ListWindow bottom(ListState(100, ListGravity::Bottom, px(0)), uniform_heights(100, 50));
  testing::test_window(bottom.cx, bottom.handle).simulate_mouse_position({px(100), px(100)});
  testing::test_window(bottom.cx, bottom.handle).simulate_resize({px(200), px(300)});
  bottom.draw();
  bottom.state.apply_uniform_item_height(px(50));
  bottom.draw();
  bottom.in_window([&](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(100), px(100)}, ScrollDelta::pixels({px(0), px(100)}), {}, {}},
                                app);
  });
  EXPECT_EQ(bottom.state.scroll_position(), offset_at(92));
  bottom.draw();
  bottom.in_window([&](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(100), px(100)}, ScrollDelta::pixels({px(0), px(-500)}), {}, {}},
                                app);
  });
  EXPECT_FALSE(bottom.state.inner()->borrow()->scroll_top.has_value());
}

TEST(ListWheelOutside, AWheelOutsideTheListIsIgnored) {
  ListWindow w(ListState(100, ListGravity::Top, px(0)), uniform_heights(100, 50), 200);
  testing::test_window(w.cx, w.handle).simulate_mouse_position({px(100), px(250)});
  testing::test_window(w.cx, w.handle).simulate_resize({px(200), px(300)});
  w.draw();
  w.in_window([&](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(100), px(250)}, ScrollDelta::pixels({px(0), px(-60)}), {}, {}},
                                app);
  });
  EXPECT_EQ(w.state.scroll_position(), offset_at(0));
}

}  // namespace
}  // namespace fendrel
