// The touch edit menu on the test platform: its row of buttons with their
// rounded outer corners and separators, where it goes beside its anchor,
// what a press does, and the hover and press state of each entry.
#include "fendrel_component/touch/edit_menu.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "touch_fixture.h"

namespace fendrel_component::touch::testing {
namespace {

class EditMenuTest : public TouchWindowTest {
 protected:
  EditMenuTest() { owner->handles = false; }

  // The menu's box for entries `labels` over `geometry`.
  Bounds<Pixels> show(std::vector<std::string> labels, TouchSelectionGeometry geometry = one_line_selection()) {
    owner->labels = std::move(labels);
    owner->geometry = geometry;
    frame();
    EXPECT_EQ(owner->ui_bounds.size(), 1u);
    return owner->ui_bounds.empty() ? Bounds<Pixels>{} : owner->ui_bounds.back();
  }
  // The entries' hitboxes, left to right: those 32 px high in the menu,
  // apart from the menu's own blocking one.
  std::vector<Bounds<Pixels>> buttons() {
    std::vector<Bounds<Pixels>> found;
    for (const Hitbox& box : hitboxes())
      if (box.bounds.size.height.value() == k_edit_menu_button_height && box.mode != HitboxMode::BlockAll)
        found.push_back(box.bounds);
    return found;
  }
  Hsla accent() {
    return w.cx.with_app([](App& app) { return theme::Theme::global(app).colors.accent_background; });
  }
  Hsla border() {
    return w.cx.with_app([](App& app) { return theme::Theme::global(app).colors.border; });
  }
  float large_radius() {
    return w.cx.with_app([](App& app) { return theme::Theme::global(app).radius_lg.value(); });
  }
  static Point<Pixels> middle(const Bounds<Pixels>& b) {
    return {px(b.origin.x.value() + b.size.width.value() / 2), px(b.origin.y.value() + b.size.height.value() / 2)};
  }
  // The accent quads drawn now.
  std::vector<Quad> lit() { return quads_of(accent()); }
};

std::vector<float> corners_of(const Quad& quad) {
  return {quad.corner_radii.top_left.value(), quad.corner_radii.top_right.value(),
          quad.corner_radii.bottom_right.value(), quad.corner_radii.bottom_left.value()};
}

TEST_F(EditMenuTest, OneEntryIsRoundOnEveryCornerWithNoSeparator) {
  const Bounds<Pixels> menu = show({"Copy"});
  const std::vector<Bounds<Pixels>> entries = buttons();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(quads_of(border()).empty());
  const float r = large_radius();
  w.move(middle(entries[0]).x.value(), middle(entries[0]).y.value());
  const std::vector<Quad> hovered = lit();
  ASSERT_EQ(hovered.size(), 1u);
  EXPECT_EQ(corners_of(hovered[0]), (std::vector<float>{r, r, r, r}));
  // 32 px high with the menu around it.
  EXPECT_FLOAT_EQ(menu.size.height.value(), 32);
}

TEST_F(EditMenuTest, ThreeEntriesHaveTwoSeparatorsAndOnlyTheOuterCornersRound) {
  const Bounds<Pixels> menu = show({"Cut", "Copy", "Paste"});
  const std::vector<Bounds<Pixels>> entries = buttons();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_LT(entries[0].right().value(), entries[1].origin.x.value() + 0.5f);
  EXPECT_LT(entries[1].right().value(), entries[2].origin.x.value() + 0.5f);
  // Two one-pixel rules, each the row's full height.
  const std::vector<Quad> rules = quads_of(border());
  ASSERT_EQ(rules.size(), 2u);
  for (const Quad& rule : rules) {
    EXPECT_FLOAT_EQ(rule.bounds.size.width.value(), 1);
    EXPECT_FLOAT_EQ(rule.bounds.size.height.value(), menu.size.height.value());
  }
  const float r = large_radius();
  const std::vector<std::vector<float>> expected = {{r, 0, 0, r}, {0, 0, 0, 0}, {0, r, r, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    w.move(middle(entries[i]).x.value(), middle(entries[i]).y.value());
    const std::vector<Quad> hovered = lit();
    ASSERT_EQ(hovered.size(), 1u) << i;
    EXPECT_EQ(corners_of(hovered[0]), expected[i]) << i;
  }
}

struct PlacementCase {
  const char* name;
  Bounds<Pixels> start;
  Bounds<Pixels> end;
  // Where the menu's box must lie.
  std::function<void(const Bounds<Pixels>&)> check;
};

TEST_F(EditMenuTest, TheMenuGoesAboveElseBelowAndStaysInsideTheWindow) {
  const std::vector<PlacementCase> cases = {
      {"room above", rect(100, 150, 0, 20), rect(200, 150, 0, 20),
       [](const Bounds<Pixels>& m) { EXPECT_FLOAT_EQ(m.bottom().value(), 150 - 12 - 8); }},
      {"near the top: below", rect(100, 10, 0, 20), rect(200, 10, 0, 20),
       [](const Bounds<Pixels>& m) { EXPECT_FLOAT_EQ(m.origin.y.value(), 10 + 20 + 12 + 8); }},
      {"near the left edge", rect(2, 150, 0, 20), rect(6, 150, 0, 20),
       [](const Bounds<Pixels>& m) { EXPECT_FLOAT_EQ(m.origin.x.value(), 4); }},
      {"near the right edge", rect(390, 150, 0, 20), rect(399, 150, 0, 20),
       [](const Bounds<Pixels>& m) { EXPECT_FLOAT_EQ(m.right().value(), 400 - 4); }},
      // Taller than the window: no room on either side, below on the tie,
      // then kept inside.
      {"anchor larger than the window", rect(-50, -400, 0, 20), rect(600, 900, 0, 20),
       [](const Bounds<Pixels>& m) {
         EXPECT_GE(m.origin.x.value(), 4);
         EXPECT_GE(m.origin.y.value(), 4);
         EXPECT_LE(m.right().value(), 396);
         EXPECT_LE(m.bottom().value(), 296);
       }},
  };
  for (const PlacementCase& c : cases) {
    TouchSelectionGeometry g = one_line_selection();
    g.start = c.start;
    g.end = c.end;
    SCOPED_TRACE(c.name);
    c.check(show({"Copy", "Select All"}, g));
  }
}

TEST_F(EditMenuTest, APressRunsOneActionAndReachesNothingBeneath) {
  const Bounds<Pixels> menu = show({"Copy", "Select All"});
  const std::vector<Bounds<Pixels>> entries = buttons();
  ASSERT_EQ(entries.size(), 2u);
  w.click(middle(entries[1]).x.value(), middle(entries[1]).y.value());
  EXPECT_EQ(owner->actions, (std::vector<std::size_t>{1}));
  EXPECT_EQ(owner->presses_beneath, 0);
  // On the menu's edge, between the buttons' hit areas or on the rule.
  w.click(entries[0].right().value(), middle(menu).y.value());
  w.click(menu.origin.x.value() + 0.5f, menu.origin.y.value() + 0.5f);
  EXPECT_EQ(owner->presses_beneath, 0);
  // Beside the menu the press is the text's.
  w.click(menu.right().value() + 30, middle(menu).y.value());
  EXPECT_EQ(owner->presses_beneath, 1);
}

TEST_F(EditMenuTest, WithoutABoundsCallbackNothingIsReportedAndNothingMeasures) {
  owner->labels = {"Copy"};
  owner->geometry = one_line_selection();
  frame();
  const std::size_t measured = owner->layout_nodes;
  owner->report_ui = false;
  frame();
  EXPECT_TRUE(owner->ui_bounds.empty());
  EXPECT_EQ(buttons().size(), 1u);
  // The same menu less its measuring child.
  EXPECT_EQ(owner->layout_nodes + 1, measured);
}

TEST_F(EditMenuTest, TheButtonsTakeNoTabFocus) {
  show({"Copy", "Select All"});
  // Tab's own move, as the window root runs it: with tab stops the first
  // button would take focus.
  for (int i = 0; i < 3; ++i) {
    w.with_window([](Window& window, App&) { window.focus_next(); });
    EXPECT_FALSE(w.focused()) << i;
  }
}

TEST_F(EditMenuTest, TwoEntriesWithTheSameLabelKeepTheirOwnHoverAndPress) {
  show({"Copy", "Other", "Copy"});
  const std::vector<Bounds<Pixels>> entries = buttons();
  ASSERT_EQ(entries.size(), 3u);
  const Point<Pixels> last = middle(entries[2]);
  w.move(last.x.value(), last.y.value());
  std::vector<Quad> hovered = lit();
  ASSERT_EQ(hovered.size(), 1u);
  EXPECT_NEAR(hovered[0].bounds.origin.x.value(), entries[2].origin.x.value(), 1);
  // Held down: still only the last entry lights.
  w.press(last.x.value(), last.y.value());
  hovered = lit();
  ASSERT_EQ(hovered.size(), 1u);
  EXPECT_NEAR(hovered[0].bounds.origin.x.value(), entries[2].origin.x.value(), 1);
  w.release(last.x.value(), last.y.value());
  EXPECT_EQ(owner->actions, (std::vector<std::size_t>{2}));
  EXPECT_NE(edit_menu_entry_id(SharedString("Copy"), 0), edit_menu_entry_id(SharedString("Copy"), 2));
}

TEST_F(EditMenuTest, EmptyAndMalformedLabelsStillMakePressableEntries) {
  show({"", std::string("\xff\xfe ok \xc3", 6)});
  const std::vector<Bounds<Pixels>> entries = buttons();
  ASSERT_EQ(entries.size(), 2u);
  w.click(middle(entries[1]).x.value(), middle(entries[1]).y.value());
  w.click(middle(entries[0]).x.value(), middle(entries[0]).y.value());
  EXPECT_EQ(owner->actions, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace fendrel_component::touch::testing
