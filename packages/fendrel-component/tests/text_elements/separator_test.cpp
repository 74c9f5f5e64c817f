// Separators: the line's size, colour and place in a real frame, the label
// painted over it, the dashed segment along the half-pixel line, and a
// separator of zero length.
#include "fendrel_component/separator.h"

#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::separator {
namespace {

using fendrel::AnyWindowHandle;
using fendrel::App;
using fendrel::Bounds;
using fendrel::Hsla;
using fendrel::Pixels;
using fendrel::Window;
using fendrel::testing::TestAppContext;

// One painted rectangle, with its bounds already divided by the window's scale and the solid
// colour of its background.
struct SeparatorQuad {
  Bounds<float> bounds;
  Hsla color;
};

// Draws separators in a real window and reads back what was painted. Each call to drawn() opens
// its own window in the shared app, so frames do not mix.
class SeparatorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { cx.update([](App& app) { theme::init(app); }); }

  // The quads and paths of one frame of `make()` in a 200 × 40 box.
  std::pair<std::vector<SeparatorQuad>, std::size_t> drawn(std::function<fendrel::AnyElement()> make) {
    // Both closures hold their own copy of make, because the view calls it again whenever it
    // renders.
    const AnyWindowHandle window = fendrel::testing::open_view<fendrel::testing::Tree>(cx, [make](auto&) {
      return fendrel::testing::Tree{
          [make](Window&, App&) { return fendrel::into_any_element(fendrel::testing::sized(fendrel::div(), 200, 40).child(make())); }};
    });
    // The scene is only filled by drawing, so this must come before the frame is read.
    fendrel::testing::draw_frame(cx, window, true);
    return fendrel::testing::in_window(cx, window, [](Window& w, App&) {
      std::vector<SeparatorQuad> quads;
      // The scene holds scaled pixels. Dividing by the factor lets the tests compare with the
      // sizes they asked for, whatever the window's scale.
      const float scale = w.scale_factor();
      for (const fendrel::Quad& q : w.rendered_frame().scene.quads())
        quads.push_back({{{q.bounds.origin.x.value() / scale, q.bounds.origin.y.value() / scale},
                          {q.bounds.size.width.value() / scale, q.bounds.size.height.value() / scale}},
                         q.background.solid});
      return std::pair{quads, w.rendered_frame().scene.paths().size()};
    });
  }

  // Takes a pointer to a member, so that one helper can read any Hsla colour of the current theme.
  Hsla color(Hsla theme::ThemeColor::*field) {
    return cx.with_app([&](App& app) { return theme::Theme::global(app).colors.*field; });
  }

  TestAppContext cx;
};

TEST_F(SeparatorWindowTest, LineSizesColoursAndOrder) {
  const Hsla border = color(&theme::ThemeColor::border);
  {
    // The separator gets a box 10 px wide, but the painted line is 1 px wide: the size belongs to
    // the box around the line. The relative height of 1 resolves to the parent's 40 px.
    auto [quads, paths] = drawn([] {
      return fendrel::into_any_element(fendrel::div().display(fendrel::Display::Flex).size(fendrel::testing::size_of(200, 40)).child(
          Separator::vertical().size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(10)), fendrel::Length(fendrel::relative(1))})));
    });
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].bounds.size.width, 1);
    EXPECT_FLOAT_EQ(quads[0].bounds.size.height, 40) << "the container's full height";
    EXPECT_EQ(quads[0].color, border);
    EXPECT_EQ(paths, 0u);
  }
  {
    const Hsla own{0.3f, 1, 0.5f, 1};
    // The same with the axes swapped, and with a given colour in place of the theme's border
    // colour.
    auto [quads, paths] = drawn([own] {
      return fendrel::into_any_element(Separator::horizontal().color(own).size(
          fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::px(10))}));
    });
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].bounds.size.width, 200);
    EXPECT_FLOAT_EQ(quads[0].bounds.size.height, 1);
    EXPECT_EQ(quads[0].color, own);
  }
  {
    const Hsla background = color(&theme::ThemeColor::background);
    auto [quads, paths] = drawn([] {
      return fendrel::into_any_element(Separator::horizontal().label(fendrel::SharedString("or")).size(
          fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::px(30))}));
    });
    // Stops before the indexing below if the count is wrong. The order of the quads matters: the
    // label's background has to come after the line to hide the part behind the text.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].color, border) << "the line first";
    EXPECT_EQ(quads[1].color, background) << "the label over it";
    // For a label centred at 100, a left edge beyond 60 means it is less than 80 px wide, so line
    // remains visible on both sides.
    EXPECT_GT(quads[1].bounds.origin.x, 60) << "centred";
    EXPECT_NEAR(quads[1].bounds.origin.x + quads[1].bounds.size.width / 2, 100, 1);
  }
}

TEST_F(SeparatorWindowTest, DashedRulesPaintOnePathAndZeroLengthPaintsSafely) {
  // A dashed line is stroked as a path, whereas a solid one is the background of a box and so
  // shows up as a quad.
  auto [quads, paths] = drawn([] {
    return fendrel::into_any_element(Separator::horizontal().dashed(true).size(
        fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::px(10))}));
  });
  EXPECT_TRUE(quads.empty()) << "no background on a dashed line";
  EXPECT_EQ(paths, 1u);

  for (auto axis : {SeparatorAxis::Vertical, SeparatorAxis::Horizontal}) {
    auto [zero_quads, zero_paths] = drawn([axis] {
      // No size is set here, which leaves the rule without a length along its axis. The same is
      // then drawn solid, where no path may appear.
      Separator rule = axis == SeparatorAxis::Vertical ? Separator::vertical() : Separator::horizontal();
      return fendrel::into_any_element(std::move(rule).dashed(true));
    });
    EXPECT_LE(zero_paths, 1u) << "a rule of no length paints at most an empty path";
    auto [solid_quads, solid_paths] = drawn([axis] {
      return fendrel::into_any_element(axis == SeparatorAxis::Vertical ? Separator::vertical() : Separator::horizontal());
    });
    EXPECT_EQ(solid_paths, 0u);
  }
}

TEST(SeparatorPathTest, TheDashedSegmentLiesOnTheHalfPixelLine) {
  // Works on plain bounds, so no window is needed. The box is 100 px long and starts at x = 10, y
  // = 20.
  const Bounds<Pixels> bounds{{Pixels(10), Pixels(20)}, {Pixels(100), Pixels(1)}};
  base::Result<fendrel::Path<Pixels>> horizontal = separator_dashed_path(SeparatorAxis::Horizontal, bounds);
  // The path comes in a Result, so it must be checked before the vertices are read.
  ASSERT_TRUE(horizontal);
  ASSERT_FALSE(horizontal->vertices.empty());
  // The extremes start reversed, so the first vertex replaces all four.
  float min_y = 1e9f, max_y = -1e9f, min_x = 1e9f, max_x = -1e9f;
  for (const auto& v : horizontal->vertices) {
    min_y = std::min(min_y, v.xy_position.y.value());
    max_y = std::max(max_y, v.xy_position.y.value());
    min_x = std::min(min_x, v.xy_position.x.value());
    max_x = std::max(max_x, v.xy_position.x.value());
  }
  // The line runs at 20 + 0.5 = 20.5 and reaches half a pixel to each side, from 20 to 21, which
  // fills exactly one row of pixels.
  EXPECT_NEAR(min_y, 20, 1e-3) << "1 px thick around y = top + 0.5";
  EXPECT_NEAR(max_y, 21, 1e-3);
  EXPECT_NEAR(min_x, 10, 1e-3);
  // Only an upper limit: the dash pattern may end in a gap, so the last vertex can lie before the
  // end at 110.
  EXPECT_LE(max_x, 110 + 1e-3);
  // Zero length: an error or an empty path, never a crash.
  const Bounds<Pixels> none{{Pixels(10), Pixels(20)}, {Pixels(0), Pixels(0)}};
  (void)separator_dashed_path(SeparatorAxis::Horizontal, none);
  (void)separator_dashed_path(SeparatorAxis::Vertical, none);
}

}  // namespace
}  // namespace fendrel_component::separator
