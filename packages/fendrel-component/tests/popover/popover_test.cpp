// The popover: the arrow's points for each side, narrow and wide panels,
// clamping and sizes that are no lengths; and in a window on the test
// platform, the opening and closing that the owner hears of through
// `on_open_change` with a controlled `open` it feeds back or not, the panel
// staying inside the window, and the trigger's selected look.
#include "fendrel_component/popover/popover.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::popover {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

Bounds<Pixels> pop_rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
Bounds<Pixels> pop_point(float x, float y) { return pop_rect(x, y, 0, 0); }

TEST(ArrowPointsTest, EachSideNarrowAndWidePanelsAndClamping) {
  struct Case {
    const char* name;
    Bounds<Pixels> panel;
    Bounds<Pixels> target;
    ArrowSide side;
    float size, corner;
    float p[6];
  };
  const Case cases[] = {
      {"below, aimed at the middle", pop_rect(0, 50, 200, 100), pop_point(100, 40), ArrowSide::Bottom, 6, 8,
       {94, 50, 100, 44, 106, 50}},
      {"below, aimed at the left end: kept corner + half base clear", pop_rect(0, 50, 200, 100), pop_point(0, 40),
       ArrowSide::Bottom, 6, 8, {8, 50, 14, 44, 20, 50}},
      {"below, aimed past the right end", pop_rect(0, 50, 200, 100), pop_point(900, 40), ArrowSide::Bottom, 6, 8,
       {180, 50, 186, 44, 192, 50}},
      {"a narrow panel centres the arrow", pop_rect(10, 50, 10, 100), pop_point(0, 40), ArrowSide::Bottom, 6, 8,
       {10, 50, 15, 44, 20, 50}},
      {"above: on the bottom edge, pointing down", pop_rect(0, 0, 200, 100), pop_point(50, 110), ArrowSide::Top, 6,
       8, {44, 100, 50, 106, 56, 100}},
      {"left of the trigger: on the right edge", pop_rect(0, 0, 100, 200), pop_point(120, 60), ArrowSide::Left, 6,
       8, {100, 54, 106, 60, 100, 66}},
      {"right of the trigger: on the left edge", pop_rect(100, 0, 100, 200), pop_point(90, 60), ArrowSide::Right,
       6, 8, {100, 54, 94, 60, 100, 66}},
      {"a short panel beside the trigger", pop_rect(100, 0, 100, 8), pop_point(90, 60), ArrowSide::Right, 6, 8,
       {100, 0, 94, 4, 100, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<Point<Pixels>, 3> p = arrow_points(c.panel, c.target, c.side, px(c.size), px(c.corner));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(p[i].x.value(), c.p[2 * i]) << i;
      EXPECT_FLOAT_EQ(p[i].y.value(), c.p[2 * i + 1]) << i;
    }
    EXPECT_TRUE(arrow_paints(p));
  }
}

TEST(ArrowPointsTest, SizesThatAreNoLengthsGiveAnArrowThatPaintsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Bounds<Pixels> panel;
    float size, corner;
  };
  const Case cases[] = {
      {"zero", pop_rect(0, 50, 200, 100), 0, 8},          {"negative", pop_rect(0, 50, 200, 100), -6, 8},
      {"not a number", pop_rect(0, 50, 200, 100), nan, 8}, {"infinite", pop_rect(0, 50, 200, 100), inf, 8},
      {"a panel of no width", pop_rect(0, 50, 0, 100), 6, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(arrow_paints(arrow_points(c.panel, pop_point(50, 40), ArrowSide::Bottom, px(c.size), px(c.corner))));
  }
  // A corner that is no length keeps the arrow usable.
  EXPECT_TRUE(arrow_paints(arrow_points(pop_rect(0, 50, 200, 100), pop_point(50, 40), ArrowSide::Bottom, px(6), px(nan))));
}

TEST(PopoverPlacementTest, ThePlacementsShareTheBaseNumberingAndMapToSides) {
  EXPECT_EQ(anchor_corner(PopoverPlacement::BelowStart), AnchorCorner::TopLeft);
  EXPECT_EQ(anchor_corner(PopoverPlacement::AboveEnd), AnchorCorner::BottomRight);
  EXPECT_EQ(anchor_corner(PopoverPlacement::Right), AnchorCorner::LeftCenter);
  EXPECT_EQ(anchor_corner(PopoverPlacement::Left), AnchorCorner::RightCenter);
  EXPECT_EQ(positioner_side(PopoverPlacement::BelowCenter), fendrel_base::positioner::PositionerSide::Bottom);
  EXPECT_EQ(positioner_side(PopoverPlacement::AboveStart), fendrel_base::positioner::PositionerSide::Top);
  EXPECT_EQ(arrow_side(PopoverPlacement::Right), ArrowSide::Right);
}

constexpr Hsla k_pop_panel{0.8f, 0.9f, 0.5f, 1.0f};

// What the owner keeps: the open flag it feeds back (or not) and what it
// heard.
struct PopOwner {
  bool feed_back = true;
  bool open = false;
  std::vector<bool> heard;
  PopoverPlacement placement = PopoverPlacement::BelowStart;
  float trigger_left = 20;
};

PointerWindow pop_window(std::shared_ptr<PopOwner> owner) {
  return PointerWindow(
      [owner](Window&, App& app) {
        if (!app.has_global<theme::Theme>())
          fendrel_component::init(app);
        Popover pop = Popover(ElementId("pop"))
                          .placement(owner->placement)
                          .open(owner->open)
                          .trigger(button::Button(ElementId("trigger")).label("Open"))
                          .on_open_change([owner](const bool& open, Window& window, App&) {
                            owner->heard.push_back(open);
                            if (owner->feed_back)
                              owner->open = open;
                            window.refresh();
                          });
        pop.push_child(into_any_element(fendrel::testing::sized(div().background(Fill(k_pop_panel)), 120, 40)));
        Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
        Div place = div();
        place.style().position = Position::Absolute;
        place.style().inset.left = Length(px(owner->trigger_left));
        place.style().inset.top = Length(px(20));
        place.push_child(into_any_element(std::move(pop)));
        root.push_child(into_any_element(std::move(place)));
        return into_any_element(std::move(root));
      },
      {px(400), px(300)});
}

std::optional<Quad> pop_panel(PointerWindow& w) {
  for (const Quad& quad : w.scene().quads())
    if (quad.background.solid.h == k_pop_panel.h && quad.background.solid.s == k_pop_panel.s)
      return quad;
  return std::nullopt;
}

TEST(PopoverWindowTest, APressTellsTheOwnerAndTheControlledFlagDecides) {
  for (bool feed_back : {true, false}) {
    SCOPED_TRACE(feed_back ? "the owner feeds the flag back" : "the owner keeps its flag");
    auto owner = std::make_shared<PopOwner>();
    owner->feed_back = feed_back;
    PointerWindow w = pop_window(owner);
    EXPECT_FALSE(pop_panel(w));
    w.click(30, 28);
    w.advance(200ms);
    EXPECT_EQ(owner->heard, std::vector<bool>{true});
    EXPECT_EQ(pop_panel(w).has_value(), feed_back);
    if (!feed_back)
      continue;
    // A press outside the panel closes it and is told too.
    w.click(380, 280);
    w.advance(50ms);
    EXPECT_EQ(owner->heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(pop_panel(w));
  }
}

// The visible fills drawn over the trigger's bounds.
std::vector<Hsla> pop_trigger_fills(PointerWindow& w) {
  std::vector<Hsla> fills;
  for (const Quad& quad : w.scene().quads())
    if (quad.bounds.origin.x.value() == 20.0f && quad.bounds.origin.y.value() == 20.0f &&
        quad.background.solid.a > 0.0f)
      fills.push_back(quad.background.solid);
  return fills;
}

TEST(PopoverWindowTest, TheTriggerShowsItsSelectedLookWhileOpen) {
  auto owner = std::make_shared<PopOwner>();
  PointerWindow w = pop_window(owner);
  w.move(390, 290);
  const std::vector<Hsla> closed = pop_trigger_fills(w);
  owner->open = true;
  w.with_window([](Window& window, App&) { window.refresh(); });
  w.advance(200ms);
  const std::vector<Hsla> open = pop_trigger_fills(w);
  EXPECT_NE(closed, open);
  ASSERT_TRUE(pop_panel(w));
}

TEST(PopoverWindowTest, APanelOpenedAtTheRightEdgeStaysInsideTheWindow) {
  for (PopoverPlacement placement : {PopoverPlacement::BelowStart, PopoverPlacement::BelowEnd,
                                     PopoverPlacement::Right}) {
    auto owner = std::make_shared<PopOwner>();
    owner->placement = placement;
    owner->trigger_left = 340;
    owner->open = true;
    PointerWindow w = pop_window(owner);
    w.advance(200ms);
    std::optional<Quad> panel = pop_panel(w);
    ASSERT_TRUE(panel) << static_cast<int>(placement);
    EXPECT_LE(panel->bounds.origin.x.value() + panel->bounds.size.width.value(), 400.0f) << static_cast<int>(placement);
    EXPECT_GE(panel->bounds.origin.x.value(), 0.0f) << static_cast<int>(placement);
  }
}

}  // namespace
}  // namespace fendrel_component::popover
