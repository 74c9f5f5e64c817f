// The positioner: where a block goes for each placement (the side chosen
// with its tie rules, clamping with the left and top edges winning, broken
// input), the usable area under each kind of decorations, and, in a window,
// the reported side, the snapped offset, the blocking hitbox and the
// client-side shadow band.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/positioner/positioner.h"

namespace fendrel_base::positioner {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// Takes an origin and a size, not two corners: rect(100, 4, 40, 20) reaches x 140 and y 24.
// UsableArea values here are edges instead, so 396 in one is a coordinate, not a width.
Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
Size<Pixels> size(float w, float h) { return {px(w), px(h)}; }

// A 400 × 300 window with the default 4 px margin and no decorations.
constexpr UsableArea k_area{4, 4, 396, 296};

// The block's size is stated apart from the expected bounds because the two can differ: a block of
// -10 × -5 comes out as 0 × 0. The side is empty for point placements, which have no side to
// choose.
struct PlacementCase {
  const char* name;
  PositionerPlacement placement;
  Size<Pixels> block;
  Bounds<Pixels> expected;
  std::optional<PositionerSide> side;
};

// A worked row: an anchor at (100, 100) of 40 × 20 with gap 6 and a 60 × 30 block gives y = 100 -
// 6 - 30 = 64 and, centred, x = 100 + 20 - 30 = 90. With no side asked for, the block goes above
// when it fits there.
TEST(PositionerTest, PlacesTheBlockByTheTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // When neither side fits, the side is chosen first and the clamp then moves the block over its
  // anchor: below an anchor ending at 160 a height of 200 would reach 360, so y becomes 296 - 200
  // = 96 and the side stays Bottom. An infinite coordinate ends at the top edge, not the far one,
  // and a gap that is not a number counts as 0: 100 - 0 - 30 = 70.
  const std::vector<PlacementCase> cases = {
      // A tooltip under an anchor at the very top has no room above.
      {"top anchor flips below", BoundsPlacement{std::nullopt, PositionerAlign::Center, rect(100, 4, 40, 20), px(0)},
       size(60, 30), rect(90, 24, 60, 30), PositionerSide::Bottom},
      {"fits above as asked", BoundsPlacement{std::nullopt, PositionerAlign::Center, rect(100, 100, 40, 20), px(6)},
       size(60, 30), rect(90, 64, 60, 30), PositionerSide::Top},
      // Room above is exactly the block's height: it fits (less or equal).
      {"exactly as tall as the room above", BoundsPlacement{PositionerSide::Top, PositionerAlign::Start,
                                                            rect(100, 34, 40, 20), px(0)},
       size(60, 30), rect(100, 4, 60, 30), PositionerSide::Top},
      // 4..140 above and 160..296 below are both too small and equal: below.
      {"neither vertical fits, tie goes below", BoundsPlacement{PositionerSide::Top, PositionerAlign::Start,
                                                                 rect(100, 140, 40, 20), px(0)},
       size(60, 200), rect(100, 96, 60, 200), PositionerSide::Bottom},
      {"asked below, neither fits, tie still below", BoundsPlacement{PositionerSide::Bottom, PositionerAlign::Start,
                                                                      rect(100, 140, 40, 20), px(0)},
       size(60, 200), rect(100, 96, 60, 200), PositionerSide::Bottom},
      {"neither vertical fits, more room above", BoundsPlacement{PositionerSide::Bottom, PositionerAlign::Start,
                                                                  rect(100, 200, 40, 20), px(0)},
       size(60, 250), rect(100, 4, 60, 250), PositionerSide::Top},
      {"below flips above", BoundsPlacement{PositionerSide::Bottom, PositionerAlign::End, rect(100, 260, 40, 20),
                                            px(2)},
       size(60, 30), rect(80, 228, 60, 30), PositionerSide::Top},
      // Left and right rooms 4..180 and 220..396 are equal and too small.
      {"left stays left on a tie", BoundsPlacement{PositionerSide::Left, PositionerAlign::Center,
                                                   rect(180, 100, 40, 20), px(0)},
       size(300, 20), rect(4, 100, 300, 20), PositionerSide::Left},
      {"right stays right on a tie", BoundsPlacement{PositionerSide::Right, PositionerAlign::Center,
                                                     rect(180, 100, 40, 20), px(0)},
       size(300, 20), rect(96, 100, 300, 20), PositionerSide::Right},
      {"right flips left", BoundsPlacement{PositionerSide::Right, PositionerAlign::Start, rect(350, 100, 40, 20),
                                           px(4)},
       size(100, 50), rect(246, 100, 100, 50), PositionerSide::Left},
      {"point by its bottom-right corner is clamped to the top-left",
       PointPlacement{AnchorCorner::BottomRight, {px(10), px(10)}}, size(100, 50), rect(4, 4, 100, 50), std::nullopt},
      {"point by its right middle", PointPlacement{AnchorCorner::RightCenter, {px(200), px(100)}}, size(100, 50),
       rect(100, 75, 100, 50), std::nullopt},
      {"point near the bottom-right edge is pulled in", PointPlacement{AnchorCorner::TopLeft, {px(390), px(290)}},
       size(100, 50), rect(296, 246, 100, 50), std::nullopt},
      // Wider and taller than the area: the left and top edges win.
      {"larger than the window", PointPlacement{AnchorCorner::TopLeft, {px(50), px(50)}}, size(900, 700),
       rect(4, 4, 900, 700), std::nullopt},
      {"not finite point", PointPlacement{AnchorCorner::TopCenter, {px(nan), px(inf)}}, size(100, 50),
       rect(4, 4, 100, 50), std::nullopt},
      {"negative size counts as empty", PointPlacement{AnchorCorner::TopLeft, {px(50), px(60)}}, size(-10, -5),
       rect(50, 60, 0, 0), std::nullopt},
      {"not finite anchor rectangle", BoundsPlacement{std::nullopt, PositionerAlign::Center,
                                                      rect(nan, 100, 40, 20), px(nan)},
       size(60, 30), rect(4, 70, 60, 30), PositionerSide::Top},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the name tells
  // which row failed.
  for (const PlacementCase& c : cases) {
    const ResolvedPosition resolved = resolve_position(c.placement, c.block, k_area);
    EXPECT_EQ(resolved.bounds, c.expected) << c.name;
    EXPECT_EQ(resolved.side, c.side) << c.name;
  }
}

// An untiled edge loses the margin plus the inset, a tiled one only the margin. With inset 10 the
// left edge is 4 + 10 = 14 and the right one 400 - 14 = 386.
TEST(PositionerTest, TheUsableAreaLeavesOutTheShadowBandOfUntiledEdges) {
  struct Case {
    const char* name;
    Decorations decorations;
    std::optional<Pixels> inset;
    UsableArea expected;
  };
  const Tiling left_and_bottom{.top = false, .left = true, .right = false, .bottom = true};
  // A missing or negative inset counts as 0. With inset 250 the left and top are 254, while the
  // right would be 400 - 254 = 146 and the bottom 300 - 254 = 46; raising both to 254 leaves an
  // empty area, never an inverted one.
  const std::vector<Case> cases = {
      {"system decorations", Decorations::server(), px(10), {4, 4, 396, 296}},
      {"client, untiled", Decorations::client(), px(10), {14, 14, 386, 286}},
      {"client, tiled everywhere", Decorations::client(Tiling::tiled()), px(10), {4, 4, 396, 296}},
      {"client, two edges tiled", Decorations::client(left_and_bottom), px(10), {4, 14, 386, 296}},
      {"client, no inset set", Decorations::client(), std::nullopt, {4, 4, 396, 296}},
      {"client, negative inset", Decorations::client(), px(-30), {4, 4, 396, 296}},
      // The band is wider than half the window: right and bottom are
      // raised to left and top.
      {"client, inset wider than the window", Decorations::client(), px(250), {254, 254, 254, 254}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usable_area(c.decorations, c.inset, size(400, 300), px(4)), c.expected) << c.name;
}

// Colours of the tests' boxes.
constexpr Hsla k_content{0.3f, 0.7f, 0.5f, 1.0f};
// Must differ from k_content, since the pixel checks tell the block from its surroundings by
// colour alone.
constexpr Hsla k_beneath{0.7f, 0.4f, 0.4f, 1.0f};

Div box(float w, float h, Hsla color) {
  Div d = div().background(Fill(color));
  d.style().size.width = Length(px(w));
  d.style().size.height = Length(px(h));
  return d;
}

// Shared by the test, the window's builder and its listeners. Positions gain an entry each time
// the callback runs, over several frames too, so the tests read the last one.
struct Seen {
  std::vector<ResolvedPosition> positions;
  int presses_beneath = 0;
};

// A window whose root is a full-size box that counts presses, with a
// positioner in it.
PointerWindow window_with(std::shared_ptr<Seen> seen, std::function<Positioner()> make) {
  // The builder runs again for later frames and moves its elements into the tree, so it calls make
  // for a fresh positioner each time. The shared pointer is captured by value to stay valid for
  // the listeners.
  return PointerWindow([seen, make](Window&, App&) {
    Div root = div().on_mouse_down(MouseButton::Left, [seen](const MouseDownEvent&, Window&, App&) {
      ++seen->presses_beneath;
    });
    root.style().size.width = Length(relative(1));
    root.style().size.height = Length(relative(1));
    // id() consumes the Div and returns another type, so the listener and the size set above are
    // carried over by the move.
    Stateful<Div> stateful = std::move(root).id("beneath");
    // Pushed before the positioner so that the block is painted over it. It fills the 400 × 300
    // window, and having no listener of its own it leaves presses to the root's counter.
    stateful.push_child(into_any_element(box(400, 300, k_beneath)));
    Positioner placed = make().on_position([seen](const ResolvedPosition& p) { seen->positions.push_back(p); });
    stateful.push_child(into_any_element(std::move(placed)));
    return into_any_element(std::move(stateful));
  });
}

// The anchor's top is 10, so with gap 4 only 10 - 4 - 4 = 2 px remain above for a block 40 high.
// Below, it starts at 10 + 20 + 4 = 34 and ends at 74, which fits.
TEST(PositionerTest, InAWindowTheSideAfterTheFlipIsReportedAndPressesAreBlocked) {
  auto seen = std::make_shared<Seen>();
  PointerWindow w = window_with(seen, [] {
    return positioner()
        .placement(BoundsPlacement{PositionerSide::Top, PositionerAlign::Start, rect(20, 10, 50, 20), px(4)})
        .block_mouse(true)
        .child(box(120, 40, k_content));
  });
  // Creating the window has already drawn a frame. ASSERT stops the test here if nothing was
  // reported, as back() on an empty vector is undefined.
  ASSERT_FALSE(seen->positions.empty());
  // The extra parentheses keep the macro from splitting the braced value at its comma.
  EXPECT_EQ(seen->positions.back(), (ResolvedPosition{rect(20, 34, 120, 40), PositionerSide::Bottom}));
  EXPECT_EQ(w.color_at(30, 40), k_content) << "the children moved with the block";

  w.click(30, 40);
  EXPECT_EQ(seen->presses_beneath, 0) << "the block's hitbox keeps presses from what lies beneath";
  // A press outside the block shows that the counter works, so the 0 above comes from the blocking
  // and not from a listener that is never reached.
  w.click(300, 200);
  EXPECT_EQ(seen->presses_beneath, 1);
}

TEST(PositionerTest, PointPlacementsReportNoSideAndSnapTheOffsetAwayFromZero) {
  auto seen = std::make_shared<Seen>();
  PointerWindow w = window_with(seen, [] {
    return positioner().placement(PointPlacement{AnchorCorner::TopLeft, {px(10.5f), px(20.5f)}}).child(box(30, 30, k_content));
  });
  ASSERT_FALSE(seen->positions.empty());
  // The reported bounds keep their fraction; snapping affects only where the children are drawn.
  EXPECT_EQ(seen->positions.back(), (ResolvedPosition{rect(10.5f, 20.5f, 30, 30), std::nullopt}));
  // Drawn at 11, 21: the pixel column 10 stays the colour beneath.
  EXPECT_EQ(w.color_at(10.6f, 30), k_beneath);
  // Just inside the snapped corner on both axes. Together with the check above it fixes the drawn
  // left edge at 11, where rounding down would have coloured column 10 as well.
  EXPECT_EQ(w.color_at(11.1f, 21.1f), k_content);
  w.click(20, 30);
  EXPECT_EQ(seen->presses_beneath, 1) << "without block_mouse presses go through";
}

// The corner at (400, 300) lies outside the usable area, so the block rests against its right and
// bottom edges: x = 396 - 50 = 346, y = 296 - 50 = 246.
TEST(PositionerTest, AClientDecoratedWindowKeepsTheBlockOutOfItsShadowBand) {
  auto seen = std::make_shared<Seen>();
  PointerWindow w = window_with(seen, [] {
    return positioner().placement(PointPlacement{AnchorCorner::BottomRight, {px(400), px(300)}}).child(box(50, 50, k_content));
  });
  EXPECT_EQ(seen->positions.back().bounds, rect(346, 246, 50, 50));

  w.window().set_decorations(Decorations::client());
  // Decorations alone do not move the block; the band's width comes from this inset. The right
  // edge becomes 400 - 4 - 10 = 386, so x is 336. The next check calls no frame() first, so it
  // relies on a frame having been drawn by then.
  w.with_window([](Window& window, App&) { window.set_client_inset(px(10)); });
  EXPECT_EQ(seen->positions.back().bounds, rect(336, 236, 50, 50));

  // The inset of 10 is still set. The tiled right edge returns to 396 and x to 346, while the
  // untiled bottom stays at 286 and y at 236.
  w.window().set_decorations(Decorations::client(Tiling{.top = false, .left = false, .right = true, .bottom = false}));
  w.frame();
  EXPECT_EQ(seen->positions.back().bounds, rect(346, 236, 50, 50)) << "a tiled edge keeps only the margin";
}

TEST(PositionerTest, WithoutChildrenNothingIsPlaced) {
  auto seen = std::make_shared<Seen>();
  PointerWindow w = window_with(seen, [] { return positioner().block_mouse(true); });
  // The callback is skipped altogether rather than called with empty bounds, so a listener cannot
  // count on one call per frame.
  EXPECT_TRUE(seen->positions.empty());
  w.click(10, 10);
  EXPECT_EQ(seen->presses_beneath, 1) << "no hitbox either";
}

}  // namespace
}  // namespace fendrel_base::positioner
