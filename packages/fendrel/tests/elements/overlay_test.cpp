// Anchored overlays kept inside the window, deferred drawing above the main
// tree, the children's bounds a div reports, and scroll-to-item requests.
#include "fendrel/elements/anchored.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/window_fixture.h"
#include "style/test_colors.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::open_view;
using testing::test_window;

using Build = std::function<AnyElement(Window&, App&)>;

using testing::Tree;

using style_tests::k_blue;
using style_tests::k_green;

using testing::sized;

// Takes the div by value and hands it back placed. Only left and top are written, so the width and
// height given to the div before the call still decide its size.
Div at(Div d, float x, float y) {
  Div placed = std::move(d).position(Position::Absolute);
  placed.style().inset.left = Length(px(x));
  placed.style().inset.top = Length(px(y));
  return placed;
}

// Draws `build` in a 400 × 300 window and returns the quads of one colour.
std::vector<Bounds<ScaledPixels>> drawn(Build build, Hsla color) {
  // A fresh application for each call keeps window state, such as a client inset, from leaking
  // from one case into the next.
  TestAppContext cx;
  // The builder is moved into the view, which calls it to render, so `build` is not to be used in
  // here after this line.
  AnyWindowHandle handle = open_view<Tree>(cx, [&](auto&) { return Tree{std::move(build)}; }, {px(400), px(300)});
  test_window(cx, handle).simulate_request_frame();
  std::vector<Bounds<ScaledPixels>> found;
  for (const Quad& quad : test_window(cx, handle).last_drawn_scene()->quads()) {
    // Quads are picked by exact colour, so a caller must give the colour it asks for to nothing
    // but the boxes it wants to measure. The bounds come back in scaled pixels, and comparing them
    // with logical pixels, as the cases below do, holds only at a scale factor of one.
    if (quad.background.solid == color)
      found.push_back(quad.bounds);
  }
  return found;
}

// Each case puts one blue box in an anchored element at a requested position and compares the
// drawn top left corner with the expected one. Width and height are not compared.
TEST(Anchored, KeepsOverlaysInsideTheWindow) {
  struct Case {
    const char* name;
    AnchorCorner corner;
    AnchoredFitMode fit;
    Point<Pixels> position;
    Size<Pixels> size;
    // The top left corner of the drawn box, whichever corner is anchored: a 50 × 20 box hung by
    // its bottom right corner at (200, 200) starts at (150, 180).
    Point<float> expected;
    // The width of the window's shadow band, when it draws its own.
    std::optional<float> inset = std::nullopt;
  };
  // At x 380 a 50-wide box would end at 430 in a 400-wide window. Switching the anchor puts its
  // right edge at 380, so it starts at 330. Snapping moves it back to 400 - 50 = 350, a margin of
  // 8 makes that 342, a band of 10 makes it 340, and both together 332. A 500-high box cannot fit
  // in 300, so its top edge wins over its bottom one. The last case stays at 4 although the band
  // is 10 wide, because nothing has to be snapped.
  const Case cases[] = {
      {"fits as asked", AnchorCorner::TopLeft, AnchoredFitMode::switch_anchor(), {px(10), px(10)}, {px(50), px(20)},
       {10, 10}},
      {"flips to the left of an anchor near the right edge", AnchorCorner::TopLeft, AnchoredFitMode::switch_anchor(),
       {px(380), px(10)}, {px(50), px(20)}, {330, 10}},
      {"flips above an anchor near the bottom", AnchorCorner::TopLeft, AnchoredFitMode::switch_anchor(),
       {px(10), px(290)}, {px(50), px(20)}, {10, 270}},
      {"snaps back from the right edge", AnchorCorner::TopLeft, AnchoredFitMode::snap_to_window(),
       {px(380), px(10)}, {px(50), px(20)}, {350, 10}},
      {"keeps its margins", AnchorCorner::TopLeft,
       AnchoredFitMode::snap_to_window_with_margin(Edges<Pixels>::all(px(8))), {px(380), px(10)}, {px(50), px(20)},
       {342, 10}},
      {"taller than the window starts at the top", AnchorCorner::TopLeft, AnchoredFitMode::snap_to_window(),
       {px(10), px(100)}, {px(50), px(500)}, {10, 0}},
      {"whole pixels", AnchorCorner::TopLeft, AnchoredFitMode::snap_to_window(), {px(10.4f), px(20.6f)},
       {px(50), px(20)}, {10, 21}},
      {"bottom right corner", AnchorCorner::BottomRight, AnchoredFitMode::switch_anchor(), {px(200), px(200)},
       {px(50), px(20)}, {150, 180}},
      {"snaps back clear of the shadow band", AnchorCorner::TopLeft, AnchoredFitMode::snap_to_window(),
       {px(380), px(10)}, {px(50), px(20)}, {340, 10}, 10},
      {"keeps its margins and the band", AnchorCorner::TopLeft,
       AnchoredFitMode::snap_to_window_with_margin(Edges<Pixels>::all(px(8))), {px(380), px(10)}, {px(50), px(20)},
       {332, 10}, 10},
      {"taller than the window starts below the band", AnchorCorner::TopLeft, AnchoredFitMode::snap_to_window(),
       {px(10), px(100)}, {px(50), px(500)}, {10, 12}, 12},
      {"a box that fits stays where it is asked", AnchorCorner::TopLeft, AnchoredFitMode::snap_to_window(),
       {px(4), px(4)}, {px(50), px(20)}, {4, 4}, 10},
  };
  for (const Case& c : cases) {
    std::vector<Bounds<ScaledPixels>> boxes = drawn(
        [&c](Window& window, App&) {
          // The inset is set while the view renders, before the anchored element below is placed,
          // and is left alone in the cases that have none.
          if (c.inset)
            window.set_client_inset(px(*c.inset));
          // The outer div fills the window and has no background, so the anchored child is the one
          // blue quad to be found.
          return into_any_element(sized(div(), 400, 300).child(
              anchored()
                  .anchor(c.corner)
                  .fit_mode(c.fit)
                  .position(c.position)
                  .child(sized(div(), c.size.width.value(), c.size.height.value()).background(Fill(k_blue)))));
        },
        k_blue);
    // An assertion and not an expectation, because the next lines read the first box and an empty
    // result would be read out of bounds. A failure ends the whole test, with the case's name in
    // the message.
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].origin.x.value(), c.expected.x) << c.name;
    EXPECT_EQ(boxes[0].origin.y.value(), c.expected.y) << c.name;
  }
}

// The blue box, 10 to 60 on both axes, lies wholly within the green one, 0 to 100, and comes
// before it in the tree. In plain tree order green would cover it, so only the deferral can give
// blue the higher order.
TEST(Deferred, DrawsAboveEveryElementOfTheMainTree) {
  TestAppContext cx;
  AnyWindowHandle handle = open_view<Tree>(
      cx,
      [](auto&) {
        return Tree{[](Window&, App&) {
          return into_any_element(
              sized(div(), 400, 300)
                  .child(deferred(at(sized(div(), 50, 50), 10, 10).background(Fill(k_blue))))
                  .child(at(sized(div(), 100, 100), 0, 0).background(Fill(k_green))));
        }};
      },
      {px(400), px(300)});
  test_window(cx, handle).simulate_request_frame();
  // Both orders start at zero, so a blue box that was never drawn keeps 0 and fails the strict
  // comparison below.
  DrawOrder blue = 0;
  DrawOrder green = 0;
  for (const Quad& quad : test_window(cx, handle).last_drawn_scene()->quads()) {
    if (quad.background.solid == k_blue)
      blue = quad.order;
    if (quad.background.solid == k_green)
      green = quad.order;
  }
  EXPECT_GT(blue, green) << "the deferred box covers the later sibling";
}

// A leaf that records the window's element id stack in each phase.
struct IdStackProbe {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  // Shared with the test, because the probe is built anew for every render and moved into the
  // tree. Each inner vector is one phase's stack, outermost id first, appended in the order the
  // phases run.
  std::shared_ptr<std::vector<std::vector<std::string>>> stacks;

  // Gives the probe an entry of its own, which the test expects at the end of the stack in all
  // three phases.
  std::optional<ElementId> id() const { return ElementId("leaf"); }
  // Copies the ids out as text, since the window's stack changes as elements are entered and left
  // and the record is read after the frame is done.
  void record(const Window& window) {
    std::vector<std::string> ids;
    for (const ElementId& id : window.element_id_stack())
      ids.push_back(id.text());
    stacks->push_back(std::move(ids));
  }
  // The first of the three records in a frame. The leaf asks for a fixed 10 × 10 box with no
  // children, so it needs no content to be laid out.
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    record(window);
    Style style;
    style.size = {Length(px(10)), Length(px(10))};
    return {window.request_layout(style, {}, app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App&) {
    record(window);
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window, App&) {
    record(window);
  }
};

// A deferred element is prepainted and painted after the main tree, under
// the ids of the place it was deferred from, frame after frame.
TEST(Deferred, SeesTheIdsOfItsPlaceInTheTree) {
  TestAppContext cx;
  auto stacks = std::make_shared<std::vector<std::vector<std::string>>>();
  AnyWindowHandle handle = open_view<Tree>(
      cx,
      [&](auto&) {
        // The render function holds its own reference to the log and wraps a new probe around it
        // each time, so both frames write into the same vector.
        return Tree{[stacks](Window&, App&) {
          return into_any_element(sized(div(), 400, 300).id("outer").child(deferred(IdStackProbe{stacks})));
        }};
      },
      {px(400), px(300)});
  // The second round shows that the ids are restored on a later frame as well as on the first.
  // Clearing the log at the top makes the count below that of one frame.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    stacks->clear();
    test_window(cx, handle).simulate_request_frame();
    // One record for each phase: a phase that is skipped or run twice changes the count. It also
    // guards the fixed indexes used below.
    ASSERT_EQ(stacks->size(), 3u) << "request layout, prepaint and paint";
    const std::vector<std::string>& in_tree = stacks->front();
    ASSERT_EQ(in_tree.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the prefix is left open.
    EXPECT_EQ(in_tree[0].rfind("view-", 0), 0u) << "the root view's id comes first";
    EXPECT_EQ(in_tree[1], "outer");
    EXPECT_EQ(in_tree[2], "leaf");
    EXPECT_EQ((*stacks)[1], in_tree) << "prepaint, deferred";
    EXPECT_EQ((*stacks)[2], in_tree) << "paint, deferred";
    // Marks the window for redrawing, so that the frame requested in the next round renders the
    // probe again.
    testing::in_window(cx, handle, [](Window& window, App&) { window.refresh(); });
  }
}

// Without a scroll handle and with one, the listener gets every child's
// bounds (a handle used to leave it none).
TEST(Div, ChildrenPrepaintedListenersGetTheBoundsWithOrWithoutAScrollHandle) {
  for (bool with_handle : {false, true}) {
    // The listener fills this vector during the draw, and it outlives the window, which is gone
    // once `drawn` returns.
    auto seen = std::make_shared<std::vector<Bounds<Pixels>>>();
    ScrollHandle handle;
    // Called for the layout it causes: nothing here is blue, so the returned list is of no
    // interest.
    drawn(
        [&](Window&, App&) {
          // The children are stacked in a column, 30 and then 40 high, so the second one's bounds
          // must start at y 30.
          Div list = sized(div(), 100, 100)
                         .display(Display::Flex)
                         .flex_direction(FlexDirection::Column)
                         .child(sized(div(), 100, 30))
                         .child(sized(div(), 100, 40))
                         .on_children_prepainted(
                             [seen](const std::vector<Bounds<Pixels>>& bounds, Window&, App&) { *seen = bounds; });
          // Both branches finish the same list, so the scroll set-up is the only difference
          // between the two rounds.
          if (with_handle) {
            Div tracked = std::move(list).id("list").overflow_y_scroll().track_scroll(handle);
            return into_any_element(std::move(tracked));
          }
          return into_any_element(std::move(list));
        },
        k_blue);
    ASSERT_EQ(seen->size(), 2u) << with_handle;
    EXPECT_EQ((*seen)[1].origin.y.value(), 30) << with_handle;
    if (with_handle) {
      EXPECT_EQ(handle.child_bounds().size(), 2u);
    }
  }
}

// Rows are 50 high in a 100-high list, and a scrolled-down list has a negative offset. Row 1 spans
// 50 to 100: Top moves it by -50, while Nearest finds it already in view. Row 5 spans 250 to 300,
// so its bottom meets the list's at 100 - 300 = -200. Row 0 lies above a list scrolled to -120,
// and bringing its top into view gives 0.
TEST(ScrollHandle, ScrollToItemWaitsForTheItemAndHonoursItsMode) {
  struct Case {
    const char* name;
    std::size_t item;
    ScrollStrategy strategy;
    float start;
    float expected;
  };
  const Case cases[] = {
      {"top mode moves an item in view to the top", 1, ScrollStrategy::Top, 0, -50},
      {"nearest leaves an item in view alone", 1, ScrollStrategy::Nearest, 0, 0},
      {"nearest brings a low item up to the bottom", 5, ScrollStrategy::Nearest, 0, -200},
      {"nearest brings a high item down to the top", 0, ScrollStrategy::Nearest, -120, 0},
  };
  for (const Case& c : cases) {
    ScrollHandle handle;
    handle.set_offset({px(0), px(c.start)});
    TestAppContext cx;
    // Row 5 is asked for while the list has only two rows, so the request has to wait. The other
    // cases have all six rows from the start.
    auto count = std::make_shared<int>(c.item >= 2 ? 2 : 6);
    AnyWindowHandle window = open_view<Tree>(
        cx,
        [&](auto&) {
          // The view captures a copy of the handle while the test goes on using its own. Copies
          // share their state, which is how the request and the offset pass between the two.
          return Tree{[handle, count](Window&, App&) {
            Div list = sized(div(), 100, 100)
                           .id("list")
                           .display(Display::Flex)
                           .flex_direction(FlexDirection::Column)
                           .overflow_y_scroll()
                           .track_scroll(handle);
            // Without the zero shrink factor the column would squeeze six 50-high rows into 100
            // pixels and there would be nothing to scroll.
            for (int i = 0; i < *count; ++i)
              list.push_child(into_any_element(sized(div(), 100, 50).flex_shrink(0.0f)));
            return into_any_element(std::move(list));
          }};
        },
        {px(400), px(300)});
    // The first frame lays the rows out, so the request that follows meets a handle that already
    // knows their bounds.
    test_window(cx, window).simulate_request_frame();
    handle.scroll_to_item(c.item, c.strategy);
    cx.update([&](App& app) { app.refresh_windows(); });
    test_window(cx, window).simulate_request_frame();
    // The list has been drawn once since the request, still without row 5, so its offset must not
    // have moved.
    if (c.item >= 2) {
      EXPECT_EQ(handle.offset().y.value(), c.start) << c.name << ": waits for the item";
      *count = 6;
      cx.update([&](App& app) { app.refresh_windows(); });
      // Two frames are drawn after the list has grown, and the offset is checked only after both,
      // so the test does not fix which of them serves the request.
      test_window(cx, window).simulate_request_frame();
      cx.update([&](App& app) { app.refresh_windows(); });
      test_window(cx, window).simulate_request_frame();
    }
    EXPECT_EQ(handle.offset().y.value(), c.expected) << c.name;
  }
}

// A scrolled list counts its rows with its padding, and an absolutely placed
// child (an overlay that fills the box, or one that hangs below it) as far
// as it reaches: a list whose rows fit does not scroll for its overlay.
TEST(ScrollHandle, AbsolutelyPlacedChildrenReachAsFarAsTheyStandWithoutThePadding) {
  // The list is 100 high with 6 of padding above and below, and its rows are 40 high. Three rows
  // make 120 + 12 = 132, which leaves 32 to scroll, and two make 92, which fits. The overlay
  // reaches exactly 100: were the padding added to it, the list would scroll by 12. The hanging
  // child ends at 150 + 10 = 160, so 60 is left, again without padding.
  struct Case {
    const char* name;
    int rows;
    bool overlay;
    float hanging_top;  // a 10-high absolute child's top, or below zero for none
    float expected;
  };
  const Case cases[] = {
      {"rows that fit, an overlay over the box", 2, true, -1, 0},
      {"rows that fit, no overlay", 2, false, -1, 0},
      {"rows past the box: rows and padding, overlay or not", 3, true, -1, 32},
      {"a child hanging below reaches its own bottom", 1, true, 150, 60},
      {"no rows at all: the padding alone does not scroll", 0, true, -1, 0},
      {"no children at all: nor does it then", 0, false, -1, 0},
  };
  for (const Case& c : cases) {
    ScrollHandle handle;
    TestAppContext cx;
    AnyWindowHandle window = open_view<Tree>(
        cx,
        [&](auto&) {
          // The case is captured by value, so the view's render function holds no reference to the
          // test's loop variable.
          return Tree{[handle, c](Window&, App&) {
            Div list = sized(div(), 100, 100)
                           .id("list")
                           .display(Display::Flex)
                           .flex_direction(FlexDirection::Column)
                           .overflow_y_scroll()
                           .track_scroll(handle);
            list.style().padding.top = DefiniteLength(px(6));
            list.style().padding.bottom = DefiniteLength(px(6));
            for (int i = 0; i < c.rows; ++i)
              list.push_child(into_any_element(sized(div(), 100, 40).flex_shrink(0.0f)));
            // The overlay and the hanging child are placed absolutely, so they take no room in the
            // column and leave the rows where they are.
            if (c.overlay)
              list.push_child(into_any_element(at(sized(div(), 100, 100), 0, 0)));
            if (c.hanging_top >= 0)
              list.push_child(into_any_element(at(sized(div(), 100, 10), 0, c.hanging_top)));
            return into_any_element(std::move(list));
          }};
        },
        {px(400), px(300)});
    test_window(cx, window).simulate_request_frame();
    EXPECT_EQ(handle.max_offset().height.value(), c.expected) << c.name;
    // No child is wider than the list's 100 pixels, so there must be no sideways range in any
    // case.
    EXPECT_EQ(handle.max_offset().width.value(), 0) << c.name;
  }
}

TEST(ScrollHandle, AnItemAskedForBeforeTheFirstLayoutIsScrolledToOnceItIsKnown) {
  // A row of ten 100-wide items in a 250-wide strip that scrolls sideways.
  ScrollHandle handle;
  // Asked for before there is a window, let alone a layout, so the handle has to keep the request
  // until the items have bounds.
  handle.scroll_to_item(7);
  TestAppContext cx;
  AnyWindowHandle window = open_view<Tree>(
      cx,
      [&](auto&) {
        return Tree{[handle](Window&, App&) {
          // No strategy was passed with the request. The outcome shows the default moving no
          // further than needed: 250 - 800 = -550, where aligning the item's left edge would ask
          // for -700.
          Div strip = sized(div(), 250, 40).id("strip").display(Display::Flex).overflow_x_scroll().track_scroll(handle);
          for (int i = 0; i < 10; ++i)
            strip.push_child(into_any_element(sized(div(), 100, 40).flex_shrink(0.0f)));
          return into_any_element(std::move(strip));
        }};
      },
      {px(400), px(300)});
  // The frame that first lays the strip out serves it, not a later one.
  cx.update([&](App& app) { app.refresh_windows(); });
  test_window(cx, window).simulate_request_frame();
  // Item 7 spans 700 to 800: its right edge meets the strip's.
  EXPECT_EQ(handle.offset().x.value(), -550);
  // Served once: the strip scrolled back stays there.
  handle.set_offset({px(0), px(0)});
  cx.update([&](App& app) { app.refresh_windows(); });
  // A request that was still pending would move the strip back to -550 in this frame.
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(handle.offset().x.value(), 0);
}

}  // namespace
}  // namespace fendrel
