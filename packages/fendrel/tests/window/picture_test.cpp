// Pictures in windows: image, SVG and path painting through the sprite atlas
// and the device-pixel rules, the image element (sizing, object fit, frame
// timing, loading and fallback elements, one load for many views), the SVG
// element's sources and transformation, and the canvas.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/asset_cache/asset_cache.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/img.h"
#include "fendrel/elements/svg.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel/scene/atlas.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"
#include "image/test_pictures.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::size_of;
using testing::test_window;

constexpr const char* k_square_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="24"/></svg>)";

// The span only views the text and leaves out its terminating zero. The callers pass string
// literals, which live as long as the program, so elements may keep the span past the call.
std::span<const std::uint8_t> bytes_of(const char* text) {
  return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

// An image of `frames` frames of `width` × `height` opaque pixels, each shown
// `delay_ms`.
std::shared_ptr<const RenderImage> make_image(std::uint32_t width, std::uint32_t height, std::size_t frames = 1,
                                              std::uint32_t delay_ms = 100, float scale = 1.0f) {
  std::vector<ImageFrame> list;
  for (std::size_t i = 0; i < frames; ++i) {
    ImageFrame frame;
    frame.width = width;
    frame.height = height;
    // There are four bytes to a pixel, and 255 in all of them gives opaque white. The first factor
    // is widened to size_t, so the product is not computed in 32 bits.
    frame.pixels.assign(std::size_t{width} * height * 4, 255);
    frame.delay = {delay_ms, 1};
    list.push_back(std::move(frame));
  }
  // The scale tells how many image pixels make one logical pixel: 200 × 100 pixels at scale 2 are
  // laid out as 100 × 50.
  return std::make_shared<const RenderImage>(std::move(list), scale);
}

// What a frame's scene drew of pictures. Plain value.
struct Drawn {
  std::vector<PolychromeSprite> polychrome;
  std::vector<MonochromeSprite> monochrome;
  std::vector<Path<ScaledPixels>> paths;
  std::vector<Quad> quads;

  // The lists are copied out of the scene, so a Drawn can still be read after the window has
  // cleared or replaced the frame it came from.
  explicit Drawn(const Scene& scene)
      : polychrome(scene.polychrome_sprites().begin(), scene.polychrome_sprites().end()),
        monochrome(scene.monochrome_sprites().begin(), scene.monochrome_sprites().end()),
        paths(scene.paths().begin(), scene.paths().end()),
        quads(scene.quads().begin(), scene.quads().end()) {}
  // These two carry the names that Scene uses, so a test reads a Drawn in the same way as a scene.
  std::span<const PolychromeSprite> polychrome_sprites() const { return polychrome; }
  std::span<const MonochromeSprite> monochrome_sprites() const { return monochrome; }
};

// Whether the atlas holds a tile for `key` (asking builds nothing).
bool atlas_has(PlatformAtlas& atlas, const AtlasKey& key) {
  // The closure runs only if the atlas has no tile for the key, so a set flag means a miss. It
  // hands back no pixels, so the question does not itself put a picture into the atlas.
  bool built = false;
  AtlasTileResult tile = atlas.get_or_insert_with(key, [&]() -> AtlasBuildResult {
    built = true;
    return std::optional<AtlasPixels>();
  });
  return !built && tile && *tile;
}

// A view that renders whatever its current builder makes, inside a root box.
struct Host {
  // The function is called at every render, so a test can change state that the closure shares and
  // see the result at the next draw, without opening another window.
  std::function<AnyElement()> make;
  Div render(Window&, Context<Host>&) { return div().size(size_of(400, 400)).child(make()); }
};

// The arguments are a corner and a size, not two corners: rect(10, 0, 100, 100) reaches from x =
// 10 to x = 110.
Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

class Pictures : public ::testing::Test {
 protected:
  // The logical size stays 400 × 400 and only the scale changes, so expected device values are the
  // logical ones times the scale.
  void at_scale(float scale) { test_window(cx, window).simulate_resize({px(400), px(400)}, scale); }
  // Paints `paint(Window&, App&)` into a cleared next frame and returns it.
  template <class F>
  Drawn paint(F&& paint) {
    return in_window(cx, window, [&](Window& w, App& app) {
      // The closure paints outside a normal draw, straight into the frame being built. Clearing
      // first removes what earlier calls left there, so the counts in a test belong to this call
      // alone. The result is read from the same next frame, since nothing here makes it the
      // rendered one.
      w.next_frame().scene.clear();
      paint(w, app);
      return Drawn(w.next_frame().scene);
    });
  }
  PlatformAtlas& atlas() { return *test_window(cx, window).sprite_atlas(); }

  // The context must stay above the window: members are initialised in the order of their
  // declaration, and the window's initialiser already uses the context.
  TestAppContext cx;
  AnyWindowHandle window =
      open_view<Host>(cx, [](auto&) { return Host{[] { return into_any_element(div()); }}; }, {px(400), px(400)});
};

// ---------------------------------------------------------------------------
// Painting

TEST_F(Pictures, ImagesAreCroppedToTheVisiblePartOfTheirTile) {
  const auto image = make_image(40, 20);
  // The clip and the fitted box go in as logical pixels. Expected back are the part of the tile,
  // counted in pixels of the image, and the place where it is drawn.
  struct Case {
    const char* what;
    Bounds<Pixels> clip;
    Bounds<Pixels> fitted;
    Bounds<DevicePixels> tile;
    Bounds<ScaledPixels> sprite;
  };
  auto tile = [](int x, int y, int w, int h) {
    return Bounds<DevicePixels>{{DevicePixels(x), DevicePixels(y)}, {DevicePixels(w), DevicePixels(h)}};
  };
  auto sprite = [](float x, float y, float w, float h) {
    return Bounds<ScaledPixels>{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
  };
  // In the second case the clip begins at x = 10 and the picture at 0, so columns 10 to 40 remain:
  // 30 columns from column 10. In the third, 40 × 20 pixels fill 80 × 40, two logical pixels to
  // one of the image, so the visible height of 20 takes 10 rows of the tile.
  const Case cases[] = {
      {"inside: the whole tile", rect(0, 0, 100, 100), rect(10, 10, 40, 20), tile(0, 0, 40, 20),
       sprite(10, 10, 40, 20)},
      {"a quarter past the left edge: the right three quarters", rect(10, 0, 100, 100), rect(0, 0, 40, 20),
       tile(10, 0, 30, 20), sprite(10, 0, 30, 20)},
      {"twice the size, cut at the bottom", rect(0, 0, 80, 20), rect(0, 0, 80, 40), tile(0, 0, 40, 10),
       sprite(0, 0, 80, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed ASSERT inside the closure leaves only the closure. The ASSERT on the sprite count
    // after it is what stops the test before the first sprite is read.
    Drawn scene = paint([&](Window& w, App&) { ASSERT_TRUE(w.paint_image(c.clip, c.fitted, {}, image, 0, false)); });
    ASSERT_EQ(scene.polychrome_sprites().size(), 1u);
    const PolychromeSprite& drawn = scene.polychrome_sprites()[0];
    // The tile's origin is compared directly with the crop's offset, which counts on the image's
    // tile starting at (0, 0) in this atlas. The cases share one image, so they share that tile
    // too.
    EXPECT_EQ(drawn.tile.bounds.origin.x.value() - 0, c.tile.origin.x.value());
    EXPECT_EQ(drawn.tile.bounds.origin.y.value(), c.tile.origin.y.value());
    EXPECT_EQ(drawn.tile.bounds.size.width.value(), c.tile.size.width.value());
    EXPECT_EQ(drawn.tile.bounds.size.height.value(), c.tile.size.height.value());
    EXPECT_EQ(drawn.bounds, c.sprite);
  }
}

TEST_F(Pictures, ImagePaintingLimitsRadiiFadesAndSkipsWhatCannotShow) {
  at_scale(2);
  const auto image = make_image(10, 10);
  Drawn scene = paint([&](Window& w, App&) {
    // The 20 × 10 picture lies wholly inside its clip. Its radius of 50 is cut to half the shorter
    // side, 5, and doubled by the scale to 10. In the same way x = 5 becomes 10 and the width of
    // 20 becomes 40.
    w.with_element_opacity(0.5f, [&] {
      ASSERT_TRUE(w.paint_image(rect(0, 0, 100, 100), rect(5, 5, 20, 10), Corners<Pixels>::all(px(50)), image, 0,
                                true));
    });
    // Nothing visible: outside the clip, or an empty picture box.
    ASSERT_TRUE(w.paint_image(rect(0, 0, 10, 10), rect(20, 20, 10, 10), {}, image, 0, false));
    // Having nothing to show is a success, not an error: both calls must return true and yet leave
    // no sprite, which the count of one below confirms.
    ASSERT_TRUE(w.paint_image(rect(0, 0, 10, 10), rect(0, 0, 0, 10), {}, image, 0, false));
  });
  ASSERT_EQ(scene.polychrome_sprites().size(), 1u);
  const PolychromeSprite& drawn = scene.polychrome_sprites()[0];
  EXPECT_EQ(drawn.corner_radii.top_left.value(), 10.0f) << "half the visible part's smaller side, times the scale";
  EXPECT_EQ(drawn.grayscale, 1u);
  EXPECT_EQ(drawn.opacity, 0.5f);
  EXPECT_EQ(drawn.bounds.origin.x.value(), 10.0f);
  EXPECT_EQ(drawn.bounds.size.width.value(), 40.0f);
  EXPECT_TRUE(atlas_has(atlas(), RenderImageParams{image->id(), 0}));
}

TEST_F(Pictures, AFrameIndexPastTheImageStopsWithAMessage) {
  const auto image = make_image(4, 4, 2);
  in_window(cx, window, [&](Window& w, App&) {
    // Frames count from 0, so for two frames the index 2 is the first one out of range. The cast
    // to void discards the result, which is of no interest here.
    EXPECT_FATAL(static_cast<void>(w.paint_image(rect(0, 0, 10, 10), rect(0, 0, 4, 4), {}, image, 2, false)),
                 "image frame index 2 is out of range for an image of 2 frames");
  });
}

TEST_F(Pictures, DroppingAnImageRemovesEveryFrameFromTheAtlas) {
  const auto image = make_image(4, 4, 3);
  paint([&](Window& w, App&) {
    for (std::size_t frame = 0; frame < 3; ++frame)
      ASSERT_TRUE(w.paint_image(rect(0, 0, 10, 10), rect(0, 0, 4, 4), {}, image, frame, false));
  });
  // The frames have an atlas entry each, under the image's id and the frame's index. They are
  // looked up before the drop as well, so their absence afterwards must come from drop_image.
  for (std::uint64_t frame = 0; frame < 3; ++frame)
    EXPECT_TRUE(atlas_has(atlas(), RenderImageParams{image->id(), frame}));
  in_window(cx, window, [&](Window& w, App&) { w.drop_image(image); });
  for (std::uint64_t frame = 0; frame < 3; ++frame)
    EXPECT_FALSE(atlas_has(atlas(), RenderImageParams{image->id(), frame}));
}

TEST_F(Pictures, SvgsAreRasterisedAtTwiceTheirDeviceSizeAndDrawnCentredAtHalf) {
  struct Case {
    float scale;
    Bounds<Pixels> bounds;
    std::int32_t raster;
    Bounds<ScaledPixels> sprite;
  };
  // A side of 16 at scale 1 is 16 device pixels and is rasterised at 32. At scale 2 it is 32
  // device pixels and is rasterised at 64. The sprite keeps the device size, half of the raster.
  const Case cases[] = {
      {1, rect(10, 10, 16, 16), 32, {{ScaledPixels(10), ScaledPixels(10)}, {ScaledPixels(16), ScaledPixels(16)}}},
      {2, rect(10, 10, 16, 16), 64, {{ScaledPixels(20), ScaledPixels(20)}, {ScaledPixels(32), ScaledPixels(32)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    at_scale(c.scale);
    // Both scales use the same key. The raster size is the other part of the atlas key, so the
    // rasters of 32 and 64 pixels are separate entries.
    const SharedString key("square");
    Drawn scene = paint([&](Window& w, App& app) {
      w.with_element_opacity(0.25f, [&] {
        ASSERT_TRUE(w.paint_svg(c.bounds, key, bytes_of(k_square_svg), TransformationMatrix::identity(),
                                Hsla{0.5f, 1, 0.5f, 1}, app));
      });
    });
    ASSERT_EQ(scene.monochrome_sprites().size(), 1u);
    const MonochromeSprite& drawn = scene.monochrome_sprites()[0];
    EXPECT_EQ(drawn.bounds, c.sprite);
    EXPECT_EQ(drawn.tile.bounds.size.width.value(), c.raster);
    // The colour's alpha of 1 is multiplied by the element opacity of 0.25. A monochrome sprite
    // carries the fade in its colour, while a polychrome one has an opacity of its own.
    EXPECT_EQ(drawn.color.a, 0.25f);
    EXPECT_TRUE(atlas_has(atlas(), RenderSvgParams{key, {DevicePixels(c.raster), DevicePixels(c.raster)}}));
  }
}

TEST_F(Pictures, SvgErrorsAreReturnedAndNothingIsDrawn) {
  struct Case {
    const char* what;
    Bounds<Pixels> bounds;
    const char* bytes;
  };
  // The first case has valid bytes, so its empty width alone causes the refusal. The second has a
  // good box and markup that breaks off. The case name serves as the key, which keeps the two from
  // sharing a raster.
  const Case cases[] = {
      {"zero size", rect(0, 0, 0, 16), k_square_svg},
      {"not an SVG", rect(0, 0, 16, 16), "<svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn scene = paint([&](Window& w, App& app) {
      EXPECT_FALSE(w.paint_svg(c.bounds, SharedString(c.what), bytes_of(c.bytes), {}, Hsla::black(), app));
    });
    EXPECT_TRUE(scene.monochrome_sprites().empty());
  }
}

TEST_F(Pictures, PathsTakeTheMaskAndAFadedColourAndAreScaled) {
  at_scale(2);
  PathBuilder builder = PathBuilder::fill();
  builder.move_to({px(0), px(0)});
  builder.line_to({px(50), px(0)});
  builder.line_to({px(0), px(50)});
  builder.close();
  // Building consumes the builder, hence the move. The result may hold an error, so it is checked
  // before the path is taken out of it.
  base::Result<Path<Pixels>> path = std::move(builder).build();
  ASSERT_TRUE(path);
  Drawn scene = paint([&](Window& w, App&) {
    w.with_content_mask(rect(0, 0, 30, 30), [&] {
      // The path is moved into the call and cannot be painted a second time. Mask and opacity
      // apply because the call is made inside both scopes.
      w.with_element_opacity(0.5f, [&] { w.paint_path(std::move(*path), Hsla{0.1f, 1, 0.5f, 0.8f}); });
    });
  });
  ASSERT_EQ(scene.paths.size(), 1u);
  const Path<ScaledPixels>& drawn = scene.paths[0];
  // The mask's 30 becomes 60 at scale 2, and the alpha is 0.8 × 0.5 = 0.4. The path's own width is
  // 50 × 2 = 100: the mask travels with the path and does not shrink its bounds.
  EXPECT_EQ(drawn.content_mask.bounds.size.width.value(), 60.0f);
  EXPECT_FLOAT_EQ(drawn.color.solid.a, 0.4f);
  EXPECT_EQ(drawn.bounds.size.width.value(), 100.0f);
}

TEST_F(Pictures, ImageCachesArePushedOnlyWhenGivenAndPoppedAfter) {
  in_window(cx, window, [&](Window& w, App&) {
    EXPECT_FALSE(w.image_cache());
    w.with_image_cache(std::nullopt, [&] { EXPECT_FALSE(w.image_cache()); });
    // The second member can stay null because no image is loaded inside the scope. The test only
    // asks whether a cache is in place.
    AnyImageCache cache{w.root_view()->entity(), nullptr};
    w.with_image_cache(cache, [&] { EXPECT_TRUE(w.image_cache()); });
    EXPECT_FALSE(w.image_cache());
  });
}

// ---------------------------------------------------------------------------
// The image element's rules

TEST(ImageRules, TheStyleIsCompletedFromTheNaturalSize) {
  struct Case {
    const char* what;
    Length width;
    Length height;
    float natural_width;
    float natural_height;
    float expected_width;                  // negative: left as it was
    std::optional<float> expected_height;  // none: left as it was
  };
  // Two rems of 16 px are 32, and 32 × 50 / 100 gives the height 16. A height of 25 gives the
  // width 25 × 100 / 50 = 50. A fraction is not known in pixels yet, so the other side falls back
  // to its natural length and the fraction itself is kept.
  const Case cases[] = {
      {"both auto", Length(), Length(), 100, 50, 100, 50},
      {"width in rems", Length(rems(2)), Length(), 100, 50, -1, 16},
      {"height in pixels", Length(), Length(px(25)), 100, 50, 50, 25},
      {"width a fraction", Length(relative(0.5f)), Length(), 100, 50, -1, 50},
      {"height a fraction", Length(), Length(relative(0.5f)), 100, 50, 100, std::nullopt},
      {"an empty picture", Length(), Length(), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style style;
    style.size = {c.width, c.height};
    fill_image_style(style, c.natural_width, c.natural_height, px(16));
    if (c.expected_width >= 0) {
      EXPECT_EQ(style.size.width, Length(px(c.expected_width)));
    }
    if (c.expected_height) {
      EXPECT_EQ(style.size.height, Length(px(*c.expected_height)));
    } else {
      EXPECT_EQ(style.size.height, c.height);
    }
    if (c.natural_height > 0) {
      EXPECT_EQ(style.aspect_ratio, c.natural_width / c.natural_height);
    } else {
      EXPECT_FALSE(style.aspect_ratio) << "no ratio of an empty picture";
    }
  }
  // The natural ratio here would be 100 / 50 = 2, so the 3 can only be the value set beforehand.
  Style own;
  own.aspect_ratio = 3.0f;
  fill_image_style(own, 100, 50, px(16));
  EXPECT_EQ(own.aspect_ratio, 3.0f) << "a ratio that the style sets is kept";
}

TEST(ImageRules, AnimationsAdvanceOneFramePerLayoutWithoutDrift) {
  const Instant start{};
  ImgState state;
  EXPECT_FALSE(advance_image_animation(state, 3, 100ms, start)) << "the first layout only starts the clock";
  // At 250 ms the first call moves the base to 100 and the second to 200. The third finds only 50
  // ms left and waits. At 300 ms exactly one delay has passed, which is enough, and frame 2 of 3
  // is followed by frame 0.
  EXPECT_TRUE(advance_image_animation(state, 3, 100ms, start + 250ms));
  EXPECT_EQ(state.frame_index, 1u) << "one frame however long the layout was late";
  EXPECT_EQ(*state.last_frame_time, start + 100ms) << "the time base moves by exactly one delay";
  EXPECT_TRUE(advance_image_animation(state, 3, 100ms, start + 250ms));
  EXPECT_EQ(state.frame_index, 2u);
  EXPECT_FALSE(advance_image_animation(state, 3, 100ms, start + 250ms));
  EXPECT_TRUE(advance_image_animation(state, 3, 100ms, start + 300ms));
  EXPECT_EQ(state.frame_index, 0u) << "wraps to the first frame";

  ImgState zero;
  // Even with a zero delay the first call only starts the clock, so its result is not looked at.
  // The two calls after it advance at the very same instant.
  advance_image_animation(zero, 2, 0ms, start);
  EXPECT_TRUE(advance_image_animation(zero, 2, 0ms, start));
  EXPECT_TRUE(advance_image_animation(zero, 2, 0ms, start)) << "a zero delay advances at every layout";
  ImgState backwards;
  // The clock starts at 1 s and is then asked about an earlier time. The negative difference must
  // not pass for a long wait, so the frame stays.
  advance_image_animation(backwards, 2, 100ms, start + 1s);
  EXPECT_FALSE(advance_image_animation(backwards, 2, 100ms, start)) << "a clock before the start counts as 0";
}

TEST(ImageRules, ObjectFitPlacesDoubleSizePicturesAtTheirLogicalSize) {
  const Bounds<Pixels> box = rect(0, 0, 200, 200);
  const Size<DevicePixels> picture{DevicePixels(64), DevicePixels(32)};
  struct Case {
    ObjectFit fit;
    float scale;
    Bounds<Pixels> expected;
  };
  // At scale 2 the picture is 32 × 16 logical pixels. ScaleDown leaves it so and centres it at
  // (200 − 32) / 2 = 84 and (200 − 16) / 2 = 92. Contain enlarges by 200 / 32 to 200 × 100. Cover
  // enlarges by 200 / 16 to 400 × 200 and overhangs by 100 on the left. None stays in the box's
  // corner, uncentred.
  const Case cases[] = {
      {ObjectFit::None, 2, rect(0, 0, 32, 16)},      {ObjectFit::None, 1, rect(0, 0, 64, 32)},
      {ObjectFit::ScaleDown, 2, rect(84, 92, 32, 16)}, {ObjectFit::Contain, 2, rect(0, 50, 200, 100)},
      {ObjectFit::Cover, 2, rect(-100, 0, 400, 200)},  {ObjectFit::Fill, 2, box},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fit " << int(c.fit.mode) << " scale " << c.scale);
    EXPECT_EQ(fitted_image_bounds(c.fit, box, picture, c.scale), c.expected);
  }
}

// ---------------------------------------------------------------------------
// The image element in views

class ImageElement : public ::testing::Test {
 protected:
  // Shows `make()` in a window and draws one frame.
  void show(std::function<AnyElement()> make) {
    // A call opens another window and makes it the current one, so a test can show several trees
    // in turn and the helpers below read the latest. The builder is moved into the host, which
    // relies on this closure running once.
    window = open_view<Host>(cx, [&](auto&) { return Host{std::move(make)}; }, {px(400), px(400)});
    // Animations hold their frame in an inactive window, so the window is made active before its
    // first draw.
    test_window(cx, *window).simulate_active_status_change(true);
    draw();
  }
  // The forced render draws even if no view was notified. Tests that want to prove a notification
  // request a plain frame instead.
  void draw() { test_window(cx, *window).simulate_request_frame({.must_present = false, .must_render = true}); }
  Drawn scene() {
    // This reads the finished frame of a normal draw, unlike the painting fixture above, which
    // reads the frame still being built.
    return in_window(cx, *window, [](Window& w, App&) { return Drawn(w.rendered_frame().scene); });
  }
  std::vector<PolychromeSprite> sprites() { return scene().polychrome; }
  std::vector<Quad> quads() { return scene().quads; }

  TestAppContext cx;
  // There is no window until a test has called show, and the helpers dereference this without a
  // check.
  std::optional<AnyWindowHandle> window;
};

TEST_F(ImageElement, IsLaidOutAtItsNaturalLogicalSizeAndPaintedWithItsRadii) {
  // The element sets no size, so layout has to take it from the picture: 200 × 100 pixels at scale
  // 2 make 100 × 50.
  const auto image = make_image(200, 100, 1, 100, 2.0f);
  show([image] {
    return into_any_element(img(image).corner_radii(AbsoluteLength(px(8))).background(Fill(Hsla::black())));
  });
  ASSERT_EQ(sprites().size(), 1u);
  // sprites() returns a new vector, so the sprite is copied. A reference into that temporary would
  // dangle after this line.
  const PolychromeSprite sprite = sprites()[0];
  EXPECT_EQ(sprite.bounds.size.width.value(), 100.0f);
  EXPECT_EQ(sprite.bounds.size.height.value(), 50.0f);
  EXPECT_EQ(sprite.corner_radii.top_left.value(), 8.0f);
  ASSERT_EQ(quads().size(), 1u);
  EXPECT_LT(quads()[0].order, sprite.order) << "the picture lies above its background";
}

TEST_F(ImageElement, AnAnimationWithAnIdPlaysAndOneWithoutStaysOnItsFirstFrame) {
  const auto image = make_image(4, 4, 3, 100);
  // Frames have separate tiles, so the tile's id tells which one is on screen. An empty scene
  // fails the check and yields a number instead of reading past the end.
  auto frame_shown = [&] {
    const std::vector<PolychromeSprite> list = sprites();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? ~0u : list[0].tile.tile_id;
  };
  for (bool with_id : {true, false}) {
    SCOPED_TRACE(with_id);
    show([image, with_id] {
      Img element = img(image).size(size_of(4, 4));
      return with_id ? into_any_element(std::move(element).id(ElementId("gif"))) : into_any_element(std::move(element));
    });
    const std::uint32_t first = frame_shown();
    // 150 ms is more than the delay of 100 ms, so one draw is due to move on by a frame. The two
    // runs differ only in the id, which decides whether the tile changes.
    cx.advance_clock(150ms);
    draw();
    EXPECT_EQ(frame_shown() != first, with_id);
  }
}

TEST_F(ImageElement, AStoredFrameIsBroughtIntoRangeOfANewPictureWithFewerFrames) {
  // The zero delay brings the eight frames to the last one without moving the clock. The 100 ms of
  // the other picture keep it from advancing at the draw where it first appears, so only the
  // correction of the index is seen.
  const auto eight = make_image(4, 4, 8, 0);
  const auto three = make_image(4, 4, 3, 100);
  // The closure reads the picture through a shared pointer, so the test can swap it while window
  // and id, and with them the stored frame index, stay the same.
  auto shown = std::make_shared<std::shared_ptr<const RenderImage>>(eight);
  show([shown] { return into_any_element(img(*shown).id(ElementId("gif")).size(size_of(4, 4))); });
  // A zero delay advances one frame at every layout after the first.
  for (int i = 0; i < 7; ++i)
    draw();
  PlatformAtlas& atlas = *test_window(cx, *window).sprite_atlas();
  EXPECT_TRUE(atlas_has(atlas, RenderImageParams{eight->id(), 7}));
  *shown = three;
  draw();
  EXPECT_TRUE(atlas_has(atlas, RenderImageParams{three->id(), 2})) << "frame 7 of 3 is shown as the last one";
  EXPECT_FALSE(atlas_has(atlas, RenderImageParams{three->id(), 0}));
}

TEST_F(ImageElement, ReducedMotionAndAnInactiveWindowHoldTheFrame) {
  // With two frames, a single advance is sure to show a different tile, so an equal id means that
  // the animation did not move.
  const auto image = make_image(4, 4, 2, 100);
  show([image] { return into_any_element(img(image).id(ElementId("gif")).size(size_of(4, 4))); });
  const std::uint32_t first = sprites()[0].tile.tile_id;
  cx.update([](App& app) { app.set_reduced_motion(true); });
  cx.advance_clock(500ms);
  draw();
  EXPECT_EQ(sprites()[0].tile.tile_id, first);
  cx.update([](App& app) { app.set_reduced_motion(false); });
  test_window(cx, *window).simulate_active_status_change(false);
  cx.advance_clock(500ms);
  draw();
  EXPECT_EQ(sprites()[0].tile.tile_id, first);
  // By now 1000 ms have passed since the first draw, ten delays. The draw after reactivation must
  // not use them up: it only sets a new start, and the 100 ms that follow are counted from there.
  test_window(cx, *window).simulate_active_status_change(true);
  draw();
  EXPECT_EQ(sprites()[0].tile.tile_id, first) << "the timing restarts on reactivation";
  cx.advance_clock(100ms);
  draw();
  EXPECT_NE(sprites()[0].tile.tile_id, first) << "a full delay later the frame changes";
}

TEST_F(ImageElement, AFailedImageShowsItsFallbackAndALoadingOneItsLoadingElementAfter200Ms) {
  const Hsla loading_colour{0.3f, 1, 0.5f, 1};
  const Hsla fallback_colour{0.0f, 1, 0.5f, 1};
  // The element needs a function rather than a finished box, since it may have to make the box
  // again for another frame. The hue captured here later identifies which of the two was drawn.
  auto box = [](Hsla colour) {
    return [colour] { return into_any_element(div().size(size_of(10, 10)).background(Fill(colour))); };
  };
  auto colours = [&] {
    std::vector<float> hues;
    for (const Quad& quad : quads())
      hues.push_back(quad.background.solid.h);
    return hues;
  };
  // The file does not exist: the load fails.
  show([&] {
    return into_any_element(img(std::filesystem::path("/nonexistent/picture.png"))
                                .id(ElementId("missing"))
                                .size(size_of(20, 20))
                                .with_loading(box(loading_colour))
                                .with_fallback(box(fallback_colour)));
  });
  EXPECT_TRUE(colours().empty()) << "nothing while loading, before 200 ms";
  // The load has not run until the pending tasks do. Here it fails, and the next draw finds the
  // error and takes the fallback.
  cx.run_until_parked();
  draw();
  EXPECT_EQ(colours(), std::vector<float>{fallback_colour.h});
  EXPECT_TRUE(sprites().empty());

  // Without an id there is no loading element, but the fallback still shows.
  show([&] {
    return into_any_element(img(std::filesystem::path("/nonexistent/other.png"))
                                .size(size_of(20, 20))
                                .with_loading(box(loading_colour))
                                .with_fallback(box(fallback_colour)));
  });
  // One second is well past the 200 ms, so a loading element would be due. Only its hue is
  // counted, so the check holds whether or not the load has already ended and brought up the
  // fallback.
  cx.advance_clock(1s);
  draw();
  const std::vector<float> shown = colours();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), loading_colour.h), 0);
  cx.run_until_parked();
  draw();
  EXPECT_EQ(colours(), std::vector<float>{fallback_colour.h});

  // A source that never finishes.
  show([&] {
    // An empty optional means that there is no result yet, neither a picture nor an error. This
    // source returns it at every call, so the element stays in its loading state and the fallback
    // never gets its turn.
    auto never = std::make_shared<const ImageSource::Custom>(
        [](Window&, App&) -> std::optional<ImageResult> { return std::nullopt; });
    return into_any_element(img(never)
                                .id(ElementId("slow"))
                                .size(size_of(20, 20))
                                .with_loading(box(loading_colour))
                                .with_fallback(box(fallback_colour)));
  });
  const std::uint64_t before = testing::frames_drawn(cx, *window);
  // Pending tasks run before the draw, so whatever falls due at 200 ms has had its chance. One
  // millisecond more, 201 in all, then passes the limit.
  cx.advance_clock(200ms);
  cx.run_until_parked();
  draw();
  EXPECT_TRUE(colours().empty()) << "exactly 200 ms is not yet more than 200 ms";
  cx.advance_clock(1ms);
  draw();
  EXPECT_EQ(colours(), std::vector<float>{loading_colour.h});
  EXPECT_GT(testing::frames_drawn(cx, *window), before);
}

TEST_F(ImageElement, TwoWindowsShowingOneFileStartOneLoadAndBothShowIt) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "fendrel-picture-test.png";
  {
    const test::Bytes png = test::encode_png(1, 1, {255, 0, 0, 255});
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file before a window starts to read it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  auto make = [file] { return into_any_element(img(file).size(size_of(8, 8))); };
  const AnyWindowHandle a = open_view<Host>(cx, [&](auto&) { return Host{make}; });
  const AnyWindowHandle b = open_view<Host>(cx, [&](auto&) { return Host{make}; });
  for (AnyWindowHandle handle : {a, b})
    test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
  // The load is still pending here, and both windows have already asked for the file. The second
  // one must have joined the first one's entry instead of adding its own.
  cx.update([](App& app) { EXPECT_EQ(app.asset_loads().size(), 1u) << "one entry for both windows"; });
  // The counts are taken before the pending tasks run, so any increase comes after the load has
  // finished. The frames requested below are not forced, so a window that was not notified would
  // keep its count.
  const std::uint64_t drawn_a = testing::frames_drawn(cx, a);
  const std::uint64_t drawn_b = testing::frames_drawn(cx, b);
  cx.run_until_parked();
  // Each window is asked for a frame because its view was notified.
  for (AnyWindowHandle handle : {a, b})
    test_window(cx, handle).simulate_request_frame();
  EXPECT_GT(testing::frames_drawn(cx, a), drawn_a);
  EXPECT_GT(testing::frames_drawn(cx, b), drawn_b);
  std::vector<std::uint32_t> tiles;
  for (AnyWindowHandle handle : {a, b})
    in_window(cx, handle, [&](Window& w, App&) {
      // Both windows must show the picture. It suffices that each has one sprite, since nothing
      // else in these views paints an image.
      ASSERT_EQ(w.rendered_frame().scene.polychrome_sprites().size(), 1u);
    });
  // The file goes last, once both windows have loaded and drawn it.
  std::filesystem::remove(file);
}

// ---------------------------------------------------------------------------
// The SVG element

TEST_F(ImageElement, SvgsNeedATextColourPreferTheirBytesAndShareRastersByContent) {
  show([] {
    // The first child has no text colour. The second names an asset that could not be drawn, so
    // its sprite proves that the bytes were used. The third repeats those bytes in a separate
    // element.
    return into_any_element(
        div()
            .child(svg().size(size_of(16, 16)).data(bytes_of(k_square_svg)))
            .child(svg().size(size_of(16, 16)).text_color(Hsla::black()).data(bytes_of(k_square_svg)).with_path(
                SharedString("icons/missing.svg")))
            .child(svg().size(size_of(16, 16)).text_color(Hsla::black()).data(bytes_of(k_square_svg))));
  });
  const std::vector<MonochromeSprite> drawn = scene().monochrome;
  ASSERT_EQ(drawn.size(), 2u) << "the SVG without a colour draws nothing; bytes win over the asset path";
  EXPECT_EQ(drawn[0].tile, drawn[1].tile) << "equal bytes share one raster";
  // The key comes from the content, not from the element: two elements made apart get the same key
  // for equal bytes, and other bytes give another key.
  EXPECT_EQ(svg().data(bytes_of(k_square_svg)).data_key(), svg().data(bytes_of(k_square_svg)).data_key());
  EXPECT_TRUE(svg().data(bytes_of(k_square_svg)).data_key()->view().starts_with("__binary_svg__"));
  EXPECT_NE(svg().data(bytes_of(k_square_svg)).data_key(), svg().data(bytes_of("<svg/>")).data_key());
}

// A box of no width or no height is refused by the renderer: the refusal is
// logged with the place where that SVG was made, nothing is drawn, and the
// rest of the frame is.
TEST_F(ImageElement, AnSvgInAnEmptyBoxLogsTheRefusalWhereItWasMadeAndDrawsNothing) {
  auto made = std::make_shared<std::vector<std::source_location>>();
  show([made] {
    // A rebuild of the view would add its locations to the old ones. Clearing first keeps exactly
    // the two of the latest build.
    made->clear();
    // The two SVGs are made in separate statements on separate lines. Their locations then differ,
    // and the log shows which of them was refused.
    Svg narrow = svg();
    made->push_back(narrow.location());
    Svg flat = svg();
    made->push_back(flat.location());
    return into_any_element(
        div()
            .child(std::move(narrow).size(size_of(0, 16)).text_color(Hsla::black()).data(bytes_of(k_square_svg)))
            .child(std::move(flat).size(size_of(16, 0)).text_color(Hsla::black()).data(bytes_of(k_square_svg)))
            .child(svg().size(size_of(16, 16)).text_color(Hsla::black()).data(bytes_of(k_square_svg))));
  });
  EXPECT_EQ(scene().monochrome.size(), 1u) << "only the SVG with a size";
  std::vector<testing::CapturedLogs::Record> errors;
  // The log may hold other records, so they are filtered by level and target. Their order is kept:
  // the narrow SVG is the first child and must be refused first, which lets the loop compare entry
  // i with location i.
  for (const testing::CapturedLogs::Record& record : cx.logs().records())
    if (record.level == LogLevel::Error && record.target == "fendrel::elements::svg")
      errors.push_back(record);
  ASSERT_EQ(errors.size(), 2u);
  ASSERT_EQ(made->size(), 2u);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i].message, "failed to paint an SVG: can't render at a zero size");
    ASSERT_TRUE(errors[i].location) << "the record names where the SVG was made";
    // The location must be the call of svg() in this test, not a place inside the element or the
    // renderer, so the file is compared as well as the line.
    EXPECT_STREQ(errors[i].location->file_name(), __FILE__);
    EXPECT_EQ(errors[i].location->line(), (*made)[i].line());
    EXPECT_NE((*made)[i].line(), 0u);
  }
  EXPECT_NE((*made)[0].line(), (*made)[1].line());
}

TEST_F(ImageElement, AnSvgFileIsDrawnInTheFirstFrameAfterItsReadAndAReadErrorDrawsNothing) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "fendrel-picture-test-icon.svg";
  // The temporary stream closes the file at the end of the statement, so the text is complete
  // before the view asks for it.
  std::ofstream(file, std::ios::binary) << k_square_svg;
  const std::string path = file.string();
  show([path] {
    return into_any_element(
        div()
            .child(svg().size(size_of(16, 16)).text_color(Hsla::black()).with_file_path(SharedString(path)))
            .child(svg().size(size_of(16, 16)).text_color(Hsla::black()).with_file_path(
                SharedString("/nonexistent/icon.svg"))));
  });
  EXPECT_TRUE(scene().monochrome.empty()) << "nothing while the file is read";
  const std::uint64_t before = testing::frames_drawn(cx, *window);
  cx.run_until_parked();
  // This request does not force a render. A new frame is drawn only if the end of the read
  // notified the view, so the check on the count would fail without that notice.
  test_window(cx, *window).simulate_request_frame();
  EXPECT_GT(testing::frames_drawn(cx, *window), before) << "the view draws again when the read ends";
  EXPECT_EQ(scene().monochrome.size(), 1u) << "the unreadable file draws nothing";
  std::filesystem::remove(file);
}

TEST(SvgTransformation, TurnsAboutTheCentreAndMovesByLogicalPixelsTimesTheScale) {
  const Bounds<Pixels> bounds = rect(10, 10, 20, 20);  // centre (20, 20)
  const float scale = 2;
  const SvgTransformation quarter{{1, 1}, {}, std::numbers::pi_v<float> / 2};
  // In device pixels the centre is (40, 40) and the corner (20, 20), which is (−20, −20) from it.
  // With y pointing down, a quarter turn takes (x, y) to (−y, x), here (20, −20), and so to (60,
  // 20). The tolerance allows for a rotation in floats that is not exact.
  const std::array<float, 2> corner = quarter.into_matrix(bounds, scale).apply(20, 20);  // device top-left
  EXPECT_NEAR(corner[0], 60, 1e-3) << "the top-left corner turns to the top-right";
  EXPECT_NEAR(corner[1], 20, 1e-3);
  const std::array<float, 2> centre = quarter.into_matrix(bounds, scale).apply(40, 40);
  EXPECT_NEAR(centre[0], 40, 1e-3) << "the centre stays";
  const SvgTransformation moved{{1, 1}, {px(10), px(0)}, 0};
  // The move of 10 logical pixels is 20 device pixels at scale 2, so x goes from 40 to 60 and y
  // keeps its 40.
  const std::array<float, 2> shifted = moved.into_matrix(bounds, scale).apply(40, 40);
  EXPECT_NEAR(shifted[0], 60, 1e-3);
  EXPECT_NEAR(shifted[1], 40, 1e-3);
}

// ---------------------------------------------------------------------------
// The canvas

TEST_F(ImageElement, ACanvasHandsItsPrepaintValueToPaintBetweenBackgroundAndBorder) {
  std::vector<std::string> calls;
  show([&] {
    return into_any_element(
        canvas(
            [&](Bounds<Pixels> bounds, Window&, App&) {
              calls.push_back("prepaint " + std::to_string(int(bounds.size.width.value())));
              // The return value sets the type of the state: an int here, which the second closure
              // receives by reference.
              return 42;
            },
            [&](Bounds<Pixels> bounds, int& value, Window& window, App&) {
              calls.push_back("paint " + std::to_string(value));
              window.paint_quad({bounds, {}, solid_background(Hsla{0.5f, 1, 0.5f, 1}), {}, {}});
            })
            .size(size_of(30, 20))
            .background(Fill(Hsla{0.1f, 1, 0.5f, 1}))
            .border_widths(AbsoluteLength(px(2)))
            .border_color(Hsla{0.9f, 1, 0.5f, 1}));
  });
  // The whole list is compared, so it fixes the order and that both closures ran once. The 30 is
  // the full width of the box: the borders of 2 px are not taken off.
  EXPECT_EQ(calls, (std::vector<std::string>{"prepaint 30", "paint 42"}));
  const std::vector<Quad> drawn = quads();
  ASSERT_GE(drawn.size(), 3u);
  std::vector<float> hues;
  std::vector<Quad> sorted = drawn;
  // The scene's list need not be in painting order, so a copy is sorted by the order numbers. The
  // stable sort leaves quads of equal order as they were.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Quad& a, const Quad& b) { return a.order < b.order; });
  EXPECT_EQ(sorted.front().background.solid.h, 0.1f) << "the background is under what the closure draws";
  EXPECT_EQ(sorted[1].background.solid.h, 0.5f);
  EXPECT_EQ(sorted.back().border_color.h, 0.9f) << "the border is over it";

  calls.clear();
  show([&] {
    // This prepaint closure returns nothing, so the paint closure takes a NoState in place of a
    // value.
    return into_any_element(canvas([&](Bounds<Pixels>, Window&, App&) { calls.push_back("prepaint"); },
                                   [&](Bounds<Pixels> bounds, NoState&, Window&, App&) {
                                     // The width goes into the recorded text, which shows that
                                     // paint was called with the empty bounds and not with some
                                     // substitute size.
                                     calls.push_back(bounds.size.width.value() == 0 ? "paint empty" : "paint");
                                   })
                                .size(size_of(0, 0)));
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"prepaint", "paint empty"})) << "zero-size bounds still call both";
}

}  // namespace
}  // namespace fendrel
