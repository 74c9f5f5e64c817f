// The overlay scrollbar over a scrolled container and a measured list in
// windows on the test platform's virtual clock: which bars show and when,
// where the thumbs sit, what presses, drags and releases do to the offset,
// how often a drag redraws the view, and input that makes no sense.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/list.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/scrollbar/scrollbar.h"

namespace fendrel_base::scrollbar {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using fendrel::testing::sized;

// NaN fails each ordered comparison, so a range check has to be written with it in mind. The tests
// below expect a defined result wherever one turns up.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// The built-in thumb colours: the theme's foreground at 0.35 and 0.55.
const Hsla k_idle_thumb = theme::ColorTokens::light().foreground.with_alpha(0.35f);
// Shares hue, saturation and lightness with the idle colour and differs in alpha alone, which is
// what thumbs() relies on to tell the two apart.
const Hsla k_active_thumb = theme::ColorTokens::light().foreground.with_alpha(0.55f);

// What the view draws: a 300 × 200 container scrolling content of the given
// size, with a scrollbar laid over it.
struct BarSetup {
  // With the defaults the content fits the 300 width and overflows the 200 height, so one vertical
  // bar appears with 800 to scroll. Its slot is 48 long (the proportional 200 × 200 / 1000 = 40 is
  // below the minimum), leaving 152 of travel. The pointer tests compute their expected offsets
  // from these numbers.
  float content_width = 200;
  float content_height = 1000;
  ScrollbarAxis axis = ScrollbarAxis::Both;
  // When empty, the view never calls show(), so the scrollbar is left to pick its own mode.
  std::optional<ScrollbarShowMode> show = ScrollbarShowMode::Always;
  std::uint64_t drag_fps = 120;
  // False leaves the scrolled container alone in the view, as a baseline for counting what the
  // scrollbar adds.
  bool scrollbar = true;
  std::optional<Size<Pixels>> content_override = {};
  std::optional<Bounds<Pixels>> bounds_override = {};
  ScrollbarThumbStyle thumb_idle = {};
};

// May be called on a window that has already been removed: the exception is swallowed, and the
// executor still gets its turn afterwards, so cancelled tasks are released either way.
void close(PointerWindow& w) {
  try {
    fendrel::testing::in_window(w.cx, w.handle, [](Window& window, App&) { window.remove_window(); });
  } catch (const std::runtime_error&) {
    // Closed already.
  }
  w.cx.run_until_parked();
}

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float right() const { return x + width; }
  float bottom() const { return y + height; }
};

// Owns a window whose view is rebuilt from the shared setup at each render. The tests reach the
// scroll position through the same handle the view tracks, and the thumbs through the quads of the
// last drawn frame, so a change shows up in thumbs() only after a frame has been drawn.
struct Scrolled {
  explicit Scrolled(BarSetup s, std::optional<theme::Theme> theme = std::nullopt)
      : setup(std::make_shared<BarSetup>(s)),
        renders(std::make_shared<int>(0)),
        w(
            [setup = setup, handle = handle, renders = renders](Window&, App&) {
              // Counts view builds rather than frames asked for, so a test can tell whether an
              // event or a timer made the view redraw.
              ++*renders;
              // Without a zero shrink factor the flex layout could squeeze the content into the
              // 200-high container, and there would be nothing to scroll.
              Div content = sized(div(), setup->content_width, setup->content_height).flex_shrink(0.0f);
              Div root = sized(div(), 300, 200).child(
                  sized(div(), 300, 200).id("scroller").overflow_scroll().track_scroll(handle).child(std::move(content)));
              if (!setup->scrollbar)
                return into_any_element(std::move(root));
              Scrollbar bar = Scrollbar(handle).axis(setup->axis).drag_fps(setup->drag_fps).thumb_idle(setup->thumb_idle);
              // auto(...) moves the bar into a temporary before the setter runs, so the assignment
              // doesn't read from the object it is writing to.
              if (setup->show)
                bar = auto(std::move(bar)).show(*setup->show);
              if (setup->content_override)
                bar = auto(std::move(bar)).content_size_override(*setup->content_override);
              if (setup->bounds_override)
                bar = auto(std::move(bar)).bounds_override(*setup->bounds_override);
              return into_any_element(std::move(root).child(std::move(bar)));
            },
            {px(300), px(200)}, false) {
    if (theme) {
      // The window has already been built by this point, so a further frame is drawn to have the
      // scrollbar pick up the theme's durations.
      w.cx.update([&](App& app) { app.set_global(*theme); });
      redraw();
    }
  }

  // Closing the window drops the scrollbar's state, which cancels its
  // waiting tasks; they are freed at the executor's next turn.
  ~Scrolled() { close(w); }

  // Input as the platform delivers it, then the frame the window asks for:
  // a view redraws only when something notified it.
  void send(PlatformInput event) {
    w.window().simulate_input(std::move(event));
    w.window().simulate_request_frame();
  }
  void move(float x, float y, bool held = false) {
    // A held move reports the left button as pressed, which is how a drag in progress looks to the
    // view; otherwise no button is reported.
    send(MouseMoveEvent{{px(x), px(y)}, held ? std::optional(MouseButton::Left) : std::nullopt, {}});
  }
  void press(float x, float y) { send(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false}); }
  void release(float x, float y) { send(MouseUpEvent{{px(x), px(y)}, MouseButton::Left, 1, {}}); }
  // The first pair is where the touch began and stays the same through the whole gesture; the
  // second pair is where the finger is now.
  void touch(TouchPhase phase, float x0, float y0, float x, float y) {
    send(TouchDragEvent{{px(x0), px(y0)}, {px(x), px(y)}, phase});
  }
  // Moves the clock, lets due tasks run and draws what they asked for.
  void advance(Duration by) {
    // The clock moves first, so the tasks that fall due see the new time and the single frame at
    // the end samples fades at that time. Intermediate frames are not drawn, so a test that wants
    // to look inside a fade has to advance in steps.
    w.cx.advance_clock(by);
    w.cx.run_until_parked();
    w.window().simulate_request_frame();
  }
  void redraw() { w.frame(); }
  // Writes the offset directly, without any input event. The explicit redraw gives the scrollbar a
  // frame in which to notice the change and lays the thumb out at its new place.
  void scroll_to(float x, float y) {
    handle.set_offset({px(x), px(y)});
    redraw();
  }
  bool asks_for_frames() {
    // A running animation schedules its next frame while it draws, so the count is taken before
    // the redraw and compared after it. A settled bar leaves the count unchanged.
    const std::size_t before = w.window().scheduled_frames();
    redraw();
    return w.window().scheduled_frames() > before;
  }

  // The thumb quads of the last frame (by their colour at full opacity, or
  // any alpha of it), left to right and top to bottom.
  std::vector<Rect> thumbs(Hsla colour = k_idle_thumb) {
    std::vector<Rect> found;
    for (const Quad& quad : w.scene().quads()) {
      const Hsla c = quad.background.solid;
      // The alpha test is an upper bound, so a thumb in mid-fade is still found and a fully
      // transparent one counts as absent. With the idle colour, a thumb at the full active alpha
      // of 0.55 is left out because it exceeds 0.35; with the active colour, lower alphas match
      // too.
      if (c.h == colour.h && c.s == colour.s && c.l == colour.l && c.a > 0 && c.a <= colour.a)
        found.push_back({quad.bounds.origin.x.value(), quad.bounds.origin.y.value(), quad.bounds.size.width.value(),
                         quad.bounds.size.height.value()});
    }
    return found;
  }
  std::optional<Rect> thumb(Hsla colour = k_idle_thumb) {
    std::vector<Rect> all = thumbs(colour);
    // Empty for no thumb and also for two, so a test that expects a value here asserts that
    // exactly one bar is drawn.
    if (all.size() != 1)
      return std::nullopt;
    return all.front();
  }
  float thumb_alpha() {
    for (const Quad& quad : w.scene().quads()) {
      const Hsla c = quad.background.solid;
      // Puts no upper limit on alpha, unlike thumbs(), so it reports the actual opacity at any
      // point of a fade; 0 means that no thumb was drawn.
      if (c.l == k_idle_thumb.l && c.h == k_idle_thumb.h && c.a > 0)
        return c.a;
    }
    return 0;
  }
  std::size_t hitboxes() {
    return fendrel::testing::in_window(w.cx, w.handle, [](Window& window, App&) {
      return window.rendered_frame().hitboxes.size();
    });
  }
  std::size_t listeners() {
    return fendrel::testing::in_window(w.cx, w.handle, [](Window& window, App&) {
      return window.rendered_frame().mouse_listeners.size();
    });
  }

  // Members are initialised in declaration order, and the view's lambda copies the three above the
  // window. The window must therefore stay last, or the lambda would capture members that don't
  // exist yet.
  std::shared_ptr<BarSetup> setup;
  ScrollHandle handle;
  std::shared_ptr<int> renders;
  PointerWindow w;
};

// ---------------------------------------------------------------------------
// Geometry and styles

TEST(ScrollbarGeometry, APointerMapsToAnOffsetAlongItsAxisOnly) {
  struct Case {
    const char* what;
    ThumbGeometry geometry;
    float pointer;
    float expected_y;
  };
  // A track from 10 with a thumb slot inset by 4, 100 of travel, 800 to
  // scroll; the pointer grabbed the thumb 20 from its start.
  const ThumbGeometry g{10, 4, 40, 100, 800};
  // Traced for the half-way case: 84 less the grab of 20, the inset of 4 and the track's start at
  // 10 leaves 50 of 100 travel, hence half of 800, negative because content scrolls towards lower
  // offsets. Results are clamped to 0 and -800. With unusable travel there is no ratio to compute,
  // so the current -7 is kept.
  const Case cases[] = {
      {"at the start", g, 34, 0},
      {"half way", g, 84, -400},
      {"before the track", g, -50, 0},
      {"past the end", g, 500, -800},
      {"no travel keeps the offset", {10, 4, 40, 0, 800}, 84, -7},
      {"travel that is not a number keeps it", {10, 4, 40, k_nan, 800}, 84, -7},
      {"a pointer that is not a number goes to the start", g, k_nan, 0},
  };
  for (const Case& c : cases) {
    // The current offset is given different values on each axis, so a result written to or taken
    // from the wrong axis would show.
    const Point<Pixels> offset = c.geometry.drag_offset(false, {px(3), px(c.pointer)}, {px(0), px(20)}, {px(-5), px(-7)});
    EXPECT_EQ(offset.y.value(), c.expected_y) << c.what;
    EXPECT_EQ(offset.x.value(), -5) << c.what << ": the other axis stays";
  }
}

TEST(ScrollbarGeometry, FadesRiseLinearlyAndFallCubically) {
  const Instant t0{};
  // The first channel drives opacity and the second the slide. They are sampled separately, since
  // at the same half-way time one gives 0.5 and the other 1 - 0.5³ = 0.875.
  VisibilityAnimation rising{{t0, 100ms, 0, 1}, {t0, 100ms, 0, 1}};
  VisibilityAnimation::Sample half = rising.sample(t0 + 50ms);
  EXPECT_NEAR(half.opacity, 0.5f, 1e-5);
  EXPECT_NEAR(half.reveal, 0.875f, 1e-5) << "the slide eases out";
  EXPECT_TRUE(half.running);
  VisibilityAnimation falling{{t0, 100ms, 1, 0}, {t0, 100ms, 1, 0}};
  // A fall follows 1 - t³, so the bar stays nearly opaque at first and drops late: half way
  // through it is still at 0.875.
  EXPECT_NEAR(falling.sample(t0 + 50ms).opacity, 0.875f, 1e-5);
  EXPECT_NEAR(falling.sample(t0 + 50ms).reveal, 0.875f, 1e-5);
  // The end instant already counts as finished, so no further frame is needed once the final value
  // has been reached.
  EXPECT_FALSE(falling.sample(t0 + 100ms).running);
  EXPECT_EQ(falling.sample(t0 + 100ms).opacity, 0);
  EXPECT_EQ(falling.sample(t0 - 10ms).opacity, 1) << "before its start a channel is where it began";
}

TEST(ScrollbarStyle, EachThumbFieldResolvesOnItsOwn) {
  // Fields passed as empty stay unset in the style, which is different from setting them to 0: an
  // unset field falls through to the next style, a set one stops the search.
  auto with = [](std::optional<float> thickness, std::optional<float> margin, std::optional<Hsla> fill) {
    ScrollbarThumbStyle style;
    if (thickness)
      style.thickness = px(*thickness);
    if (margin)
      style.margin = px(*margin);
    if (fill)
      style.fill = solid_background(*fill);
    return style;
  };
  const Hsla red{0, 1, 0.5f, 1};
  const Hsla blue{0.66f, 1, 0.5f, 1};
  const ResolvedThumbStyle defaults{6, 4, 0, 48, solid_background(k_idle_thumb)};
  struct Case {
    const char* what;
    // Listed in order of precedence. Each field is looked up separately, so one thumb can mix
    // sources: in the second case the thickness 10 and the red come from the state style, while
    // the margin 1 comes from the idle style because the state leaves it empty.
    ScrollbarThumbStyle state, idle, theme_state, theme_idle;
    float thickness, margin;
    Hsla fill;
  };
  const Case cases[] = {
      {"all unset: the defaults", {}, {}, {}, {}, 6, 4, k_idle_thumb},
      {"the state style first", with(10, {}, red), with(11, 1, blue), with(12, 2, blue), {}, 10, 1, red},
      {"then the scrollbar's idle style", {}, with(11, {}, blue), with(12, 2, red), {}, 11, 2, blue},
      {"then the theme's state style", {}, {}, with(12, {}, red), with(13, 3, blue), 12, 3, red},
      {"then the theme's idle style", {}, {}, {}, with(13, {}, blue), 13, 4, blue},
      {"a length that is not a number draws as 0", with(k_nan, -3, {}), {}, {}, {}, 0, 0, k_idle_thumb},
  };
  for (const Case& c : cases) {
    // A NaN or negative length still counts as set: it becomes 0 rather than falling back to the
    // default 6 or 4.
    const ResolvedThumbStyle r = Scrollbar::resolve_thumb(c.state, c.idle, c.theme_state, c.theme_idle, defaults);
    EXPECT_EQ(r.thickness, c.thickness) << c.what;
    EXPECT_EQ(r.margin, c.margin) << c.what;
    EXPECT_EQ(r.min_length, 48) << c.what;
    EXPECT_EQ(r.fill.solid, c.fill) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Bars

TEST(ScrollbarBars, AnAxisWhoseContentFitsGetsNoBarHitboxOrListener) {
  // The container brings hitboxes and listeners of its own, so the same view is counted without a
  // scrollbar first and the cases compare only the difference.
  BarSetup plain;
  plain.scrollbar = false;
  Scrolled baseline(plain);
  const std::size_t base_hitboxes = baseline.hitboxes();
  const std::size_t base_listeners = baseline.listeners();
  struct Case {
    const char* what;
    float width, height;
    ScrollbarAxis axis;
    std::size_t bars;
  };
  // The first case has content of exactly the viewport's size: equal means nothing to scroll, so
  // no bar. The last overflows only on the axis that the scrollbar was not asked to cover.
  const Case cases[] = {
      {"everything fits", 300, 200, ScrollbarAxis::Both, 0},
      {"taller", 300, 1000, ScrollbarAxis::Both, 1},
      {"wider", 900, 200, ScrollbarAxis::Both, 1},
      {"both", 900, 1000, ScrollbarAxis::Both, 2},
      {"both, vertical bar only", 900, 1000, ScrollbarAxis::Vertical, 1},
      {"both, horizontal bar only", 900, 1000, ScrollbarAxis::Horizontal, 1},
      {"wider, vertical bar only", 900, 200, ScrollbarAxis::Vertical, 0},
  };
  for (const Case& c : cases) {
    Scrolled s({.content_width = c.width, .content_height = c.height, .axis = c.axis});
    EXPECT_EQ(s.thumbs().size(), c.bars) << c.what;
    // The area's hitbox, then one per track; five listeners per bar.
    EXPECT_EQ(s.hitboxes(), base_hitboxes + 1 + c.bars) << c.what;
    EXPECT_EQ(s.listeners(), base_listeners + 5 * c.bars) << c.what;
  }
}

TEST(ScrollbarBars, TheThumbSlotStaysBetweenItsMinimumAndTheTrack) {
  struct Case {
    const char* what;
    float content_height;
    std::optional<Bounds<Pixels>> area;
    std::optional<float> min_length;
    // For 250 of content the slot is 200 × 200 / 250 = 160, drawn as 152. For 1000 the share would
    // be 40, so the minimum of 48 applies and 40 is drawn. The track's length wins over the
    // minimum: a minimum of 500 on a 200 track gives 200.
    float drawn;
  };
  // Drawn lengths are the slot less a 4-pixel inset at each end.
  const Case cases[] = {
      {"proportional", 250, std::nullopt, std::nullopt, 160 - 8},
      {"long content: the minimum", 1000, std::nullopt, std::nullopt, 48 - 8},
      {"very long content: still the minimum", 1e7f, std::nullopt, std::nullopt, 48 - 8},
      {"a minimum of its own", 1000, std::nullopt, 100, 100 - 8},
      {"a short track: no longer than the track", 1000, Bounds<Pixels>{{px(0), px(0)}, {px(300), px(30)}},
       std::nullopt, 30 - 8},
      {"a minimum longer than the track", 1000, std::nullopt, 500, 200 - 8},
  };
  for (const Case& c : cases) {
    BarSetup setup{.content_height = c.content_height, .bounds_override = c.area};
    if (c.min_length)
      setup.thumb_idle.min_length = px(*c.min_length);
    Scrolled s(setup);
    std::optional<Rect> thumb = s.thumb();
    ASSERT_TRUE(thumb) << c.what;
    EXPECT_NEAR(thumb->height, c.drawn, 1e-3) << c.what;
    // The drawn thumb: 6 wide, 4 short of the right edge.
    EXPECT_EQ(thumb->x, 290) << c.what;
    EXPECT_EQ(thumb->width, 6) << c.what;
  }
}

TEST(ScrollbarBars, WithBothTheHorizontalThumbStopsShortOfTheCorner) {
  Scrolled s({.content_width = 600, .content_height = 1000});
  // Both offsets are at their far end: 600 - 300 across and 1000 - 200 down.
  s.scroll_to(-300, -800);
  std::vector<Rect> thumbs = s.thumbs();
  ASSERT_EQ(thumbs.size(), 2u);
  // Told apart by shape, so the test doesn't depend on which bar is painted first.
  const Rect& horizontal = thumbs[0].width > thumbs[0].height ? thumbs[0] : thumbs[1];
  const Rect& vertical = thumbs[0].width > thumbs[0].height ? thumbs[1] : thumbs[0];
  // At the end of its travel each thumb's slot ends where its track does:
  // the horizontal one 16 (the bar's thickness) short of the width.
  EXPECT_EQ(horizontal.right(), 300 - 16 - 4);
  EXPECT_EQ(horizontal.bottom(), 200 - 4);
  EXPECT_EQ(vertical.bottom(), 200 - 4);
  EXPECT_EQ(vertical.right(), 300 - 4);
  // Half way, the horizontal thumb sits half way along its shorter travel.
  s.scroll_to(-150, -400);
  thumbs = s.thumbs();
  const Rect& half = thumbs[0].width > thumbs[0].height ? thumbs[0] : thumbs[1];
  // The slot is 300 × 300 / 600 = 150 long and the track 284, which leaves 134 of travel. Half of
  // that plus the inset of 4 puts the thumb at 71.
  EXPECT_NEAR(half.x, 4 + (284 - 150) / 2.0f, 1e-3);
}

// ---------------------------------------------------------------------------
// Showing and hiding

theme::Theme moving_theme() {
  // The durations are fixed here because the tests below step the clock by matching amounts: 250
  // ms is half of the fade out, and 400 ms outlasts the thickening.
  theme::Theme t;
  t.scrollbar_fade_in = 300ms;
  t.scrollbar_fade_out = 500ms;
  t.scrollbar_expand = 300ms;
  t.scrollbar_slide_in = true;
  return t;
}

TEST(ScrollbarVisibility, AlwaysAndReducedMotionShowBarsWithoutFadesSlidesOrThickening) {
  struct Case {
    const char* what;
    ScrollbarShowMode mode;
    bool reduced;
  };
  const Case cases[] = {
      {"always", ScrollbarShowMode::Always, false},
      {"reduced motion", ScrollbarShowMode::WhileScrolling, true},
  };
  for (const Case& c : cases) {
    Scrolled s({.show = c.mode}, moving_theme());
    s.w.set_reduced_motion(c.reduced);
    // Scrolling is what makes the bar appear in the while-scrolling mode. The checks look at the
    // very first frame after it, where a fade or slide would still be short of its end.
    s.scroll_to(0, -400);
    std::optional<Rect> thumb = s.thumb();
    ASSERT_TRUE(thumb) << c.what;
    EXPECT_EQ(s.thumb_alpha(), k_idle_thumb.a) << c.what << ": no fade";
    EXPECT_EQ(thumb->x, 290) << c.what << ": not slid";
    EXPECT_FALSE(s.asks_for_frames()) << c.what;
  }
  // Reduced motion: hovering the thumb thickens it at once.
  Scrolled s({.show = ScrollbarShowMode::WhileScrolling}, moving_theme());
  s.w.set_reduced_motion(true);
  s.scroll_to(0, -400);
  // At -400 of 800 the slot starts at 76 and its middle is at 100. The position is read from the
  // frame, so the pointer lands on the thumb and not merely on the track.
  const float middle = s.thumb()->y + s.thumb()->height / 2;
  s.move(292, middle);
  std::optional<Rect> hovered = s.thumb(k_active_thumb);
  ASSERT_TRUE(hovered);
  EXPECT_EQ(hovered->width, 8);
  EXPECT_FALSE(s.asks_for_frames());
  // Without reduced motion the same hover thickens over frames.
  Scrolled moving({.show = ScrollbarShowMode::Always}, moving_theme());
  // The offset is 0 here, so the drawn thumb spans 4 to 44 and y = 20 is on it.
  moving.move(292, 20);
  EXPECT_LT(moving.thumb(k_active_thumb)->width, 8);
  EXPECT_TRUE(moving.asks_for_frames());
  moving.advance(400ms);
  EXPECT_EQ(moving.thumb(k_active_thumb)->width, 8);
}

TEST(ScrollbarVisibility, HoverShowsAHiddenBarOnHoverButNotWhileScrolling) {
  struct Case {
    ScrollbarShowMode mode;
    bool shows;
  };
  for (const Case& c : {Case{ScrollbarShowMode::OnHover, true}, Case{ScrollbarShowMode::WhileScrolling, false}}) {
    Scrolled s({.show = c.mode});
    EXPECT_TRUE(s.thumbs().empty()) << static_cast<int>(c.mode) << ": hidden at first";
    s.move(292, 100);
    // Either colour is accepted, because a bar revealed by a hover may be drawn in the idle or the
    // active style.
    EXPECT_EQ(!s.thumbs().empty() || s.thumb(k_active_thumb).has_value(), c.shows) << static_cast<int>(c.mode);
  }
  // While scrolling, a hover keeps a shown bar past the hide delay.
  Scrolled s({.show = ScrollbarShowMode::WhileScrolling});
  s.scroll_to(0, -100);
  // At offset -100 the slot covers 19 to 67, so the pointer rests on the track below the thumb.
  // Hovering the track is enough to hold the bar.
  s.move(292, 150);
  s.advance(5s);
  EXPECT_FALSE(s.thumbs().empty());
  s.move(100, 100);
  // The hide delay is counted from when the pointer leaves, not from the earlier scroll, which is
  // already more than 5 s old.
  s.advance(2100ms);
  EXPECT_TRUE(s.thumbs().empty()) << "gone once the pointer left";
}

TEST(ScrollbarVisibility, TheBarFadesTwoSecondsAfterTheLastActivity) {
  Scrolled s({.show = ScrollbarShowMode::WhileScrolling}, moving_theme());
  s.scroll_to(0, -100);
  s.advance(300ms);
  EXPECT_EQ(s.thumb_alpha(), k_idle_thumb.a) << "faded in";
  s.advance(1600ms);
  EXPECT_EQ(s.thumb_alpha(), k_idle_thumb.a) << "still shown at 1.9 s";
  // The hide timer alone redraws the view: the fade starts at 2 s and runs
  // 500 ms, falling cubically.
  const int before = *s.renders;
  // Brings the total to exactly 2 s. No input is sent, so the extra render can come only from the
  // scrollbar's own task.
  s.advance(100ms);
  EXPECT_GT(*s.renders, before);
  s.advance(250ms);
  EXPECT_NEAR(s.thumb_alpha(), k_idle_thumb.a * 0.875f, 0.02f);
  s.advance(300ms);
  EXPECT_TRUE(s.thumbs().empty());
  EXPECT_FALSE(s.asks_for_frames());
}

// ---------------------------------------------------------------------------
// Pointer

TEST(ScrollbarPointer, ATrackClickCentresTheThumbAndAThumbPressMovesNothing) {
  struct Case {
    float y;
    float offset;
    float centre;
  };
  // Vertical: thumb slot 48 with 40 drawn, 152 of travel, 800 to scroll.
  const Case cases[] = {
      {150, -126.0f / 152 * 800, 150},
      {100, -76.0f / 152 * 800, 100},
      {199, -800, 176},
  };
  for (const Case& c : cases) {
    Scrolled s({});
    // A press on the track centres the 48-long slot on the pointer: at 150 the slot starts at 126,
    // giving 126 / 152 × 800. At 199 the start would be 175, beyond the travel of 152, so it is
    // clamped and the centre ends up at 152 + 24 = 176.
    s.press(292, c.y);
    EXPECT_NEAR(s.handle.offset().y.value(), c.offset, 1e-2) << c.y;
    s.release(292, c.y);
    s.redraw();
    std::optional<Rect> thumb = s.thumb();
    ASSERT_TRUE(thumb) << c.y;
    EXPECT_NEAR(thumb->y + thumb->height / 2, c.centre, 0.5) << c.y;
    // A press on the thumb, anywhere on it, leaves the content where it is.
    const float before = s.handle.offset().y.value();
    // Presses near the thumb's start, 17 away from its centre. If this were treated as a track
    // press, the content would jump by about 17 / 152 × 800 = 89.
    s.press(292, thumb->y + 3);
    EXPECT_NEAR(s.handle.offset().y.value(), before, 1e-2) << c.y;
    s.release(292, thumb->y + 3);
    EXPECT_NEAR(s.handle.offset().y.value(), before, 1e-2) << c.y;
  }
}

TEST(ScrollbarPointer, ADragGoesOnOutsideTheTrackAndEndsOnAReleaseAnywhere) {
  Scrolled s({});
  s.press(292, 20);
  // x = 100 is far from the 16-wide track at the right edge; only y matters. From 20 to 96 is 76
  // of 152 travel, half of the 800.
  s.move(100, 96, true);
  EXPECT_NEAR(s.handle.offset().y.value(), -400, 1e-2) << "grabbed 16 into the slot: half way";
  EXPECT_TRUE(s.thumb(k_active_thumb)) << "drawn as dragged";
  // 190 - 20 = 170 is more than the travel, so the offset is clamped to -800. No move came before
  // it, which shows that the release itself applies its position before ending the drag.
  s.release(20, 190);
  EXPECT_NEAR(s.handle.offset().y.value(), -800, 1e-2) << "the release point counts";
  // Over: moves with the button held elsewhere scroll nothing.
  s.move(100, 40, true);
  EXPECT_NEAR(s.handle.offset().y.value(), -800, 1e-2);
  s.redraw();
  EXPECT_TRUE(s.thumb()) << "idle again";
}

TEST(ScrollbarPointer, ATouchDragMovesTheThumbAndItsReleaseEndsIt) {
  Scrolled s({});
  s.touch(TouchPhase::Started, 292, 20, 292, 20);
  s.touch(TouchPhase::Moved, 292, 20, 292, 96);
  EXPECT_NEAR(s.handle.offset().y.value(), -400, 1e-2);
  // Ending at 172 is 152 below the grab, exactly the full travel. As with the mouse, the last
  // position is applied before the drag is over.
  s.touch(TouchPhase::Ended, 292, 20, 292, 172);
  EXPECT_NEAR(s.handle.offset().y.value(), -800, 1e-2);
  s.touch(TouchPhase::Moved, 292, 20, 292, 20);
  EXPECT_NEAR(s.handle.offset().y.value(), -800, 1e-2) << "over";
  // A touch that starts off the thumb is not the scrollbar's.
  s.touch(TouchPhase::Started, 100, 100, 100, 100);
  s.touch(TouchPhase::Moved, 100, 100, 100, 0);
  EXPECT_NEAR(s.handle.offset().y.value(), -800, 1e-2);
}

TEST(ScrollbarPointer, ManyMovesInOneIntervalRedrawOnceAtOnceAndOnceAfter) {
  struct Case {
    const char* what;
    std::uint64_t fps;
    int during;
    int after;
  };
  // Ten moves at one instant. At 120 a second the press drew the view and
  // the moves wait for one trailing redraw; at 0 (no throttle) each move
  // redraws at once.
  const Case cases[] = {{"throttled", 120, 0, 1}, {"drag_fps 0", 0, 10, 0}};
  for (const Case& c : cases) {
    Scrolled s({.drag_fps = c.fps});
    s.press(292, 20);
    // Taken after the press, so the redraw that the press caused is not counted against the moves.
    const int pressed = *s.renders;
    for (int i = 0; i < 10; ++i)
      s.move(292, 30.0f + static_cast<float>(i), true);
    EXPECT_EQ(*s.renders - pressed, c.during) << c.what;
    // 20 ms is longer than one interval at 120 a second (about 8.3 ms), so a waiting redraw falls
    // due. Without a throttle nothing is pending and the count stays the same.
    s.advance(20ms);
    EXPECT_EQ(*s.renders - pressed, c.during + c.after) << c.what;
    // The offset follows the last of the ten moves, at y = 39: 19 / 152 × 800 = 100. Throttling
    // delays drawing and loses no movement.
    EXPECT_NEAR(s.handle.offset().y.value(), -(39.0f - 20) / 152 * 800, 1e-2) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Lists

TEST(ScrollbarList, AListsHeightStaysFrozenDuringADrag) {
  // Measuring all items makes the content height cover the full 100 rows, 100 × 50 = 5000, rather
  // than just those in view.
  ListState state = ListState(100, ListGravity::Top, px(0)).measure_all_items();
  auto height = std::make_shared<float>(50);
  PointerWindow w(
      [state, height](Window&, App&) {
        // The rows read the height through the shared pointer when they are built, so changing it
        // takes effect at the next measurement.
        List rows = list(state, [height](std::size_t, Window&, App&) {
                      return into_any_element(sized(div(), 300, *height));
                    }).size(fendrel::testing::size_of(300, 200));
        return into_any_element(sized(div(), 300, 200).child(std::move(rows)).child(Scrollbar(state).show(ScrollbarShowMode::Always)));
      },
      {px(300), px(200)}, false);
  // A second adapter over the same list state as the view's scrollbar: it sees the freeze because
  // that is kept in the state, not in the adapter.
  ListStateScrollbar source(state);
  EXPECT_EQ(source.content_size().height.value(), 5000);
  w.press(292, 10);
  // Every row is measured anew at twice the height while the thumb is held.
  *height = 100;
  // The press above must come first, since it is what freezes the height. If the new height leaked
  // in during the drag, the ratio of travel to content would change under the held pointer and the
  // thumb would jump.
  state.remeasure_items_with_scroll_anchor(0, 100);
  w.frame();
  w.input(MouseMoveEvent{{px(292), px(50)}, MouseButton::Left, {}});
  EXPECT_EQ(source.content_size().height.value(), 5000) << "frozen";
  w.release(292, 50);
  w.frame();
  EXPECT_EQ(source.content_size().height.value(), 10000) << "released";
  close(w);
}

TEST(ScrollbarSources, EachSourceReportsItsViewportOffsetAndContent) {
  // A container and a uniform list laid out in one window, each 300 × 200
  // over 1000 of content.
  ScrollHandle container;
  UniformListScrollHandle uniform;
  PointerWindow w(
      [container, uniform](Window&, App&) {
        Div scroller = sized(div(), 300, 200).id("scroller").overflow_scroll().track_scroll(container).child(
            sized(div(), 300, 1000).flex_shrink(0.0f));
        UniformList rows = UniformList(ElementId("rows"), 50,
                                       [](std::size_t from, std::size_t to, Window&, App&) {
                                         std::vector<AnyElement> items;
                                         for (std::size_t i = from; i < to; ++i)
                                           items.push_back(into_any_element(sized(div(), 300, 20)));
                                         return items;
                                       })
                               .track_scroll(uniform)
                               .size(fendrel::testing::size_of(300, 200));
        // Stacked one above the other, so the list starts at 200 and a viewport reported relative
        // to the element instead of the window would fail the check.
        return into_any_element(div().child(std::move(scroller)).child(std::move(rows)));
      },
      {px(300), px(400)}, false);
  struct Case {
    const char* what;
    SharedScrollbarHandle handle;
    float top;
  };
  const Case cases[] = {{"container", scrollbar_handle(container), 0}, {"uniform list", scrollbar_handle(uniform), 200}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.handle->viewport_bounds().origin.y.value(), c.top) << c.what;
    EXPECT_EQ(c.handle->viewport_bounds().size.height.value(), 200) << c.what;
    EXPECT_EQ(c.handle->content_size().height.value(), 1000) << c.what;
    // Far past the 800 that can be scrolled. The value is read back as written until the next
    // frame's layout clamps it to 200 - 1000 = -800.
    c.handle->set_offset({px(0), px(-5000)});
    EXPECT_EQ(c.handle->offset().y.value(), -5000) << c.what << ": written unclamped";
  }
  w.frame();
  for (const Case& c : cases)
    EXPECT_EQ(c.handle->offset().y.value(), -800) << c.what << ": the source clamps at its layout";
  close(w);
}

// ---------------------------------------------------------------------------
// Bad input and teardown

TEST(ScrollbarBadInput, NonsenseSizesAndOffsetsDrawASaneFrameOrNothing) {
  struct Case {
    const char* what;
    std::optional<Size<Pixels>> content;
    std::optional<Bounds<Pixels>> area;
    Point<Pixels> offset;
  };
  // Each case spoils one input and leaves the others at their defaults, so a failure points to the
  // value responsible.
  const Case cases[] = {
      {"content not a number", Size<Pixels>{px(k_nan), px(k_nan)}, std::nullopt, {}},
      {"content infinite", Size<Pixels>{px(k_inf), px(k_inf)}, std::nullopt, {}},
      {"content negative", Size<Pixels>{px(-100), px(-1000)}, std::nullopt, {}},
      {"area not a number", std::nullopt, Bounds<Pixels>{{px(k_nan), px(0)}, {px(k_nan), px(k_nan)}}, {}},
      {"area negative", std::nullopt, Bounds<Pixels>{{px(0), px(0)}, {px(-300), px(-200)}}, {}},
      {"offset not a number", std::nullopt, std::nullopt, {px(k_nan), px(k_nan)}},
      {"offset positive and infinite", std::nullopt, std::nullopt, {px(k_inf), px(k_inf)}},
  };
  for (const Case& c : cases) {
    Scrolled s({.content_override = c.content, .bounds_override = c.area});
    s.handle.set_offset(c.offset);
    s.redraw();
    // Input follows the bad frame because a press, drag and release divide by track and content
    // sizes as well; the offset they write must still lead to a drawable frame.
    s.press(292, 100);
    s.move(10, 10, true);
    s.release(10, 10);
    s.redraw();
    // A scene without quads passes as well: the requirement is that whatever is drawn has finite
    // bounds.
    for (const Quad& quad : s.w.scene().quads()) {
      EXPECT_TRUE(std::isfinite(quad.bounds.origin.x.value()) && std::isfinite(quad.bounds.origin.y.value()) &&
                  std::isfinite(quad.bounds.size.width.value()) && std::isfinite(quad.bounds.size.height.value()))
          << c.what;
    }
  }
  // A container that was never laid out has nothing to scroll.
  ScrollHandle orphan;
  PointerWindow w([orphan](Window&, App&) { return into_any_element(sized(div(), 300, 200).child(Scrollbar(orphan))); },
                  {px(300), px(200)}, false);
  EXPECT_TRUE(w.scene().quads().empty());
  close(w);
}

TEST(ScrollbarBadInput, TimersEndSilentlyOnceTheWindowIsGone) {
  Scrolled s({.show = ScrollbarShowMode::WhileScrolling});
  s.scroll_to(0, -100);
  s.press(292, 40);
  s.move(292, 60, true);  // a trailing notification waits
  // Removes the window while both the trailing redraw and the hide timer can still be pending; the
  // 5 s that follow go past both.
  fendrel::testing::in_window(s.w.cx, s.w.handle, [](Window& window, App&) { window.remove_window(); });
  s.w.cx.advance_clock(5s);
  s.w.cx.run_until_parked();
  // Getting here without a crash or an escaping exception is the whole check. The fixture's
  // destructor then closes the window a second time, which close() tolerates.
  SUCCEED();
}

}  // namespace
}  // namespace fendrel_base::scrollbar
