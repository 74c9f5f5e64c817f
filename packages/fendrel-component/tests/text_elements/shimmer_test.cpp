// Shimmering text: the band geometry, the layer alpha and colour, and the
// component on the test platform's virtual clock: phase-locked repeats,
// a sweep that runs once, reduced motion, emoji, empty and collapsed text.
#include "fendrel_component/shimmer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::shimmer {
namespace {

using namespace std::chrono_literals;
using fendrel::AnyWindowHandle;
using fendrel::App;
using fendrel::Hsla;
using fendrel::Window;
using fendrel::testing::TestAppContext;

// The centre travels linearly from m × w before the text to m × w after it, so centre = -m × w +
// progress × (1 + 2m) × w. With m = 0.35 and w = 200 that runs from -70 over a distance of 340:
// progress 0.5 gives 100, the middle, and progress 1 gives 270.
TEST(ShimmerGeometryTest, MarginCentreAndBands) {
  // w = 200, H = 0.3 × 200 = 60: m = 60 / 200 + 0.05 = 0.35.
  const ShimmerGeometry start = shimmer_geometry(ShimmerWidth::relative(0.3f), 200, 20, 0);
  EXPECT_TRUE(start.shown);
  EXPECT_FLOAT_EQ(start.half_width, 60);
  EXPECT_FLOAT_EQ(start.margin, 0.35f);
  EXPECT_FLOAT_EQ(start.centre, -70) << "m × w left of the text";
  EXPECT_FALSE(start.any_counts()) << "the widest band ends 0.05 × w before the text";

  // At the end the widest band has its left edge at 270 - 60 = 210, ten pixels past the text, so
  // both ends of a sweep are without highlight and a repeat can jump from 1 to 0 without a visible
  // cut.
  const ShimmerGeometry end = shimmer_geometry(ShimmerWidth::relative(0.3f), 200, 20, 1);
  EXPECT_FLOAT_EQ(end.centre, 270) << "m × w right of its end";
  EXPECT_FALSE(end.any_counts());

  const ShimmerGeometry middle = shimmer_geometry(ShimmerWidth::relative(0.3f), 200, 20, 0.5f);
  EXPECT_FLOAT_EQ(middle.centre, 100);
  for (std::size_t i = 0; i < k_shimmer_bands; ++i) {
    // Bands are stored widest first and share one centre. Index 0 is k = 12 with the full
    // half-width 60, so 40..160; index 11 is k = 1 with half-width 5, so 95..105. The nesting
    // makes the highlight strongest in the middle, where all twelve overlap.
    const float half = 60.0f * static_cast<float>(k_shimmer_bands - i) / 12.0f;
    EXPECT_FLOAT_EQ(middle.bands[i].start, 100 - half) << "band k = " << 12 - i;
    EXPECT_FLOAT_EQ(middle.bands[i].end, 100 + half) << "band k = " << 12 - i;
  }

  // A pixel half-width wider than the text: bands clip to 0..w.
  const ShimmerGeometry wide = shimmer_geometry(ShimmerWidth::pixels(300), 100, 20, 0.5f);
  // 300 / 100 + 0.05: a sweep given in pixels is divided by the text width as well, so the margin
  // may exceed 1.
  EXPECT_FLOAT_EQ(wide.margin, 3.05f);
  EXPECT_FLOAT_EQ(wide.centre, 50);
  // Unclipped, this band would run from 50 - 300 = -250 to 50 + 300 = 350; it is cut to the text
  // on both sides.
  EXPECT_EQ(wide.bands[0], (ShimmerBand{0, 100}));
  // The narrowest band has half-width 300 / 12 = 25 and already fits, so clipping leaves it alone.
  EXPECT_EQ(wide.bands[11], (ShimmerBand{25, 75}));
}

// The hidden result still has to carry finite numbers, because the margin is a quotient by the
// width and a zero or NaN width would otherwise spread into the centre.
TEST(ShimmerGeometryTest, EmptyOrCollapsedShowsNoBandAndNeverDividesByZero) {
  struct Case {
    float width;
    float height;
    ShimmerWidth sweep;
  };
  const float nan = std::nanf("");
  // Either dimension alone is enough to hide the bands. The NaN rows matter because each ordering
  // comparison with NaN is false, so a guard written only as "width <= 0" would let them through.
  const Case cases[] = {{0, 20, ShimmerWidth::relative(0.3f)}, {200, 0, ShimmerWidth::relative(0.3f)},
                        {0, 0, ShimmerWidth::pixels(40)},      {-5, 20, ShimmerWidth::pixels(40)},
                        {nan, 20, ShimmerWidth::pixels(40)},   {200, nan, ShimmerWidth::relative(0.3f)}};
  for (const Case& c : cases) {
    const ShimmerGeometry g = shimmer_geometry(c.sweep, c.width, c.height, 0.5f);
    EXPECT_FALSE(g.shown) << c.width << "×" << c.height;
    EXPECT_FALSE(g.any_counts());
    EXPECT_TRUE(std::isfinite(g.margin) && std::isfinite(g.centre)) << "no division by the width";
  }
  // The text itself has a valid size here and progress 0.5 puts the centre inside it, so it is
  // only the missing band width that keeps the bands from counting.
  const ShimmerGeometry bad_sweep = shimmer_geometry(ShimmerWidth::pixels(nan), 200, 20, 0.5f);
  EXPECT_TRUE(std::isfinite(bad_sweep.centre));
  EXPECT_FALSE(bad_sweep.any_counts()) << "a sweep that is not a number counts as zero";
}

TEST(ShimmerColourTest, LayerAlphaAndHighlight) {
  // One layer's alpha solves 1 - (1 - a)^12 = peak, so a = 1 - (1 - peak)^(1/12). For a peak of
  // 0.6 that is 1 - 0.4^(1/12), about 0.0735.
  EXPECT_NEAR(shimmer_layer_alpha(0.6f, 1), 0.0735f, 1e-4f);
  EXPECT_NEAR(shimmer_layer_alpha(0.75f, 1), 0.1091f, 1e-4f);
  EXPECT_NEAR(shimmer_layer_alpha(0.75f, 0.5f), 0.1091f / 2, 1e-4f) << "times the colour's own alpha";
  // Twelve layers stacked reach the peak.
  for (float peak : {0.6f, 0.75f})
    EXPECT_NEAR(1 - std::pow(1 - shimmer_layer_alpha(peak, 1), 12.0f), peak, 1e-4f);

  // The three theme colours differ clearly in lightness, so mixing with the wrong one gives a
  // different result. The given colour has an alpha of 0.8, which also shows that its alpha is
  // passed on untouched.
  const Hsla text{0.6f, 0.5f, 0.3f, 1};
  const Hsla light{0, 0, 1, 1};
  const Hsla dark{0, 0, 0.1f, 1};
  const Hsla given{0.3f, 1, 0.5f, 0.8f};
  EXPECT_EQ(shimmer_highlight(given, text, light, dark, true).color, given) << "given: unchanged, not mixed";
  // The last argument selects two things together: true means peak 0.6 and, when no colour is
  // given, a mix with the dark colour; false means peak 0.75 and a mix with the light one. The
  // peak follows it even when the colour is given.
  EXPECT_FLOAT_EQ(shimmer_highlight(given, text, light, dark, true).peak, 0.6f);
  EXPECT_FLOAT_EQ(shimmer_highlight(given, text, light, dark, false).peak, 0.75f);
  EXPECT_EQ(shimmer_highlight(std::nullopt, text, light, dark, false).color, theme::mix_oklab(text, light, 0.2f));
  EXPECT_EQ(shimmer_highlight(std::nullopt, text, light, dark, true).color, theme::mix_oklab(text, dark, 0.2f));
}

// What the window shows: shimmers in rows 20 px high, 200 px wide.
struct ShimmerScene {
  // Factories instead of finished elements: the view calls each one when it builds its column, so
  // a test can change the rows after the window is open and see them in a later frame.
  std::vector<std::function<ShimmerText()>> rows;
};

class ShimmerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { cx.update([](App& app) { theme::init(app); }); }

  // The view captures the fixture and reads its scene member at build time; it does not hold the
  // scene that was current on opening. Assigning a new scene therefore also changes what windows
  // opened earlier build next.
  AnyWindowHandle open() {
    return fendrel::testing::open_view<fendrel::testing::Tree>(
        cx,
        [this](auto&) {
          return fendrel::testing::Tree{[this](Window&, App&) {
            fendrel::Div column = fendrel::div();
            // Each row sits in a box of 200 × 20, whatever its content measures, so row i starts
            // at y = 20 × i. layers() relies on this to map a glyph back to its row.
            for (const auto& row : scene->rows)
              column.push_child(fendrel::into_any_element(fendrel::testing::sized(fendrel::div(), 200, 20).child(row())));
            return fendrel::into_any_element(std::move(column));
          }};
        },
        {fendrel::px(200), fendrel::px(200)});
  }

  // The band layers of each row as (mask left, mask width, glyph left),
  // sorted: translucent glyphs are the highlight, the text itself is opaque.
  std::vector<std::vector<std::array<float, 3>>> layers(AnyWindowHandle window) {
    // The clock may have moved since the last frame, so a new one is drawn before the scene is
    // read; otherwise the bands would be those of the old progress.
    fendrel::testing::draw_frame(cx, window, true);
    return fendrel::testing::in_window(cx, window, [&](Window& w, App&) {
      // One entry for each row from the start, so a row without highlight stays as an empty list
      // and the indices keep matching the scene.
      std::vector<std::vector<std::array<float, 3>>> out(scene->rows.size());
      for (const fendrel::MonochromeSprite& sprite : w.rendered_frame().scene.monochrome_sprites()) {
        // At the peaks 0.6 and 0.75 a single layer has an alpha of at most about 0.11, far below
        // 0.5, while the text is opaque.
        if (sprite.color.a >= 0.5f)
          continue;
        // Sprite positions are in device pixels, so the scale factor is divided out before the row
        // height. At a scale of 2, y = 84 becomes 42, then 2.1, which truncates to row 2.
        const auto row = static_cast<std::size_t>(sprite.bounds.origin.y.value() / w.scale_factor() / 20);
        if (row < out.size())
          out[row].push_back({sprite.content_mask.bounds.origin.x.value(), sprite.content_mask.bounds.size.width.value(),
                              sprite.bounds.origin.x.value()});
      }
      // Sorting takes the paint order out of the comparison, so two rows are equal when they hold
      // the same layers.
      for (auto& row : out)
        std::ranges::sort(row);
      return out;
    });
  }

  // Frames drawn across two refreshes of the display after a frame: a
  // running animation asks for each next one, a still window for none.
  std::uint64_t frames_asked(AnyWindowHandle window) {
    fendrel::testing::draw_frame(cx, window, true);
    // A request left from an earlier frame is answered first.
    fendrel::testing::test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
    // Read only after the leftover request has been served, so that its frame is not counted.
    const std::uint64_t before = fendrel::testing::frames_drawn(cx, window);
    for (int i = 0; i < 2; ++i) {
      fendrel::testing::test_window(cx, window).simulate_request_frame();
      cx.run_until_parked();
    }
    return fendrel::testing::frames_drawn(cx, window) - before;
  }

  // The same count for a window of plain text: what a drawn frame asks for
  // by itself.
  std::uint64_t frames_asked_by_plain_text() {
    const std::shared_ptr<ShimmerScene> kept = scene;
    // The new scene has no rows, so this window builds an empty column: its count is the baseline
    // without any shimmer.
    scene = std::make_shared<ShimmerScene>();
    const AnyWindowHandle plain = open();
    const std::uint64_t asked = frames_asked(plain);
    // Put back before returning, since the test's own window reads the same member on its next
    // build.
    scene = kept;
    return asked;
  }

  TestAppContext cx;
  std::shared_ptr<ShimmerScene> scene = std::make_shared<ShimmerScene>();
};

TEST_F(ShimmerWindowTest, RepeatingShimmersShownApartRunInStep) {
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("abcdefghijklmnop")); });
  const AnyWindowHandle window = open();
  fendrel::testing::draw_frame(cx, window, true);
  // The second shimmer first appears 300 ms into the first one's sweep, which is what would
  // separate their phases if each counted from its own first frame.
  cx.advance_clock(300ms);
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("abcdefghijklmnop")).id(fendrel::ElementId::name(fendrel::SharedString("second"))); });
  fendrel::testing::draw_frame(cx, window, true);
  // One second in all, half of a 2 s sweep. Counted from its own first frame, the second row would
  // be at 700 / 2000 = 0.35 instead of 0.5.
  cx.advance_clock(700ms);
  const auto shown = layers(window);
  ASSERT_EQ(shown.size(), 2u);
  // Needed before the comparison, because two rows without any band would be equal as well.
  EXPECT_FALSE(shown[0].empty()) << "mid-sweep the band shows";
  EXPECT_EQ(shown[0], shown[1]) << "the same progress, not 300 ms behind";
  EXPECT_GT(frames_asked(window), frames_asked_by_plain_text()) << "a repeating shimmer keeps asking for frames";

  // Reverse mirrors the sweep: at a quarter it sits where the forward one is at three quarters.
  scene->rows = {[] { return ShimmerText(fendrel::SharedString("abcdefghijklmnop")).id(fendrel::ElementId::name(fendrel::SharedString("f"))); },
                 [] { return ShimmerText(fendrel::SharedString("abcdefghijklmnop")).id(fendrel::ElementId::name(fendrel::SharedString("r"))).reverse(true); }};
  cx.advance_clock(500ms);  // 1.5 s of 2: forward at 0.75, reverse at 0.25
  const auto mirrored = layers(window);
  ASSERT_FALSE(mirrored[0].empty());
  ASSERT_FALSE(mirrored[1].empty());
  // The lists are sorted by mask left edge, so front()[0] is the left edge of the leftmost band
  // layer. The two assertions above keep front() off an empty list.
  EXPECT_GT(mirrored[0].front()[0], mirrored[1].front()[0]) << "the forward band is further right";
}

TEST_F(ShimmerWindowTest, OnceRestsAtTheEndAndAsksForNoMoreFrames) {
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("abcdefghij")).once(true); });
  const AnyWindowHandle window = open();
  fendrel::testing::draw_frame(cx, window, true);
  cx.advance_clock(1s);
  EXPECT_FALSE(layers(window)[0].empty()) << "half way through its one sweep";
  cx.advance_clock(5s);
  EXPECT_TRUE(layers(window)[0].empty()) << "at rest at 1, past the end";
  // Six seconds are three full sweeps, a moment at which a repeating shimmer would be off the text
  // too. The frame count is what tells a finished sweep from a running one.
  EXPECT_EQ(frames_asked(window), frames_asked_by_plain_text());
}

TEST_F(ShimmerWindowTest, ReducedMotionShowsPlainTextAndAsksForNoFrame) {
  cx.update([](App& app) { app.set_reduced_motion(true); });
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("abcdefghij")); });
  const AnyWindowHandle window = open();
  fendrel::testing::draw_frame(cx, window, true);
  // Half a sweep, where a moving shimmer would show its band, so an empty row here means motion is
  // off.
  cx.advance_clock(1s);
  EXPECT_TRUE(layers(window)[0].empty());
  EXPECT_EQ(frames_asked(window), frames_asked_by_plain_text());
  // Counts all monochrome sprites, translucent or not. Ten letters give ten sprites; any highlight
  // layer would raise the number.
  const std::size_t glyphs = fendrel::testing::in_window(
      cx, window, [](Window& w, App&) { return w.rendered_frame().scene.monochrome_sprites().size(); });
  EXPECT_EQ(glyphs, 10u) << "the text itself";
}

TEST_F(ShimmerWindowTest, EmojiEmptyAndCollapsedTextGetNoHighlight) {
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("\xF0\x9F\x99\x82\xF0\x9F\x99\x82\xF0\x9F\x99\x82")); });
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("")); });
  // The container is zero in both directions and hides its overflow, but the 200 × 20 box around
  // it keeps its place, so the control row after it is still row 3.
  scene->rows.push_back([] {
    return ShimmerText(fendrel::SharedString("abcdefghij")).id(fendrel::ElementId::name(fendrel::SharedString("zero"))).size(
        fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(0)), fendrel::Length(fendrel::px(0))}).overflow(fendrel::Point<fendrel::Overflow>{fendrel::Overflow::Hidden, fendrel::Overflow::Hidden});
  });
  // The same text as the collapsed row at the same moment: its band proves that the empty rows
  // above are not just a matter of timing.
  scene->rows.push_back([] { return ShimmerText(fendrel::SharedString("abcdefghij")).id(fendrel::ElementId::name(fendrel::SharedString("plain"))); });
  const AnyWindowHandle window = open();
  fendrel::testing::draw_frame(cx, window, true);
  cx.advance_clock(1s);
  const auto shown = layers(window);
  EXPECT_TRUE(shown[0].empty()) << "emoji glyphs are never repainted";
  EXPECT_TRUE(shown[1].empty()) << "an empty text paints nothing more";
  EXPECT_TRUE(shown[2].empty()) << "a collapsed container: no band, no division by its zero width";
  EXPECT_FALSE(shown[3].empty()) << "the control row shows its band";
}

// A text that wraps onto several lines, left, centred and right: every
// highlighted glyph lies exactly on a glyph of the painted text, on every
// line the band crosses.
TEST_F(ShimmerWindowTest, WrappedAndAlignedLinesAreHighlightedWhereTheyArePainted) {
  // The clock keeps running across the three alignments. One second first and two seconds after
  // that give 1 s, 3 s and 5 s, each of them half way through a 2 s sweep.
  bool first = true;
  for (const fendrel::TextAlign align : {fendrel::TextAlign::Left, fendrel::TextAlign::Center, fendrel::TextAlign::Right}) {
    SCOPED_TRACE(static_cast<int>(align));
    scene = std::make_shared<ShimmerScene>();
    scene->rows.push_back([align] {
      // A band as wide as the box crosses every line of it.
      ShimmerText text = ShimmerText(fendrel::SharedString("abcde fghij klm nop qrs")).sweep_width(ShimmerWidth::relative(1));
      // Narrower than the text, which forces the wrap. A relative width of 1 makes the widest
      // band's half-width 110 as well, so from the centre at 55 it covers the whole box.
      text.style().size.width = fendrel::Length(fendrel::px(110));
      text.style().text.text_align = align;
      return text;
    });
    const AnyWindowHandle window = open();
    fendrel::testing::draw_frame(cx, window, true);
    // Half way through a sweep of 2 s, whose phase runs on the
    // application's clock: the band's centre on the box's middle.
    cx.advance_clock(first ? 1s : 2s);
    first = false;
    fendrel::testing::draw_frame(cx, window, true);
    const auto [painted, highlighted] = fendrel::testing::in_window(cx, window, [](Window& w, App&) {
      // The wrapped lines run below the 20 px row box, so layers() cannot sort them by row and the
      // sprites are read directly. Sets merge the up to twelve layers painted over one glyph into
      // a single position.
      std::set<std::pair<float, float>> text, band;
      for (const fendrel::MonochromeSprite& sprite : w.rendered_frame().scene.monochrome_sprites())
        (sprite.color.a >= 0.5f ? text : band).insert({sprite.bounds.origin.x.value(), sprite.bounds.origin.y.value()});
      return std::pair(text, band);
    });
    // Without this the loop below would pass on an empty set.
    ASSERT_FALSE(highlighted.empty());
    for (const auto& at : highlighted)
      EXPECT_TRUE(painted.contains(at)) << "a highlight at (" << at.first << ", " << at.second << ") on no glyph";
    std::set<float> rows;
    for (const auto& at : highlighted)
      rows.insert(at.second);
    std::set<float> painted_rows;
    for (const auto& at : painted)
      painted_rows.insert(at.second);
    EXPECT_GE(painted_rows.size(), 2u) << "the text wraps";
    // The loop above already puts each highlighted glyph on a painted one; equality adds the other
    // direction, that no painted line was left out.
    EXPECT_EQ(rows, painted_rows) << "the band crosses every line";
  }
}

}  // namespace
}  // namespace fendrel_component::shimmer
