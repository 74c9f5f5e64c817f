// The popup: the anchor point table, the content that waits one frame for
// the trigger's measurement and then shows without another cause, a
// trigger that moves within a frame, the window margin and presses on the
// content that reach nothing beneath.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/popup/popup.h"

namespace fendrel_base::popup {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using positioner::ResolvedPosition;

Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

TEST(PopupTest, TheContentIsPinnedAtThePointOfTheTriggerThatItsAnchorNames) {
  const Bounds<Pixels> trigger = rect(100, 50, 80, 20);
  struct Case {
    AnchorCorner anchor;
    float gap;
    Point<Pixels> expected;
  };
  const std::vector<Case> cases = {
      {AnchorCorner::TopLeft, 4, {px(100), px(74)}},     {AnchorCorner::TopRight, 4, {px(180), px(74)}},
      {AnchorCorner::BottomLeft, 4, {px(100), px(46)}},  {AnchorCorner::BottomRight, 4, {px(180), px(46)}},
      {AnchorCorner::TopCenter, 4, {px(140), px(74)}},   {AnchorCorner::BottomCenter, 4, {px(140), px(46)}},
      {AnchorCorner::LeftCenter, 6, {px(186), px(60)}},  {AnchorCorner::RightCenter, 6, {px(94), px(60)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(anchor_point(c.anchor, trigger, px(c.gap)), c.expected) << static_cast<int>(c.anchor);
}

constexpr Hsla k_trigger{0.55f, 0.6f, 0.5f, 1.0f};
constexpr Hsla k_content{0.3f, 0.7f, 0.5f, 1.0f};

Div box(float w, float h, Hsla color) {
  Div d = div().background(Fill(color));
  d.style().size.width = Length(px(w));
  d.style().size.height = Length(px(h));
  return d;
}

struct Owner {
  // Where the trigger sits (its wrapper is placed absolutely).
  Point<Pixels> at{px(100), px(50)};
  AnchorCorner anchor = AnchorCorner::TopLeft;
  float gap = 4;
  bool with_content = true;
  std::vector<std::pair<ResolvedPosition, Bounds<Pixels>>> positions;
  int presses_beneath = 0;
  int trigger_presses = 0;
};

PointerWindow window_for(std::shared_ptr<Owner> owner) {
  return PointerWindow([owner](Window&, App&) {
    Stateful<Div> root = div()
                             .on_mouse_down(MouseButton::Left,
                                            [owner](const MouseDownEvent&, Window&, App&) { ++owner->presses_beneath; })
                             .id("root");
    root.style().size.width = Length(relative(1));
    root.style().size.height = Length(relative(1));
    Popup popup = Popup("popup", box(80, 20, k_trigger))
                      .anchor(owner->anchor)
                      .gap(px(owner->gap))
                      .on_position([owner](const ResolvedPosition& resolved, Bounds<Pixels> trigger) {
                        owner->positions.emplace_back(resolved, trigger);
                      })
                      .on_mouse_down(MouseButton::Left, [owner](const MouseDownEvent&, Window&, App& app) {
                        ++owner->trigger_presses;
                        app.set_propagate_event(false);
                      });
    popup.style().position = Position::Absolute;
    popup.style().inset.left = Length(owner->at.x);
    popup.style().inset.top = Length(owner->at.y);
    if (owner->with_content)
      popup = auto(std::move(popup)).content(box(120, 60, k_content));
    root.push_child(into_any_element(std::move(popup)));
    return into_any_element(std::move(root));
  });
}

TEST(PopupTest, ContentShowsInTheFrameAfterTheTriggerWasFirstMeasured) {
  auto owner = std::make_shared<Owner>();
  PointerWindow w = window_for(owner);
  EXPECT_FALSE(w.shows(k_content)) << "the first frame only measures the trigger";
  EXPECT_TRUE(w.shows(k_trigger));
  EXPECT_TRUE(owner->positions.empty());

  // Nothing else changed: only the popup's own request draws the next frame.
  const std::size_t drawn = w.window().draw_count();
  w.window().simulate_request_frame({});
  EXPECT_EQ(w.window().draw_count(), drawn + 1) << "the measurement asked for another frame";
  EXPECT_TRUE(w.shows(k_content));
  ASSERT_FALSE(owner->positions.empty());
  EXPECT_EQ(owner->positions.back().first.bounds, rect(100, 74, 120, 60));
  EXPECT_EQ(owner->positions.back().second, rect(100, 50, 80, 20)) << "the trigger's bounds of this frame";
  EXPECT_EQ(w.color_at(150, 100), k_content);

  // And no more frames than that while nothing changes.
  w.window().simulate_request_frame({});
  EXPECT_EQ(w.window().draw_count(), drawn + 1);
}

TEST(PopupTest, AMovedTriggerMovesTheContentInTheSameFrame) {
  auto owner = std::make_shared<Owner>();
  PointerWindow w = window_for(owner);
  w.frame();
  owner->at = {px(20), px(200)};
  owner->anchor = AnchorCorner::RightCenter;
  owner->gap = 6;
  owner->positions.clear();
  w.frame();
  ASSERT_EQ(owner->positions.size(), 1u);
  // Render still had the old box; the probe's point of this frame wins:
  // (20 - 6, 210) is the content's right middle, then the margin pulls it in.
  EXPECT_EQ(owner->positions.back().second, rect(20, 200, 80, 20));
  EXPECT_EQ(owner->positions.back().first.bounds, rect(8, 180, 120, 60));
}

TEST(PopupTest, NearTheEdgeTheContentKeepsItsMarginAndBlocksPresses) {
  auto owner = std::make_shared<Owner>();
  owner->at = {px(310), px(260)};
  PointerWindow w = window_for(owner);
  w.frame();
  // Below would leave the 400 × 300 window: the content is shifted left
  // and up until it ends 8 px inside, over its trigger; it is not flipped
  // above the trigger.
  EXPECT_EQ(owner->positions.back().first.bounds, rect(272, 232, 120, 60));

  w.click(300, 240);
  EXPECT_EQ(owner->presses_beneath, 0) << "the content's hitbox blocks what lies beneath";
  w.click(340, 270);
  EXPECT_EQ(owner->trigger_presses, 0) << "the trigger under the content included";
  w.click(20, 20);
  EXPECT_EQ(owner->presses_beneath, 1);

  // Content above a trigger at the top edge is pushed down over it, not
  // put below it.
  owner->at = {px(100), px(10)};
  owner->anchor = AnchorCorner::BottomLeft;
  w.frame();
  EXPECT_EQ(owner->positions.back().first.bounds, rect(100, 8, 120, 60));
}

TEST(PopupTest, WithoutContentOnlyTheTriggerIsDrawn) {
  auto owner = std::make_shared<Owner>();
  owner->with_content = false;
  PointerWindow w = window_for(owner);
  w.frame();
  EXPECT_TRUE(w.shows(k_trigger));
  EXPECT_FALSE(w.shows(k_content));
  EXPECT_TRUE(owner->positions.empty());
  w.click(20, 20);
  EXPECT_EQ(owner->presses_beneath, 1);
  w.click(110, 55);
  EXPECT_EQ(owner->trigger_presses, 1) << "listeners set on the popup land on its wrapper";
  EXPECT_EQ(owner->presses_beneath, 1);
}

}  // namespace
}  // namespace fendrel_base::popup
