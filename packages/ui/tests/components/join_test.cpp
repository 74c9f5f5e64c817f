// Panel joins and glass fills: the opening a half-visible row registers,
// a thin row in the "glow" style, the metal ring's frames (reduced motion,
// hidden screens) and its lightness table, and frosted glass without a
// wallpaper.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::components {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// A sidebar clipped to y 0 … 100 holding a 20-high row at `row_y`, joined
// to the panel on its right (side 1); the joins the frame registered are
// collected by a canvas painted last.
struct JoinScene {
  // The render callback holds its own copy of this pointer and overwrites the vector in each frame
  // it paints, so a test reads the joins of the latest frame, not a running total.
  std::shared_ptr<std::vector<Join>> seen = std::make_shared<std::vector<Join>>();
  std::unique_ptr<PointerWindow> win;

  JoinScene(float row_y, float row_h, theme::RimStyle style) {
    win = std::make_unique<PointerWindow>([seen = seen, row_y, row_h, style](Window&, App& app) {
      theme::Palette p = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true);
      // The palette is set as a global inside the render callback, ahead of panel_join, so the row
      // and the join are built under the requested rim style from the first frame on.
      p.rim_style = style;
      app.set_global(p);
      Div row = div();
      row.style().position = Position::Absolute;
      row.style().inset.top = Length(px(row_y));
      row.style().inset.left = Length(px(0));
      row.style().size = SizeRefinement<Length>{Length(px(100)), Length(px(row_h))};
      auto join = panel_join(1, app);
      // The join fills the row, so its extent along the panel's edge follows from row_y and row_h
      // alone.
      join.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
      Div sidebar = div();
      sidebar.style().position = Position::Relative;
      sidebar.style().size = SizeRefinement<Length>{Length(px(100)), Length(px(100))};
      sidebar.style().overflow.y = Overflow::Hidden;
      sidebar.style().overflow.x = Overflow::Hidden;
      // Only the paint callback does anything here. It asks for the joins by window id and frame
      // number, so what it stores belongs to the frame being painted.
      auto collect = canvas([](Bounds<Pixels>, Window&, App&) {},
                            [seen](Bounds<Pixels>, NoState&, Window& window, App&) {
                              *seen = joins::take(window.window_id(), window.frames_drawn());
                            });
      // The order of the children matters: the collector comes after the sidebar and so paints
      // after the row has had its turn to register. Placed first, it would ask before this frame's
      // join existed.
      return into_any_element(div()
                                  .child(std::move(sidebar).child(std::move(row).child(std::move(join))))
                                  .child(std::move(collect)));
    });
  }
};

TEST(PanelJoin, AHalfVisibleRowRegistersItsVisiblePartWithoutTheCutFillet) {
  // The row covers y 40 … 60 and lies wholly inside the sidebar. The opening reaches 10 past it at
  // both ends, which gives 30 … 70, with a fillet at each end.
  JoinScene whole(40, 20, theme::RimStyle::Soft);
  ASSERT_EQ(whole.seen->size(), 1u);
  EXPECT_EQ((*whole.seen)[0].start, 30);
  EXPECT_EQ((*whole.seen)[0].end, 70);
  EXPECT_TRUE((*whole.seen)[0].rounded_start);
  EXPECT_TRUE((*whole.seen)[0].rounded_end);

  // The row covers y 90 … 110, so the sidebar clips its lower half. The start keeps its 10 of
  // reach (90 - 10 = 80), while the end would be 120 and is held at the clip edge, 100.
  JoinScene half(90, 20, theme::RimStyle::Soft);
  ASSERT_EQ(half.seen->size(), 1u);
  EXPECT_EQ((*half.seen)[0].start, 80);
  EXPECT_EQ((*half.seen)[0].end, 100) << "cut at the sidebar's edge";
  EXPECT_TRUE((*half.seen)[0].rounded_start);
  EXPECT_FALSE((*half.seen)[0].rounded_end) << "the cut end has no fillet";

  JoinScene gone(130, 20, theme::RimStyle::Soft);
  EXPECT_TRUE(gone.seen->empty()) << "scrolled out entirely: nothing registered";
  // An empty visible part must not leak into the geometry either: whatever quads this scene still
  // holds need a finite y.
  for (const Quad& q : gone.win->scene().quads())
    EXPECT_TRUE(std::isfinite(q.bounds.origin.y.value()));
}

// A 20-long row in "glow": its outline stops once twice the inset reaches
// the row's length (passes 0 … 9), the fillet circles go on.
TEST(PanelJoin, AThinRowInGlowKeepsItsFilletsPastItsOutline) {
  JoinScene thin(40, 20, theme::RimStyle::Glow);
  // Sets count distinct values, so several quads of one pass that share an x or a width count
  // once, and the sizes below stand for passes rather than quads.
  std::set<float> outline_insets;
  std::set<float> circles;
  for (const Quad& q : thin.win->scene().quads()) {
    // Only unfilled quads with a top border are strokes of the glow; filled surfaces and
    // borderless quads are left out.
    if (q.background.solid.a != 0 || q.border_widths.top.value() == 0)
      continue;
    // The row's outline is open on the right, where it meets the panel, so a missing right border
    // tells it from a fillet circle, which is stroked there too. Outlines are told apart by their
    // x, circles by their diameter.
    if (q.border_widths.right.value() == 0)
      outline_insets.insert(q.bounds.origin.x.value());
    else
      circles.insert(q.bounds.size.width.value());
  }
  // With an inset of 0 … 9 the outline still has length left: 20 - 2 * 9 = 2 at the last pass. At
  // 10 nothing remains, so ten distinct insets are expected.
  EXPECT_EQ(outline_insets.size(), 10u);
  EXPECT_GT(circles.size(), 20u) << "fillet circles for (nearly) every pass";
}

TEST(LiquidMetal, LightnessTable) {
  struct Case {
    float y, l;
  };
  // The first and last heights of the table are -1.2 and 1.6, and input beyond them holds the end
  // value: -5 gives 0.03 and 9 gives 0.05. NaN must take the low end's 0.03 instead of spreading
  // into the colour. The highest value listed here is 0.97, at 0.2.
  for (const Case c : {Case{-5, 0.03f}, Case{-1.2f, 0.03f}, Case{-1.0f, 0.065f}, Case{0.2f, 0.97f},
                       Case{0.4f, 0.915f}, Case{1.6f, 0.05f}, Case{9, 0.05f}, Case{NAN, 0.03f}})
    EXPECT_NEAR(metal_lightness(c.y), c.l, 1e-5) << c.y;
}

struct MetalScene {
  std::unique_ptr<PointerWindow> win;
  // The ring is always laid out at 120 by 80 and only the clipping holder changes height. A height
  // of 0 therefore hides a ring that still has its full size, which is a different case from a
  // ring with no size.
  explicit MetalScene(float visible_height) {
    win = std::make_unique<PointerWindow>([visible_height](Window&, App&) {
      auto ring = liquid_metal(16);
      ring.style().size = SizeRefinement<Length>{Length(px(120)), Length(px(80))};
      Div holder = div();
      holder.style().size = SizeRefinement<Length>{Length(px(120)), Length(px(visible_height))};
      holder.style().overflow.x = Overflow::Hidden;
      holder.style().overflow.y = Overflow::Hidden;
      return into_any_element(std::move(holder).child(std::move(ring)));
    });
  }
  // Tells whether the window is asking for another frame after what it drew last, which is how the
  // tests see an animation running without waiting on a clock.
  bool wants_frame() {
    return fendrel::testing::in_window(win->cx, win->handle,
                                       [](Window& window, App&) { return window.needs_frame(); });
  }
};

TEST(LiquidMetal, AsksForFramesOnlyWhileSeenAndMoving) {
  MetalScene shown(80);
  EXPECT_GT(shown.win->scene().quads().size(), 50u) << "the ring's cells";
  EXPECT_TRUE(shown.wants_frame()) << "it animates";
  // The request has to be renewed by each frame drawn. Checking again after one more frame catches
  // a ring that asks once and then stops.
  shown.win->frame();
  EXPECT_TRUE(shown.wants_frame());

  MetalScene hidden(0);
  hidden.win->frame();
  EXPECT_FALSE(hidden.wants_frame()) << "a hidden ring costs nothing";
  // Further frames make sure that a hidden ring does not start asking again later on.
  for (int i = 0; i < 3; ++i)
    hidden.win->frame();
  EXPECT_FALSE(hidden.wants_frame());

  MetalScene still(80);
  still.win->set_reduced_motion(true);
  // The count is taken before the next frame and compared after it, so reduced motion has to stop
  // the frame requests and still leave the ring fully drawn.
  const std::size_t quads = still.win->scene().quads().size();
  still.win->frame();
  EXPECT_FALSE(still.wants_frame()) << "reduced motion: drawn once, no frames";
  EXPECT_EQ(still.win->scene().quads().size(), quads);
}

TEST(Frosted, WithoutAWallpaperItIsAPlainRoundedSurface) {
  // A glass palette whose picture is not there (a video plays behind the
  // window) lays the translucent layers on a solid ground, so that what the
  // surface covers does not read through; a plain palette paints the layers
  // alone.
  for (const bool glass : {false, true}) {
    PointerWindow win([glass](Window&, App& app) {
      theme::Palette palette = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, false);
      // An alpha of 0.3 keeps the tint translucent and gives it a value the test knows, so its
      // layer can be recognised among the fills.
      palette.tint = Hsla{0.1f, 0.5f, 0.5f, 0.3f};
      palette.glass = glass;
      app.set_global(palette);
      auto glass_surface = frosted(12);
      glass_surface.style().size = SizeRefinement<Length>{Length(px(100)), Length(px(60))};
      return into_any_element(div().child(std::move(glass_surface)));
    });
    // A second palette, built the same way, supplies the expected colours. Its tint must match the
    // one set in the callback, or the comparison below fails; the glass flag is not needed, since
    // only colours are read from it.
    theme::Palette p = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, false);
    p.tint = Hsla{0.1f, 0.5f, 0.5f, 0.3f};
    std::vector<Hsla> fills;
    std::optional<Quad> edge;
    for (const Quad& q : win.scene().quads()) {
      // The surface's own quads are picked out by its exact size, 100 by 60, so anything else in
      // the scene is ignored. Of these, a bordered quad is the edge and one with a visible fill is
      // a layer.
      if (q.bounds.size.width.value() != 100 || q.bounds.size.height.value() != 60)
        continue;
      if (q.border_widths.top.value() > 0)
        edge = q;
      else if (q.background.solid.a > 0)
        fills.push_back(q.background.solid);
    }
    // The layers are compared in the order they stand in the scene, so a swapped pair fails as
    // much as a missing one. Plain gives tint, center, card; glass puts center at full alpha in
    // front of these three, at the bottom of the stack.
    std::vector<Hsla> expected{p.tint, p.center, p.card};
    if (glass)
      expected.insert(expected.begin(), p.center.with_alpha(1));
    EXPECT_EQ(fills, expected) << (glass ? "glass" : "plain");
    // The edge is dereferenced below, so the test has to stop here if no bordered quad was found.
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->border_color, p.border);
    EXPECT_FLOAT_EQ(edge->border_widths.top.value(), 1);
    EXPECT_FLOAT_EQ(edge->corner_radii.top_left.value(), 12);
    // No picture may be drawn in either case, since neither palette has a wallpaper to show.
    EXPECT_TRUE(win.scene().polychrome_sprites().empty());
  }
}

}  // namespace
}  // namespace tavrolith_ui::components

namespace tavrolith_ui::components {
namespace {

// The left side of a panel at x 100 … 300, y 20 … 200: the y ranges its
// one-line quads cover below the corner, merged.
std::vector<std::pair<float, float>> join_left_side(const Scene& scene) {
  // The side's line is looked for at x 98, two left of the panel's own edge at 100, as filled
  // quads one wide without a border.
  std::vector<std::pair<float, float>> spans;
  for (const Quad& q : scene.quads())
    if (q.border_widths.top.value() == 0 && q.background.solid.a > 0 && q.bounds.origin.x.value() == 98 &&
        q.bounds.size.width.value() == 1)
      spans.emplace_back(q.bounds.origin.y.value(), q.bounds.origin.y.value() + q.bounds.size.height.value());
  // The merge compares each span with the last merged one only, so the spans must be in order of
  // their start.
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<float, float>> merged;
  for (const auto& s : spans) {
    // Spans that touch count as one run: 30 … 80 and 80 … 202 become 30 … 202, while 30 … 70 and
    // 120 … 202 stay two. The max keeps the longer end when one span lies inside another.
    if (!merged.empty() && s.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, s.second);
    else
      merged.push_back(s);
  }
  return merged;
}

// Window a shows a joined row and no panel; window b a panel and no row.
// b's outline must run unbroken: a's joins never cut it.
TEST(PanelJoin, AnotherWindowsRowsNeverCutThisWindowsOutline) {
  // Both windows live in one app context, so they share whatever state the app keeps for joins;
  // with a context each, the test could not show a mix-up.
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) { app.set_global(theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true)); });
  const auto row_window = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx,
      [](auto&) {
        return fendrel::testing::Tree{[](Window&, App& app) {
          Div row = div();
          row.style().position = Position::Absolute;
          row.style().inset.top = Length(px(80));
          row.style().inset.left = Length(px(0));
          // The row is 98 wide, so its right edge falls on the very x where the other window's
          // panel has its left line, and its y range of 80 … 110 lies within that line. A join
          // taken for the wrong window would split the line there.
          row.style().size = SizeRefinement<Length>{Length(px(98)), Length(px(30))};
          auto join = panel_join(1, app);
          join.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
          return into_any_element(div().child(std::move(row).child(std::move(join))));
        }};
      },
      Size<Pixels>{px(400), px(300)});
  const auto panel_window = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx,
      [](auto&) {
        return fendrel::testing::Tree{[](Window&, App& app) {
          Div panel = div();
          panel.style().position = Position::Absolute;
          panel.style().inset.top = Length(px(20));
          panel.style().inset.left = Length(px(100));
          panel.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(180))};
          return into_any_element(div().child(std::move(panel).child(panel_notches(app))));
        }};
      },
      Size<Pixels>{px(400), px(300)});
  // The row window draws first in each round, so its join is already registered when the panel
  // window draws. The second round repeats this once both windows have drawn before.
  for (int i = 0; i < 2; ++i) {
    fendrel::testing::test_window(cx, row_window).simulate_request_frame({.must_present = false, .must_render = true});
    fendrel::testing::test_window(cx, panel_window).simulate_request_frame({.must_present = false, .must_render = true});
  }
  const Scene* scene = fendrel::testing::test_window(cx, panel_window).last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  const std::vector<std::pair<float, float>> side = join_left_side(*scene);
  ASSERT_EQ(side.size(), 1u) << "one unbroken run down the left side";
  // The outline lies 2 outside the panel, so its top is 20 - 2 = 18; the straight part starts 12
  // below that, under the corner, at 30. It ends at 200 + 2 = 202.
  EXPECT_FLOAT_EQ(side[0].first, 18 + 12);
  EXPECT_FLOAT_EQ(side[0].second, 202);
}

// Odd sizes and scales give sane answers: a radius beyond the box, scales
// of 1.75 and 3, NaN and huge bounds paint nothing that is not a number.
TEST(RimElements, OddRadiiScalesAndBoundsStayFinite) {
  for (const float scale : {1.75f, 3.0f}) {
    fendrel::testing::PointerWindow win([](Window& window, App& app) {
      app.set_global(theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true));
      auto paint = canvas([](Bounds<Pixels>, Window&, App&) {},
                          [](Bounds<Pixels> b, NoState&, Window& window, App& app) {
                            const theme::Palette& p = app.global<theme::Palette>();
                            const Hsla clear{0, 0, 0, 0};
                            std::optional<Rim> rim = Rim::make(p, {clear, p.outer, clear}, {clear, p.center, clear},
                                                               window, app);
                            // The rim is optional, and without one there is nothing to paint with.
                            if (!rim)
                              return;
                            rim->strength = 7;  // above 1: lines saturate
                            // The canvas is 60 by 30, so a radius of 1000 is far more than the box
                            // can hold.
                            paint_box_line(b, *rim, window, 1000);
                            paint_box_line({{px(NAN), px(0)}, {px(10), px(10)}}, *rim, window, 4);
                            paint_box_line({{px(0), px(0)}, {px(1e5f), px(1e5f)}}, *rim, window, 4);
                            paint_fillet(0, p.outer, window, 0, 0, NAN);
                            paint_fillet(9, p.outer, window, 0, 0, 10);
                          });
      paint.style().size = SizeRefinement<Length>{Length(px(60)), Length(px(30))};
      static_cast<void>(window);
      return into_any_element(div().child(std::move(paint)));
    });
    // The scale is applied through a resize, and the frame after it makes the scene checked below
    // one painted at that scale.
    win.window().simulate_resize({px(400), px(300)}, scale);
    win.frame();
    for (const Quad& q : win.scene().quads()) {
      EXPECT_TRUE(std::isfinite(q.bounds.origin.x.value()) && std::isfinite(q.bounds.size.width.value()));
      // A strength of 7 would push the alpha past 1 if it were multiplied in without a limit.
      EXPECT_TRUE(std::isfinite(q.border_color.a) && q.border_color.a <= 1);
      EXPECT_TRUE(std::isfinite(q.corner_radii.top_left.value()));
    }
  }
}

}  // namespace
}  // namespace tavrolith_ui::components
