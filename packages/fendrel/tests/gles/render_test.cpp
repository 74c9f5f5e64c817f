// Pixel tests of the GLES renderer: a headless GPU window draws each demo
// scene and the frame is compared with a reference picture; foreign GL state
// between frames changes nothing; batches become one draw each.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "base/system.h"
#include "demo_scenes.h"
#include "fendrel/gles/atlas.h"
#include "fendrel/gles/program.h"
#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/scene/scene.h"
#include "fendrel/scene/scene_changes.h"
#include "support/reference_picture.h"

namespace fendrel {
namespace {

namespace fs = std::filesystem;
using testing::expect_matches_reference;
using testing::k_channel_tolerance;

std::unique_ptr<headless::HeadlessWindow> open_gpu_window(Size<Pixels> size, float scale,
                                                         bool rasterise_when_read = false) {
  WindowParams params;
  params.bounds = {{}, size};
  base::Result<std::unique_ptr<headless::HeadlessWindow>> window = headless::HeadlessWindow::create(
      WindowId{1, 1}, params, {headless::Rendering::Gpu, scale, {0, 0, 0, 0}, rasterise_when_read}, nullptr);
  if (!window) {
    ADD_FAILURE() << "no headless GPU window: " << window.error().message;
    return nullptr;
  }
  return std::move(*window);
}

// One demo scene at one scale.
struct RenderCase {
  const char* scene;
  float scale;
  const char* reference;
};

void PrintTo(const RenderCase& render_case, std::ostream* out) {
  *out << render_case.scene << " at " << render_case.scale << "x";
}

class DemoSceneRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(DemoSceneRender, MatchesReference) {
  const RenderCase& param = GetParam();
  const demo::DemoScene* demo_scene = demo::find_demo_scene(param.scene);
  ASSERT_NE(demo_scene, nullptr);
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window(demo_scene->size, param.scale);
  ASSERT_NE(window, nullptr);
  Scene scene;
  base::Result<void> painted = demo::paint_demo_scene(*demo_scene, scene, *window->sprite_atlas(), param.scale,
                                                      demo_scene->size, demo::default_assets_folder());
  ASSERT_TRUE(painted) << painted.error().message;
  window->draw(scene);
  ASSERT_FALSE(window->last_draw_error()) << *window->last_draw_error();
  base::Result<headless::Pixmap> pixels = window->read_pixels();
  ASSERT_TRUE(pixels) << pixels.error().message;
  EXPECT_EQ(pixels->width(), static_cast<std::int32_t>(demo_scene->size.width.value() * param.scale));
  expect_matches_reference(*pixels, param.reference);
}

// A window that rasterises only what is read keeps each frame as a copy of
// its scene: the picture read after two frames is the second's, exactly as
// drawn at once, for every kind of primitive.
TEST_P(DemoSceneRender, ARasterisedWhenReadWindowShowsItsLastFrame) {
  const RenderCase& param = GetParam();
  const demo::DemoScene* demo_scene = demo::find_demo_scene(param.scene);
  ASSERT_NE(demo_scene, nullptr);
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window(demo_scene->size, param.scale, true);
  ASSERT_NE(window, nullptr);
  const char* before = std::string_view(param.scene) == "quads" ? "shadows" : "quads";
  for (const char* name : {before, param.scene}) {
    const demo::DemoScene* drawn = demo::find_demo_scene(name);
    ASSERT_NE(drawn, nullptr);
    Scene scene;
    base::Result<void> painted = demo::paint_demo_scene(*drawn, scene, *window->sprite_atlas(), param.scale,
                                                        demo_scene->size, demo::default_assets_folder());
    ASSERT_TRUE(painted) << painted.error().message;
    window->draw(scene);
  }
  ASSERT_FALSE(window->last_draw_error()) << *window->last_draw_error();
  base::Result<headless::Pixmap> pixels = window->read_pixels();
  ASSERT_TRUE(pixels) << pixels.error().message;
  expect_matches_reference(*pixels, param.reference);
}

// Where two pictures of one size first differ, as "x, y: one / other".
std::string first_difference(const headless::Pixmap& one, const headless::Pixmap& other) {
  for (std::int32_t y = 0; y < one.height(); ++y)
    for (std::int32_t x = 0; x < one.width(); ++x) {
      std::span<const std::uint8_t, 4> a = one.pixel(x, y);
      std::span<const std::uint8_t, 4> b = other.pixel(x, y);
      if (!std::equal(a.begin(), a.end(), b.begin()))
        return fmt::format("{}, {}: {} / {}", x, y, fmt::join(a, " "), fmt::join(b, " "));
    }
  return "nowhere";
}

// A frame drawn only where its scene differs from the last one, over the
// last one's pixels, is the frame drawn whole, pixel for pixel: two small
// marks come and go over every kind of primitive, and each frame draws only
// the areas the comparison gives.
TEST_P(DemoSceneRender, DrawingOnlyWhatChangedGivesTheWholePicture) {
  const RenderCase& param = GetParam();
  const demo::DemoScene* demo_scene = demo::find_demo_scene(param.scene);
  ASSERT_NE(demo_scene, nullptr);
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window(demo_scene->size, param.scale);
  ASSERT_NE(window, nullptr);
  headless::GpuCanvas& canvas = *window->canvas();
  const Size<DevicePixels> size = canvas.size();
  Scene plain;
  ASSERT_TRUE(demo::paint_demo_scene(*demo_scene, plain, *window->sprite_atlas(), param.scale, demo_scene->size,
                                     demo::default_assets_folder()));
  // The same scene with a caret-like bar and a small translucent block on top.
  Scene marked;
  marked.replay(0, plain.paint_operations().size(), plain);
  const float w = static_cast<float>(size.width.value());
  const float h = static_cast<float>(size.height.value());
  Quad bar;
  bar.bounds = {{ScaledPixels(w * 0.5f), ScaledPixels(h * 0.4f)}, {ScaledPixels(2 * param.scale), ScaledPixels(h * 0.2f)}};
  bar.content_mask = {{{}, {ScaledPixels(w), ScaledPixels(h)}}};
  bar.background = solid_background(hsla(0.6f, 0.8f, 0.4f, 1));
  marked.insert_primitive(bar);
  Quad block = bar;
  block.bounds = {{ScaledPixels(w * 0.2f), ScaledPixels(h * 0.6f)}, {ScaledPixels(w * 0.15f), ScaledPixels(h * 0.15f)}};
  block.background = solid_background(hsla(0.1f, 0.8f, 0.5f, 0.5f));
  block.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(4));
  marked.insert_primitive(block);
  marked.finish();

  const Rgba clear{0, 0, 0, 0};
  auto whole_picture = [&](const Scene& scene) {
    EXPECT_TRUE(canvas.draw(scene, clear));
    base::Result<headless::Pixmap> pixels = canvas.read_pixels();
    EXPECT_TRUE(pixels) << pixels.error().message;
    return std::move(*pixels);
  };
  const headless::Pixmap plain_whole = whole_picture(plain);
  const headless::Pixmap marked_whole = whole_picture(marked);

  SceneChanges changes;
  ASSERT_TRUE(canvas.draw(plain, clear));
  (void)changes.compare(plain, size);
  for (const Scene* next : {&marked, &plain, &marked}) {
    std::span<const Bounds<DevicePixels>> areas = changes.compare(*next, size);
    ASSERT_FALSE(areas.empty());
    ASSERT_TRUE(canvas.make_current());
    ASSERT_TRUE(canvas.renderer().draw(*next, {canvas.framebuffer(), size, clear, areas}));
    // Where the marks split a batch of paths, the whole batch's box is drawn.
    if (plain.paths().empty()) {
      EXPECT_LT(canvas.renderer().last_frame().pixels_drawn,
                static_cast<std::int64_t>(size.width.value()) * size.height.value() / 4);
    }
    base::Result<headless::Pixmap> pixels = canvas.read_pixels();
    ASSERT_TRUE(pixels) << pixels.error().message;
    const headless::Pixmap& whole = next == &plain ? plain_whole : marked_whole;
    EXPECT_TRUE(*pixels == whole) << "the frame drawn in parts differs from the frame drawn whole, first at "
                                  << first_difference(*pixels, whole);
  }
}

const RenderCase k_render_cases[] = {
    {"quads", 1, "quads"},           {"quads", 2, "quads@2x"},  // radii, borders and dashes at a higher scale
    {"gradients", 1, "gradients"},   {"patterns", 1, "patterns"},
    {"shadows", 1, "shadows"},       {"shadows", 2, "shadows@2x"},  // blur scales with the window
    {"underlines", 1, "underlines"}, {"mask-sprite", 1, "mask-sprite"},
    {"png-sprite", 1, "png-sprite"}, {"path", 1, "path"},
    {"clipping", 1, "clipping"},
};

INSTANTIATE_TEST_SUITE_P(DemoScenes, DemoSceneRender, ::testing::ValuesIn(k_render_cases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                           std::string name = info.param.reference;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// Every demo scene has a case above.
TEST(DemoSceneRender, EverySceneIsCovered) {
  for (const demo::DemoScene& scene : demo::demo_scenes()) {
    bool covered = false;
    for (const RenderCase& render_case : k_render_cases)
      covered = covered || std::string_view(render_case.scene) == scene.name;
    EXPECT_TRUE(covered) << scene.name;
  }
}

// Paints `name` into a fresh scene for `window`.
void paint(headless::HeadlessWindow& window, Scene& scene, const char* name) {
  const demo::DemoScene* demo_scene = demo::find_demo_scene(name);
  ASSERT_NE(demo_scene, nullptr);
  base::Result<void> painted = demo::paint_demo_scene(*demo_scene, scene, *window.sprite_atlas(), window.scale_factor(),
                                                      window.content_size(), demo::default_assets_folder());
  ASSERT_TRUE(painted) << painted.error().message;
}

// Other code sharing the context leaves blending, scissoring, its own
// program, vertex array, buffers and textures behind; the next frame is the
// same.
TEST(RendererState, ForeignGlStateBetweenFramesChangesNothing) {
  const char* const scenes[] = {"clipping", "png-sprite", "path"};
  for (const char* name : scenes) {
    SCOPED_TRACE(name);
    std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window({Pixels(240), Pixels(160)}, 1);
    ASSERT_NE(window, nullptr);
    Scene scene;
    paint(*window, scene, name);
    window->draw(scene);
    base::Result<headless::Pixmap> first = window->read_pixels();
    ASSERT_TRUE(first) << first.error().message;

    headless::GpuCanvas& canvas = *window->canvas();
    ASSERT_TRUE(canvas.make_current());
    const gles::GlFunctions& gl = canvas.renderer().gl();
    base::Result<gles::GlProgram> foreign =
        gles::link_program(gl, "foreign", {"#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n"},
                           {"#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() "
                            "{ o = vec4(1.0, 0.0, 1.0, 1.0); }\n"});
    ASSERT_TRUE(foreign) << foreign.error().message;
    gles::GlTexture texture = gles::make_texture(gl);
    gles::GlBuffer buffer = gles::make_buffer(gl);
    gles::GlVertexArray vertex_array = gles::make_vertex_array(gl);
    gl.BindVertexArray(vertex_array.name());
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer.name());
    gl.UseProgram(foreign->name());
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_ZERO, GL_ONE, GL_ONE, GL_ZERO);
    gl.BlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(3, 3, 5, 5);
    gl.Enable(GL_CULL_FACE);
    gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    gl.Viewport(10, 10, 20, 20);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
      gl.ActiveTexture(unit);
      gl.BindTexture(GL_TEXTURE_2D, texture.name());
    }
    gl.ActiveTexture(GL_TEXTURE3);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    // A fresh scene, so that sprites upload nothing new.
    Scene again;
    paint(*window, again, name);
    window->draw(again);
    ASSERT_FALSE(window->last_draw_error()) << *window->last_draw_error();
    base::Result<headless::Pixmap> second = window->read_pixels();
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_TRUE(*first == *second) << "the frames differ after foreign GL state";
    ASSERT_TRUE(canvas.make_current());
  }
}

// Quads that overlap nothing share an order: one batch, one instanced draw,
// whatever their number; a sprite page change starts a new batch.
TEST(RendererState, OneDrawPerBatch) {
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window({Pixels(64), Pixels(64)}, 1);
  ASSERT_NE(window, nullptr);
  Scene scene;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      Quad quad;
      quad.bounds = {{ScaledPixels(i * 8.0f), ScaledPixels(j * 8.0f)}, {ScaledPixels(6), ScaledPixels(6)}};
      quad.content_mask = {{{}, {ScaledPixels(64), ScaledPixels(64)}}};
      quad.background = solid_background(hsla(0.3f, 0.5f, 0.5f, 1));
      scene.insert_primitive(quad);
    }
  }
  scene.finish();
  window->draw(scene);
  ASSERT_FALSE(window->last_draw_error()) << *window->last_draw_error();
  gles::FrameStats stats = window->canvas()->renderer().last_frame();
  EXPECT_EQ(stats.batch_count, 1u);
  EXPECT_EQ(stats.draw_calls, 1u);
  base::Result<headless::Pixmap> pixels = window->read_pixels();
  ASSERT_TRUE(pixels);
  // Inside the first quad, and in the gap beside it.
  EXPECT_EQ(pixels->pixel(2, 2)[3], 255);
  EXPECT_EQ(pixels->pixel(7, 2)[3], 0);
}

// Drawing an area draws only the instances that can reach it: of one batch
// of two rows of 32 quads, an area inside the first quad is one draw, an
// area over the first two quads of the first row one draw of both, an area
// over the first quad of each row two draws (the 31 between are left out),
// an area in a gap that no quad reaches, a pixel's slack beside each, none;
// and each such frame, drawn over the last, is the whole picture.
TEST(RendererState, AnAreaDrawsOnlyTheInstancesThatReachIt) {
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window({Pixels(256), Pixels(16)}, 1);
  ASSERT_NE(window, nullptr);
  headless::GpuCanvas& canvas = *window->canvas();
  const Size<DevicePixels> size = canvas.size();
  Scene scene;
  // Quad j * 32 + i stands at (8i, 8j), 5 pixels a side, 3 apart.
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 32; ++i) {
      Quad quad;
      quad.bounds = {{ScaledPixels(i * 8.0f), ScaledPixels(j * 8.0f)}, {ScaledPixels(5), ScaledPixels(5)}};
      quad.content_mask = {{{}, {ScaledPixels(256), ScaledPixels(16)}}};
      quad.background = solid_background(hsla(0.3f, 0.5f, 0.5f, 1));
      quad.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(2));
      scene.insert_primitive(quad);
    }
  }
  scene.finish();
  const Rgba clear{0, 0, 0, 0};
  ASSERT_TRUE(canvas.draw(scene, clear));
  ASSERT_EQ(canvas.renderer().last_frame().draw_calls, 1u);
  base::Result<headless::Pixmap> whole = canvas.read_pixels();
  ASSERT_TRUE(whole) << whole.error().message;

  auto area = [](int x, int y, int width, int height) {
    return Bounds<DevicePixels>{{DevicePixels(x), DevicePixels(y)}, {DevicePixels(width), DevicePixels(height)}};
  };
  struct Case {
    const char* why;
    Bounds<DevicePixels> area;
    std::size_t draw_calls;
  };
  const Case cases[] = {
      {"inside the first quad", area(1, 1, 3, 3), 1},
      {"over the first two quads of the first row", area(1, 1, 12, 3), 1},
      {"over the first quad of each row", area(1, 1, 3, 12), 2},
      {"in the gap right of the first quad", area(6, 0, 1, 16), 0},
      {"the whole target", area(0, 0, 256, 16), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(canvas.make_current());
    const Bounds<DevicePixels> areas[] = {c.area};
    ASSERT_TRUE(canvas.renderer().draw(scene, {canvas.framebuffer(), size, clear, areas}));
    EXPECT_EQ(canvas.renderer().last_frame().draw_calls, c.draw_calls);
    base::Result<headless::Pixmap> pixels = canvas.read_pixels();
    ASSERT_TRUE(pixels) << pixels.error().message;
    EXPECT_TRUE(*pixels == *whole) << "first at " << first_difference(*pixels, *whole);
  }
}

// Colours mix where they should: gradients in linear sRGB or Oklab, and
// translucent colours blend in sRGB-encoded space.
TEST(RendererColor, GradientsMixInTheirSpaceAndBlendingIsInEncodedSpace) {
  struct Case {
    const char* why;
    Background background;
    std::array<int, 3> expected;  // the middle pixel over opaque black
  };
  LinearColorStop red = linear_color_stop(hsla(0, 1, 0.5f, 1), 0);
  LinearColorStop blue = linear_color_stop(hsla(2.0f / 3, 1, 0.5f, 1), 1);
  const Case cases[] = {
      {"linear sRGB midpoint of red and blue", linear_gradient(90, red, blue, ColorSpace::Srgb), {187, 0, 188}},
      {"Oklab midpoint of red and blue", linear_gradient(90, red, blue, ColorSpace::Oklab), {139, 83, 163}},
      {"half-transparent white over black", solid_background(hsla(0, 0, 1, 0.5f)), {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window({Pixels(100), Pixels(4)}, 1);
    ASSERT_NE(window, nullptr);
    Scene scene;
    Quad quad;
    quad.bounds = {{}, {ScaledPixels(100), ScaledPixels(4)}};
    quad.content_mask = {quad.bounds};
    quad.background = solid_background(hsla(0, 0, 0, 1));
    scene.insert_primitive(quad);
    quad.background = c.background;
    scene.insert_primitive(quad);
    scene.finish();
    window->draw(scene);
    base::Result<headless::Pixmap> pixels = window->read_pixels();
    ASSERT_TRUE(pixels) << pixels.error().message;
    std::span<const std::uint8_t, 4> middle = pixels->pixel(50, 2);
    for (std::size_t channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(middle[channel], c.expected[channel], k_channel_tolerance) << "channel " << channel;
    EXPECT_EQ(middle[3], 255);
  }
}

// Tiles placed between frames reach the GPU: a new page, a tile added to a
// page already uploaded, and a page that grew and was uploaded again.
TEST(RendererAtlas, TilesAddedBetweenFramesAreUploaded) {
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window({Pixels(32), Pixels(16)}, 1);
  ASSERT_NE(window, nullptr);
  PlatformAtlas& atlas = *window->sprite_atlas();
  // Pictures are blue, green, red, alpha.
  auto solid_tile = [&](std::uint64_t id, std::int32_t width, std::int32_t height,
                        std::array<std::uint8_t, 4> bgra) -> AtlasTile {
    Size<DevicePixels> size{DevicePixels(width), DevicePixels(height)};
    AtlasTileResult tile = atlas.get_or_insert_with(AtlasKey(RenderImageParams{id, 0}), [&]() -> AtlasBuildResult {
      std::vector<std::uint8_t> bytes;
      for (std::int32_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), bgra.begin(), bgra.end());
      return std::optional<AtlasPixels>(AtlasPixels::owned(size, std::move(bytes)));
    });
    EXPECT_TRUE(tile && *tile);
    return tile && *tile ? **tile : AtlasTile{};
  };
  auto draw_tiles = [&](std::span<const AtlasTile> tiles) {
    Scene scene;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      PolychromeSprite sprite;
      sprite.bounds = {{ScaledPixels(2 + 8.0f * float(i)), ScaledPixels(2)}, {ScaledPixels(4), ScaledPixels(4)}};
      sprite.content_mask = {{{}, {ScaledPixels(32), ScaledPixels(16)}}};
      sprite.tile = tiles[i];
      scene.insert_primitive(sprite);
    }
    scene.finish();
    window->draw(scene);
    base::Result<headless::Pixmap> pixels = window->read_pixels();
    EXPECT_TRUE(pixels);
    return pixels ? *pixels : headless::Pixmap{};
  };
  auto rgb = [](const headless::Pixmap& pixmap, std::int32_t x) {
    std::span<const std::uint8_t, 4> p = pixmap.pixel(x, 3);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  using Rgb = std::array<int, 3>;

  AtlasTile red = solid_tile(1, 4, 4, {0, 0, 255, 255});
  headless::Pixmap first = draw_tiles(std::array{red});
  EXPECT_EQ(rgb(first, 3), (Rgb{255, 0, 0}));

  AtlasTile green = solid_tile(2, 4, 4, {0, 255, 0, 255});
  ASSERT_EQ(green.texture_id, red.texture_id);
  headless::Pixmap second = draw_tiles(std::array{red, green});
  EXPECT_EQ(rgb(second, 3), (Rgb{255, 0, 0}));
  EXPECT_EQ(rgb(second, 11), (Rgb{0, 255, 0}));

  // Larger than the room the first page has left, though not than the page:
  // the page grows and is uploaded whole again.
  constexpr std::int32_t k_large = gles::Atlas::k_initial_page_size - 4;
  AtlasTile wide = solid_tile(3, k_large, k_large, {255, 0, 0, 255});
  AtlasTile blue = solid_tile(4, 4, 4, {255, 0, 0, 255});
  ASSERT_EQ(wide.texture_id, red.texture_id);
  headless::Pixmap third = draw_tiles(std::array{red, green, blue});
  EXPECT_EQ(rgb(third, 3), (Rgb{255, 0, 0}));
  EXPECT_EQ(rgb(third, 11), (Rgb{0, 255, 0}));
  EXPECT_EQ(rgb(third, 19), (Rgb{0, 0, 255}));
}

// A frame of the wrong size reports the reason instead of drawing.
TEST(RendererState, EmptyTargetIsAnError) {
  std::unique_ptr<headless::HeadlessWindow> window = open_gpu_window({Pixels(16), Pixels(16)}, 1);
  ASSERT_NE(window, nullptr);
  Scene scene;
  scene.finish();
  ASSERT_TRUE(window->canvas()->make_current());
  base::Result<void> drawn =
      window->canvas()->renderer().draw(scene, gles::RenderTarget{window->canvas()->framebuffer(), {}, {}, {}});
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().message, "cannot draw into a target of 0×0 pixels");
}

// Runs fendrel-demo with `arguments`; its exit status, or -1 when it did not
// exit.
int run_demo(std::vector<std::string> arguments) {
  std::string program = FENDREL_DEMO;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const char* const candidates[] = {program.c_str()};
  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = environ;
  setup.stdin_fd = STDIN_FILENO;
  setup.stdout_fd = STDOUT_FILENO;
  setup.stderr_fd = STDERR_FILENO;
  std::expected<base::system::Started, base::system::StartFailure> child = base::system::fork_exec(setup);
  if (!child) {
    ADD_FAILURE() << child.error().error.message;
    return -1;
  }
  base::Result<base::system::WaitStatus> waited = base::system::waitpid(child->pid);
  if (!waited || !WIFEXITED(waited->status))
    return -1;
  return WEXITSTATUS(waited->status);
}

// The tool writes what the pixel tests compare, and refuses what it cannot do.
TEST(DemoTool, WritesTheSceneAsAPng) {
  fs::path output = fs::path(FENDREL_RENDER_OUTPUT) / "demo-tool";
  fs::create_directories(output);
  fs::path png = output / "quads@2x.png";
  fs::remove(png);
  ASSERT_EQ(run_demo({"--headless", "--png", png.string(), "--scene", "quads", "--scale", "2"}), 0);
  base::Result<headless::Pixmap> written = headless::read_png(png);
  ASSERT_TRUE(written) << written.error().message;
  expect_matches_reference(*written, "quads@2x");
}

TEST(DemoTool, RefusesUnknownScenesAndBadSizes) {
  EXPECT_EQ(run_demo({"--headless", "--png", "/dev/null", "--scene", "nothing"}), 1);
  EXPECT_EQ(run_demo({"--headless", "--png", "/dev/null", "--size", "0x10"}), 1);
  EXPECT_EQ(run_demo({"--headless"}), 1);
}

}  // namespace
}  // namespace fendrel
