// Soft scroll areas: the fade depth and strength, which fades a scroller
// shows over each kind of list, the kept handle of `soft_scroll`, frosted
// fades over a wallpaper, the themed popover look on a scroller, the
// floating looks, menu bodies and the working line.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "fendrel_component/init.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/soft/soft_styled.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::soft {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// The alpha is below 1 on purpose: a fade's strength multiplies the colour's own alpha, so a full
// fade shows 0.8 and one of strength 0.3 shows 0.24.
constexpr Hsla k_soft_fade{0.3f, 0.4f, 0.5f, 0.8f};

// The gradient quads of the last frame: the fades, top first by position.
std::vector<Quad> soft_gradients(PointerWindow& win) {
  // Sorting by position frees the tests from the order in which the scene holds its quads: with
  // two fades, `front()` is the top one and `back()` the bottom one.
  std::vector<Quad> out;
  for (const Quad& q : win.scene().quads())
    if (q.background.tag == BackgroundTag::LinearGradient)
      out.push_back(q);
  std::sort(out.begin(), out.end(),
            [](const Quad& a, const Quad& b) { return a.bounds.origin.y.value() < b.bounds.origin.y.value(); });
  return out;
}

// `rows` rows of 20 in a stateful div `height` high at (10, 10), 200 wide.
Stateful<Div> soft_rows(const char* id, std::size_t rows, float height) {
  // The id matters beyond naming: `soft_scroll` keeps its handle under it and stops the program
  // when there is none.
  Stateful<Div> body = div().id(ElementId::name(SharedString(id)));
  body.style().overflow.y = Overflow::Scroll;
  body.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(height))};
  for (std::size_t i = 0; i < rows; ++i) {
    Div row = div();
    row.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(20))};
    // In a flex column, rows that may shrink would be squeezed into the fixed height, and there
    // would be nothing left to scroll.
    row.style().flex_shrink = 0.0f;
    body.push_child(into_any_element(std::move(row)));
  }
  body.style().display = Display::Flex;
  body.style().flex_direction = FlexDirection::Column;
  return body;
}

// A row for the uniform and the virtual list. It leaves out the shrink setting of `soft_rows`, as
// these rows are not children of that flex column.
Div soft_row() {
  Div row = div();
  row.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(20))};
  return row;
}

// The padding puts the content at (10, 10), the origin that the expected positions in the tests
// below are counted from.
AnyElement soft_placed(AnyElement inner) {
  Div frame = div();
  frame.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(10)));
  return into_any_element(std::move(frame).child(std::move(inner)));
}

TEST(SoftFade, DepthAndStrength) {
  struct DepthCase {
    float height, depth;
  };
  // The depth stays between 12 and 36: a height of 100 gives 20, while 40 already sits at the
  // lower bound and 300 at the upper one. Zero, negative and NaN heights take the lower bound, so
  // a depth is a usable length even before the area has one.
  for (const DepthCase c : {DepthCase{40, 12}, {100, 20}, {300, 36}, {0, 12}, {NAN, 12}, {100000, 36}, {-5, 12}})
    EXPECT_FLOAT_EQ(fade_depth(c.height), c.depth) << c.height;
  struct StrengthCase {
    float hidden;
    std::optional<float> strength;
  };
  // Strength is the hidden length over the depth, at most 1: 6 ÷ 20 = 0.3, and 25 ÷ 20 is cut to
  // 1. Half a pixel or less, a negative amount and NaN give no strength at all, rather than a
  // strength of 0.
  for (const StrengthCase c : {StrengthCase{0.5f, std::nullopt}, {0, std::nullopt}, {NAN, std::nullopt},
                               {-30, std::nullopt}, {6, 0.3f}, {25, 1.0f}, {1e9f, 1.0f}}) {
    const std::optional<float> s = fade_strength(c.hidden, 20);
    ASSERT_EQ(s.has_value(), c.strength.has_value()) << c.hidden;
    if (s) {
      EXPECT_FLOAT_EQ(*s, *c.strength) << c.hidden;
    }
  }
}

// A 100-high area over 30 rows of 20 (extent 500): which fades show, with
// what depth and colour, at each offset, in the very frame the offset is
// set (the fades never trail the content).
TEST(SoftFade, FadesFollowTheOffsetInTheSameFrame) {
  // An alpha of 0 beside a false flag is a filler; it is not checked when that fade is absent.
  struct Case {
    float offset;
    bool top, bottom;
    float top_alpha, bottom_alpha;
  };
  // At −490, 500 − 490 = 10 pixels are hidden below; over a depth of 20 that is a strength of 0.5
  // and an alpha of 0.8 × 0.5 = 0.4. The top fade has 490 above it and is at full strength.
  const Case cases[] = {
      {0, false, true, 0, 0.8f},
      // Half a pixel either way is no fade; just past it, a faint one; below
      // the depth the strength is hidden ÷ depth, past it full.
      {-0.5f, false, true, 0, 0.8f},
      {-0.51f, true, true, 0.8f * 0.51f / 20, 0.8f},
      {-6, true, true, 0.8f * 0.3f, 0.8f},
      {-20, true, true, 0.8f, 0.8f},
      {-25, true, true, 0.8f, 0.8f},
      {-475, true, true, 0.8f, 0.8f},
      {-490, true, true, 0.8f, 0.8f * 0.5f},
      {-494, true, true, 0.8f, 0.8f * 0.3f},
      {-499.5f, true, false, 0.8f, 0},
      {-500, true, false, 0.8f, 0},
      // Beyond the extent either way: the div clamps, the fades follow.
      {-90000, true, false, 0.8f, 0},
      {400, false, true, 0, 0.8f},
  };
  for (const Case& c : cases) {
    ScrollHandle handle;
    // Set before the window exists, so the first frame already has to show the fades for this
    // offset.
    handle.set_offset({px(0), px(c.offset)});
    PointerWindow win([handle](Window&, App&) {
      // The div and `soft_edges` must get the same handle: the div clamps the offset and records
      // the extent in it, and the fades read both from it.
      return soft_placed(into_any_element(
          soft_edges(Stateful<Div>(soft_rows("soft-rows", 30, 100).track_scroll(handle)), handle, k_soft_fade)));
    });
    const std::vector<Quad> fades = soft_gradients(win);
    // The two flags add up to the expected number, and the ASSERT keeps `front()` and `back()`
    // from being called on an empty list.
    ASSERT_EQ(fades.size(), static_cast<std::size_t>(c.top) + c.bottom) << c.offset;
    if (c.top) {
      const Quad& top = fades.front();
      EXPECT_FLOAT_EQ(top.bounds.origin.y.value(), 10) << c.offset;
      EXPECT_FLOAT_EQ(top.bounds.size.height.value(), 20) << c.offset;
      EXPECT_FLOAT_EQ(top.bounds.size.width.value(), 200) << c.offset;
      // The first colour stop is the upper one. The top fade is strongest there, at the area's
      // edge; the bottom fade is the mirror image and is checked at its second stop.
      EXPECT_NEAR(top.background.colors[0].color.a, c.top_alpha, 1e-5) << c.offset;
      EXPECT_EQ(top.background.colors[1].color.a, 0) << "clear towards the content";
    }
    if (c.bottom) {
      const Quad& bottom = fades.back();
      // The area spans 10 to 110, and the bottom fade lies inside it, over its last 20 pixels, so
      // it starts at 90.
      EXPECT_FLOAT_EQ(bottom.bounds.origin.y.value(), 10 + 100 - 20) << c.offset;
      EXPECT_EQ(bottom.background.colors[0].color.a, 0);
      EXPECT_FLOAT_EQ(bottom.bounds.size.height.value(), 20) << c.offset;
      EXPECT_NEAR(bottom.background.colors[1].color.a, c.bottom_alpha, 1e-5) << c.offset;
    }
  }
}

TEST(SoftFade, ContentThatFitsAndDegenerateAreasShowNoFade) {
  struct Case {
    std::size_t rows;
    float height;
  };
  // Three rows take 60 of 100 pixels, and 30 rows take 600 of 100000, so both fit. Heights of 0
  // and NaN leave no area that could carry a fade.
  for (const Case c : {Case{3, 100}, Case{30, 0}, Case{30, NAN}, Case{30, 100000}}) {
    ScrollHandle handle;
    PointerWindow win([handle, c](Window&, App&) {
      return soft_placed(into_any_element(
          soft_edges(Stateful<Div>(soft_rows("soft-rows", c.rows, c.height).track_scroll(handle)), handle, k_soft_fade)));
    });
    EXPECT_TRUE(soft_gradients(win).empty()) << c.rows << " rows, " << c.height;
    // Looks at every quad rather than just the gradients, so a NaN height that slipped into the
    // layout shows up wherever it was drawn.
    for (const Quad& q : win.scene().quads())
      EXPECT_TRUE(std::isfinite(q.bounds.size.height.value()));
  }
}

TEST(SoftFade, SoftScrollKeepsItsHandleUnderTheDivsId) {
  PointerWindow win([](Window&, App&) {
    // The test passes no handle here, and the render closure builds a new scroller each time. The
    // offset therefore has to survive in state found again through the div's id.
    return soft_placed(into_any_element(soft_scroll(soft_rows("soft-kept", 30, 100), k_soft_fade)));
  });
  ASSERT_EQ(soft_gradients(win).size(), 1u) << "a new handle starts at the top: only the bottom fade";
  // Past the middle of the area, which runs from 10 to 110, so the single fade is the bottom one.
  EXPECT_GT(soft_gradients(win)[0].bounds.origin.y.value(), 50);
  // A negative delta scrolls down by 60, which leaves content hidden at both ends.
  win.wheel(50, 50, ScrollDelta::pixels({px(0), px(-60)}));
  ASSERT_EQ(soft_gradients(win).size(), 2u);
  // Further renders would bring the offset back to 0, and the top fade would vanish, if the handle
  // were made anew with each one.
  for (int i = 0; i < 3; ++i)
    win.frame();
  ASSERT_EQ(soft_gradients(win).size(), 2u) << "re-rendered, still scrolled";
  EXPECT_FLOAT_EQ(soft_gradients(win)[0].background.colors[0].color.a, 0.8f) << "60 hidden over a 20 deep fade";
}

TEST(SoftFade, BrokenInvariantsStopTheProgram) {
  EXPECT_FATAL(
      {
        PointerWindow win([](Window&, App&) {
          // This div is turned into a stateful one without getting an id, so there is no key to
          // keep the handle under.
          return into_any_element(soft_scroll(Stateful<Div>(div()), k_soft_fade));
        });
      },
      "a stateful element has an id");
  EXPECT_FATAL(
      {
        fendrel::testing::TestAppContext cx;
        cx.update([](App&) {
          auto soft = soft_scroll(soft_rows("soft-lost", 1, 10), k_soft_fade);
          // Moving the scroller away leaves `soft` without its element; the calls on it below must
          // stop with the message rather than work on nothing. The cast of `kept` merely silences
          // the warning about an unused variable.
          auto kept = std::move(soft);
          static_cast<void>(kept);
          static_cast<void>(std::move(soft).top_radius(1).style());
        });
      },
      "a soft scroller keeps its element");
}

// The popover look goes onto the div a scroller holds, exactly as onto a
// div of its own; a scroller that lost its div cannot take it.
TEST(SoftFade, ThePopoverLookGoesOntoTheHeldDiv) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel_component::init(app);
    // Same rows, same look, but on a bare div: the reference the scroller's held div is compared
    // with. The ids differ, which does not matter because only the styles are compared.
    Stateful<Div> plain = fendrel_component::styled::popover_style(soft_rows("soft-plain", 1, 10), app);
    auto soft = fendrel_component::styled::popover_style(soft_scroll(soft_rows("soft-look", 1, 10), k_soft_fade), app);
    ASSERT_TRUE(soft.has_element());
    // `soft_rows` sets no background, so finding one shows that the look was applied; two
    // untouched styles would be equal too.
    ASSERT_TRUE(plain.style().background.has_value());
    EXPECT_EQ(soft.element().style(), plain.style());
    EXPECT_EQ(soft.fade_color(), k_soft_fade) << "the scroller's own fade stays";
  });
  EXPECT_FATAL(
      {
        fendrel::testing::TestAppContext lost;
        lost.update([](App& app) {
          fendrel_component::init(app);
          auto soft = soft_scroll(soft_rows("soft-gone", 1, 10), k_soft_fade);
          // Empties `soft` by a move, as in the test above, this time to reach the check through
          // the popover look.
          auto kept = std::move(soft);
          static_cast<void>(kept);
          static_cast<void>(fendrel_component::styled::popover_style(std::move(soft), app));
        });
      },
      "a soft scroller keeps its element");
}

// A uniform list of `rows` rows of 20, 100 high, tracking `handle`.
AnyElement soft_uniform_rows(std::size_t rows, const UniformListScrollHandle& handle) {
  // The callback builds the rows of the half-open range `from` to `to` that the list asks for, so
  // an empty range yields no rows.
  UniformList list = uniform_list(ElementId::name(SharedString("soft-uniform")), rows,
                                  [](std::size_t from, std::size_t to, Window&, App&) {
                                    std::vector<AnyElement> out;
                                    for (std::size_t i = from; i < to; ++i)
                                      out.push_back(into_any_element(soft_row()));
                                    return out;
                                  });
  list.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(100))};
  // The list tracks the handle that `soft_edges` reads, the same pairing as for a div.
  return soft_placed(into_any_element(soft_edges(std::move(list).track_scroll(handle), handle, k_soft_fade)));
}

// The virtual list builds its rows through an entity, and this is the type of that entity. The
// rows do not depend on its field.
struct SoftListOwner {
  int unused = 0;
};

// A window over a virtual list of `rows` rows of 20, 100 high, tracking
// `handle`.
std::unique_ptr<PointerWindow> soft_virtual_rows(std::size_t rows,
                                                 const fendrel_base::virtual_list::VirtualListScrollHandle& handle) {
  // The entity can only be made once a render supplies the `App`. The optional is shared with the
  // closure, so the first render fills it and later ones use the same entity again.
  auto owner = std::make_shared<std::optional<Entity<SoftListOwner>>>();
  // One size per row, shared and constant, so a render passes on a pointer instead of building the
  // vector again.
  auto sizes = std::make_shared<const std::vector<Size<Pixels>>>(rows, Size<Pixels>{px(200), px(20)});
  return std::make_unique<PointerWindow>([handle, owner, sizes](Window&, App& app) {
    if (!*owner)
      *owner = app.new_entity<SoftListOwner>([](Context<SoftListOwner>&) { return SoftListOwner{}; });
    auto list = fendrel_base::virtual_list::virtual_list(
        **owner, ElementId::name(SharedString("soft-virtual")), fendrel::layout::Axis::Vertical, sizes,
        [](SoftListOwner&, fendrel_base::virtual_list::ItemRange range, Window&, Context<SoftListOwner>&) {
          std::vector<Div> out;
          for (std::size_t i = range.start; i < range.end; ++i)
            out.push_back(soft_row());
          return out;
        });
    list.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(100))};
    return soft_placed(into_any_element(soft_edges(std::move(list).track_scroll(handle), handle, k_soft_fade)));
  });
}

TEST(SoftFade, UniformAndVirtualListsFadeTheirEnds) {
  UniformListScrollHandle uniform;
  // 50 rows take 1000 pixels, so 900 can be scrolled. At 40 there is content hidden at both ends.
  uniform.base_handle().set_offset({px(0), px(-40)});
  PointerWindow a([uniform](Window&, App&) { return soft_uniform_rows(50, uniform); });
  EXPECT_EQ(soft_gradients(a).size(), 2u);

  fendrel_base::virtual_list::VirtualListScrollHandle handle;
  // The offset is set through a copy of the handle, which shares its state. It lies beyond the
  // extent of 200 × 20 − 100 = 3900, so one fade shows only if the list clamps before the fades
  // are worked out.
  ScrollHandle(handle.base_handle()).set_offset({px(0), px(-4000)});
  const std::unique_ptr<PointerWindow> b = soft_virtual_rows(200, handle);
  const std::vector<Quad> fades = soft_gradients(*b);
  ASSERT_EQ(fades.size(), 1u) << "scrolled to its end (3900) in the first frame: only the top fade";
  EXPECT_FLOAT_EQ(fades[0].bounds.origin.y.value(), 10);
}

// Content shorter than its 100-high area, or exactly as tall, hides
// nothing: no fade at offset 0, in the first frame or later ones, for each
// kind of scroller.
TEST(SoftFade, ListsWhoseContentFitsShowNoFade) {
  // No rows, 60 pixels of content, and exactly 100: the last is the boundary at which content just
  // fits.
  for (const std::size_t rows : {std::size_t{0}, std::size_t{3}, std::size_t{5}}) {
    ScrollHandle div_handle;
    PointerWindow d([div_handle, rows](Window&, App&) {
      Stateful<Div> body(soft_rows("soft-fits", rows, 100).track_scroll(div_handle));
      return soft_placed(into_any_element(soft_edges(std::move(body), div_handle, k_soft_fade)));
    });
    UniformListScrollHandle uniform;
    PointerWindow u([uniform, rows](Window&, App&) { return soft_uniform_rows(rows, uniform); });
    fendrel_base::virtual_list::VirtualListScrollHandle handle;
    const std::unique_ptr<PointerWindow> v = soft_virtual_rows(rows, handle);
    for (PointerWindow* win : {&d, &u, v.get()}) {
      EXPECT_TRUE(soft_gradients(*win).empty()) << rows << " rows, first frame";
      // A second frame, because the handles now hold what the first layout recorded, and that must
      // not bring up a fade either.
      win->frame();
      EXPECT_TRUE(soft_gradients(*win).empty()) << rows << " rows, second frame";
    }
    // `second` is the amount hidden below. It has to be exactly 0, not a small remainder that
    // merely stays under the half-pixel limit.
    EXPECT_EQ(scroll_ends(div_handle)->hidden().second.value(), 0) << rows << " rows: nothing hidden below";
  }
  // Six rows take 120 pixels and hide 20, so the same set-up does show a fade once the content is
  // too tall; without this check, fades that failed to appear at all would pass.
  ScrollHandle over;
  PointerWindow tall([over](Window&, App&) {
    return soft_placed(into_any_element(
        soft_edges(Stateful<Div>(soft_rows("soft-fits", 6, 100).track_scroll(over)), over, k_soft_fade)));
  });
  EXPECT_EQ(soft_gradients(tall).size(), 1u) << "one row more than fits: the bottom fade";
}

// A one-frame picture of four equal bytes per pixel. Its content plays no part; the tests count
// and measure the strips cut from it.
std::shared_ptr<const RenderImage> soft_wallpaper(std::uint32_t w, std::uint32_t h) {
  ImageFrame frame;
  frame.width = w;
  frame.height = h;
  frame.pixels.assign(std::size_t{w} * h * 4, 0x90);
  std::vector<ImageFrame> frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames));
}

// `dark` changes just the theme the palette starts from. The glass colours are the same in both,
// so a difference between the two comes from the theme and not from the surfaces.
theme::Palette soft_glass_palette(bool dark) {
  theme::Palette p = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, dark);
  p.glass = true;
  p.tint = Hsla{0.6f, 0.2f, 0.1f, 0.5f};
  p.center = Hsla{0.6f, 0.1f, 0.2f, 0.6f};
  p.outer = Hsla{0.6f, 0.1f, 0.15f, 0.4f};
  p.card = Hsla{0.6f, 0.1f, 0.3f, 0.7f};
  return p;
}

// A 12-deep glass fade (40 high area): 6 strips of two device pixels at
// scale 1 or 2 with square corners, 12 of one device pixel with a radius;
// the gradient itself is then clear.
TEST(SoftFade, GlassFadesAreDrawnFromStrips) {
  // `strips` counts the strips of one fade. At scale 1.75 a strip of 4 device pixels is 2.29
  // logical ones, and 12 ÷ 2.29 = 5.25 takes 6 strips; with a radius it is 2 device pixels or
  // 1.14, and 10.5 takes 11.
  struct Case {
    float scale, radius;
    std::size_t strips;
  };
  // Scales between whole numbers round the strip to whole device pixels:
  // 4 at 1.75 (6 strips) or 2 with a radius (11, the last one short).
  for (const Case c : {Case{1, 0, 6}, Case{2, 0, 6}, Case{1, 4, 12}, Case{2, 4, 12}, Case{1.75f, 0, 6},
                       Case{3, 0, 6}, Case{1.75f, 4, 11}, Case{3, 4, 12}}) {
    ScrollHandle handle;
    // The 600 pixels of rows in a 40-high area can scroll by 560, so 100 are hidden above and 460
    // below. Both exceed the depth of 12, and both fades are at full strength.
    handle.set_offset({px(0), px(-100)});
    auto win = std::make_unique<PointerWindow>([handle, c](Window&, App& app) {
      // The palette is set after the window is made, so a render may come before it and needs the
      // fallback colour. Later renders must pass exactly `center`, because glass is found by
      // comparing the surface with the palette's own colours.
      const Hsla surface = app.has_global<theme::Palette>() ? app.global<theme::Palette>().center : k_soft_fade;
      return soft_placed(into_any_element(
          soft_edges(Stateful<Div>(soft_rows("soft-glass", 30, 40).track_scroll(handle)), handle, surface)
              .top_radius(c.radius)
              .bottom_radius(c.radius)));
    });
    // The globals belong to the window's own `App`, so they can only be set once the window
    // exists. The resize and the frame after it draw the scene that is checked.
    win->cx.update([](App& app) {
      app.set_global(soft_glass_palette(true));
      app.set_global(GlassImage{soft_wallpaper(3, 2)});
    });
    win->window().simulate_resize({px(400), px(300)}, c.scale);
    win->frame();
    std::size_t pictures = win->scene().polychrome_sprites().size();
    // One picture per strip in each of the two fades.
    EXPECT_EQ(pictures, 2 * c.strips) << "top and bottom, scale " << c.scale << " radius " << c.radius;
    // Every strip lies inside the 200 × 40 area at (10, 10), in device
    // pixels (rounded to the grid, halves toward zero).
    for (const PolychromeSprite& strip : win->scene().polychrome_sprites()) {
      const Bounds<ScaledPixels>& b = strip.bounds;
      // The area runs from 10 to 210 across and from 10 to 50 down in logical pixels. These bounds
      // are in device pixels, hence the scale, and half a pixel is left for the rounding.
      EXPECT_GE(b.origin.x.value(), 10 * c.scale - 0.5f) << c.scale;
      EXPECT_GE(b.origin.y.value(), 10 * c.scale - 0.5f) << c.scale;
      EXPECT_LE(b.origin.x.value() + b.size.width.value(), 210 * c.scale + 0.5f) << c.scale;
      EXPECT_LE(b.origin.y.value() + b.size.height.value(), 50 * c.scale + 0.5f) << c.scale;
      EXPECT_GT(b.size.height.value(), 0) << c.scale;
    }
    // Where a gradient quad is still in the scene, both its stops must be clear, or the plain fade
    // would be drawn on top of the frosted one.
    for (const Quad& q : soft_gradients(*win)) {
      EXPECT_EQ(q.background.colors[0].color.a, 0);
      EXPECT_EQ(q.background.colors[1].color.a, 0);
    }
  }
}

TEST(Floating, GlassKitAndRaisedLooks) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    app.set_global(soft_glass_palette(false));
    Div d = div();
    // A shadow of the div's own, set beforehand. Two shadows afterwards, the first with alpha
    // 0.12, show that the look replaces the list; adding to it would give three.
    d.style().box_shadow = std::vector<BoxShadow>{{Hsla{0, 0, 0, 1}, {px(1), px(1)}, px(1), px(0), false}};
    d = floating(std::move(d), 12, app);
    ASSERT_EQ(d.style().box_shadow->size(), 2u);
    EXPECT_FLOAT_EQ((*d.style().box_shadow)[0].color.a, 0.12f);
    EXPECT_FLOAT_EQ((*d.style().box_shadow)[0].offset.y.value(), 8);
    EXPECT_FLOAT_EQ((*d.style().box_shadow)[1].blur_radius.value(), 3);
    EXPECT_EQ(d.child_count(), 1u) << "the frosted canvas";
    // The div's own background is fully clear, so it puts no colour of its own over the frosted
    // look.
    EXPECT_EQ(d.style().background->background.solid, (Hsla{0, 0, 0, 0}));
    app.set_global(soft_glass_palette(true));
    // The same glass colours on the dark theme: the first shadow goes from an alpha of 0.12 to
    // 0.3.
    EXPECT_FLOAT_EQ((*floating(div(), 12, app).style().box_shadow)[0].color.a, 0.3f);

    // Kit mode: exactly the kit's shadows, its surface in its own colour
    // (the faint show-through is the kit's look) and backdrop; the border
    // colour only from a kit that has one.
    theme::Palette kit_palette = theme::Palette::for_theme(theme::ThemeChoice::TavrolithGlass, false);
    app.set_global(kit_palette);
    auto kit = std::make_shared<tavrolith_components::theme::Kit>(
        tavrolith_components::theme::build(tavrolith_components::theme::KitKind::LiquidGlass, true));
    // Gives the level a shadow unlike the built-in ones, so the comparison below fails if
    // `floating` uses shadows from anywhere but this kit.
    kit->elevation.levels[1] = {{Hsla{0.1f, 0, 0, 0.5f}, {px(0), px(3)}, px(9), px(0), false}};
    // The global shares the kit with the test, so the changes made to `floating_border` below
    // reach `floating` without setting the global again.
    app.set_global(tavrolith_components::theme::Active{kit});
    Div k = div();
    k.style().box_shadow = std::vector<BoxShadow>{{Hsla{0, 0, 0, 1}, {px(1), px(1)}, px(1), px(0), false}};
    k = floating(std::move(k), 12, app);
    EXPECT_EQ(*k.style().box_shadow, kit->elevation.floating());
    const Hsla surface = kit->named(tavrolith_components::theme::color::floating_surface);
    // Makes the next comparison count: with an opaque kit colour, a surface forced to alpha 1
    // would look the same as one left alone.
    ASSERT_LT(surface.a, 1.0f) << "the kit's own colour is a shade short of opaque";
    EXPECT_EQ(k.style().background->background.solid, surface);
    // No frosted canvas is added in kit mode.
    EXPECT_EQ(k.child_count(), 0u);
    // The fade colour equals the surface, so a fade inside a floating box runs into the box's own
    // colour.
    EXPECT_EQ(floating_fade_color(app), surface);
    EXPECT_FALSE(k.style().border_color.has_value()) << "the built-in kits draw no border";
    const Hsla edge{0.6f, 0.5f, 0.5f, 0.25f};
    kit->floating_border = edge;
    EXPECT_EQ(floating(div(), 12, app).style().border_color, edge);
    fendrel_component::popover::Popover kit_pop =
        floating(fendrel_component::popover::Popover(ElementId::name(SharedString("kit-pop"))), 12, app);
    EXPECT_EQ(kit_pop.style().border_color, edge);
    EXPECT_EQ(kit_pop.style().background->background.solid, surface);
    kit->floating_border.reset();

    // Neither: the raised surface, no shadow added.
    const theme::Palette plain = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, false);
    // The kit is still the active one. That the raised surface comes back shows that the palette
    // decides which look applies, not the presence of a kit.
    app.set_global(plain);
    Div r = floating(div(), 12, app);
    EXPECT_EQ(r.style().background->background.solid, plain.raised);
    EXPECT_FALSE(r.style().box_shadow.has_value() && !r.style().box_shadow->empty());
    EXPECT_EQ(floating_fade_color(app), plain.raised);
    // The component popover takes the same look through its own hook.
    app.set_global(soft_glass_palette(false));
    fendrel_component::popover::Popover pop =
        floating(fendrel_component::popover::Popover(ElementId::name(SharedString("soft-pop"))), 12, app);
    ASSERT_TRUE(pop.style().box_shadow.has_value());
    EXPECT_FLOAT_EQ((*pop.style().box_shadow)[0].color.a, 0.12f);
    EXPECT_EQ(pop.child_count(), 1u) << "the frosted canvas";
    app.set_global(plain);
    // A soft scroller floats its wrapped div.
    auto soft = floating(soft_scroll(soft_rows("soft-float", 2, 40), plain.raised), 8, app);
    EXPECT_EQ(soft.element().style().background->background.solid, plain.raised);
  });
}

TEST(MenuScroll, AsksForOneMoreFrameWhenAnEndChanges) {
  ScrollHandle handle;
  // Shared with the render closure, so the test can order one late scroll from outside.
  auto scroll_after_render = std::make_shared<bool>(false);
  PointerWindow win([handle, scroll_after_render](Window& window, App& app) {
    // The menu is rendered first, with its edges fixed from the offset known at that moment; the
    // scroll below comes too late for them. `std::exchange` clears the flag as it reads it, so one
    // order scrolls in one render only.
    AnyElement menu = MenuScroll(soft_rows("soft-menu", 30, 100))
                          .scroll_handle(handle)
                          .fade_color(k_soft_fade)
                          .edge_radius(12)
                          .render(window, app);
    // A scroll that lands after the edges were built (as one served in
    // prepaint does).
    if (std::exchange(*scroll_after_render, false))
      ScrollHandle(handle).set_offset({px(0), px(-30)});
    return soft_placed(std::move(menu));
  });
  // Asks the window between frames whether another one is due; drawing that frame is left to the
  // test's own `win.frame()`.
  const auto wants_frame = [&] {
    return fendrel::testing::in_window(win.cx, win.handle, [](Window& window, App&) { return window.needs_frame(); });
  };
  // The first render knows no extent yet: the watcher sees the content
  // below once laid out and asks for the frame that shows its edge.
  EXPECT_TRUE(soft_gradients(win).empty());
  EXPECT_TRUE(wants_frame());
  // Draws the frame that was asked for. It knows the extent of 600 − 100 = 500 and the offset 0,
  // so the bottom edge alone appears.
  win.frame();
  ASSERT_EQ(soft_gradients(win).size(), 1u) << "at the top: the bottom edge only";
  EXPECT_FALSE(wants_frame()) << "nothing changed";
  *scroll_after_render = true;
  // This frame builds its edges at offset 0 and then scrolls to −30, so it still shows one edge,
  // although 30 pixels are now hidden above and 470 below.
  win.frame();
  EXPECT_EQ(soft_gradients(win).size(), 1u) << "built before the scroll";
  EXPECT_TRUE(wants_frame()) << "the watcher asked for one more frame";
  win.frame();
  EXPECT_EQ(soft_gradients(win).size(), 2u) << "the top edge is drawn";
  // The request has to end here. If the watcher asked again without a change at either end, the
  // window would redraw without pause.
  EXPECT_FALSE(wants_frame()) << "and no further frame";

  EXPECT_FATAL(
      {
        PointerWindow bad([](Window& window, App& app) {
          // A menu body needs an id just as a soft scroller does, and stops with the same message
          // without one.
          return MenuScroll(Stateful<Div>(div())).render(window, app);
        });
      },
      "a stateful element has an id");
}

TEST(Heading, TitleFamilyAndScaledSize) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    // There is no `TitleFont` global yet, so the size passes through unscaled.
    Div plain = heading(div(), 20, app);
    EXPECT_EQ(plain.style().text.font_size, AbsoluteLength(px(20))) << "no title font: as given";
    // The scale multiplies the size asked for: 20 × 1.25 = 25.
    app.set_global(theme::TitleFont{SharedString("Cal Sans"), 1.25f});
    // A stateful div goes in and comes out as one, so a heading can keep its id.
    Stateful<Div> titled = heading(div().id(ElementId::name(SharedString("soft-title"))), 20, app);
    EXPECT_EQ(titled.style().text.font_family, SharedString("Cal Sans"));
    EXPECT_EQ(titled.style().text.font_size, AbsoluteLength(px(25)));
    // A NaN size becomes 0 even with the title font's scale applied, so no NaN reaches the text
    // layout.
    EXPECT_EQ(heading(div(), NAN, app).style().text.font_size, AbsoluteLength(px(0)));
  });
}

TEST(LoadingText, ALoaderAndTheWorkingText) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    app.set_global(theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true));
    Div row = loading_text(0, SharedString("Running"), app);
    // One child is the loader, the other the text.
    EXPECT_EQ(row.child_count(), 2u);
    EXPECT_EQ(row.style().flex_direction, FlexDirection::Row);
    EXPECT_EQ(row.style().align_items, AlignItems::Center);
    EXPECT_EQ(row.style().gap.width, DefiniteLength(px(6)));
    EXPECT_EQ(row.style().gap.height, DefiniteLength(px(6)));
  });
}

// Laid out: the loader's dots fill its 12-pixel box at the row's start and
// the text begins 6 pixels after it, for a loader kind the row names and
// one past the last kind (an empty 12-pixel box).
TEST(LoadingText, TheLoaderBoxAndTheTextSixApart) {
  for (const std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{9}}) {
    PointerWindow win([kind](Window&, App& app) {
      // Runs at the first render alone, since the palette it sets is the mark it tests for; later
      // renders leave the theme as it is.
      if (!app.has_global<theme::Palette>()) {
        fendrel_component::init(app);
        app.set_global(theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true));
      }
      return soft_placed(into_any_element(loading_text(kind, SharedString("Running"), app)));
    });
    // The bounds start the wrong way round, left far above right. If no quad is drawn they stay
    // so, and that is how the check for the kind without dots recognises an empty loader.
    float dots_left = 1e9f, dots_right = -1e9f;
    for (const Quad& q : win.scene().quads()) {
      dots_left = std::min(dots_left, q.bounds.origin.x.value());
      dots_right = std::max(dots_right, q.bounds.origin.x.value() + q.bounds.size.width.value());
    }
    if (kind < 8) {
      // The padding puts the box at 10, and it is 12 wide, so the dots must lie between 10 and 22.
      EXPECT_GE(dots_left, 10) << +kind;
      EXPECT_LE(dots_right, 22) << +kind;
      EXPECT_GT(dots_right - dots_left, 8) << +kind << ": the dots span the box";
    } else {
      EXPECT_GT(dots_left, dots_right) << "no dots for a kind beyond the last";
    }
    // The leftmost glyph marks where the text starts.
    float text_left = 1e9f;
    for (const MonochromeSprite& glyph : win.scene().monochrome_sprites())
      text_left = std::min(text_left, glyph.bounds.origin.x.value());
    // 10 of padding, 12 of loader and 6 of gap make 28. The 2 pixels allowed above that leave room
    // for the blank space before the first letter's ink. This holds for the empty loader too,
    // which must still take up its width.
    EXPECT_GE(text_left, 28) << +kind << ": 12 of loader, 6 of gap";
    EXPECT_LT(text_left, 30) << +kind;
  }
}

}  // namespace
}  // namespace tavrolith_ui::soft
