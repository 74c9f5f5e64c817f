// The scrollable mask in a window on the test platform: a sideways table
// area and a vertically masked list inside a vertical page, and which of the
// three moves for each wheel event (line and pixel deltas, either axis
// dominant, at both ends of both axes, with and without the page's
// restrict-to-axis flag) and whether the event goes on; the swipe's axis
// lock; and deltas and offsets that are not numbers.
#include "fendrel_base/scrollable_mask/scrollable_mask.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::scrollable_mask {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using fendrel::testing::sized;

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// Page scrolled by 200 px: the table's area fills y 0–100 of the window,
// the list's 100–200. The table's content is 1000 px wide in a 400 px area
// (600 px to scroll), the list's 500 px tall in 100 (400 px to scroll). A
// line is 20 px in the page's text style.
struct Scene {
  ScrollHandle page;
  ScrollHandle table;
  ScrollHandle list;
  bool restrict_page = false;
  float table_width = 1000;
};

AnyElement build(const std::shared_ptr<Scene>& scene) {
  const Scene& s = *scene;
  StyleRefinement table_style;
  table_style.size.height = Length(px(100));
  Div list = sized(div(), 400, 100)
                 .child(div()
                            .id("list")
                            .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                            .overflow(Overflow::Hidden)
                            .track_scroll(s.list)
                            .child(sized(div(), 400, 500)))
                 .child(ScrollableMask("list", Axis::Vertical, s.list));
  TextStyleRefinement text;
  text.line_height = DefiniteLength(px(20));
  Div page = sized(div(), 400, 300).id("page").overflow_y_scroll().track_scroll(s.page);
  page.style().text.refine(text);
  if (s.restrict_page)
    page.style().restrict_scroll_to_axis = true;
  return into_any_element(
      std::move(page)
          .child(sized(div(), 400, 200))
          .child(horizontal_scroll_area("table", s.table, table_style,
                                        into_any_element(sized(div(), s.table_width, 100))))
          .child(std::move(list))
          .child(sized(div(), 400, 800)));
}

struct MaskWindow {
  MaskWindow() : w([scene = scene](Window&, App&) { return build(scene); }) {
    // The page's own line scrolling would glide over several frames.
    w.set_reduced_motion(true);
  }

  // Places the three containers, lets a pause end any swipe, points at
  // (x, y) and turns the wheel; true when the event went on past the mask.
  bool wheel(float x, float y, ScrollDelta delta, float table_x, float list_y,
             TouchPhase phase = TouchPhase::Moved) {
    scene->page.set_offset({px(0), px(-200)});
    scene->table.set_offset({px(table_x), px(0)});
    scene->list.set_offset({px(0), px(list_y)});
    w.frame();
    w.cx.advance_clock(100ms);
    w.move(x, y);
    return stream(x, y, delta, phase);
  }
  // The next event of a running swipe, 10 ms after the last.
  bool stream(float x, float y, ScrollDelta delta, TouchPhase phase = TouchPhase::Moved) {
    w.cx.advance_clock(10ms);
    const DispatchEventResult result = w.window().simulate_input(ScrollWheelEvent{{px(x), px(y)}, delta, {}, phase});
    w.frame();
    return result.propagate;
  }

  std::shared_ptr<Scene> scene = std::make_shared<Scene>();
  PointerWindow w;
};

ScrollDelta lines(float x, float y) { return ScrollDelta::lines({x, y}); }
ScrollDelta pixels(float x, float y) { return ScrollDelta::pixels({px(x), px(y)}); }

TEST(ScrollableMaskTest, WhichContainerMovesAndWhetherTheWheelGoesOn) {
  enum Over { Table, List };
  struct Case {
    std::string name;
    Over over;
    ScrollDelta delta;
    bool restrict_page;
    float table_x;  // before
    float list_y;   // before
    float page_moved;
    float table_after;
    float list_after;
    bool goes_on;
  };
  const Case cases[] = {
      // Sideways area: a vertical wheel is the page's.
      {"table, vertical lines", Table, lines(0, -1), false, 0, 0, -20, 0, 0, true},
      {"table, vertical pixels", Table, pixels(0, -25), false, 0, 0, -25, 0, 0, true},
      {"table, sideways lines", Table, lines(-1, 0), false, 0, 0, 0, -20, 0, false},
      {"table, sideways pixels", Table, pixels(-30, 0), false, 0, 0, 0, -30, 0, false},
      {"table, diagonal lines, sideways larger", Table, lines(-3, 1), false, 0, 0, 0, -60, 0, false},
      {"table, diagonal lines, a tie", Table, lines(-1, -1), false, 0, 0, -20, 0, 0, true},
      {"table, diagonal pixels, vertical larger", Table, pixels(-10, -30), false, 0, 0, -30, 0, 0, true},
      {"table, diagonal pixels, sideways larger", Table, pixels(-30, 10), false, 0, 0, 0, -30, 0, false},
      // At either sideways end the wheel is still taken; layout clamps.
      {"table at its end, on past it", Table, lines(-1, 0), false, -600, 0, 0, -600, 0, false},
      {"table at its end, back", Table, lines(1, 0), false, -600, 0, 0, -580, 0, false},
      {"table at its start, back past it", Table, pixels(30, 0), false, 0, 0, 0, 0, 0, false},
      // Vertical mask: taken only while it can move.
      {"list, down", List, lines(0, -1), false, 0, 0, 0, 0, -20, false},
      {"list at its start, up", List, lines(0, 1), false, 0, 0, 20, 0, 0, true},
      {"list at its end, down", List, pixels(0, -25), false, 0, -400, -25, 0, -400, true},
      {"list at its end, up", List, pixels(0, 25), false, 0, -400, 0, 0, -375, false},
      {"list, down past its end", List, lines(0, -3), false, 0, -390, 0, 0, -400, false},
      {"list, sideways lines", List, lines(-1, 0), false, 0, 0, -20, 0, 0, true},
      // The page's restrict-to-axis flag keeps a sideways wheel from it.
      {"restricted, list, sideways lines", List, lines(-1, 0), true, 0, 0, 0, 0, 0, true},
      {"restricted, list, sideways pixels", List, pixels(-20, 0), true, 0, 0, 0, 0, 0, true},
      {"restricted, table, vertical lines", Table, lines(0, -1), true, 0, 0, -20, 0, 0, true},
      {"restricted, table, vertical pixels", Table, pixels(0, -25), true, 0, 0, -25, 0, 0, true},
      {"restricted, table, sideways pixels", Table, pixels(-30, 0), true, 0, 0, 0, -30, 0, false},
  };
  MaskWindow m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.scene->restrict_page = c.restrict_page;
    const bool goes_on = m.wheel(50, c.over == Table ? 50 : 150, c.delta, c.table_x, c.list_y);
    EXPECT_EQ(goes_on, c.goes_on);
    EXPECT_EQ(m.scene->page.offset().y.value(), -200 + c.page_moved);
    EXPECT_EQ(m.scene->table.offset(), (Point<Pixels>{px(c.table_after), px(0)}));
    EXPECT_EQ(m.scene->list.offset(), (Point<Pixels>{px(0), px(c.list_after)}));
  }
}

TEST(ScrollableMaskTest, ASwipeStaysOnTheAxisItStartedOn) {
  MaskWindow m;
  EXPECT_FALSE(m.wheel(50, 50, pixels(-30, -5), 0, 0));
  EXPECT_EQ(m.scene->table.offset().x, px(-30));
  // Slightly more vertical, within the swipe: still sideways only.
  EXPECT_FALSE(m.stream(50, 50, pixels(-10, -12)));
  EXPECT_EQ(m.scene->table.offset().x, px(-40));
  EXPECT_EQ(m.scene->page.offset().y, px(-200));
  // The same movement after a pause counts along its larger component.
  EXPECT_TRUE(m.wheel(50, 50, pixels(-10, -12), 0, 0));
  EXPECT_EQ(m.scene->table.offset().x, px(0));
  EXPECT_EQ(m.scene->page.offset().y, px(-212));
}

TEST(ScrollableMaskTest, ContentNarrowerThanTheAreaTakesTheWheelButStaysPut) {
  MaskWindow m;
  m.scene->table_width = 300;
  EXPECT_FALSE(m.wheel(50, 50, lines(-2, 0), 0, 0));
  EXPECT_EQ(m.scene->table.offset().x, px(0));
  EXPECT_EQ(m.scene->page.offset().y, px(-200));
}

TEST(ScrollableMaskTest, DeltasAndOffsetsThatAreNoNumbersNeverReachTheContainers) {
  MaskWindow m;
  const ScrollDelta broken[] = {pixels(k_nan, 0), pixels(-k_inf, 0), lines(k_nan, 0), lines(-k_inf, 0),
                                lines(-3e37f, 0)};
  for (const ScrollDelta& delta : broken) {
    EXPECT_TRUE(m.wheel(50, 50, delta, -100, 0)) << "passed on untouched";
    EXPECT_EQ(m.scene->table.offset().x, px(-100));
    EXPECT_TRUE(m.wheel(50, 150, delta, 0, -100));
    EXPECT_EQ(m.scene->list.offset().y, px(-100));
  }
  // The gesture filter of the swipe still works after them.
  EXPECT_FALSE(m.wheel(50, 50, pixels(-30, 0), 0, 0));
  EXPECT_EQ(m.scene->table.offset().x, px(-30));

  // Offsets written by someone else as no number count as an end.
  struct Case {
    Axis axis;
    Point<Pixels> offset;
    Point<Pixels> delta;
    Point<Pixels> expected;
  };
  const Size<Pixels> range{px(600), px(400)};
  const Case cases[] = {
      {Axis::Horizontal, {px(k_nan), px(0)}, {px(-10), px(0)}, {px(-10), px(0)}},
      {Axis::Horizontal, {px(-k_inf), px(k_nan)}, {px(10), px(0)}, {px(-590), px(0)}},
      {Axis::Vertical, {px(k_nan), px(k_nan)}, {px(0), px(-10)}, {px(0), px(-10)}},
      {Axis::Vertical, {px(0), px(-k_inf)}, {px(0), px(10)}, {px(0), px(-390)}},
      {Axis::Vertical, {px(0), px(k_inf)}, {px(0), px(-10)}, {px(0), px(-10)}},
  };
  for (const Case& c : cases) {
    const std::optional<Point<Pixels>> next = scrolled_offset(c.axis, c.offset, range, c.delta);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, c.expected);
  }
  // A range that is no number scrolls nothing vertically.
  EXPECT_FALSE(scrolled_offset(Axis::Vertical, {}, {px(0), px(k_nan)}, {px(0), px(-10)}));
}

}  // namespace
}  // namespace fendrel_base::scrollable_mask
