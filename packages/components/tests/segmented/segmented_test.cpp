// The segmented control: segment widths for every width mode, the sliding
// indicator and where it is left out, per-segment looks, clicks and keys,
// the radio group a reader meets, and controls with no segments or very
// many.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support_kit.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/segmented/segmented.h"

namespace tavrolith_components::segmented {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using tavrolith_components::testing::Box;
using tavrolith_components::testing::kit_for_test;
using tavrolith_components::testing::quads_of;
namespace color = theme::color;

TEST(SegmentedMetrics, SizesAndFixedWidths) {
  EXPECT_EQ(segment_metrics(ControlSize::XSmall), (SegmentMetrics{6, 16, 8, 6}));
  EXPECT_EQ(segment_metrics(ControlSize::Large), (SegmentMetrics{12, 28, 14, 12}));
  EXPECT_EQ(segment_metrics(ControlSize::XLarge), (SegmentMetrics{16, 36, 18, 16}));
  struct Case {
    float total;
    std::size_t count;
    float width;
  };
  // The width is (total - 4) / count, with a count of 0 taken as 1: (160 - 4) / 2 = 78 and (100 -
  // 4) / 1 = 96. The 4 is the track's 2 px padding on both sides.
  const Case cases[] = {
      {160, 2, 78}, {320, 3, 316.0f / 3}, {100, 0, 96},
      // Below the padding, or not a number: nothing, never negative.
      {3, 2, 0}, {-50, 2, 0}, {0, 1, 0}, {std::nanf(""), 2, 0}, {INFINITY, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(fixed_segment_width(c.total, c.count), c.width) << c.total << " " << c.count;
}

// Tab as the application binds it: the keystroke, then the next tab stop.
void press_tab(PointerWindow& w) {
  fendrel::testing::simulate_keystrokes(w.window(), "tab");
  w.with_window([](Window& window, App&) { window.focus_next(); });
}

// Holds a control's state outside the window, since the control is built anew on every build.
// selected and picks are shared, so a test can read or change them at any time. texts, dress and
// pickable are copied by build(), so they must be set before it is called.
struct SegmentHost {
  std::shared_ptr<std::optional<std::size_t>> selected = std::make_shared<std::optional<std::size_t>>();
  std::shared_ptr<std::vector<std::size_t>> picks = std::make_shared<std::vector<std::size_t>>();
  std::vector<SharedString> texts{SharedString("Dark"), SharedString("Light")};
  // The last change made to the control before it is drawn. The default fixes the width at 160,
  // which makes the segments 78 px wide and the click positions below predictable.
  std::function<SegmentedControl(SegmentedControl)> dress = [](SegmentedControl c) {
    return std::move(c).width(SegmentWidth::fixed(160));
  };
  bool pickable = true;

  PointerWindow::Build build() const {
    // Copies the members instead of capturing this, so the callback stays valid after the host is
    // gone.
    return [selected = selected, picks = picks, texts = texts, dress = dress, pickable = pickable](Window&, App& app) {
      // Installed inside the build so that a kit is active before the control is drawn; later
      // builds find it there and keep it.
      kit_for_test(app);
      SegmentedControl c(ElementId("appearance"), texts);
      if (*selected)
        c = auto(std::move(c)).selected(**selected);
      if (pickable)
        c = auto(std::move(c)).on_pick([selected, picks](std::size_t i, Window& w, App&) {
          *selected = i;
          picks->push_back(i);
          // Asks for a redraw, without which the new selection would not reach the next control
          // built.
          w.refresh();
        });
      // The 10 px padding puts the track at (10, 10) in the window. dress runs last, so it can
      // override the selection set above.
      return into_any_element(div().padding(DefiniteLength(px(10))).child(dress(std::move(c))));
    };
  }
};

// The reference points into the kit held by the window's application, so it must not outlive w.
const theme::Kit& window_kit(PointerWindow& w) {
  const theme::Kit* kit = nullptr;
  w.cx.update([&](App& app) { kit = &kit_for_test(app); });
  return *kit;
}

// The indicator is one solid quad in a mixed colour, ink at 8 % over the indicator fill, so tests
// have to look for the mix. The parameter kit doesn't hide the namespace in kit::over: a name
// before :: is looked up only among namespaces, types and templates.
Hsla indicator_color(const theme::Kit& kit) {
  return kit::over(kit.named(color::indicator_fill), kit.named(color::ink).with_alpha(0.08f));
}

TEST(SegmentedWindow, FixedWidthOf160WithLightSelected) {
  SegmentHost host;
  *host.selected = 1;
  PointerWindow w(host.build(), {px(400), px(200)});
  const theme::Kit& kit = window_kit(w);
  const std::vector<Box> track = quads_of(w.scene(), kit.named(color::hover_fill));
  ASSERT_FALSE(track.empty());
  // quads_of keeps the draw order and the track lies beneath its segments, so it is the first quad
  // in this colour.
  EXPECT_EQ(track[0], (Box{10, 10, 160, 28}));
  const std::vector<Box> indicator = quads_of(w.scene(), indicator_color(kit));
  ASSERT_EQ(indicator.size(), 1u);
  // Index 1 starts at 2 + 78 = 80 from the track's left edge; the height is 28 less 2 px above and
  // below.
  EXPECT_EQ(indicator[0], (Box{10 + 80, 10 + 2, 78, 24}));
}

TEST(SegmentedWindow, FixedWidthOf320WithThreeTextsPlacesIndexTwo) {
  SegmentHost host;
  host.texts = {SharedString("Outer panels"), SharedString("Center panel"), SharedString("Cards")};
  // Segments are (320 - 4) / 3 = 105.33 wide, so index 2 starts 2 + 2 × 105.33 = 212.67 from the
  // track's left edge.
  host.dress = [](SegmentedControl c) { return std::move(c).width(SegmentWidth::fixed(320)); };
  *host.selected = 2;
  PointerWindow w(host.build(), {px(400), px(200)});
  const std::vector<Box> indicator = quads_of(w.scene(), indicator_color(window_kit(w)));
  ASSERT_EQ(indicator.size(), 1u);
  // The scene snaps to whole device pixels.
  EXPECT_NEAR(indicator[0].x - 10, 212.67, 0.5);
  EXPECT_NEAR(indicator[0].w, 105.33, 0.5);
}

// No selection draws no indicator; one beyond the segments still places it
// at w × index + 2, outside the track, under no segment.
TEST(SegmentedWindow, NoSelectionDrawsNoIndicatorAndOneBeyondTheSegmentsDrawsItOutside) {
  {
    SegmentHost host;
    PointerWindow w(host.build(), {px(400), px(200)});
    EXPECT_TRUE(quads_of(w.scene(), indicator_color(window_kit(w))).empty());
  }
  // With two segments of 78 px, index 2 lands at 10 + 156 + 2 = 168 and index 3 at 246.
  for (const std::size_t selected : {2u, 3u}) {
    SCOPED_TRACE(selected);
    SegmentHost host;
    *host.selected = selected;
    PointerWindow w(host.build(), {px(400), px(200)});
    const std::vector<Box> indicator = quads_of(w.scene(), indicator_color(window_kit(w)));
    ASSERT_EQ(indicator.size(), 1u);
    EXPECT_EQ(indicator[0], (Box{10 + 78.0f * static_cast<float>(selected) + 2, 10 + 2, 78, 24}));
  }
}

TEST(SegmentedWindow, FitTakesTheWidestTextAndAnEmptyListItsPadding) {
  SegmentHost host;
  host.dress = [](SegmentedControl c) { return std::move(c).width(SegmentWidth::fit()); };
  host.texts = {SharedString("A"), SharedString("A much longer text")};
  PointerWindow w(host.build(), {px(600), px(200)});
  const theme::Kit& kit = window_kit(w);
  const std::vector<Box> track = quads_of(w.scene(), kit.named(color::hover_fill));
  ASSERT_FALSE(track.empty());
  // The text's exact width depends on the font, so this is a lower bound: two segments, each with
  // 12 px padding on both sides and at least 40 px of text, plus the track's 4 px, make 132.
  EXPECT_GT(track[0].w, 2 * (2 * 12 + 40) + 4) << "two equal segments as wide as the long text";
  // Without the track's padding the width is twice one segment, so a remainder of 0 by 2 means
  // that a segment is a whole number of pixels.
  EXPECT_EQ(std::fmod(track[0].w - 4, 2.0f), 0) << "whole-pixel segments";

  SegmentHost empty;
  empty.texts = {};
  empty.dress = host.dress;
  PointerWindow e(empty.build(), {px(600), px(200)});
  // Both windows install the same light kit, so the first window's colours also find the quads of
  // the second.
  const std::vector<Box> bare = quads_of(e.scene(), kit.named(color::hover_fill));
  ASSERT_FALSE(bare.empty());
  // No texts measure as one segment with an empty text: 24 px of padding and the track's 4.
  EXPECT_EQ(bare[0].w, 2 * 12 + 4);
}

TEST(SegmentedWindow, FillCarriesTheSelectionOnTheSegmentAtOnce) {
  SegmentHost host;
  host.dress = [](SegmentedControl c) { return std::move(c).width(SegmentWidth::fill()); };
  *host.selected = 0;
  PointerWindow w(host.build(), {px(300), px(100)});
  const theme::Kit& kit = window_kit(w);
  // The window's 300 less the host's 10 px on both sides. Each segment is then (280 - 4) / 2 = 138
  // wide.
  EXPECT_EQ(quads_of(w.scene(), kit.named(color::hover_fill)).at(0).w, 280) << "the parent's width";
  std::vector<Box> sel = quads_of(w.scene(), indicator_color(kit));
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].x, 12);
  // The second segment spans 150 to 288, so this click picks it.
  w.click(250, 20);
  w.frame();
  sel = quads_of(w.scene(), indicator_color(kit));
  ASSERT_EQ(sel.size(), 1u);
  // One frame without moving the clock is enough to reach the final place, unlike the fixed width
  // in the next test.
  EXPECT_EQ(sel[0].x, 12 + 138) << "no slide";
}

TEST(SegmentedWindow, ANewSelectionSlidesTheIndicator) {
  SegmentHost host;
  *host.selected = 0;
  PointerWindow w(host.build(), {px(400), px(200)});
  const theme::Kit& kit = window_kit(w);
  w.click(140, 20);
  ASSERT_EQ(*host.picks, std::vector<std::size_t>{1});
  // A single short step catches the indicator between its start at 12 and its target at 10 + 2 +
  // 78 = 90.
  w.advance(std::chrono::milliseconds(16));
  const float early = quads_of(w.scene(), indicator_color(kit)).at(0).x;
  EXPECT_GT(early, 12);
  EXPECT_LT(early, 90);
  // Long enough for the slide to settle; the check still allows a hundredth of a pixel.
  w.advance(std::chrono::milliseconds(800));
  EXPECT_NEAR(quads_of(w.scene(), indicator_color(kit)).at(0).x, 90, 0.01);
  // Clicking the selected segment reports it too.
  w.click(140, 20);
  EXPECT_EQ(host.picks->size(), 2u);
}

TEST(SegmentedWindow, ADisabledSegmentIsDimmedAndIgnoredTheOthersWork) {
  SegmentHost host;
  // The list of states is shorter than the list of segments. Its one entry disables the first
  // segment, and the second, having none, behaves as usual.
  host.dress = [](SegmentedControl c) {
    return std::move(c).width(SegmentWidth::fixed(160)).states({ControlState::Disabled});
  };
  PointerWindow w(host.build(), {px(400), px(200)});
  w.click(40, 20);
  EXPECT_TRUE(host.picks->empty());
  w.click(140, 20);
  EXPECT_EQ(*host.picks, std::vector<std::size_t>{1});
}

TEST(SegmentedWindow, WithoutOnPickHoverChangesNothing) {
  SegmentHost host;
  host.pickable = false;
  PointerWindow w(host.build(), {px(400), px(200)});
  const std::size_t before = w.scene().quads().size();
  w.move(40, 20);
  // Gives a hover effect time to appear before the quads are counted again.
  w.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(w.scene().quads().size(), before);
  EXPECT_TRUE(quads_of(w.scene(), window_kit(w).named(color::hover_fill)).size() == 1) << "only the track";
}

TEST(SegmentedWindow, TabMovesSegmentBySegmentAndEnterPicks) {
  SegmentHost host;
  host.texts = {SharedString("One"), SharedString("Two"), SharedString("Three")};
  PointerWindow w(host.build(), {px(400), px(200)});
  // The first Tab reaches segment 0 and the second segment 1, so Enter picks index 1. The third
  // Tab goes on from there, which needs the focus to survive the redraw after a pick.
  press_tab(w);
  press_tab(w);
  fendrel::testing::simulate_keystrokes(w.window(), "enter");
  w.frame();
  EXPECT_EQ(*host.picks, std::vector<std::size_t>{1});
  press_tab(w);
  fendrel::testing::simulate_keystrokes(w.window(), "space");
  w.frame();
  EXPECT_EQ(*host.picks, (std::vector<std::size_t>{1, 2}));
}

TEST(SegmentedWindow, AReaderMeetsARadioGroupOfItsSegments) {
  SegmentHost host;
  *host.selected = 1;
  host.dress = [](SegmentedControl c) { return std::move(c).label(SharedString("Appearance")); };
  PointerWindow w(host.build(), {px(400), px(200)});
  // The order matters: activation is requested, pending work runs, and then a frame is drawn,
  // whose tree the test reads.
  w.window().simulate_a11y_activation();
  w.cx.run_until_parked();
  w.frame();
  const auto& updates = w.window().a11y_updates();
  ASSERT_FALSE(updates.empty());
  const A11yTreeUpdate& tree = *updates.back();
  const A11yNode* group = nullptr;
  for (const auto& [id, node] : tree.nodes)
    if (node.role == A11yRole::RadioGroup)
      group = &node;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->label, "Appearance");
  // The children are optional, so they are checked before being dereferenced below.
  ASSERT_TRUE(group->children);
  std::vector<std::pair<std::string, bool>> segments;
  // Children are listed by id and looked up in the same update, which keeps ids and nodes
  // consistent.
  for (A11yNodeId child : *group->children) {
    const A11yNode* segment = tree.find(child);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->role, A11yRole::RadioButton);
    // A missing label reads as empty and a missing selected flag as false, so the comparison below
    // can't tell those from explicit values.
    segments.emplace_back(segment->label.value_or(""), segment->selected.value_or(false));
  }
  EXPECT_EQ(segments, (std::vector<std::pair<std::string, bool>>{{"Dark", false}, {"Light", true}}));
}

TEST(SegmentedWindow, AThousandSegmentsAndOddLabelsDraw) {
  SegmentHost host;
  host.texts.clear();
  // Even indexes get an empty text and odd ones two bytes that are not valid UTF-8. The length is
  // passed explicitly to the string.
  for (int i = 0; i < 1000; ++i)
    host.texts.push_back(SharedString(i % 2 ? std::string("\xc3\x28", 2) : std::string()));
  // The selection is made here instead of through host.selected, and falls on one of the malformed
  // texts.
  host.dress = [](SegmentedControl c) { return std::move(c).width(SegmentWidth::fit()).selected(1); };
  PointerWindow w(host.build(), {px(400), px(200)});
  const theme::Kit& kit = window_kit(w);
  const std::vector<Box> indicator = quads_of(w.scene(), indicator_color(kit));
  ASSERT_EQ(indicator.size(), 1u);
  // More than the 24 px of padding means that the malformed text was still given a width.
  EXPECT_GT(indicator[0].w, 2 * 12) << "the padding and the widest shaped text";
  EXPECT_FALSE(quads_of(w.scene(), kit.named(color::hover_fill)).empty());
}

}  // namespace
}  // namespace tavrolith_components::segmented
