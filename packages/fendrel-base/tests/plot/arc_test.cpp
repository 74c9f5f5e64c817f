// The plot arc in a window on the test platform: the vertex bounds of the
// paths it paints (rings, padded sectors, pie slices, the pad of a half turn
// and the inner gap held to 80 % of the sweep), the sectors that paint
// nothing, the mends (a span past one turn cut to one turn, a negative pad
// read as none) and the colour conversion.
#include "fendrel_base/plot/shape/arc.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"

namespace fendrel_base::plot::shape {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;

constexpr float k_pi = std::numbers::pi_v<float>;
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// The progress circle's datum: nothing.
struct NoDatum {};
const NoDatum k_no_datum;

// A colour of the caller's own that converts into Hsla.
struct OwnColour {
  float lightness;
  operator Hsla() const { return Hsla{0.6f, 0.5f, lightness, 1}; }
};

struct Sector {
  float inner;
  float outer;
  float start;
  float end;
  float pad;
};

class ArcPaint : public ::testing::Test {
 protected:
  // The paths one sector paints into a cleared frame, centred in `bounds`.
  std::vector<Path<ScaledPixels>> paint(const Sector& s, Bounds<Pixels> bounds = {{px(0), px(0)}, {px(100), px(100)}},
                                        OwnColour colour = {0.5f}) {
    return in_window(cx, window, [&](Window& w, App&) {
      w.next_frame().scene.clear();
      const Arc arc{s.inner, s.outer};
      arc.paint(ArcSpan<NoDatum>{k_no_datum, 1, 50, s.start, s.end, s.pad}, colour, bounds, w);
      const auto paths = w.next_frame().scene.paths();
      return std::vector<Path<ScaledPixels>>(paths.begin(), paths.end());
    });
  }

  TestAppContext cx;
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; }, {px(300), px(200)});
};

TEST_F(ArcPaint, PathsCoverTheSectorBetweenTheirTrimmedAngles) {
  struct Case {
    const char* what;
    Sector sector;
    // The vertex bounds: left, right, top, bottom.
    float x0, x1, y0, y1;
    // Flattening may cut a curve's outermost bulge by up to the tolerance;
    // bounds fixed by end points are exact.
    float within;
  };
  const Case cases[] = {
      {"a full ring: the pad of a whole turn is 1e-4 whatever is asked", {30, 40, 0, 2 * k_pi, 0.5f},
       10, 90, 10, 90, 0.11f},
      // Outer edge from 0.05 to π/2 − 0.05; inner half-pad min(0.8 × π/2,
      // 0.1 × 40 / 20) / 2 = 0.1, so the inner edge runs from 0.1 to
      // π/2 − 0.1 and the gap is 4 px wide on both circles.
      {"a quarter ring with a pad", {20, 40, 0, k_pi / 2, 0.1f}, 51.9967f, 89.9500f, 10.0500f, 48.0033f, 0.002f},
      {"a pie slice from three to six o'clock", {0, 40, k_pi / 2, k_pi, 0}, 50, 90, 50, 90, 0.11f},
      {"a negative inner radius is a pie slice", {-5, 40, k_pi / 2, k_pi, 0}, 50, 90, 50, 90, 0.11f},
      // Half a turn takes the pad 1e-4: a pad of 1 would start the edge at
      // y = 50 − 40 cos 0.5 = 14.9.
      {"half a turn ignores its pad", {0, 40, 0, k_pi, 1}, 50, 90, 10, 90, 0.11f},
      // Sweep 0.2 with pad 0.1: on the inner circle pad × 40 / 10 = 0.4
      // would swallow the sweep, so the half-pad is 0.8 × 0.2 / 2 = 0.08 and
      // the inner edge still runs from 0.08 to 0.12.
      {"the inner gap is held to 80 % of the sweep", {10, 40, 0, 0.2f, 0.1f}, 50.7991f, 55.9775f, 10.0500f,
       40.0719f, 0.002f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Path<ScaledPixels>> paths = paint(c.sector);
    ASSERT_EQ(paths.size(), 1u);
    const Bounds<ScaledPixels>& b = paths[0].bounds;
    EXPECT_FALSE(paths[0].vertices.empty());
    EXPECT_NEAR(b.origin.x.value(), c.x0, c.within);
    EXPECT_NEAR(b.origin.x.value() + b.size.width.value(), c.x1, c.within);
    EXPECT_NEAR(b.origin.y.value(), c.y0, c.within);
    EXPECT_NEAR(b.origin.y.value() + b.size.height.value(), c.y1, c.within);
  }
}

TEST_F(ArcPaint, TheSectorIsCentredInItsBoundsAndTakesTheConvertedColour) {
  const std::vector<Path<ScaledPixels>> paths =
      paint({0, 10, 0, 2 * k_pi, 0}, {{px(200), px(100)}, {px(60), px(40)}}, OwnColour{0.25f});
  ASSERT_EQ(paths.size(), 1u);
  const Bounds<ScaledPixels>& b = paths[0].bounds;
  EXPECT_NEAR(b.origin.x.value(), 220, 0.11f);
  EXPECT_NEAR(b.origin.y.value(), 110, 0.11f);
  EXPECT_NEAR(b.size.width.value(), 20, 0.2f);
  EXPECT_NEAR(b.size.height.value(), 20, 0.2f);
  EXPECT_EQ(paths[0].color.solid, (Hsla{0.6f, 0.5f, 0.25f, 1}));
}

TEST_F(ArcPaint, DegenerateOrNonFiniteSectorsPaintNothing) {
  const Sector cases[] = {
      {10, 0, 0, 1, 0},           // no outer radius
      {0, -4, 0, 1, 0},           // a negative one
      {0, 1e-13f, 0, 1, 0},       // below 1e-12
      {10, 40, 1, 1, 0},          // equal angles
      {10, 40, 2, 1, 0},          // a backwards span
      {0, 40, 0, 0.5f, 0.6f},     // a pad wider than the sweep
      {k_nan, 40, 0, 1, 0},
      {10, k_nan, 0, 1, 0},
      {10, 40, k_nan, 1, 0},
      {10, 40, 0, k_nan, 0},
      {10, 40, 0, 1, k_nan},
      {k_inf, 40, 0, 1, 0},
      {10, k_inf, 0, 1, 0},
      {10, 40, -k_inf, 1, 0},
      {10, 40, 0, k_inf, 0},      // would pass the span checks as a whole turn
      {10, 40, 0, 1, k_inf},
      {10, 40, 0, 1, -k_inf},
      {0, std::numeric_limits<float>::max(), 0, 1, 0},  // no point is a float
  };
  for (const Sector& s : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<float>{s.inner, s.outer, s.start, s.end, s.pad}));
    EXPECT_TRUE(paint(s).empty());
  }
  // Bounds that are not finite place the centre nowhere.
  EXPECT_TRUE(paint({10, 40, 0, 1, 0}, {{px(k_nan), px(0)}, {px(100), px(100)}}).empty());
}

TEST_F(ArcPaint, ASpanPastOneTurnIsOneTurnAndANegativePadIsNone) {
  struct Same {
    const char* what;
    Sector given;
    Sector as;
  };
  const Same cases[] = {
      {"two and a half turns", {30, 40, 0, 5 * k_pi, 0}, {30, 40, 0, 2 * k_pi, 0}},
      {"120 % of a turn from three o'clock", {0, 40, k_pi / 2, k_pi / 2 + 2.4f * k_pi, 0},
       {0, 40, k_pi / 2, k_pi / 2 + 2 * k_pi, 0}},
      {"a negative pad", {20, 40, 0.3f, 1.2f, -0.3f}, {20, 40, 0.3f, 1.2f, 0}},
  };
  for (const Same& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Path<ScaledPixels>> given = paint(c.given);
    const std::vector<Path<ScaledPixels>> as = paint(c.as);
    ASSERT_EQ(given.size(), 1u);
    ASSERT_EQ(as.size(), 1u);
    ASSERT_EQ(given[0].vertices.size(), as[0].vertices.size());
    EXPECT_TRUE(given[0].vertices == as[0].vertices);
  }
  // The pure outline is the painted one.
  const std::optional<Path<Pixels>> outline =
      Arc{30, 40}.sector_path(0, 5 * k_pi, 0, {{px(0), px(0)}, {px(100), px(100)}});
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->vertices.size(), paint({30, 40, 0, 2 * k_pi, 0})[0].vertices.size());
}

}  // namespace
}  // namespace fendrel_base::plot::shape
