// The touch selection overlay: which elements an owner's answer gives, in
// which order, and where the edit menu is anchored.
#include "fendrel_component/touch/overlay.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "touch_fixture.h"

namespace fendrel_component::touch::testing {
namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

struct AnchorCase {
  const char* name;
  Bounds<Pixels> start;
  Bounds<Pixels> end;
  bool start_visible;
  bool end_visible;
  std::optional<Bounds<Pixels>> anchor;
};

TEST(TouchMenuAnchor, FollowsTheVisibleEndsAndGrowsARangeByItsMargins) {
  const Bounds<Pixels> a = rect(40, 100, 0, 20);
  const Bounds<Pixels> b = rect(140, 100, 0, 20);
  const Bounds<Pixels> lower = rect(20, 140, 0, 20);
  const std::vector<AnchorCase> cases = {
      // A one-line range: both carets, 24 px taller than the line.
      {"one line", a, b, true, true, rect(40, 88, 100, 44)},
      // Two lines: the rectangle around both carets, grown the same.
      {"two lines", a, lower, true, true, rect(20, 88, 20, 84)},
      {"only the start", a, b, true, false, rect(40, 88, 0, 44)},
      {"only the end", a, b, false, true, rect(140, 88, 0, 44)},
      {"neither end", a, b, false, false, std::nullopt},
      // A caret: its own rectangle, no margins.
      {"caret", a, a, true, true, a},
      {"caret, end only", a, a, false, true, a},
      // Carets that cannot be placed anchor nothing.
      {"NaN start", rect(k_nan, 100, 0, 20), b, true, true, std::nullopt},
      {"infinite end", a, rect(140, k_inf, 0, 20), true, true, std::nullopt},
      {"negative height", a, rect(140, 100, 0, -20), false, true, std::nullopt},
      // A bad caret that is out of view does not matter.
      {"NaN start out of view", rect(k_nan, k_nan, 0, 20), b, false, true, rect(140, 88, 0, 44)},
  };
  for (const AnchorCase& c : cases) {
    TouchSelectionGeometry g;
    g.start = c.start;
    g.end = c.end;
    g.start_visible = c.start_visible;
    g.end_visible = c.end_visible;
    g.menu_visible = true;
    EXPECT_EQ(touch_menu_anchor(g), c.anchor) << c.name;
  }
}

class TouchOverlayTest : public TouchWindowTest {};

TEST_F(TouchOverlayTest, NoGeometryGivesNothingEvenWithEntriesAndHandles) {
  owner->labels = {"Copy", "Select All"};
  frame();
  EXPECT_EQ(owner->elements, 0u);
  EXPECT_TRUE(owner->ui_bounds.empty());
  EXPECT_TRUE(hitboxes().size() == 1u) << "only the box beneath";
}

struct ElementsCase {
  const char* name;
  bool handles;
  std::vector<std::string> labels;
  bool menu_visible;
  bool start_visible;
  bool end_visible;
  std::size_t elements;
  // Drawn areas: hit areas of handles, then the menu's box.
  std::size_t areas;
};

TEST_F(TouchOverlayTest, HandlesAndMenuShowAsTheOwnerSays) {
  const std::vector<ElementsCase> cases = {
      {"both", true, {"Copy"}, true, true, true, 2, 3},
      {"no handles: the menu alone", false, {"Copy"}, true, true, true, 1, 1},
      {"no entries: no menu even open", true, {}, true, true, true, 1, 2},
      {"menu closed", true, {"Copy"}, false, true, true, 1, 2},
      {"no end in view: no menu, no handle", true, {"Copy"}, true, false, false, 1, 0},
      {"no handles, no entries", false, {}, true, true, true, 0, 0},
  };
  for (const ElementsCase& c : cases) {
    owner->handles = c.handles;
    owner->labels = c.labels;
    TouchSelectionGeometry g = one_line_selection();
    g.menu_visible = c.menu_visible;
    g.start_visible = c.start_visible;
    g.end_visible = c.end_visible;
    owner->geometry = g;
    frame();
    EXPECT_EQ(owner->elements, c.elements) << c.name;
    EXPECT_EQ(owner->ui_bounds.size(), c.areas) << c.name;
  }
}

TEST_F(TouchOverlayTest, TheMenuIsDrawnAboveTheHandlesAndPlacedOverItsAnchor) {
  owner->labels = {"Copy", "Select All"};
  TouchSelectionGeometry g = one_line_selection();
  g.start = rect(140, 100, 0, 20);
  g.end = rect(240, 100, 0, 20);
  owner->geometry = g;
  frame();
  ASSERT_EQ(owner->elements, 2u);
  // The menu's box, measured as it is laid out, then both hit areas as the
  // handles are painted.
  ASSERT_EQ(owner->ui_bounds.size(), 3u);
  EXPECT_EQ(owner->ui_bounds[1], handle_hit_area(SelectionEdge::Start, g.start));
  EXPECT_EQ(owner->ui_bounds[2], handle_hit_area(SelectionEdge::End, g.end));
  const Bounds<Pixels> menu = owner->ui_bounds[0];
  // Above the line's 12 px margin and the 8 px gap, centred on the range.
  EXPECT_FLOAT_EQ(menu.bottom().value(), 100 - 12 - 8);
  EXPECT_NEAR(menu.origin.x.value() + menu.size.width.value() / 2, 190, 0.5f);
  // Every handle quad is drawn before the menu's box.
  const std::vector<Quad> handle_quads = quads_of(handle_color());
  ASSERT_EQ(handle_quads.size(), 4u);
  const Hsla popover = w.cx.with_app([](App& app) { return theme::Theme::global(app).colors.popover_background; });
  const std::vector<Quad> menu_quads = quads_of(popover);
  ASSERT_FALSE(menu_quads.empty());
  for (const Quad& handle : handle_quads)
    EXPECT_LT(handle.order, menu_quads.front().order);
}

TEST_F(TouchOverlayTest, OnlyTheEndInViewAnchorsTheMenuToTheEndCaret) {
  owner->labels = {"Copy"};
  owner->handles = false;
  TouchSelectionGeometry g = one_line_selection();
  g.start_visible = false;
  owner->geometry = g;
  frame();
  ASSERT_EQ(owner->ui_bounds.size(), 1u);
  const Bounds<Pixels> menu = owner->ui_bounds[0];
  EXPECT_NEAR(menu.origin.x.value() + menu.size.width.value() / 2, 140, 0.5f);
  EXPECT_FLOAT_EQ(menu.bottom().value(), 100 - 12 - 8);
}

TEST_F(TouchOverlayTest, ACaretAnchorsTheMenuWithoutMargins) {
  owner->labels = {"Paste"};
  TouchSelectionGeometry g = one_line_selection();
  g.end = g.start;
  owner->geometry = g;
  frame();
  // No handles for a caret; the menu 8 px above the caret itself.
  ASSERT_EQ(owner->ui_bounds.size(), 1u);
  EXPECT_FLOAT_EQ(owner->ui_bounds[0].bottom().value(), 100 - 8);
  EXPECT_TRUE(quads_of(handle_color()).empty());
}

TEST_F(TouchOverlayTest, AnOwnerGoneBetweenFramesLeavesNothingBehind) {
  owner->labels = {"Copy"};
  owner->geometry = one_line_selection();
  frame();
  ASSERT_EQ(owner->ui_bounds.size(), 3u);
  // The owner's callbacks now answer nothing: the next frame has no touch
  // interface, and input on the old places reaches the box beneath.
  owner->geometry.reset();
  frame();
  EXPECT_EQ(owner->elements, 0u);
  EXPECT_EQ(hitboxes().size(), 1u);
  w.press(40, 95);
  w.release(40, 95);
  EXPECT_EQ(owner->presses_beneath, 1);
  EXPECT_TRUE(owner->drags.empty());
  EXPECT_TRUE(owner->actions.empty());
}

}  // namespace
}  // namespace fendrel_component::touch::testing
