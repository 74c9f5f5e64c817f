// The loader: grid sizes, the dots and glows it paints (size 0, the glow
// threshold, light and dark colours, a given colour's alpha), each kind's
// pattern, and on the virtual clock at most 30 frames a second and one
// phase for every loader of a kind; bad sizes and kinds draw sanely.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::loader {
namespace {

using namespace std::chrono_literals;
using fendrel::App;
using fendrel::AnyElement;
using fendrel::Hsla;
using fendrel::Pixels;
using fendrel::Quad;
using fendrel::Window;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

using Build = std::function<AnyElement(Window&, App&)>;

// Holds a test app and one window, and draws only when told to. `open` has to come first, as it
// sets the handle the other methods use, and it draws the first frame. After that a test advances
// the virtual clock, calls `frame`, and reads the result through `quads`.
struct LoaderFixture {
  TestAppContext cx;
  fendrel::AnyWindowHandle handle;

  void open(Build build, float width = 200, float height = 100) {
    handle = fendrel::testing::open_view<Tree>(
        cx, [&](fendrel::Context<Tree>&) { return Tree{std::move(build)}; }, {fendrel::px(width), fendrel::px(height)});
    frame();
  }
  // The simulated request stands in for the display asking for a frame; the executor then runs
  // until it has nothing left to do, so work started by the draw is finished when this returns.
  void frame() {
    fendrel::testing::test_window(cx, handle).simulate_request_frame();
    cx.run_until_parked();
  }
  // Copies the quads out, so a test can keep them while later frames replace the scene. Before
  // anything has been drawn the list is empty.
  std::vector<Quad> quads() {
    const fendrel::Scene* scene = fendrel::testing::test_window(cx, handle).last_drawn_scene();
    return scene ? std::vector<Quad>(scene->quads().begin(), scene->quads().end()) : std::vector<Quad>{};
  }
  float scale() {
    return fendrel::testing::in_window(cx, handle, [](Window& window, App&) { return window.scale_factor(); });
  }
};

// A box of `width` × `height` whose canvas paints one loader frame.
Build painted(std::uint8_t kind, std::uint32_t count, Hsla color, float t, bool dark, float width, float height) {
  return [=](Window&, App&) {
    return fendrel::into_any_element(fendrel::div().child(
        fendrel::canvas([](fendrel::Bounds<Pixels>, Window&, App&) {},
                        [=](fendrel::Bounds<Pixels> bounds, fendrel::NoState&, Window& window, App&) {
                          paint(kind, count, color, t, dark, bounds, window);
                        })
            .size(fendrel::testing::size_of(width, height))));
  };
}

// The builder can run again for each redraw, so it hands out a fresh copy and keeps its captured
// loader.
Build shown(Loader loader) {
  return [loader](Window&, App&) { return fendrel::into_any_element(fendrel::div().child(Loader(loader))); };
}

// Covers the position, the size and all four colour parts, since a NaN in any one of them is
// enough to spoil a quad.
bool finite(const Quad& q) {
  for (float x : {q.bounds.origin.x.value(), q.bounds.origin.y.value(), q.bounds.size.width.value(),
                  q.bounds.size.height.value(), q.background.solid.h, q.background.solid.s, q.background.solid.l,
                  q.background.solid.a})
    if (!std::isfinite(x))
      return false;
  return true;
}

constexpr Hsla k_white{0, 0, 1, 1};

// The cases pin the steps from both sides: 18 gives 5 dots and 19 gives 7, 23 gives 7 and 24 gives
// 9. Zero, negative sizes, NaN and minus infinity fall to the smallest grid, plus infinity to the
// largest.
TEST(LoaderGrid, DotsPerSideBySize) {
  struct Case {
    float size;
    std::uint32_t n;
  } cases[] = {{12, 5}, {14, 5}, {18, 5}, {17.9f, 5}, {19, 7}, {20, 7}, {23, 7}, {24, 9}, {100, 9}, {10000, 9},
               {0, 5},  {-4, 5}, {std::nanf(""), 5}, {INFINITY, 9}, {-INFINITY, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(grid_size(Pixels(c.size)), c.n) << c.size;
}

// The periods are in milliseconds, indexed by kind. A kind's dark and light colours share a hue
// and differ by 0.12 in lightness, the dark palette's being the lighter. Kind 8 is the first one
// out of range: its colour is transparent black, and an unknown kind's period is zero.
TEST(LoaderGrid, PeriodsAndDefaultColours) {
  const int periods[] = {2400, 1800, 1600, 2400, 1600, 2000, 1200, 2400};
  for (std::uint8_t kind = 0; kind < k_kinds; ++kind) {
    EXPECT_EQ(period(kind), std::chrono::milliseconds(periods[kind]));
    const Hsla dark = default_color(kind, true);
    const Hsla light = default_color(kind, false);
    EXPECT_NEAR(dark.l - light.l, 0.12f, 1e-6f) << static_cast<int>(kind);
    EXPECT_EQ(dark.h, light.h);
    EXPECT_EQ(dark.a, 1.0f);
  }
  EXPECT_NEAR(default_color(1, true).h, 214.0f / 360.0f, 1e-6f);
  EXPECT_EQ(default_color(8, true), Hsla::transparent_black());
  EXPECT_EQ(period(200), fendrel::Duration::zero());
}

// In an empty box the 5 × 5 dots all collapse onto one origin, yet each keeps a width and height
// of one device pixel rather than vanishing.
TEST(LoaderPaint, SizeZeroPaintsOneDevicePixelDotsAtTheCorner) {
  LoaderFixture f;
  f.open(painted(1, 5, k_white, 0.3f, true, 0, 0));
  const std::vector<Quad> quads = f.quads();
  ASSERT_EQ(quads.size(), 25u);
  const float first_x = quads[0].bounds.origin.x.value();
  const float first_y = quads[0].bounds.origin.y.value();
  for (const Quad& q : quads) {
    EXPECT_EQ(q.bounds.size.width.value(), 1.0f);
    EXPECT_EQ(q.bounds.size.height.value(), 1.0f);
    EXPECT_EQ(q.bounds.origin.x.value(), first_x);
    EXPECT_EQ(q.bounds.origin.y.value(), first_y);
  }
}

// A glow is one more quad for a dot whose intensity is strictly above 0.5. At width 19 the 7 × 7
// grid paints 49 quads; at width 20 it paints 49 plus the number of bright dots. That number must
// not be zero, or both widths would expect the same count.
TEST(LoaderPaint, GlowsOnlyFromWidthTwentyBehindDotsBrighterThanHalf) {
  const std::uint32_t n = 7;
  const float t = 0.5f;  // the ring has shrunk onto the centre dot
  std::size_t bright = 0;
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i)
      bright += intensity(1, n, i, j, t) > 0.5f ? 1 : 0;
  ASSERT_GT(bright, 0u);
  for (const float width : {19.0f, 20.0f}) {
    LoaderFixture f;
    f.open(painted(1, n, k_white, t, true, width, width));
    const std::size_t expected = n * n + (width >= 20 ? bright : 0);
    EXPECT_EQ(f.quads().size(), expected) << width;
  }
}

// Both runs use the light palette's colour, so the `dark` flag is the only thing that varies.
// Width 18 stays under the glow threshold, which leaves only dots to look at, and at t = 0.5 kind
// 1 has a fully lit centre dot to whiten.
TEST(LoaderPaint, DarkPalettesWhitenTheBrightestDotsAndLightOnesDoNot) {
  const Hsla colour = default_color(1, false);
  for (const bool dark : {false, true}) {
    LoaderFixture f;
    f.open(painted(1, 9, colour, 0.5f, dark, 18, 18));
    bool whitened = false;
    for (const Quad& q : f.quads())
      whitened |= q.background.solid.l > colour.l + 1e-6f;
    EXPECT_EQ(whitened, dark);
  }
}

TEST(LoaderPaint, AGivenColoursAlphaScalesEveryDot) {
  const Hsla colour{0.5f, 0.5f, 0.5f, 0.5f};
  const std::uint32_t n = 9;
  const float t = 0.2f;
  LoaderFixture f;
  f.open(painted(6, n, colour, t, false, 18, 18));
  const std::vector<Quad> quads = f.quads();
  ASSERT_EQ(quads.size(), n * n);
  std::vector<float> expected;
  // A dot's alpha runs from 0.14 to 1 with its intensity and is then scaled by the given alpha: at
  // 0.5, an unlit dot gets 0.07 and a fully lit one 0.5.
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i)
      expected.push_back(0.5f * (0.14f + 0.86f * std::clamp(intensity(6, n, i, j, t), 0.0f, 1.0f)));
  std::vector<float> actual;
  for (const Quad& q : quads) {
    actual.push_back(q.background.solid.a);
    EXPECT_EQ(q.background.solid.h, 0.5f);
    EXPECT_EQ(q.background.solid.l, 0.5f);
  }
  // Sorting both lists compares the set of alphas without tying the test to the order in which
  // dots are painted. The earlier size check keeps the shared index in range.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(actual[k], expected[k], 1e-6f);
}

TEST(LoaderPatterns, EachKindsListedBehaviour) {
  const std::uint32_t n = 9;
  // Samples the whole period in steps of 0.05. Kind 4 must leave every inner dot at exactly zero,
  // while kind 5 keeps the middle row and column, index 4 of 9, at 0.22 or more.
  for (float t = 0; t < 1; t += 0.05f) {
    for (std::uint32_t j = 0; j < n; ++j)
      for (std::uint32_t i = 0; i < n; ++i) {
        const bool border = i == 0 || j == 0 || i == n - 1 || j == n - 1;
        if (!border) {
          EXPECT_EQ(intensity(4, n, i, j, t), 0.0f) << i << "," << j << " at " << t;
        }
        if (i == n / 2 || j == n / 2) {
          EXPECT_GE(intensity(5, n, i, j, t), 0.22f) << i << "," << j << " at " << t;
        }
      }
  }
  // The comet's head sits on the border at the top-left dot at t = 0.
  EXPECT_FLOAT_EQ(intensity(4, n, 0, 0, 0), 1.0f);
  // The twinkle depends on the dot alone: its own hash, written out.
  const auto hash = [](std::uint32_t i, std::uint32_t j) {
    // Repeats the hash instead of calling the loader's, so a changed constant or shift there shows
    // up as a failure. The products are meant to wrap at 32 bits, which unsigned arithmetic
    // guarantees.
    std::uint32_t x = (i * 0x9E3779B1u) ^ (j * 0x85EBCA77u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
  };
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t x = hash(i, j);
      // The low 16 bits give a phase in [0, 1) and the high 16 a speed of 1, 2 or 3: x =
      // 0x00058000 gives phase 0.5 and speed 5 % 3 + 1 = 3. Whole speeds bring the sine back to
      // its starting value at t = 1, so the loop has no jump.
      const float phase = static_cast<float>(x & 0xFFFF) / 65536.0f;
      const float speed = static_cast<float>((x >> 16) % 3 + 1);
      // The sine is mapped to 0..1 and raised to the 12th power, so a dot is near dark except
      // around its peak: a halfway value of 0.5 becomes about 0.0002.
      const float want =
          std::pow((1 + std::sin(2 * std::numbers::pi_v<float> * (speed * 0.3f + phase))) / 2, 12.0f);
      EXPECT_NEAR(intensity(0, n, i, j, 0.3f), want, 1e-5f);
    }
  // Kind 1: the ring at radius 1.05 at the start, on the centre at half.
  EXPECT_LT(intensity(1, n, 4, 4, 0), 0.01f);
  EXPECT_GT(intensity(1, n, 0, 4, 0), 0.9f) << "r = 1 lies by the ring";
  EXPECT_FLOAT_EQ(intensity(1, n, 4, 4, 0.5f), 1.0f);
  EXPECT_LT(intensity(1, n, 0, 4, 0.5f), 0.01f);
  // Kind 6: the head points straight up at t = 0.
  const float up = intensity(6, n, 4, 1, 0);
  EXPECT_GT(up, 0.9f);
  // The four probes lie three dots from the centre, above, right, left and below, so only their
  // angle to the hand can make them differ.
  EXPECT_GT(up, intensity(6, n, 7, 4, 0));
  EXPECT_GT(up, intensity(6, n, 1, 4, 0));
  EXPECT_GT(up, intensity(6, n, 4, 7, 0));
  EXPECT_EQ(intensity(6, n, 7, 4, 0), 0.0f) << "the right is ahead of the hand";
  // Kinds above 7 and empty grids.
  EXPECT_EQ(intensity(8, n, 4, 4, 0.5f), 0.0f);
  // A grid with no dots must answer 0, and a single-dot grid must give a finite number even for a
  // NaN time.
  EXPECT_EQ(intensity(1, 0, 0, 0, 0.5f), 0.0f);
  EXPECT_TRUE(std::isfinite(intensity(3, 1, 0, 0, std::nanf(""))));
}

// A shown loader asks for at most 30 frames a second on the virtual clock.
TEST(LoaderAnimation, AtMostThirtyFramesASecond) {
  // The clock moves 500 times by 2 ms and each step offers a frame, so the loader itself has to
  // hold the rate down. The upper bound leaves room for one frame at the edge of the second; the
  // lower one catches a loader that stops animating.
  LoaderFixture f;
  f.open(shown(Loader{std::nullopt, Pixels(14), 2}));
  const std::uint64_t before = fendrel::testing::frames_drawn(f.cx, f.handle);
  for (int ms = 0; ms < 1000; ms += 2) {
    f.cx.advance_clock(2ms);
    f.frame();
  }
  const std::uint64_t frames = fendrel::testing::frames_drawn(f.cx, f.handle) - before;
  EXPECT_GE(frames, 25u);
  EXPECT_LE(frames, 31u);
}

// A loader shown later runs in the phase of the one shown first.
TEST(LoaderAnimation, LoadersOfOneKindShownAtDifferentTimesRunInStep) {
  // The second loader appears after 23 × 31 = 713 ms, about 0.3 of kind 3's 2400 ms period. Had it
  // started counting from its own first frame, it would be at the beginning of the pattern and its
  // colours would differ.
  LoaderFixture f;
  auto second = std::make_shared<bool>(false);
  f.open([second](Window&, App&) {
    fendrel::Div row = fendrel::div().child(fendrel::div().id("first").child(Loader{k_white, Pixels(24), 3}));
    if (*second)
      row = auto(std::move(row)).child(fendrel::div().id("second").child(Loader{k_white, Pixels(24), 3}));
    return fendrel::into_any_element(std::move(row));
  });
  for (int step = 0; step < 23; ++step) {
    f.cx.advance_clock(31ms);
    f.frame();
  }
  *second = true;
  // The builder reads the flag through a shared pointer, which the window knows nothing about, so
  // a refresh is needed to make it build again.
  fendrel::testing::in_window(f.cx, f.handle, [](Window& window, App&) { window.refresh(); });
  f.frame();
  const std::vector<Quad> quads = f.quads();
  // The second loader sits below the first, each 9 × 9 dots (no glows
  // below... glows do not depend on position either way).
  std::vector<Hsla> top, bottom;
  // Quad positions are in device pixels, so the first loader's height of 24 is multiplied by the
  // scale factor to find where the second begins.
  const float split = 24 * f.scale();
  for (const Quad& q : quads)
    (q.bounds.origin.y.value() < split ? top : bottom).push_back(q.background.solid);
  ASSERT_EQ(top.size(), bottom.size());
  // Size 24 is wide enough for glows, so 81 dots are the least each half can hold.
  ASSERT_GE(top.size(), 81u);
  EXPECT_EQ(top, bottom);
}

// Odd sizes still draw, with finite numbers throughout, whereas an unknown kind draws nothing at
// all. Each case opens its own fixture, so timers and quads of one can't be counted for the next.
TEST(LoaderBadInput, OddSizesAndKindsDrawSanelyOrNothing) {
  struct Case {
    float size;
    std::uint8_t kind;
    bool draws;
  } cases[] = {
      {0, 1, true}, {-8, 4, true}, {std::nanf(""), 5, true}, {10000, 7, true}, {INFINITY, 0, true},
      {14, 8, false}, {14, 255, false},
  };
  for (const Case& c : cases) {
    LoaderFixture f;
    f.open(shown(Loader{std::nullopt, Pixels(c.size), c.kind}), 1000, 1000);
    const std::vector<Quad> quads = f.quads();
    EXPECT_EQ(!quads.empty(), c.draws) << c.size << " kind " << static_cast<int>(c.kind);
    for (const Quad& q : quads)
      EXPECT_TRUE(finite(q)) << c.size;
    if (!c.draws) {
      // A timer left pending here would keep waking the app for a loader that has nothing to show.
      EXPECT_EQ(f.cx.dispatcher()->pending_timer_count(), 0u) << "a loader that draws nothing asks for no frame";
    }
  }
  // NaN colour parts are clamped before painting.
  LoaderFixture f;
  // Hue, alpha and time are NaN, saturation lies above its range and lightness below it. Width 30
  // is past the glow threshold, so any glows are checked along with the dots.
  f.open(painted(2, 5, Hsla{std::nanf(""), 2, -1, std::nanf("")}, std::nanf(""), true, 30, 30));
  for (const Quad& q : f.quads())
    EXPECT_TRUE(finite(q));
}

}  // namespace
}  // namespace tavrolith_ui::loader
