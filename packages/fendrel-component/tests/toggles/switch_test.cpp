// The themed switch in a window: the track's and thumb's sizes, travel and
// radius read back from the drawn quads, the colours of each state, the
// label's side, and what a click hands the handler.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using switch_::Switch;

// The builders call this each time they run, so the guard keeps a later run from initialising the
// theme again.
void switch_setup(App& app) {
  if (!app.has_global<theme::Theme>())
    theme::init(app);
}

// A lone switch draws two quads: the track (its transparent border draws
// nothing), then the thumb over it.
struct SwitchQuads {
  std::optional<Quad> track;
  std::optional<Quad> thumb;
};
// Tells the parts apart by drawing order alone. With fewer than two quads both stay empty, so the
// callers' assertions fail instead of an index running past the end.
SwitchQuads switch_quads(PointerWindow& w) {
  SwitchQuads found;
  const auto quads = w.scene().quads();
  if (quads.size() >= 2) {
    found.track = quads[0];
    found.thumb = quads[1];
  }
  return found;
}

// The caller's state changed: draw the view again.
void switch_redraw(PointerWindow& w) {
  // The tests keep the state in a plain shared value that the app does not observe, so changing it
  // draws nothing until the window is refreshed.
  w.with_window([](Window& window, App&) { window.refresh(); });
}

TEST(SwitchTest, TracksThumbsTravelAndRadiiFollowTheTables) {
  struct Case {
    const char* name;
    styled::ComponentSize size;
    float theme_radius;
    bool checked;
    // `thumb` is both width and height, and `thumb_x` counts from the track's left edge. Off rests
    // 2 pixels in; on rests 2 pixels from the far edge: 36 - 16 - 2 = 18, or 28 - 12 - 2 = 14 for
    // the small size.
    float track_width, track_height, thumb, thumb_x, radius;
  };
  const Case cases[] = {
      // A radius of the full height draws fully round: half the height.
      {"regular off", styled::ComponentSize::Medium, 6, false, 36, 20, 16, 2, 10},
      {"regular on", styled::ComponentSize::Large, 6, true, 36, 20, 16, 18, 10},
      {"small off", styled::ComponentSize::Small, 6, false, 28, 16, 12, 2, 8},
      {"small on", styled::ComponentSize::XSmall, 6, true, 28, 16, 12, 14, 8},
      {"radius 2", styled::ComponentSize::Medium, 2, true, 36, 20, 16, 18, 2},
  };
  for (const Case& c : cases) {
    PointerWindow w(
        [c](Window&, App& app) {
          switch_setup(app);
          // Set before the switch is built, so this same run picks up the radius.
          theme::Theme::global_mut(app).radius = px(c.theme_radius);
          return into_any_element(Switch("s").with_size(c.size).checked(c.checked));
        },
        {px(200), px(100)}, false);
    const SwitchQuads q = switch_quads(w);
    ASSERT_TRUE(q.track && q.thumb) << c.name;
    EXPECT_EQ(q.track->bounds.size.width.value(), c.track_width) << c.name;
    EXPECT_EQ(q.track->bounds.size.height.value(), c.track_height) << c.name;
    EXPECT_EQ(q.thumb->bounds.size.width.value(), c.thumb) << c.name;
    EXPECT_EQ(q.thumb->bounds.size.height.value(), c.thumb) << c.name;
    EXPECT_EQ(q.thumb->bounds.origin.x.value() - q.track->bounds.origin.x.value(), c.thumb_x) << c.name;
    EXPECT_EQ(q.track->corner_radii.top_left.value(), c.radius) << c.name;
    // The thumb's radius stops at half its own size: a track radius of 10 gives a 16-pixel thumb
    // 8, while a radius of 2 is below the limit and stays 2.
    EXPECT_EQ(q.thumb->corner_radii.top_left.value(), std::min(c.radius, c.thumb / 2)) << c.name;
  }
}

TEST(SwitchTest, TheThumbSlidesOnItsSpringAndRests) {
  auto checked = std::make_shared<bool>(false);
  PointerWindow w(
      [checked](Window&, App& app) {
        switch_setup(app);
        return into_any_element(Switch("s").checked(*checked));
      },
      {px(200), px(100)}, false);
  *checked = true;
  switch_redraw(w);
  // Short enough to catch the thumb on its way.
  w.advance(48ms);
  const SwitchQuads moving = switch_quads(w);
  ASSERT_TRUE(moving.thumb);
  // Taking off the 2-pixel resting offset leaves the distance travelled, 0 to 16. A value strictly
  // between shows that the thumb has started and did not jump to the end.
  const float mid = moving.thumb->bounds.origin.x.value() - 2;
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 16.0f);
  w.advance(1000ms);
  // Compared exactly, so the spring has to land on 2 + 16 and not merely come near it.
  EXPECT_EQ(switch_quads(w).thumb->bounds.origin.x.value(), 18.0f);
  EXPECT_FALSE(w.window().simulate_scheduled_frame()) << "no frames once it rests";
}

TEST(SwitchTest, TrackColoursForEachState) {
  const Hsla custom{0.35f, 0.6f, 0.45f, 1};
  struct Case {
    const char* name;
    bool checked;
    bool disabled;
    bool custom;
  };
  const Case cases[] = {
      {"off", false, false, false},      {"on", true, false, false},        {"custom on", true, false, true},
      {"custom off", false, false, true}, {"disabled on", true, true, false}, {"disabled off", false, true, false},
  };
  for (const Case& c : cases) {
    // Capturing by reference works because `c` and `custom` both outlive the window, which ends
    // with each pass of the loop.
    PointerWindow w(
        [&](Window&, App& app) {
          switch_setup(app);
          Switch s = Switch("s").checked(c.checked).disabled(c.disabled);
          // The setter's result is dropped, so the colour reaches the returned switch only because
          // the call changes `s` in place.
          if (c.custom)
            std::move(s).color(custom);
          return into_any_element(std::move(s));
        },
        {px(200), px(100)}, false);
    const theme::Theme t = w.cx.update([](App& app) { return theme::Theme::global(app); });
    // The caller's colour counts only while the switch is on; "custom off" expects the theme's off
    // colour. Disabling then halves the alpha of whichever colour was chosen, and leaves the
    // thumb's alone.
    Hsla want = c.checked ? (c.custom ? custom : t.colors.primary_background) : t.colors.switch_background;
    if (c.disabled)
      want = want.with_alpha(want.a * 0.5f);
    const SwitchQuads q = switch_quads(w);
    ASSERT_TRUE(q.track && q.thumb) << c.name;
    EXPECT_EQ(q.track->background.solid, want) << c.name;
    EXPECT_EQ(q.thumb->background.solid, t.colors.switch_thumb_background) << c.name;
  }
}

TEST(SwitchTest, TheLabelStandsOnItsSideAndIsMutedWhenDisabled) {
  for (const switch_::Side side : {switch_::Side::Left, switch_::Side::Right}) {
    for (const bool disabled : {false, true}) {
      PointerWindow w(
          [&](Window&, App& app) {
            switch_setup(app);
            return into_any_element(
                Switch("s").label(SharedString::from_static("Wrap")).label_side(side).disabled(disabled));
          },
          {px(200), px(100)}, false);
      const theme::Theme t = w.cx.update([](App& app) { return theme::Theme::global(app); });
      // The label is drawn as glyph sprites, not quads, so the first two quads are still the track
      // and the thumb.
      const SwitchQuads q = switch_quads(w);
      ASSERT_TRUE(q.track);
      const float track_x = q.track->bounds.origin.x.value();
      std::vector<MonochromeSprite> glyphs;
      for (const MonochromeSprite& sprite : w.scene().monochrome_sprites())
        glyphs.push_back(sprite);
      // Without any glyphs the loop below would pass having checked nothing.
      ASSERT_FALSE(glyphs.empty());
      for (const MonochromeSprite& glyph : glyphs) {
        if (side == switch_::Side::Left) {
          EXPECT_LT(glyph.bounds.origin.x.value(), track_x);
        } else {
          // The 36-pixel track, then an 8-pixel gap, with one pixel of tolerance for where a
          // glyph's own left edge falls.
          EXPECT_GE(glyph.bounds.origin.x.value(), track_x + 36 + 8 - 1);
        }
        if (disabled) {
          EXPECT_EQ(glyph.color, t.colors.muted_foreground);
        }
      }
    }
  }
}

TEST(SwitchTest, AClickAsksForTheNegationOnlyWhileEnabled) {
  struct Case {
    const char* name;
    bool checked;
    bool disabled;
    // The values the handler should receive, in order; empty when it should not be called.
    std::vector<bool> calls;
  };
  const Case cases[] = {{"on", true, false, {false}}, {"off", false, false, {true}}, {"disabled on", true, true, {}}};
  for (const Case& c : cases) {
    auto calls = std::make_shared<std::vector<bool>>();
    PointerWindow w(
        [&c, calls](Window&, App& app) {
          switch_setup(app);
          // The handler only records the value. `checked` still comes from the case, so the click
          // asks for a change without making one.
          return into_any_element(Switch("s").checked(c.checked).disabled(c.disabled).on_change(
              [calls](const bool& value, Window&, App&) { calls->push_back(value); }));
        },
        {px(200), px(100)}, false);
    // Inside the 36 by 20 track at the window's top left.
    w.click(10, 10);
    // Comparing the whole list also catches a handler called twice for one click.
    EXPECT_EQ(*calls, c.calls) << c.name;
  }
}

}  // namespace
}  // namespace fendrel_component
