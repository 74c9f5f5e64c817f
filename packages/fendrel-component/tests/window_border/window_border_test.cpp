// The window border on the test platform: what it gives back server-side,
// the resize edge at and just beyond a band's edge, the zones of tiled and
// untiled windows, the presses that start a resize and those that do not,
// the inset reported every frame (times the zoom), the
// shadows by activity, the line by the theme's mode, and the window that
// cannot be shown transparent.
#include "fendrel_component/window_border/window_border.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/theme/theme.h"
#include "title_bar/frame_fixture.h"

namespace fendrel_component::window_border {
namespace {

using namespace fendrel;
using frame_testing::FrameOptions;
using frame_testing::FrameWindow;

// Two colours that differ only in hue, so that each child's quad can be found in the scene by its
// colour.
constexpr Hsla k_border_marker{0.4f, 1, 0.5f, 1};
constexpr Hsla k_border_second{0.8f, 1, 0.5f, 1};

// The order is top, right, bottom, left, as in Edges, so a window tiled on the left has its 0
// last.
Edges<Pixels> border_insets(float top, float right, float bottom, float left) {
  return {px(top), px(right), px(bottom), px(left)};
}

// A page filled with the marker colour.
FrameWindow::Build border_page() {
  // The page takes all the room it is given, so the bounds of its quad are the bounds of the
  // content area.
  return [](Window&, App&) {
    Div page = div();
    page.style().size.width = Length(relative(1));
    page.style().size.height = Length(relative(1));
    page.style().background = Fill(k_border_marker);
    return into_any_element(std::move(page));
  };
}

// Checks resize_edge by single points. With insets of 20 and a margin of 4 in a 400 by 300 window,
// the bands reach 4 px to both sides of the lines at x = 20 and 380 and at y = 20 and 280. That
// makes 16 to 24 and 376 to 384 across, and 16 to 24 and 276 to 284 down, both ends included.
TEST(ResizeEdge, BandsAreClosedCornersWinAndTiledEdgesHaveNone) {
  const Size<Pixels> viewport{px(400), px(300)};
  const Edges<Pixels> band = border_insets(20, 20, 20, 20);
  const Tiling untiled{};
  const Tiling left_tiled{.left = true};
  const Tiling bottom_tiled{.bottom = true};
  struct Case {
    const char* name;
    Edges<Pixels> insets;
    Tiling tiling;
    float x, y;
    std::optional<ResizeEdge> edge;
  };
  // A point in two bands belongs to the corner, as (24, 284) does on the left and bottom. A band
  // does not run on past the corners: (15, 16) is level with the top band but lies left of its
  // start at 16, so it has no edge. On a tiled side the corner falls back to the other edge, so
  // (2, 20) with the left tiled is Top although it is within 4 px of the left side.
  const Case cases[] = {
      {"m outside the top-left corner", band, untiled, 16, 16, ResizeEdge::TopLeft},
      {"one pixel further out", band, untiled, 15, 15, std::nullopt},
      {"one pixel further left only", band, untiled, 15, 16, std::nullopt},
      {"top-right corner", band, untiled, 384, 16, ResizeEdge::TopRight},
      {"bottom-left corner", band, untiled, 24, 284, ResizeEdge::BottomLeft},
      {"bottom-right corner", band, untiled, 380, 280, ResizeEdge::BottomRight},
      {"top edge", band, untiled, 200, 24, ResizeEdge::Top},
      {"just below the top band", band, untiled, 200, 24.5f, std::nullopt},
      {"bottom edge", band, untiled, 200, 276, ResizeEdge::Bottom},
      {"left edge, inside the content", band, untiled, 23, 150, ResizeEdge::Left},
      {"right edge", band, untiled, 384, 150, ResizeEdge::Right},
      {"the middle", band, untiled, 200, 150, std::nullopt},
      {"left tiled: no left band", border_insets(20, 20, 20, 0), left_tiled, 2, 150, std::nullopt},
      {"left tiled: the top-left is the top", border_insets(20, 20, 20, 0), left_tiled, 2, 20, ResizeEdge::Top},
      {"bottom tiled: no bottom band", border_insets(20, 20, 0, 20), bottom_tiled, 200, 298, std::nullopt},
      {"bottom tiled: the bottom-left is the left", border_insets(20, 20, 0, 20), bottom_tiled, 20, 298,
       ResizeEdge::Left},
      {"fully tiled", border_insets(0, 0, 0, 0), Tiling::tiled(), 0, 0, std::nullopt},
      {"no band: straddling the edge", border_insets(0, 0, 0, 0), untiled, 2, 150, ResizeEdge::Left},
      {"not a number", band, untiled, std::nanf(""), 16, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resize_edge(c.insets, c.tiling, {px(c.x), px(c.y)}, viewport, px(4)), c.edge);
  }
  // A negative margin is none: only the line itself is a band.
  EXPECT_EQ(resize_edge(band, untiled, {px(20), px(20)}, viewport, px(-4)), ResizeEdge::TopLeft);
  EXPECT_EQ(resize_edge(band, untiled, {px(19), px(20)}, viewport, px(-4)), std::nullopt);
  // A viewport smaller than the bands: still an answer, never a crash.
  EXPECT_EQ(resize_edge(band, untiled, {px(10), px(10)}, {px(10), px(10)}, px(4)), std::nullopt);
  // In a 10 px window the right band would end at 10 - 20 + 4 = -6, before the left one starts at
  // 16, so no point lies between the two outer limits.
  EXPECT_EQ(resize_edge(band, untiled, {px(20), px(20)}, {px(10), px(10)}, px(4)), std::nullopt);
}

TEST(ResizeHitZones, InTheirOrderWithoutTiledEdgesAndTheirCorners) {
  const Size<Pixels> viewport{px(400), px(300)};
  // Keeps only the edges, in the order the zones come, so the comparisons below check the order as
  // well as the set.
  auto edges_of = [&](Edges<Pixels> insets, Tiling tiling) {
    std::vector<ResizeEdge> edges;
    for (const HitZone& zone : resize_hit_zones(insets, tiling, viewport, px(4)))
      edges.push_back(zone.edge);
    return edges;
  };
  using E = ResizeEdge;
  // The four sides come before the corners that overlap them: the top band starts at x = 16 and so
  // covers the top-left corner's square too.
  EXPECT_EQ(edges_of(border_insets(20, 20, 20, 20), {}),
            (std::vector<E>{E::Top, E::Bottom, E::Left, E::Right, E::TopLeft, E::TopRight, E::BottomLeft, E::BottomRight}));
  // A tiled left side removes Left and both corners that touch it, which leaves five of the eight
  // zones.
  EXPECT_EQ(edges_of(border_insets(20, 20, 20, 0), {.left = true}),
            (std::vector<E>{E::Top, E::Bottom, E::Right, E::TopRight, E::BottomRight}));
  EXPECT_EQ(edges_of(border_insets(20, 20, 0, 20), {.bottom = true}),
            (std::vector<E>{E::Top, E::Left, E::Right, E::TopLeft, E::TopRight}));
  EXPECT_TRUE(edges_of(border_insets(0, 0, 0, 0), Tiling::tiled()).empty());

  const std::vector<HitZone> zones = resize_hit_zones(border_insets(20, 20, 20, 20), {}, viewport, px(4));
  // The band runs from 20 - 4 = 16 to 400 - 16 = 384, so it is 368 wide, and it is twice the
  // margin high. The corner below starts at 400 - 20 - 4 = 376 and 300 - 20 - 4 = 276. The indices
  // 0 and 7 rely on the order checked above.
  EXPECT_EQ(zones[0].bounds, (Bounds<Pixels>{{px(16), px(16)}, {px(368), px(8)}})) << "the top band";
  EXPECT_EQ(zones[7].bounds, (Bounds<Pixels>{{px(376), px(276)}, {px(8), px(8)}})) << "the bottom-right corner";
  // Every zone is where `resize_edge` finds its own edge.
  for (const HitZone& zone : zones) {
    const Point<Pixels> centre{zone.bounds.origin.x + zone.bounds.size.width * 0.5f,
                               zone.bounds.origin.y + zone.bounds.size.height * 0.5f};
    if (zone.edge == E::Top || zone.edge == E::Bottom || zone.edge == E::Left || zone.edge == E::Right)
      continue;  // an edge band's centre lies in the middle of the edge: checked below
    // For the bottom-right corner the centre is (380, 280), where the right and bottom lines meet.
    EXPECT_EQ(resize_edge(border_insets(20, 20, 20, 20), {}, centre, viewport, px(4)), zone.edge);
  }
  EXPECT_EQ(resize_cursor(E::Top), CursorStyle::ResizeUpDown);
  EXPECT_EQ(resize_cursor(E::Left), CursorStyle::ResizeLeftRight);
  EXPECT_EQ(resize_cursor(E::TopLeft), CursorStyle::ResizeUpLeftDownRight);
  EXPECT_EQ(resize_cursor(E::BottomLeft), CursorStyle::ResizeUpRightDownLeft);
  // A band wider than the viewport gives empty zones, not negative ones.
  for (const HitZone& zone : resize_hit_zones(border_insets(20, 20, 20, 20), {}, {px(10), px(10)}, px(4)))
    EXPECT_GE(zone.bounds.size.width.value(), 0);
}

TEST(WindowBorder, ServerSideGivesTheChildOrAFullSizeContainerAndReportsNoInset) {
  for (int children : {1, 2}) {
    SCOPED_TRACE(children);
    // Builds the border by hand with one or two children.
    FrameWindow w(
        [children](Window&, App&) {
          // Both sizes are set although the decorations are the server's: if either were used, the
          // first child would not start at (0, 0).
          WindowBorder border = WindowBorder().shadow_size(20).resize_margin(4);
          Div first = div();
          first.style().size.width = Length(relative(1));
          first.style().size.height = Length(px(50));
          first.style().background = Fill(k_border_marker);
          // auto(...) moves the border into a temporary for the builder call, so the result is not
          // assigned from the very object it is written to.
          border = auto(std::move(border)).child(into_any_element(std::move(first)));
          if (children == 2) {
            Div second = fendrel::testing::sized(div(), 30, 30);
            second.style().background = Fill(k_border_second);
            border = auto(std::move(border)).child(into_any_element(std::move(second)));
          }
          return into_any_element(std::move(border));
        },
        FrameOptions{.decorations = Decorations::server()});
    const std::optional<Bounds<float>> first = w.quad_of(k_border_marker);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (Bounds<float>{{0, 0}, {400, 50}}));
    if (children == 2) {
      const std::optional<Bounds<float>> second = w.quad_of(k_border_second);
      ASSERT_TRUE(second.has_value());
      EXPECT_EQ(second->origin.y, 50) << "the second child follows the first in the container";
    }
    // Nothing at all is reported here, not even a zero, unlike the opaque window with client
    // decorations further down.
    EXPECT_TRUE(w.window().client_insets().empty());
    EXPECT_TRUE(w.scene().shadows().empty());
  }
}

// Whether the platform window was told the client inset at least once and
// never anything but `width`.
bool told_only(const std::vector<Pixels>& told, Pixels width) {
  // all_of is true for an empty list, so without the first check a window that was never told
  // anything would pass.
  return !told.empty() && std::all_of(told.begin(), told.end(), [&](Pixels p) { return p == width; });
}

TEST(WindowBorder, TheBandLineAndShadowsFollowTilingActivityAndTheme) {
  struct Case {
    const char* name;
    Tiling tiling;
    bool active;
    bool dark;
    Bounds<float> content;
    std::size_t shadows;
    float alpha;
  };
  // The content starts after a 20 px band and a 1 px line, at 21, and is 400 - 42 = 358 wide and
  // 300 - 42 = 258 high. Tiling the left side removes the band and the line there, which gives x =
  // 0 and a width of 400 - 21 = 379. The inactive alpha of 0.126 is 0.18 times 0.7.
  const Case cases[] = {
      {"untiled, active, light", {}, true, false, {{21, 21}, {358, 258}}, 2, 0.18f},
      {"untiled, inactive, dark", {}, false, true, {{21, 21}, {358, 258}}, 2, 0.126f},
      {"left tiled: no shadow at all", {.left = true}, true, false, {{0, 21}, {379, 258}}, 0, 0},
      {"fully tiled", Tiling::tiled(), true, false, {{0, 0}, {400, 300}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWindow w(border_page(), FrameOptions{.decorations = Decorations::client(c.tiling)});
    // Activity and theme are changed after the window was built, so the frame below must be drawn
    // before the scene is read.
    w.window().simulate_active_status_change(c.active);
    w.cx.update([&](App& app) {
      theme::Theme::global_mut(app).mode = c.dark ? theme::ThemeMode::Dark : theme::ThemeMode::Light;
    });
    w.frame();
    const std::optional<Bounds<float>> content = w.quad_of(k_border_marker);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, c.content);
    const auto shadows = w.scene().shadows();
    ASSERT_EQ(shadows.size(), c.shadows);
    for (const Shadow& shadow : shadows)
      EXPECT_FLOAT_EQ(shadow.color.a, c.alpha);
    // Records that a line was found at all; the checks inside the loop would otherwise pass on a
    // scene without one.
    bool line_seen = false;
    // The line is known by a 1 px border at the top or right, the two sides that no case tiles
    // alone. The left width can then be checked by itself, as it is 0 when that side is tiled.
    for (const Quad& quad : w.scene().quads())
      if (quad.border_widths.top.value() == 1 || quad.border_widths.right.value() == 1) {
        line_seen = true;
        EXPECT_EQ(quad.border_color, (Hsla{0, 0, c.dark ? 0.2f : 0.8f, 1}));
        EXPECT_EQ(quad.border_widths.left.value(), c.tiling.left ? 0 : 1);
      }
    EXPECT_EQ(line_seen, !(c.tiling == Tiling::tiled()));
    // The inset is the band alone, 20 and not 21: the line is not part of it.
    EXPECT_TRUE(told_only(w.window().client_insets(), px(20))) << "the band, even fully tiled, told every frame";
  }
}

TEST(WindowBorder, PressesStartAResizeOnlyOnABandAndWithThePermission) {
  struct Case {
    const char* name;
    FrameOptions options;
    float x, y;
    std::vector<ResizeEdge> resizes;
  };
  const FrameOptions untiled{.decorations = Decorations::client()};
  // The case without permission presses the same point as the first one, so the permission alone
  // makes the difference. In the opaque window the band is 0 wide and the left zone reaches from
  // -4 to 4, so a press at x = 2 still resizes.
  const Case cases[] = {
      {"the top-left corner, m outside the content", untiled, 16, 16, {ResizeEdge::TopLeft}},
      {"one pixel further out", untiled, 15, 15, {}},
      {"inside the content within m of its edge", untiled, 23, 150, {ResizeEdge::Left}},
      {"the middle", untiled, 200, 150, {}},
      {"the bottom band with the bottom tiled", {.decorations = Decorations::client({.bottom = true})}, 200, 298, {}},
      {"fully tiled", {.decorations = Decorations::client(Tiling::tiled())}, 0, 0, {}},
      {"server-side", {.decorations = Decorations::server()}, 0, 0, {}},
      {"no resize permission", {.decorations = Decorations::client(), .resizable = false}, 16, 16, {}},
      {"shown opaque: the zones straddle the window's edge", {.decorations = Decorations::client(), .transparent = false},
       2, 150, {ResizeEdge::Left}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a window of its own, so the list of resizes starts empty.
    FrameWindow w(border_page(), c.options);
    w.press(c.x, c.y);
    w.release(c.x, c.y);
    // The whole list is compared, so a press that asked for the same resize twice would fail too.
    EXPECT_EQ(w.window().window_resizes(), c.resizes);
  }
}

TEST(WindowBorder, EachZoneShowsItsResizeCursorAndTheContentTheArrow) {
  FrameWindow w(border_page(), FrameOptions{.decorations = Decorations::client()});
  w.window().simulate_hover_status_change(true);
  struct Case {
    float x, y;
    CursorStyle cursor;
  };
  // The points lie within the zones and not only on their centres: (200, 22) is in the top band
  // from 16 to 24, and (383, 283) is 1 px inside the outer ends of the bottom-right corner.
  for (const Case& c : {Case{16, 16, CursorStyle::ResizeUpLeftDownRight}, Case{380, 150, CursorStyle::ResizeLeftRight},
                        Case{200, 22, CursorStyle::ResizeUpDown}, Case{383, 283, CursorStyle::ResizeUpLeftDownRight},
                        Case{17, 283, CursorStyle::ResizeUpRightDownLeft}, Case{200, 150, CursorStyle::Arrow}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    // The window's pointer position and the move event carry the same point, so the next frame
    // sees one pointer whichever of them it reads.
    w.window().simulate_mouse_position({px(c.x), px(c.y)});
    w.move(c.x, c.y);
    w.frame();
    // Calling back() on an empty list is undefined, so the test must stop here if no cursor was
    // set.
    ASSERT_FALSE(w.cx.platform()->cursor_styles().empty());
    // The list keeps growing over the cases; only its last entry belongs to the frame just drawn.
    EXPECT_EQ(w.cx.platform()->cursor_styles().back(), c.cursor);
  }
}

// The shell, not the border, skips telling the window manager a width it
// has already (each telling is a round trip to the display server).
TEST(WindowBorder, TheInsetTimesTheZoomReachesThePlatformEveryFrame) {
  FrameWindow w(border_page(), FrameOptions{.decorations = Decorations::client()});
  // Later counts are relative to this one, so the test does not depend on how many frames building
  // the window took.
  const std::size_t first = w.window().client_insets().size();
  ASSERT_GE(first, 1u);
  for (int i = 0; i < 3; ++i)
    w.frame();
  // The width is the same in all three frames and is still reported each time.
  EXPECT_EQ(w.window().client_insets().size(), first + 3) << "once per frame";
  EXPECT_TRUE(told_only(w.window().client_insets(), px(20)));
  w.with_window([](Window& window, App& app) { window.set_zoom(2, app); });
  w.frame();
  w.frame();
  const std::vector<Pixels> told = w.window().client_insets();
  // Three frames before the zoom and two after it; changing the zoom adds no report by itself. The
  // test stops here on a wrong count, because the lines below index the list.
  ASSERT_EQ(told.size(), first + 5);
  // A band of 20 at zoom 2 reaches the platform as 40.
  EXPECT_EQ(told[first + 3], px(40));
  EXPECT_EQ(told[first + 4], px(40));
  EXPECT_EQ(w.with_window([](Window& window, App&) { return window.client_inset(); }), std::optional<Pixels>(px(20)))
      << "the window keeps its own pixels";
}

TEST(WindowBorder, AWindowShownOpaqueHasNoBandNoShadowAndAnInsetOfZero) {
  FrameWindow w(border_page(), FrameOptions{.decorations = Decorations::client(), .transparent = false});
  const std::optional<Bounds<float>> content = w.quad_of(k_border_marker);
  ASSERT_TRUE(content.has_value());
  // With no band only the 1 px line is left on each side, so the content is 400 - 2 by 300 - 2.
  EXPECT_EQ(*content, (Bounds<float>{{1, 1}, {398, 298}})) << "the content up to the window's corner, inside the line";
  EXPECT_TRUE(w.scene().shadows().empty());
  // A zero has to be reported, not left out: told_only fails on an empty list.
  EXPECT_TRUE(told_only(w.window().client_insets(), px(0)));
}

TEST(WindowBorder, BadSizesAreClampedNeverACrash) {
  // A size that is negative, infinite or not a number counts as no shadow, and so does a good size
  // when the second argument is false.
  EXPECT_EQ(effective_shadow_size(-5, true), px(0));
  EXPECT_EQ(effective_shadow_size(std::numeric_limits<float>::infinity(), true), px(0));
  EXPECT_EQ(effective_shadow_size(std::nanf(""), true), px(0));
  EXPECT_EQ(effective_shadow_size(20, false), px(0));
  EXPECT_EQ(effective_shadow_size(20, true), px(20));
  // A window smaller than twice the band still draws, and a press on it
  // starts at most one resize.
  FrameWindow small(border_page(), FrameOptions{.decorations = Decorations::client(), .size = {px(30), px(30)}});
  // In a 30 px window the left line would be at 20 and the right one at 10, so the bands cross.
  // The check accepts no resize or one, since what matters is that drawing and pressing get
  // through.
  small.press(15, 15);
  EXPECT_LE(small.window().window_resizes().size(), 1u);
}

}  // namespace
}  // namespace fendrel_component::window_border
