// The renderer against a recording stand-in for the GL driver: each batch is
// one instanced draw of four-vertex strips whose attributes point at the
// record fields of the batch's first record, the state it relies on is set
// every frame, each program is linked by the first frame that uses it, and a
// frame in steady state allocates nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/color/background.h"
#include "fendrel/gles/renderer.h"
#include "fendrel/scene/scene.h"
#include "fendrel/shared_string/shared_string.h"

#if defined(__SANITIZE_ADDRESS__)
// Counts the allocations made on the thread that asks: the sanitizer runtime
// calls these hooks, when a program defines them, on every allocation and
// release.
static thread_local bool t_counting_allocations = false;
static thread_local std::size_t t_allocations = 0;
extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t) {
  if (t_counting_allocations)
    ++t_allocations;
}
extern "C" void __sanitizer_free_hook(const volatile void*) {}
#endif

namespace fendrel::gles {
namespace {

// What the stand-in driver saw. Reset by each test.
struct Recording {
  struct Draw {
    GLenum mode;
    GLint first;
    GLsizei count;
    GLsizei instances;
    GLuint program;
    // Where each attribute location pointed when the draw was made.
    std::map<GLuint, std::uintptr_t> offsets;
  };
  // Recording draws allocates; the allocation test counts them instead.
  bool keep_draws = true;
  std::size_t draw_count = 0;
  std::vector<Draw> draws;
  std::map<GLuint, std::uintptr_t> offsets;
  GLuint program = 0;
  GLuint next_name = 1;
  std::vector<GLenum> enabled;
  std::vector<GLenum> disabled;
  // Links from here on fail, as a driver that rejects a program would.
  bool links_fail = false;
  std::size_t links = 0;
  // Times the driver was told that the shader compiler's resources may go.
  std::size_t compiler_releases = 0;
  // What glGetError answers, every time, from here on.
  GLenum error = GL_NO_ERROR;
  GLint max_texture_size = 4096;
  // Textures given data whole (a new or regrown page) and textures deleted.
  std::size_t texture_images = 0;
  std::size_t textures_deleted = 0;
};

Recording& recording() {
  static Recording instance;
  return instance;
}

// A do-nothing entry point of any signature, answering zero.
template <class F>
struct Stub;
template <class R, class... A>
struct Stub<R (*)(A...)> {
  static R call(A...) {
    if constexpr (!std::is_void_v<R>)
      return R{};
  }
};

void GL_APIENTRY get_integer(GLenum name, GLint* value) {
  switch (name) {
    case GL_MAJOR_VERSION: *value = 3; return;
    case GL_MAX_TEXTURE_SIZE: *value = recording().max_texture_size; return;
    case GL_MAX_SAMPLES: *value = 4; return;
    case GL_MAX_VERTEX_ATTRIBS: *value = 16; return;
    default: *value = 0; return;
  }
}
const GLubyte* GL_APIENTRY get_string(GLenum) { return reinterpret_cast<const GLubyte*>("OpenGL ES 3.0 stand-in"); }
void GL_APIENTRY get_shader(GLuint, GLenum name, GLint* value) { *value = name == GL_COMPILE_STATUS ? GL_TRUE : 0; }
void GL_APIENTRY get_program(GLuint, GLenum name, GLint* value) {
  *value = name == GL_LINK_STATUS ? (recording().links_fail ? GL_FALSE : GL_TRUE) : 0;
}
void GL_APIENTRY link_program(GLuint) { ++recording().links; }
void GL_APIENTRY release_shader_compiler() { ++recording().compiler_releases; }
GLuint GL_APIENTRY create_shader(GLenum) { return recording().next_name++; }
GLuint GL_APIENTRY create_program() { return recording().next_name++; }
void GL_APIENTRY generate(GLsizei count, GLuint* names) {
  for (GLsizei i = 0; i < count; ++i)
    names[i] = recording().next_name++;
}
GLenum GL_APIENTRY framebuffer_status(GLenum) { return GL_FRAMEBUFFER_COMPLETE; }
void GL_APIENTRY use_program(GLuint program) { recording().program = program; }
void GL_APIENTRY enable(GLenum capability) {
  if (recording().keep_draws)
    recording().enabled.push_back(capability);
}
void GL_APIENTRY disable(GLenum capability) {
  if (recording().keep_draws)
    recording().disabled.push_back(capability);
}
void record_offset(GLuint location, const void* offset) {
  if (recording().keep_draws)
    recording().offsets[location] = reinterpret_cast<std::uintptr_t>(offset);
}
void GL_APIENTRY attribute_pointer(GLuint location, GLint, GLenum, GLboolean, GLsizei, const void* offset) {
  record_offset(location, offset);
}
void GL_APIENTRY integer_attribute_pointer(GLuint location, GLint, GLenum, GLsizei, const void* offset) {
  record_offset(location, offset);
}
void record_draw(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  Recording& r = recording();
  ++r.draw_count;
  if (r.keep_draws)
    r.draws.push_back({mode, first, count, instances, r.program, r.offsets});
}
void GL_APIENTRY draw_instanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
  record_draw(mode, first, count, instances);
}
void GL_APIENTRY draw_arrays(GLenum mode, GLint first, GLsizei count) { record_draw(mode, first, count, 1); }

GLenum GL_APIENTRY get_error() { return recording().error; }
void GL_APIENTRY texture_image(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {
  ++recording().texture_images;
}
void GL_APIENTRY delete_textures(GLsizei count, const GLuint*) { recording().textures_deleted += count; }

void* recording_loader(const char* name) {
  const std::pair<const char*, void*> overrides[] = {
      {"glGetIntegerv", reinterpret_cast<void*>(&get_integer)},
      {"glGetString", reinterpret_cast<void*>(&get_string)},
      {"glGetShaderiv", reinterpret_cast<void*>(&get_shader)},
      {"glGetProgramiv", reinterpret_cast<void*>(&get_program)},
      {"glLinkProgram", reinterpret_cast<void*>(&link_program)},
      {"glReleaseShaderCompiler", reinterpret_cast<void*>(&release_shader_compiler)},
      {"glCreateShader", reinterpret_cast<void*>(&create_shader)},
      {"glCreateProgram", reinterpret_cast<void*>(&create_program)},
      {"glGenBuffers", reinterpret_cast<void*>(&generate)},
      {"glGenTextures", reinterpret_cast<void*>(&generate)},
      {"glGenVertexArrays", reinterpret_cast<void*>(&generate)},
      {"glGenFramebuffers", reinterpret_cast<void*>(&generate)},
      {"glGenRenderbuffers", reinterpret_cast<void*>(&generate)},
      {"glCheckFramebufferStatus", reinterpret_cast<void*>(&framebuffer_status)},
      {"glUseProgram", reinterpret_cast<void*>(&use_program)},
      {"glEnable", reinterpret_cast<void*>(&enable)},
      {"glDisable", reinterpret_cast<void*>(&disable)},
      {"glVertexAttribPointer", reinterpret_cast<void*>(&attribute_pointer)},
      {"glVertexAttribIPointer", reinterpret_cast<void*>(&integer_attribute_pointer)},
      {"glDrawArraysInstanced", reinterpret_cast<void*>(&draw_instanced)},
      {"glDrawArrays", reinterpret_cast<void*>(&draw_arrays)},
      {"glGetError", reinterpret_cast<void*>(&get_error)},
      {"glTexImage2D", reinterpret_cast<void*>(&texture_image)},
      {"glDeleteTextures", reinterpret_cast<void*>(&delete_textures)},
  };
  for (const auto& [entry, function] : overrides) {
    if (std::strcmp(entry, name) == 0)
      return function;
  }
#define FENDREL_GL_FUNCTION(type, function)            \
  if (std::strcmp(name, "gl" #function) == 0)          \
    return reinterpret_cast<void*>(&Stub<type>::call);
#include "fendrel/gles/gl_function_list.def"
#undef FENDREL_GL_FUNCTION
  return nullptr;
}

std::unique_ptr<Renderer> make_renderer() {
  recording() = Recording{};
  base::Result<std::unique_ptr<Renderer>> renderer = Renderer::create(&recording_loader);
  if (!renderer) {
    ADD_FAILURE() << renderer.error().message;
    return nullptr;
  }
  return std::move(*renderer);
}

Bounds<ScaledPixels> rect(float x, float y, float width, float height) {
  return {{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(width), ScaledPixels(height)}};
}

const ContentMask<ScaledPixels> k_mask{rect(0, 0, 100, 100)};
const RenderTarget k_target{0, {DevicePixels(100), DevicePixels(100)}, {0, 0, 0, 1}, {}};

TEST(RendererDraws, EachBatchIsOneInstancedDrawAtItsRecordsOffsets) {
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  // Quads of orders 1, 1 and 2 and a shadow of order 2: quads [0, 2), the
  // shadow, quads [2, 3).
  Scene scene;
  Quad quad;
  quad.content_mask = k_mask;
  quad.bounds = rect(0, 0, 10, 10);
  scene.insert_primitive(quad);
  quad.bounds = rect(20, 0, 10, 10);
  scene.insert_primitive(quad);
  Shadow shadow;
  shadow.content_mask = k_mask;
  shadow.bounds = rect(5, 5, 10, 10);
  scene.insert_primitive(shadow);
  quad.bounds = rect(25, 5, 10, 10);
  scene.insert_primitive(quad);
  scene.finish();

  recording().draws.clear();
  ASSERT_TRUE(renderer->draw(scene, k_target));
  const std::vector<Recording::Draw>& draws = recording().draws;
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(renderer->last_frame().batch_count, 3u);
  struct Expected {
    GLsizei instances;
    GLuint bounds_location;
    std::uintptr_t bounds_offset;
  };
  const Expected expected[] = {
      {2, 1, offsetof(Quad, bounds)},
      {1, 1, offsetof(Shadow, bounds)},
      {1, 1, 2 * sizeof(Quad) + offsetof(Quad, bounds)},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].mode, GLenum(GL_TRIANGLE_STRIP));
    EXPECT_EQ(draws[i].count, 4);
    EXPECT_EQ(draws[i].instances, expected[i].instances);
    EXPECT_EQ(draws[i].offsets.at(expected[i].bounds_location), expected[i].bounds_offset);
  }
  // The quad batches point the border widths at their record field.
  EXPECT_EQ(draws[2].offsets.at(13), 2 * sizeof(Quad) + offsetof(Quad, border_widths));
  EXPECT_NE(draws[0].program, draws[1].program);
  EXPECT_EQ(draws[0].program, draws[2].program);
}

TEST(RendererDraws, SetsItsStateEveryFrame) {
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  Scene scene;
  scene.finish();
  for (int frame = 0; frame < 2; ++frame) {
    recording().enabled.clear();
    recording().disabled.clear();
    ASSERT_TRUE(renderer->draw(scene, k_target));
    EXPECT_EQ(recording().enabled, std::vector<GLenum>{GL_BLEND});
    for (GLenum capability : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE})
      EXPECT_NE(std::find(recording().disabled.begin(), recording().disabled.end(), capability),
                recording().disabled.end());
  }
}

Quad quad_at(float x) {
  Quad quad;
  quad.content_mask = k_mask;
  quad.bounds = rect(x, 0, 10, 10);
  return quad;
}

Shadow shadow_at(float x) {
  Shadow shadow;
  shadow.content_mask = k_mask;
  shadow.bounds = rect(x, 5, 10, 10);
  return shadow;
}

Path<ScaledPixels> triangle_at(float x) {
  Path<ScaledPixels> path(Point<ScaledPixels>{ScaledPixels(x), ScaledPixels(0)});
  path.push_triangle({{{ScaledPixels(x), ScaledPixels(0)}, {ScaledPixels(x + 5), ScaledPixels(0)},
                       {ScaledPixels(x), ScaledPixels(5)}}},
                     {{{0, 1}, {0, 1}, {0, 1}}});
  path.content_mask = k_mask;
  return path;
}

// A program is linked by the first frame that draws with it, once: the quad
// program at creation, a path batch's two programs together.
TEST(RendererDraws, LinksEachProgramByTheFirstFrameThatUsesIt) {
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(recording().links, 1u);
  struct Case {
    const char* frame;
    bool shadow;
    bool path;
    std::size_t linked;
    // Asked after the frame (twice), the driver is told once that the
    // compiler's resources may go after a frame that linked, and after the
    // first frame for the program linked at creation; never while drawing.
    bool released;
  };
  const Case cases[] = {
      {"quads only", false, false, 0, true},
      {"quads and a shadow", true, false, 1, true},
      {"the same again", true, false, 0, false},
      {"a path as well", true, true, 2, true},
      {"all of it again", true, true, 0, false},
  };
  EXPECT_EQ(recording().compiler_releases, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    Scene scene;
    scene.insert_primitive(quad_at(0));
    if (c.shadow)
      scene.insert_primitive(shadow_at(20));
    if (c.path)
      scene.insert_primitive(triangle_at(40));
    scene.finish();
    recording().draws.clear();
    const std::size_t releases = recording().compiler_releases;
    ASSERT_TRUE(renderer->draw(scene, k_target));
    EXPECT_EQ(recording().compiler_releases, releases);
    renderer->release_compiler();
    renderer->release_compiler();
    EXPECT_EQ(renderer->last_frame().programs_linked, c.linked);
    EXPECT_EQ(recording().compiler_releases - releases, c.released ? 1u : 0u);
    EXPECT_EQ(recording().draws.size(), 1u + (c.shadow ? 1u : 0u) + (c.path ? 2u : 0u));
  }
  EXPECT_EQ(recording().links, 4u);
}

// A batch of quads whose fills are all solid and whose borders are all solid
// is drawn by the plain quad program linked at creation; a gradient, a
// pattern or a dashed border anywhere in the batch takes the full program,
// linked once by the first frame that has one.
TEST(RendererDraws, OnlyBatchesOfSolidQuadsUseThePlainQuadProgram) {
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  Quad gradient = quad_at(20);
  gradient.background =
      linear_gradient(90, linear_color_stop(Hsla{0, 0, 0, 1}, 0), linear_color_stop(Hsla{0, 0, 1, 1}, 1));
  Quad stripes = quad_at(20);
  stripes.background = pattern_slash(Hsla{0, 0, 0, 1}, 4);
  Quad dashed = quad_at(20);
  dashed.border_style = 1;
  dashed.border_widths = {ScaledPixels(1), ScaledPixels(1), ScaledPixels(1), ScaledPixels(1)};
  Quad bordered = quad_at(20);
  bordered.border_widths = dashed.border_widths;
  bordered.corner_radii = {ScaledPixels(3), ScaledPixels(3), ScaledPixels(3), ScaledPixels(3)};
  struct Case {
    const char* frame;
    std::optional<Quad> second;
    bool plain;
    std::size_t linked;
  };
  const Case cases[] = {
      {"one solid quad", std::nullopt, true, 0},
      {"beside a solid border with round corners", bordered, true, 0},
      {"beside a gradient", gradient, false, 1},
      {"beside stripes", stripes, false, 0},
      {"beside a dashed border", dashed, false, 0},
      {"solid again", bordered, true, 0},
  };
  GLuint plain_program = 0;
  GLuint full_program = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    Scene scene;
    scene.insert_primitive(quad_at(0));
    if (c.second)
      scene.insert_primitive(*c.second);
    scene.finish();
    recording().draws.clear();
    ASSERT_TRUE(renderer->draw(scene, k_target));
    ASSERT_EQ(recording().draws.size(), 1u);
    EXPECT_EQ(recording().draws[0].instances, c.second ? 2 : 1);
    EXPECT_EQ(renderer->last_frame().programs_linked, c.linked);
    GLuint& expected = c.plain ? plain_program : full_program;
    if (expected == 0)
      expected = recording().draws[0].program;
    EXPECT_EQ(recording().draws[0].program, expected);
  }
  EXPECT_NE(plain_program, full_program);
  EXPECT_EQ(recording().links, 2u);
}

// A program the driver will not link fails each frame that needs it, by
// name, without a second try; the rest of such a frame is drawn, and frames
// without it draw as before.
TEST(RendererDraws, AProgramThatDoesNotLinkFailsOnlyTheFramesThatNeedIt) {
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  recording().links_fail = true;
  Scene with_shadow;
  with_shadow.insert_primitive(quad_at(0));
  with_shadow.insert_primitive(shadow_at(20));
  with_shadow.finish();
  Scene quads;
  quads.insert_primitive(quad_at(0));
  quads.finish();
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    recording().draws.clear();
    base::Result<void> drawn = renderer->draw(with_shadow, k_target);
    ASSERT_FALSE(drawn);
    EXPECT_NE(drawn.error().message.find("the shadow program does not link"), std::string::npos)
        << drawn.error().message;
    EXPECT_EQ(recording().draws.size(), 1u);
    recording().draws.clear();
    EXPECT_TRUE(renderer->draw(quads, k_target));
    EXPECT_EQ(recording().draws.size(), 1u);
  }
  EXPECT_EQ(recording().links, 2u);
}

// One monochrome tile in `atlas`, built by a callback that counts its calls.
AtlasTileResult icon_tile(SpriteAtlas& atlas, int& builds, std::int32_t width = 8) {
  const Size<DevicePixels> size{DevicePixels(width), DevicePixels(8)};
  return atlas.get_or_insert_with(
      AtlasKey(RenderSvgParams{SharedString("icons/check.svg"), {DevicePixels(8), DevicePixels(8)}}),
      [&]() -> AtlasBuildResult {
        ++builds;
        return std::optional<AtlasPixels>(AtlasPixels::owned(
            size, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 8, 255)));
      });
}

// Frames that GL keeps failing reset the sprite textures after the third in
// a row: the atlas forgets its tiles (the next paint builds them again), the
// GL textures go, and the caller is told once. A frame that draws between
// failures starts the count again; a lost context resets nothing, as only a
// new context draws again.
TEST(RendererRecovers, RepeatedGlErrorsResetTheSpriteTextures) {
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  SpriteAtlas& atlas = *renderer->atlas();
  int builds = 0;
  ASSERT_TRUE(icon_tile(atlas, builds));
  Scene scene;
  scene.insert_primitive(quad_at(0));
  scene.finish();
  ASSERT_TRUE(renderer->draw(scene, k_target));
  EXPECT_EQ(recording().texture_images, 1u);

  // Two failures, a frame drawn, two failures: never three in a row.
  for (GLenum error : {GL_INVALID_OPERATION, GL_INVALID_OPERATION, GL_NO_ERROR, GL_INVALID_OPERATION,
                       GL_INVALID_OPERATION}) {
    recording().error = error;
    EXPECT_EQ(static_cast<bool>(renderer->draw(scene, k_target)), error == GL_NO_ERROR);
  }
  EXPECT_FALSE(renderer->take_atlas_reset());
  EXPECT_EQ(atlas.tile_count(), 1u);
  EXPECT_EQ(recording().textures_deleted, 0u);

  base::Result<void> third = renderer->draw(scene, k_target);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message, "GL error 0x0502 while drawing a frame; the sprite textures were reset");
  EXPECT_TRUE(renderer->take_atlas_reset());
  EXPECT_FALSE(renderer->take_atlas_reset());
  EXPECT_FALSE(renderer->context_lost());
  EXPECT_EQ(atlas.tile_count(), 0u);
  EXPECT_EQ(recording().textures_deleted, 1u);
  atlas.with_store([](Atlas& store) { EXPECT_TRUE(store.pages(AtlasTextureKind::Monochrome).empty()); });

  // The next paint builds the tile again into a new texture.
  recording().error = GL_NO_ERROR;
  ASSERT_TRUE(icon_tile(atlas, builds));
  EXPECT_EQ(builds, 2);
  ASSERT_TRUE(renderer->draw(scene, k_target));
  EXPECT_EQ(recording().texture_images, 2u);

  recording().error = 0x0507;  // the context is lost
  base::Result<void> lost = renderer->draw(scene, k_target);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().message, "GL error 0x0507 while drawing a frame: the context is lost");
  EXPECT_TRUE(renderer->context_lost());
  for (int frame = 0; frame < Renderer::k_failed_frames_before_reset; ++frame)
    EXPECT_FALSE(renderer->draw(scene, k_target));
  EXPECT_FALSE(renderer->take_atlas_reset());
  EXPECT_EQ(atlas.tile_count(), 1u);
}

// The renderer of a new context keeps the window's atlas (painting holds
// it), forgets its tiles and keeps to the new context's largest texture.
TEST(RendererRecovers, ARendererForANewContextAdoptsAndClearsTheWindowsAtlas) {
  std::unique_ptr<Renderer> first = make_renderer();
  ASSERT_NE(first, nullptr);
  std::shared_ptr<SpriteAtlas> atlas = first->atlas();
  int builds = 0;
  ASSERT_TRUE(icon_tile(*atlas, builds, 3000));
  first.reset();

  recording() = Recording{};
  recording().max_texture_size = 2048;
  base::Result<std::unique_ptr<Renderer>> second = Renderer::create(&recording_loader, atlas);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ((*second)->atlas(), atlas);
  EXPECT_EQ(atlas->tile_count(), 0u);
  AtlasTileResult too_wide = icon_tile(*atlas, builds, 3000);
  EXPECT_FALSE(too_wide);
  EXPECT_EQ(builds, 2);
  ASSERT_TRUE(icon_tile(*atlas, builds, 8));
  EXPECT_EQ(builds, 3);
}

TEST(RendererDraws, SteadyFramesAllocateNothing) {
#if defined(__SANITIZE_ADDRESS__)
  std::unique_ptr<Renderer> renderer = make_renderer();
  ASSERT_NE(renderer, nullptr);
  Scene scene;
  Size<DevicePixels> tile_size{DevicePixels(4), DevicePixels(4)};
  AtlasTileResult tile = renderer->atlas()->get_or_insert_with(
      AtlasKey(RenderImageParams{1, 0}), [&]() -> AtlasBuildResult {
        return std::optional<AtlasPixels>(AtlasPixels::owned(tile_size, std::vector<std::uint8_t>(64, 255)));
      });
  ASSERT_TRUE(tile && *tile);
  for (int i = 0; i < 50; ++i) {
    float x = float(i % 10) * 10;
    float y = float(i / 10) * 10;
    Quad quad;
    quad.bounds = rect(x, y, 8, 8);
    quad.content_mask = k_mask;
    scene.insert_primitive(quad);
    Shadow shadow;
    shadow.bounds = rect(x + 1, y + 1, 8, 8);
    shadow.content_mask = k_mask;
    scene.insert_primitive(shadow);
    PolychromeSprite sprite;
    sprite.bounds = rect(x, y, 4, 4);
    sprite.content_mask = k_mask;
    sprite.tile = **tile;
    scene.insert_primitive(sprite);
    Path<ScaledPixels> path(Point<ScaledPixels>{ScaledPixels(x), ScaledPixels(y)});
    path.push_triangle({{{ScaledPixels(x), ScaledPixels(y)},
                         {ScaledPixels(x + 5), ScaledPixels(y)},
                         {ScaledPixels(x), ScaledPixels(y + 5)}}},
                       {{{0, 1}, {0, 1}, {0, 1}}});
    path.content_mask = k_mask;
    scene.insert_primitive(std::move(path));
  }
  scene.finish();
  ASSERT_TRUE(renderer->draw(scene, k_target));
  recording().keep_draws = false;
  recording().draw_count = 0;
  t_allocations = 0;
  t_counting_allocations = true;
  base::Result<void> drawn = renderer->draw(scene, k_target);
  t_counting_allocations = false;
  ASSERT_TRUE(drawn);
  EXPECT_EQ(t_allocations, 0u);
  // Shadows, quads, sprites and, per path batch, the paths and their composite.
  EXPECT_GE(recording().draw_count, 5u);
#else
  GTEST_SKIP() << "counts allocations through the address sanitizer's hook";
#endif
}

}  // namespace
}  // namespace fendrel::gles
