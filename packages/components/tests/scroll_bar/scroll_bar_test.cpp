// The flat scroll-bar fades (when each shows, its strength and corners),
// the watcher that redraws when a scroll changes them, and revealing a row
// past the fades.
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"

namespace tavrolith_components::scroll_bar {
namespace {

using namespace fendrel;

// Builds a handle as if a layout had already measured it, by writing the state directly. Scrolling
// down makes y negative while max is positive, so y = -50 with max = 100 means 50 px hidden above
// and 50 below. The x offset of 7 is there for RevealPastEdges, which expects it to be reset to 0.
ScrollHandle handle_at(float y, float max, float viewport = 100) {
  ScrollHandle handle;
  handle.set_offset({px(7), px(y)});
  handle.state()->max_offset = {px(0), px(max)};
  handle.state()->bounds = {{px(0), px(0)}, {px(200), px(viewport)}};
  return handle;
}

TEST(ScrollBarEdges, WhichEndsShow) {
  struct Case {
    float y, max;
    ShownEdges shown;
  };
  // An end shows when more than half a pixel is hidden there: -y at the top, max + y at the
  // bottom. So -0.5 hides exactly 0.5 and shows no top fade, while -0.51 does; -99.5 leaves 0.5
  // below and -99.49 leaves 0.51. A y of 20 is pulled past the top, and NaN shows neither end.
  const Case cases[] = {
      {0, 0, {false, false}},     {0, 100, {false, true}},   {-0.5f, 100, {false, true}},
      {-0.51f, 100, {true, true}}, {-99.5f, 100, {true, false}}, {-100, 100, {true, false}},
      {-99.49f, 100, {true, true}}, {20, 100, {false, true}},   {std::nanf(""), 100, {false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_edges(handle_at(c.y, c.max)), c.shown) << c.y << " " << c.max;
    // One element is returned even when no end shows; each shown end adds another, the bools
    // counting as 0 or 1.
    EXPECT_EQ(soft_edges(handle_at(c.y, c.max), Hsla::white(), px(8)).size(), 1u + c.shown.top + c.shown.bottom);
  }
}

TEST(ScrollBarEdges, StrengthGrowsToTheFadeLengthAndCornersFollowTheEdge) {
  const Hsla colour = Hsla{0.5f, 0.5f, 0.5f, 0.8f};
  struct Case {
    float hidden;
    float alpha;
  };
  // The alpha is the colour's own times hidden / 24, capped at 1: 12 px gives 0.8 × 0.5 = 0.4, and
  // from 24 px on it stays 0.8. Zero, negative and NaN lengths give a clear fade.
  const Case cases[] = {{12, 0.4f}, {24, 0.8f}, {500, 0.8f}, {0, 0}, {-3, 0}, {std::nanf(""), 0}};
  for (const Case& c : cases) {
    for (const bool top : {true, false}) {
      Div edge = scroll_edges(top, c.hidden, colour, px(8));
      const StyleRefinement& s = edge.style();
      ASSERT_TRUE(s.background.has_value());
      const Background& b = s.background->background;
      EXPECT_EQ(b.tag, BackgroundTag::LinearGradient);
      EXPECT_EQ(b.gradient_angle_or_pattern_height, 180);
      // Both ends use the same angle, so the strong colour is the first stop at the top and the
      // second at the bottom.
      const LinearColorStop strong = top ? b.colors[0] : b.colors[1];
      const LinearColorStop clear = top ? b.colors[1] : b.colors[0];
      EXPECT_NEAR(strong.color.a, c.alpha, 1e-6) << c.hidden;
      EXPECT_EQ(clear.color.a, 0);
      // The height is the full 24 px whatever is hidden; only the alpha changes.
      EXPECT_EQ(s.size.height, Length(px(24)));
      EXPECT_EQ(s.corner_radii.top_left.has_value(), top);
      EXPECT_EQ(s.corner_radii.bottom_left.has_value(), !top);
      EXPECT_EQ(s.inset.top.has_value(), top);
      EXPECT_EQ(s.inset.bottom.has_value(), !top);
    }
  }
}

TEST(ScrollBarEdges, RevealPastEdges) {
  struct Case {
    const char* name;
    float y, max, viewport, top, bottom, expected;
  };
  const float nan = std::nanf("");
  // Row positions are measured in the content, not the viewport. The scroll is first lowered to at
  // most top - 24, then raised to at least bottom + 24 - viewport, then clamped to 0..max. For the
  // row 10..90 the first rule gives -14 and the second 90 + 24 - 100 = 14, so the later rule wins.
  // A NaN leaves its own rule without effect.
  const Case cases[] = {
      {"already clear of both fades", -50, 400, 100, 100, 120, 50},
      {"above: the row's top 24 below the viewport's", -50, 400, 100, 60, 80, 36},
      {"below: the row's bottom 24 above the viewport's", 0, 400, 100, 90, 110, 34},
      {"taller than the room: its bottom wins", 0, 400, 100, 10, 90, 14},
      {"clamped at the top", -50, 400, 100, 0, 20, 0},
      {"clamped at the end", 0, 100, 100, 180, 200, 100},
      {"a list shorter than its viewport", -10, -5, 100, 180, 200, 0},
      {"NaN top keeps only the lower rule", -50, 400, 100, nan, 110, 50},
      {"NaN bounds change nothing", -50, 400, 100, nan, nan, 50},
      {"infinite bottom goes to the end", 0, 400, 100, 0, INFINITY, 400},
  };
  for (const Case& c : cases) {
    const ScrollHandle handle = handle_at(c.y, c.max, c.viewport);
    // The handle is const, yet its offset moves: the offset lies in state behind the handle.
    reveal_past_edges(handle, px(c.top), px(c.bottom));
    EXPECT_FLOAT_EQ(handle.offset().y.value(), -c.expected) << c.name;
    EXPECT_EQ(handle.offset().x.value(), 0) << c.name;
  }
}

// A scroll area with the fades over it; a scroll that uncovers the top
// redraws by itself and shows the top fade.
TEST(ScrollBarEdges, TheWatcherRedrawsWhenAScrollChangesTheEnds) {
  auto handle = std::make_shared<ScrollHandle>();
  auto renders = std::make_shared<int>(0);
  fendrel::testing::PointerWindow w(
      [handle, renders](Window&, App&) {
        ++*renders;
        Div rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
        // Twenty rows of 30 px make 600 px in a 150 px viewport, so 450 px can be scrolled.
        for (int i = 0; i < 20; ++i)
          rows = auto(std::move(rows)).child(div().size(Size<Length>{Length(px(100)), Length(px(30))}));
        Div area = div().id("area").overflow_y_scroll().track_scroll(*handle).size(
            Size<Length>{Length(px(200)), Length(px(150))});
        // The fades become siblings of the scroll area inside this frame, so they stay at its ends
        // while the rows move.
        Div frame = div().position(Position::Relative).size(Size<Length>{Length(px(200)), Length(px(150))});
        frame = auto(std::move(frame)).child(std::move(area).child(std::move(rows)));
        for (AnyElement& e : soft_edges(*handle, Hsla::white(), px(6)))
          frame.push_child(std::move(e));
        return into_any_element(std::move(frame));
      },
      {px(300), px(300)});
  // soft_edges reads what layout left in the handle, so a frame is drawn before the ends are
  // checked.
  w.frame();
  EXPECT_FALSE(shown_edges(*handle).top);
  EXPECT_TRUE(shown_edges(*handle).bottom);
  // Hides 60 px above and leaves 390 below, so both ends are then due a fade.
  w.wheel(50, 50, ScrollDelta::pixels({px(0), px(-60)}));
  w.frame();
  w.frame();
  EXPECT_TRUE(shown_edges(*handle).top);
  int gradients = 0;
  for (const Quad& q : w.scene().quads())
    gradients += q.background.tag == BackgroundTag::LinearGradient;
  EXPECT_EQ(gradients, 2) << "both fades once the top is scrolled away";
}

}  // namespace
}  // namespace tavrolith_components::scroll_bar
