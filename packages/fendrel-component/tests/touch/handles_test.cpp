// The selection handles on the test platform: when each handle shows, what
// it draws, and the presses, touches and drags it turns into reports.
#include "fendrel_component/touch/handles.h"

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "touch_fixture.h"

namespace fendrel_component::touch::testing {
namespace {

TEST(SelectionHandleShapes, KnobsLieInsideTheirHitAreas) {
  const std::vector<Bounds<Pixels>> carets = {rect(40, 100, 0, 20), rect(0, 0, 0, 1), rect(300.5f, 7.25f, 0, 48)};
  for (const Bounds<Pixels>& caret : carets) {
    for (const SelectionEdge edge : {SelectionEdge::Start, SelectionEdge::End}) {
      const Bounds<Pixels> hit = handle_hit_area(edge, caret);
      const Bounds<Pixels> knob = handle_knob(edge, caret);
      const Bounds<Pixels> stem = handle_stem(caret);
      EXPECT_EQ(hit.intersect(knob), knob);
      EXPECT_EQ(hit.intersect(stem), stem);
      // 22 px either side, 12 px beyond the caret on the knob's side.
      EXPECT_FLOAT_EQ(hit.size.width.value(), 44);
      EXPECT_FLOAT_EQ(hit.size.height.value(), caret.size.height.value() + 12);
      if (edge == SelectionEdge::Start) {
        EXPECT_FLOAT_EQ(knob.bottom().value(), caret.origin.y.value());
        EXPECT_FLOAT_EQ(hit.origin.y.value(), caret.origin.y.value() - 12);
      } else {
        EXPECT_FLOAT_EQ(knob.origin.y.value(), caret.bottom().value());
        EXPECT_FLOAT_EQ(hit.bottom().value(), caret.bottom().value() + 12);
      }
    }
  }
}

class SelectionHandlesTest : public TouchWindowTest {
 protected:
  void show(TouchSelectionGeometry g) {
    owner->geometry = g;
    frame();
  }
  std::size_t handle_hitboxes() { return hitboxes().size() - 1; }
};

TEST_F(SelectionHandlesTest, ARangeDrawsStemThenKnobOnEachEndInAnOpaqueColour) {
  // A see-through selection colour still gives opaque handles.
  w.cx.update([](App& app) {
    if (!app.has_global<theme::Theme>())
      theme::init(app);
    theme::Theme::global_mut(app).colors.selection_background = Hsla{0.6f, 0.8f, 0.5f, 0.25f};
  });
  show(one_line_selection());
  const std::vector<Quad> quads = quads_of(Hsla{0.6f, 0.8f, 0.5f, 1});
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_TRUE(quads_of(Hsla{0.6f, 0.8f, 0.5f, 0.25f}).empty());
  // Start stem, start knob, end stem, end knob; the knobs round.
  const std::vector<Bounds<Pixels>> expected = {rect(39, 100, 2, 20), rect(35, 90, 10, 10), rect(139, 100, 2, 20),
                                                rect(135, 120, 10, 10)};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(quads[i].bounds.origin.x.value(), expected[i].origin.x.value()) << i;
    EXPECT_FLOAT_EQ(quads[i].bounds.origin.y.value(), expected[i].origin.y.value()) << i;
    EXPECT_FLOAT_EQ(quads[i].bounds.size.width.value(), expected[i].size.width.value()) << i;
    EXPECT_FLOAT_EQ(quads[i].bounds.size.height.value(), expected[i].size.height.value()) << i;
    EXPECT_FLOAT_EQ(quads[i].corner_radii.top_left.value(), i % 2 == 1 ? 5.0f : 0.0f) << i;
  }
  // Two blocking hitboxes at the hit areas.
  const std::vector<Hitbox> boxes = hitboxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].bounds, rect(18, 88, 44, 32));
  EXPECT_EQ(boxes[2].bounds, rect(118, 100, 44, 32));
  EXPECT_EQ(boxes[1].mode, HitboxMode::BlockAll);
}

struct EdgeCase {
  const char* name;
  Bounds<Pixels> caret;
  bool handle;
};

TEST_F(SelectionHandlesTest, AHandleShowsOnlyForACaretWhoseCornerLiesInTheWindow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<EdgeCase> cases = {
      {"inside", rect(200, 150, 0, 20), true},
      {"at the top-left corner", rect(0, 0, 0, 20), true},
      {"left of the window", rect(-0.5f, 150, 0, 20), false},
      {"above the window", rect(200, -1, 0, 20), false},
      {"at the right edge", rect(400, 150, 0, 20), false},
      {"beyond the right edge", rect(450, 150, 0, 20), false},
      {"at the bottom edge", rect(200, 300, 0, 20), false},
      {"beyond the bottom edge", rect(200, 1e9f, 0, 20), false},
      {"NaN", rect(nan, 150, 0, 20), false},
      {"negative height", rect(200, 150, 0, -4), false},
  };
  for (const EdgeCase& c : cases) {
    TouchSelectionGeometry g = one_line_selection();
    g.end = c.caret;
    show(g);
    // The start keeps its handle whatever the end does.
    EXPECT_EQ(handle_hitboxes(), c.handle ? 2u : 1u) << c.name;
    EXPECT_EQ(quads_of(handle_color()).size(), c.handle ? 4u : 2u) << c.name;
  }
  // A hidden end gets no handle either.
  TouchSelectionGeometry hidden = one_line_selection();
  hidden.end_visible = false;
  show(hidden);
  EXPECT_EQ(handle_hitboxes(), 1u);
}

TEST_F(SelectionHandlesTest, ACaretHasNoHandlesButADragUnderWayCarriesOn) {
  TouchSelectionGeometry g = one_line_selection();
  g.end = g.start;
  g.dragging = SelectionEdge::End;
  show(g);
  EXPECT_EQ(handle_hitboxes(), 0u);
  EXPECT_TRUE(quads_of(handle_color()).empty());
  w.input(MouseMoveEvent{{px(60), px(110)}, MouseButton::Left, {}});
  w.input(TouchDragEvent{{px(60), px(110)}, {px(70), px(110)}, TouchPhase::Moved});
  w.input(TouchDragEvent{{px(60), px(110)}, {px(75), px(110)}, TouchPhase::Cancelled});
  w.release(80, 110);
  const std::vector<DragCall> expected = {{SelectionEdge::End, TouchPhase::Moved, {px(60), px(110)}},
                                          {SelectionEdge::End, TouchPhase::Moved, {px(70), px(110)}},
                                          {SelectionEdge::End, TouchPhase::Cancelled, {px(75), px(110)}},
                                          {SelectionEdge::End, TouchPhase::Ended, {px(80), px(110)}}};
  EXPECT_EQ(owner->drags, expected);
}

TEST_F(SelectionHandlesTest, APressOnAHandleStartsItsDragAndReachesNothingBeneath) {
  show(one_line_selection());
  // On the end handle's knob, below the line.
  w.press(140, 125);
  ASSERT_EQ(owner->drags.size(), 1u);
  EXPECT_EQ(owner->drags[0], (DragCall{SelectionEdge::End, TouchPhase::Started, {px(140), px(125)}}));
  EXPECT_EQ(owner->presses_beneath, 0);
  // The owner now reports the drag: moves with the button held follow it
  // anywhere, a move without a button sends nothing.
  TouchSelectionGeometry dragging = one_line_selection();
  dragging.dragging = SelectionEdge::End;
  show(dragging);
  w.input(MouseMoveEvent{{px(300), px(250)}, MouseButton::Left, {}});
  w.input(MouseMoveEvent{{px(310), px(250)}, std::nullopt, {}});
  w.release(320, 260);
  ASSERT_EQ(owner->drags.size(), 3u);
  EXPECT_EQ(owner->drags[1], (DragCall{SelectionEdge::End, TouchPhase::Moved, {px(300), px(250)}}));
  EXPECT_EQ(owner->drags[2], (DragCall{SelectionEdge::End, TouchPhase::Ended, {px(320), px(260)}}));
  // The release and the move without a button went on to the box beneath,
  // whose own press count is still nil.
  EXPECT_EQ(owner->presses_beneath, 0);
  // Off the handles a press is the text's.
  show(one_line_selection());
  w.press(250, 200);
  EXPECT_EQ(owner->presses_beneath, 1);
  EXPECT_EQ(owner->drags.size(), 3u);
}

TEST_F(SelectionHandlesTest, ARightPressOnAHandleAndButtonlessMovesSendNothing) {
  show(one_line_selection());
  w.input(MouseDownEvent{{px(40), px(95)}, MouseButton::Right, 1, {}, false});
  w.input(MouseUpEvent{{px(40), px(95)}, MouseButton::Right, 1, {}});
  w.move(45, 96);
  EXPECT_TRUE(owner->drags.empty());
}

TEST_F(SelectionHandlesTest, ATouchOnAHandleStartsItsDragAndTheRestOfTheTouchFollows) {
  show(one_line_selection());
  // Down on the start handle's knob, above the line.
  touch(40, 92, TouchPhase::Started);
  ASSERT_EQ(owner->drags.size(), 1u);
  EXPECT_EQ(owner->drags[0], (DragCall{SelectionEdge::Start, TouchPhase::Started, {px(40), px(92)}}));
  TouchSelectionGeometry dragging = one_line_selection();
  dragging.dragging = SelectionEdge::Start;
  show(dragging);
  touch(20, 160, TouchPhase::Moved);
  touch(20, 170, TouchPhase::Ended);
  ASSERT_GE(owner->drags.size(), 3u);
  EXPECT_EQ(owner->drags.back().phase, TouchPhase::Ended);
  for (std::size_t i = 1; i < owner->drags.size(); ++i)
    EXPECT_EQ(owner->drags[i].edge, SelectionEdge::Start);
  EXPECT_EQ(owner->presses_beneath, 0);
}

TEST_F(SelectionHandlesTest, ATouchAnEarlierListenerPreventedStartsNothingWhileALeftPressDoes) {
  auto prevent = std::make_shared<bool>(true);
  // A listener registered after the handles runs before them in the bubble
  // phase and takes the touch for itself.
  PointerWindow taken(
      [owner = owner, prevent](Window& window, App& app) {
        Div page = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
        page.push_child(owner_tree(owner, window, app));
        auto claim = canvas([](Bounds<Pixels>, Window&, App&) {},
                            [prevent](Bounds<Pixels>, NoState&, Window& window, App&) {
                              window.on_mouse_event<TouchDragEvent>(
                                  [prevent](const TouchDragEvent&, DispatchPhase phase, Window& w, App&) {
                                    if (*prevent && phase == DispatchPhase::Bubble)
                                      w.prevent_default();
                                  });
                            });
        page.push_child(into_any_element(std::move(claim)));
        return into_any_element(std::move(page));
      },
      {px(400), px(300)}, false);
  owner->geometry = one_line_selection();
  taken.frame();
  taken.input(TouchDragEvent{{px(140), px(125)}, {px(140), px(125)}, TouchPhase::Started});
  EXPECT_TRUE(owner->drags.empty());
  taken.press(140, 125);
  ASSERT_EQ(owner->drags.size(), 1u);
  EXPECT_EQ(owner->drags[0].phase, TouchPhase::Started);
  // Left alone, the same touch starts the drag.
  *prevent = false;
  taken.release(140, 125);
  taken.input(TouchDragEvent{{px(140), px(125)}, {px(140), px(125)}, TouchPhase::Started});
  ASSERT_EQ(owner->drags.size(), 2u);
  EXPECT_EQ(owner->drags[1], (DragCall{SelectionEdge::End, TouchPhase::Started, {px(140), px(125)}}));
}

TEST_F(SelectionHandlesTest, TouchesOfADragTheOwnerNoLongerReportsAreLeftAlone) {
  show(one_line_selection());
  // No dragged edge: moves and ends of a touch drag go elsewhere.
  w.input(TouchDragEvent{{px(200), px(200)}, {px(210), px(200)}, TouchPhase::Moved});
  w.input(TouchDragEvent{{px(200), px(200)}, {px(210), px(200)}, TouchPhase::Ended});
  w.input(MouseMoveEvent{{px(210), px(210)}, MouseButton::Left, {}});
  w.release(210, 210);
  EXPECT_TRUE(owner->drags.empty());
  // The owner gone altogether: the same, and no hitbox stays.
  owner->geometry.reset();
  frame();
  w.input(TouchDragEvent{{px(200), px(200)}, {px(210), px(200)}, TouchPhase::Moved});
  EXPECT_TRUE(owner->drags.empty());
  EXPECT_EQ(handle_hitboxes(), 0u);
}

}  // namespace
}  // namespace fendrel_component::touch::testing
