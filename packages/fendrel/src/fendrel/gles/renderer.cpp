// The GLES 3 renderer: programs, per-frame state, uploads and one draw per batch.
#include "fendrel/gles/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "fendrel/gles/program.h"
#include "fendrel/gles/shaders.h"
#include "fendrel/scene/scene.h"

namespace fendrel::gles {

namespace {

// What GL answers once the context is lost (GLES 3.2, KHR_robustness); the
// renderer asks for no more than GLES 3.0, whose header lacks the name.
constexpr GLenum k_context_lost = 0x0507;

// One record field read as a vertex attribute.
struct Attribute {
  // Index of the vertex input in the shader. In each table below the locations run from 0 without
  // gaps.
  GLuint location;
  GLint components;
  GLenum type;  // GL_FLOAT, GL_UNSIGNED_INT or GL_INT; the integer types are read unconverted
  // Bytes from the start of one record. point_attributes() adds the position of the first record
  // to it.
  std::size_t offset;
};

// These offsets are relative to Background itself, so the quad and path tables can both use them
// by adding the offset of their own background member.
constexpr std::size_t k_background_offset_tag = offsetof(Background, tag);
constexpr std::size_t k_background_offset_space = offsetof(Background, color_space);
constexpr std::size_t k_background_offset_solid = offsetof(Background, solid);
constexpr std::size_t k_background_offset_angle = offsetof(Background, gradient_angle_or_pattern_height);
constexpr std::size_t k_background_offset_stop0 = offsetof(Background, colors);
// The second stop lies one whole LinearColorStop after the first, so `colors` must stay a
// contiguous array of at least two stops.
constexpr std::size_t k_background_offset_stop1 = offsetof(Background, colors) + sizeof(LinearColorStop);
// Relative to one stop, and added to either stop offset. The tables read four floats from the very
// start of a stop, so its color must remain the first member.
constexpr std::size_t k_stop_percentage = offsetof(LinearColorStop, percentage);

// Fourteen inputs, 0 to 13, the longest of the tables. The check on GL_MAX_VERTEX_ATTRIBS in
// Renderer::create() repeats that count, so a further attribute here means raising it there. The
// quad and plain quad programs both read this layout.
constexpr Attribute k_quad_attributes[] = {
    {0, 1, GL_UNSIGNED_INT, offsetof(Quad, border_style)},
    {1, 4, GL_FLOAT, offsetof(Quad, bounds)},
    {2, 4, GL_FLOAT, offsetof(Quad, content_mask)},
    {3, 1, GL_UNSIGNED_INT, offsetof(Quad, background) + k_background_offset_tag},
    {4, 1, GL_UNSIGNED_INT, offsetof(Quad, background) + k_background_offset_space},
    {5, 4, GL_FLOAT, offsetof(Quad, background) + k_background_offset_solid},
    {6, 1, GL_FLOAT, offsetof(Quad, background) + k_background_offset_angle},
    {7, 4, GL_FLOAT, offsetof(Quad, background) + k_background_offset_stop0},
    {8, 1, GL_FLOAT, offsetof(Quad, background) + k_background_offset_stop0 + k_stop_percentage},
    {9, 4, GL_FLOAT, offsetof(Quad, background) + k_background_offset_stop1},
    {10, 1, GL_FLOAT, offsetof(Quad, background) + k_background_offset_stop1 + k_stop_percentage},
    {11, 4, GL_FLOAT, offsetof(Quad, border_color)},
    {12, 4, GL_FLOAT, offsetof(Quad, corner_radii)},
    {13, 4, GL_FLOAT, offsetof(Quad, border_widths)},
};

// Carries both the shadow's own rectangle and that of its element, since an inset shadow is placed
// by the element. reach_of(const Shadow&) makes the same choice on the CPU and has to agree with
// the shader.
constexpr Attribute k_shadow_attributes[] = {
    {0, 1, GL_FLOAT, offsetof(Shadow, blur_radius)},
    {1, 4, GL_FLOAT, offsetof(Shadow, bounds)},
    {2, 4, GL_FLOAT, offsetof(Shadow, corner_radii)},
    {3, 4, GL_FLOAT, offsetof(Shadow, content_mask)},
    {4, 4, GL_FLOAT, offsetof(Shadow, color)},
    {5, 4, GL_FLOAT, offsetof(Shadow, element_bounds)},
    {6, 4, GL_FLOAT, offsetof(Shadow, element_corner_radii)},
    {7, 1, GL_UNSIGNED_INT, offsetof(Shadow, inset)},
};

// GL reads 32 bits for each GL_UNSIGNED_INT component, so flags such as `wavy` must be stored four
// bytes wide; a narrower field would pull in its neighbours.
constexpr Attribute k_underline_attributes[] = {
    {0, 4, GL_FLOAT, offsetof(Underline, bounds)},
    {1, 4, GL_FLOAT, offsetof(Underline, content_mask)},
    {2, 4, GL_FLOAT, offsetof(Underline, color)},
    {3, 1, GL_FLOAT, offsetof(Underline, thickness)},
    {4, 1, GL_UNSIGNED_INT, offsetof(Underline, wavy)},
};

// Monochrome and subpixel sprites share one layout.
static_assert(sizeof(MonochromeSprite) == sizeof(SubpixelSprite));
// The assertion compares sizes only. SubpixelSprite must also keep these fields at the same
// offsets, because its buffer is read through this table too. The transformation takes two inputs:
// four floats of rotation and scale, then two of translation.
constexpr Attribute k_monochrome_sprite_attributes[] = {
    {0, 4, GL_FLOAT, offsetof(MonochromeSprite, bounds)},
    {1, 4, GL_FLOAT, offsetof(MonochromeSprite, content_mask)},
    {2, 4, GL_FLOAT, offsetof(MonochromeSprite, color)},
    {3, 4, GL_INT, offsetof(MonochromeSprite, tile) + offsetof(AtlasTile, bounds)},
    {4, 4, GL_FLOAT, offsetof(MonochromeSprite, transformation) + offsetof(TransformationMatrix, rotation_scale)},
    {5, 2, GL_FLOAT, offsetof(MonochromeSprite, transformation) + offsetof(TransformationMatrix, translation)},
};

// The tile rectangle stays in integers, as for the monochrome sprites; draw_sprites() supplies the
// size of the page it lies in as a uniform.
constexpr Attribute k_polychrome_sprite_attributes[] = {
    {0, 1, GL_UNSIGNED_INT, offsetof(PolychromeSprite, grayscale)},
    {1, 1, GL_FLOAT, offsetof(PolychromeSprite, opacity)},
    {2, 4, GL_FLOAT, offsetof(PolychromeSprite, bounds)},
    {3, 4, GL_FLOAT, offsetof(PolychromeSprite, content_mask)},
    {4, 4, GL_FLOAT, offsetof(PolychromeSprite, corner_radii)},
    {5, 4, GL_INT, offsetof(PolychromeSprite, tile) + offsetof(AtlasTile, bounds)},
};

}  // namespace

// Path vertices are built per frame; their layout is ours.
static constexpr std::size_t k_path_vertex_background = offsetof(Renderer::PathVertexRecord, background);
// Read once per vertex, not per instance, so the path's bounds, mask and background are repeated
// in every vertex record of that path.
static constexpr Attribute k_path_attributes[] = {
    {0, 2, GL_FLOAT, offsetof(Renderer::PathVertexRecord, position)},
    {1, 2, GL_FLOAT, offsetof(Renderer::PathVertexRecord, st_position)},
    {2, 4, GL_FLOAT, offsetof(Renderer::PathVertexRecord, bounds)},
    {3, 4, GL_FLOAT, offsetof(Renderer::PathVertexRecord, content_mask)},
    {4, 1, GL_UNSIGNED_INT, k_path_vertex_background + k_background_offset_tag},
    {5, 1, GL_UNSIGNED_INT, k_path_vertex_background + k_background_offset_space},
    {6, 4, GL_FLOAT, k_path_vertex_background + k_background_offset_solid},
    {7, 1, GL_FLOAT, k_path_vertex_background + k_background_offset_angle},
    {8, 4, GL_FLOAT, k_path_vertex_background + k_background_offset_stop0},
    {9, 1, GL_FLOAT, k_path_vertex_background + k_background_offset_stop0 + k_stop_percentage},
    {10, 4, GL_FLOAT, k_path_vertex_background + k_background_offset_stop1},
    {11, 1, GL_FLOAT, k_path_vertex_background + k_background_offset_stop1 + k_stop_percentage},
};

// Points every attribute of `attributes` at `buffer`, records of `stride`
// bytes starting `base` bytes in. The vertex array must be bound.
static void point_attributes(const GlFunctions& gl, std::span<const Attribute> attributes, GLuint buffer,
                             std::size_t stride, std::size_t base) {
  // The attribute calls below record whichever buffer is bound at that moment, so the binding has
  // to come first.
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  for (const Attribute& attribute : attributes) {
    // GL takes buffer offsets disguised as pointers.
    const void* offset = reinterpret_cast<const void*>(base + attribute.offset);
    if (attribute.type == GL_FLOAT)
      gl.VertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE,
                             static_cast<GLsizei>(stride), offset);
    else
      gl.VertexAttribIPointer(attribute.location, attribute.components, attribute.type,
                              static_cast<GLsizei>(stride), offset);
  }
}

// One instanced draw of the bound program per range of instances in
// `runs`; how many draws that made.
static std::size_t draw_runs(const GlFunctions& gl, std::span<const std::pair<std::size_t, std::size_t>> runs,
                             std::span<const Attribute> attributes, GLuint buffer, std::size_t stride) {
  // OpenGL ES 3.0 has no draw call that takes a first instance, so each run moves the attribute
  // pointers to its first record instead. With a stride of 100 bytes, the run 20 to 23 starts at
  // byte 2000 and draws 3 instances.
  for (const auto& [start, end] : runs) {
    point_attributes(gl, attributes, buffer, stride, start * stride);
    // Four strip vertices make the two triangles of one rectangle. No input advances per vertex
    // here, so the shader has only the vertex index to tell the corners apart. `end` is exclusive.
    gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(end - start));
  }
  return runs.size();
}

// Enables the attributes in the bound vertex array, one step per instance or per vertex.
static void enable_attributes(const GlFunctions& gl, std::span<const Attribute> attributes, GLuint divisor) {
  // The vertex array remembers both settings, so this is needed once per program, whereas the
  // pointers are set again for each run.
  for (const Attribute& attribute : attributes) {
    gl.EnableVertexAttribArray(attribute.location);
    gl.VertexAttribDivisor(attribute.location, divisor);
  }
}

// GetString yields null on an error, for instance without a current context. That becomes an empty
// string, which create() turns into a failure.
static std::string gl_string(const GlFunctions& gl, GLenum name) {
  const GLubyte* text = gl.GetString(name);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Needs the context to be current. The driver's limits are checked before any GL object is made,
// and if build() fails the half-built renderer is dropped with the unique_ptr.
base::Result<std::unique_ptr<Renderer>> Renderer::create(GlProcLoader loader, std::shared_ptr<SpriteAtlas> atlas) {
  GlFunctions gl = TRY(load_gl_functions(loader));

  RendererCapabilities capabilities;
  capabilities.version = gl_string(gl, GL_VERSION);
  capabilities.renderer = gl_string(gl, GL_RENDERER);
  if (capabilities.version.empty())
    return base::failure("no GL context is current");
  // Starts at 0 because an OpenGL ES 2 context does not know this query and leaves the variable
  // untouched, so the test below refuses it.
  GLint major = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  if (major < 3)
    return base::failure(fmt::format("the context offers {}, not OpenGL ES 3.0", capabilities.version));
  GLint max_texture_size = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
  capabilities.max_texture_size = max_texture_size;
  GLint max_samples = 0;
  gl.GetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // At most four samples per pixel: a driver offering 16 gives 4, one offering 2 gives 2. Zero is
  // accepted and makes the path renderbuffer single-sampled.
  capabilities.path_samples = std::clamp(max_samples, 0, 4);
  GLint max_attributes = 0;
  gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &max_attributes);
  // The length of k_quad_attributes, the layout with the most inputs.
  if (max_attributes < 14)
    return base::failure(fmt::format("the driver offers {} vertex attributes; the renderer needs 14", max_attributes));
  if (max_texture_size < 64)
    return base::failure(fmt::format("the driver's largest texture ({} pixels) is too small", max_texture_size));

  std::unique_ptr<Renderer> renderer(new Renderer(gl));
  // An atlas passed in is first adapted to this driver's texture limit. This has to happen before
  // build(), which creates an atlas of its own only if none is set.
  if (atlas) {
    atlas->clear_for_device(capabilities.max_texture_size);
    renderer->m_atlas = std::move(atlas);
  }
  TRY(renderer->build(capabilities));
  return renderer;
}

Renderer::Renderer(const GlFunctions& gl) : m_gl(gl) {}

Renderer::~Renderer() = default;

// Creates what every frame needs. The other programs wait until a batch first uses them, and the
// path targets until the first visible path.
base::Result<void> Renderer::build(const RendererCapabilities& capabilities) {
  m_capabilities = capabilities;
  if (!m_atlas)
    m_atlas = std::make_shared<SpriteAtlas>(capabilities.max_texture_size);
  // Every frame but an empty one draws quads, nearly all of them plain, and a
  // driver that cannot build them cannot draw at all: said at creation.
  if (!ensure_linked(m_plain_quads))
    return base::failure(*m_plain_quads.failure);
  // ensure_linked() leaves the new vertex array bound; unbinding it keeps later attribute calls by
  // other users of the context from changing it.
  m_gl.BindVertexArray(0);

  // Only the buffer names are made here. Storage follows in upload(), once the number of bytes is
  // known.
  for (StreamBuffer* buffer : {&m_quad_instances, &m_shadow_instances, &m_underline_instances,
                               &m_monochrome_instances, &m_subpixel_instances, &m_polychrome_instances,
                               &m_path_vertices})
    buffer->buffer = make_buffer(m_gl);

  // GL holds an error until it is asked for, so one query covers all the calls above.
  GLenum error = m_gl.GetError();
  if (error != GL_NO_ERROR)
    return base::failure(fmt::format("GL error 0x{:04x} while setting up the renderer", error));
  return {};
}

// Sets every piece of state the drawing code relies on, because other code may have used the
// context since the last frame. sync_atlas() depends on the texture unit and unpack settings made
// here, so it must run afterwards.
void Renderer::set_frame_state(const RenderTarget& target) {
  const GlFunctions& gl = m_gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  gl.Viewport(0, 0, target.size.width.value(), target.size.height.value());
  // Left on, any of these could drop, shift or alter fragments. The scissor is turned off as well,
  // so that a frame without areas clears the whole target; scissor_to() enables it when there is
  // an area.
  for (GLenum capability : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL,
                            GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_RASTERIZER_DISCARD, GL_DITHER,
                            GL_PRIMITIVE_RESTART_FIXED_INDEX})
    gl.Disable(capability);
  gl.Enable(GL_BLEND);
  gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // Blending for colors already multiplied by their alpha: result = source + destination × (1 −
  // source alpha). Half-transparent red (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5, 1).
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthMask(GL_FALSE);
  gl.ActiveTexture(GL_TEXTURE0);
  // A sampler object left on this unit would override the filter and wrap settings stored in the
  // textures.
  gl.BindSampler(0, 0);
  // With an unpack buffer bound, GL would take the pixel pointers in sync_atlas() for offsets into
  // that buffer.
  gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // Atlas rows are packed without padding. Under GL's default alignment of 4, a one-byte-per-pixel
  // row 30 pixels wide would be read as 32 bytes, skewing the image.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
}

// Limits drawing, clears included, to `area` (top-down device pixels).
void Renderer::scissor_to(const Bounds<DevicePixels>& area, const RenderTarget& target) {
  // In a target 600 rows high, an area from row 100 to 150 has its lower edge at 600 − 150 = 450,
  // which is the y that GL expects.
  m_gl.Enable(GL_SCISSOR_TEST);
  // Window coordinates count rows from the bottom.
  m_gl.Scissor(area.origin.x.value(), target.size.height.value() - area.bottom().value(), area.size.width.value(),
               area.size.height.value());
}

// Replaces the contents of the buffer and leaves it bound to GL_ARRAY_BUFFER. Empty data changes
// nothing, not even the binding.
void Renderer::upload(StreamBuffer& buffer, const void* data, std::size_t bytes) {
  if (bytes == 0)
    return;
  // Capacity at least doubles when it has to grow and does not shrink: from 1000 bytes, a need for
  // 1100 gives 2000 and a need for 5000 gives 5000.
  m_gl.BindBuffer(GL_ARRAY_BUFFER, buffer.buffer.name());
  if (bytes > buffer.capacity)
    buffer.capacity = std::max(bytes, buffer.capacity * 2);
  // A fresh store each frame, so the driver need not wait for last frame's draws.
  m_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.capacity), nullptr, GL_STREAM_DRAW);
  // Only the first `bytes` are filled; the rest of the store stays undefined.
  m_gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Each list goes up whole, once per frame, so a batch's start and end index the buffer just as
// they index the scene's list. Paths are absent because draw_paths() builds and uploads their
// vertices batch by batch.
void Renderer::upload_instances(const Scene& scene) {
  upload(m_quad_instances, scene.quads().data(), scene.quads().size_bytes());
  upload(m_shadow_instances, scene.shadows().data(), scene.shadows().size_bytes());
  upload(m_underline_instances, scene.underlines().data(), scene.underlines().size_bytes());
  upload(m_monochrome_instances, scene.monochrome_sprites().data(), scene.monochrome_sprites().size_bytes());
  upload(m_subpixel_instances, scene.subpixel_sprites().data(), scene.subpixel_sprites().size_bytes());
  upload(m_polychrome_instances, scene.polychrome_sprites().data(), scene.polychrome_sprites().size_bytes());
}

// Brings the page textures in line with the atlas store, working inside the with_store() callback.
// Must run before the frame's batches, since draw_sprites() samples whatever was uploaded here.
void Renderer::sync_atlas() {
  m_atlas->with_store([&](Atlas& store) {
    // The kind's numeric value doubles as the index into m_page_textures, and page_texture()
    // relies on the same mapping.
    for (std::size_t kind = 0; kind < m_page_textures.size(); ++kind) {
      auto texture_kind = static_cast<AtlasTextureKind>(kind);
      std::span<Atlas::Page> pages = store.pages(texture_kind);
      std::vector<PageTexture>& textures = m_page_textures[kind];
      // Entries beyond the store's page count are dropped; added ones start without a texture and
      // therefore count as fresh below.
      if (textures.size() != pages.size())
        textures.resize(pages.size());
      // Monochrome pages hold one coverage byte per pixel, the others four bytes. The internal
      // format, the format and the pixel data must agree on this.
      bool monochrome = texture_kind == AtlasTextureKind::Monochrome;
      GLint internal_format = monochrome ? GL_R8 : GL_RGBA8;
      GLenum format = monochrome ? GL_RED : GL_RGBA;
      for (std::size_t i = 0; i < pages.size(); ++i) {
        Atlas::Page& page = pages[i];
        PageTexture& texture = textures[i];
        // The whole image is needed if there is no texture yet, if another page now sits at this
        // index (its serial differs), or if the page changed size. Otherwise the dirty rectangle
        // is enough, and a page without one costs no GL call.
        bool fresh = !texture.texture || texture.serial != page.serial || page.resized;
        if (!fresh && !page.dirty)
          continue;
        if (!texture.texture)
          texture.texture = make_texture(m_gl);
        m_gl.BindTexture(GL_TEXTURE_2D, texture.texture.name());
        Size<DevicePixels> size = page.size();
        if (fresh) {
          m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
          m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
          m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
          m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
          // Allocates storage and sends every pixel, so a dirty rectangle that is also pending is
          // covered and can be reset below.
          m_gl.TexImage2D(GL_TEXTURE_2D, 0, internal_format, size.width.value(), size.height.value(), 0, format,
                          GL_UNSIGNED_BYTE, page.pixels.data());
        } else {
          // Holds a value here: a page that is neither fresh nor dirty was skipped above.
          const Bounds<DevicePixels>& dirty = *page.dirty;
          // Lets GL pick the rectangle out of the full page without a copy. For a page 1024 wide
          // and a dirty 8×8 square at (16, 32), it skips 32 rows and 16 pixels, then reads 8
          // pixels from each of 8 rows spaced 1024 apart.
          m_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, size.width.value());
          m_gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, dirty.origin.x.value());
          m_gl.PixelStorei(GL_UNPACK_SKIP_ROWS, dirty.origin.y.value());
          m_gl.TexSubImage2D(GL_TEXTURE_2D, 0, dirty.origin.x.value(), dirty.origin.y.value(),
                             dirty.size.width.value(), dirty.size.height.value(), format, GL_UNSIGNED_BYTE,
                             page.pixels.data());
          // Back to tightly packed rows, or the next full upload would start reading at the wrong
          // place.
          m_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
          m_gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
          m_gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        }
        // Remembers which page the texture now shows. Clearing the page's flags afterwards keeps
        // the same pixels from being sent again next frame.
        texture.serial = page.serial;
        texture.size = size;
        page.resized = false;
        page.dirty.reset();
      }
    }
  });
}

// Null if the id lies outside the known pages or its page has no texture yet; draw_sprites() then
// leaves the batch out. The pointer goes stale when sync_atlas() resizes the vectors.
const Renderer::PageTexture* Renderer::page_texture(AtlasTextureId id) const {
  auto kind = static_cast<std::size_t>(id.kind);
  if (kind >= m_page_textures.size() || id.index >= m_page_textures[kind].size())
    return nullptr;
  const PageTexture& texture = m_page_textures[kind][id.index];
  return texture.texture ? &texture : nullptr;
}

namespace {

// One program's sources and the layout of its vertex array.
struct ProgramSource {
  const char* name;
  const char* vertex;
  const char* fragment;
  // Empty for a program that reads no vertex buffer.
  std::span<const Attribute> attributes;
  // 1 advances the inputs once per instance, 0 once per vertex.
  GLuint divisor;
};

}  // namespace

// `kind` is the numeric value of Program::kind and is used directly as an index, so the table must
// keep the order of that enumeration and have a row for each value.
static ProgramSource source_of(int kind) {
  // The plain quad shares its vertex shader and layout with the full quad, so either program can
  // draw from the same instance buffer. The path composite has no attributes, as its rectangle
  // arrives in a uniform.
  static const ProgramSource sources[] = {
      {"quad", k_quad_vertex_shader, k_quad_fragment_shader, k_quad_attributes, 1},
      {"shadow", k_shadow_vertex_shader, k_shadow_fragment_shader, k_shadow_attributes, 1},
      {"underline", k_underline_vertex_shader, k_underline_fragment_shader, k_underline_attributes, 1},
      {"monochrome sprite", k_monochrome_sprite_vertex_shader, k_monochrome_sprite_fragment_shader,
       k_monochrome_sprite_attributes, 1},
      {"polychrome sprite", k_polychrome_sprite_vertex_shader, k_polychrome_sprite_fragment_shader,
       k_polychrome_sprite_attributes, 1},
      {"path", k_path_vertex_shader, k_path_fragment_shader, k_path_attributes, 0},
      {"path composite", k_path_composite_vertex_shader, k_path_composite_fragment_shader, {}, 0},
      {"plain quad", k_quad_vertex_shader, k_plain_quad_fragment_shader, k_quad_attributes, 1},
  };
  return sources[kind];
}

// Links a program on first use. There are three states: linked, failed, or not tried yet. A
// successful link also leaves the program's new vertex array bound.
bool Renderer::ensure_linked(Program& program) {
  if (program.program)
    return true;
  // A failure is kept for good, so a program the driver rejects is not compiled again each frame.
  if (program.failure)
    return false;
  const ProgramSource source = source_of(static_cast<int>(program.kind));
  base::Result<GlProgram> linked = link_program(m_gl, source.name, {k_shader_prelude, k_vertex_prelude, source.vertex},
                                                {k_shader_prelude, source.fragment});
  if (!linked) {
    program.failure = linked.error().message;
    return false;
  }
  program.program = std::move(*linked);
  // draw() zeroes these statistics at its start, so the program linked in build() does not show up
  // in the figures of the first frame.
  ++m_last_frame.programs_linked;
  // Tells release_compiler() that there is something to release.
  m_compiler_used = true;
  GLuint name = program.program.name();
  // A uniform the program does not have gives location −1, and GL ignores values set at −1. That
  // is why all programs can be asked for the same names.
  program.viewport_size = m_gl.GetUniformLocation(name, "u_viewport_size");
  program.atlas_size = m_gl.GetUniformLocation(name, "u_atlas_size");
  program.atlas = m_gl.GetUniformLocation(name, "u_atlas");
  program.subpixel = m_gl.GetUniformLocation(name, "u_subpixel");
  program.area = m_gl.GetUniformLocation(name, "u_area");
  program.resolved = m_gl.GetUniformLocation(name, "u_resolved");
  program.vertex_array = make_vertex_array(m_gl);
  m_gl.BindVertexArray(program.vertex_array.name());
  enable_attributes(m_gl, source.attributes, source.divisor);
  return true;
}

// Makes the program current, linking it if needed. On failure the first message of the frame is
// kept and the caller skips its draw; draw() reports the message once the remaining batches are
// done.
bool Renderer::use_program(Program& program, const RenderTarget& target) {
  if (!ensure_linked(program)) {
    if (!m_frame_failure)
      m_frame_failure = *program.failure;
    return false;
  }
  // Uniform calls act on the current program, so this has to precede them. The size passed is that
  // of the whole target even when a single area is drawn, which keeps positions the same in both
  // cases.
  m_gl.UseProgram(program.program.name());
  m_gl.BindVertexArray(program.vertex_array.name());
  m_gl.Uniform2f(program.viewport_size, static_cast<float>(target.size.width.value()),
                 static_cast<float>(target.size.height.value()));
  return true;
}

namespace {

// What a primitive's vertex stage can put on the target, in device pixels:
// its rectangle within its content mask, which every fragment stage clips to
// too. Left, top, right, bottom.
struct Reach {
  // The edges can cross if rectangle and mask do not meet: 0 to 10 within a mask of 50 to 60 gives
  // left 50 and right 10. reaches() may still accept such a value, which costs an instance but
  // paints nothing.
  float left;
  float top;
  float right;
  float bottom;
};

Reach within_mask(float left, float top, float right, float bottom, const ContentMask<ScaledPixels>& mask) {
  const Bounds<ScaledPixels>& m = mask.bounds;
  // The argument order matters: std::max and std::min return their first argument when a
  // comparison with NaN fails, so a NaN edge passed in is handed on rather than replaced by the
  // mask's edge.
  return {std::max(left, m.origin.x.value()), std::max(top, m.origin.y.value()), std::min(right, m.right().value()),
          std::min(bottom, m.bottom().value())};
}

Reach within_mask(const Bounds<ScaledPixels>& bounds, const ContentMask<ScaledPixels>& mask) {
  return within_mask(bounds.origin.x.value(), bounds.origin.y.value(), bounds.right().value(), bounds.bottom().value(),
                     mask);
}

Reach reach_of(const Quad& quad) { return within_mask(quad.bounds, quad.content_mask); }
Reach reach_of(const Underline& underline) { return within_mask(underline.bounds, underline.content_mask); }
Reach reach_of(const PolychromeSprite& sprite) { return within_mask(sprite.bounds, sprite.content_mask); }

// As far as the shadow program places it: an inset shadow fills its
// element, a drop shadow its rectangle and the blur's visible tail.
Reach reach_of(const Shadow& shadow) {
  // The blur of an inset shadow falls inside the element, so no margin is added.
  if (shadow.inset != 0)
    return within_mask(shadow.element_bounds, shadow.content_mask);
  // A blur radius of 8 reaches 8 × 1.5 + 1 = 13 pixels beyond the rectangle on each side; a
  // negative radius counts as 0 and leaves 1. Too small a margin here would cut shadows off at the
  // border of a redrawn area.
  const float reach = std::max(shadow.blur_radius.value(), 0.0f) * 1.5f + 1.0f;
  const Bounds<ScaledPixels>& b = shadow.bounds;
  return within_mask(b.origin.x.value() - reach, b.origin.y.value() - reach, b.right().value() + reach,
                     b.bottom().value() + reach, shadow.content_mask);
}

// The box around the sprite's four corners as its transformation places them.
template <class Sprite>
Reach transformed_reach(const Sprite& sprite) {
  const Bounds<ScaledPixels>& b = sprite.bounds;
  // All four corners are needed, because a rotation can make any of them the outermost. A 10×20
  // sprite at the origin, turned so that (x, y) becomes (−y, x), covers −20 to 0 across and 0 to
  // 10 down.
  const float xs[2] = {b.origin.x.value(), b.right().value()};
  const float ys[2] = {b.origin.y.value(), b.bottom().value()};
  // Begins inside out, so the first corner sets all four edges.
  Reach box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (float x : xs) {
    for (float y : ys) {
      const std::array<float, 2> p = sprite.transformation.apply(x, y);
      box = {std::min(box.left, p[0]), std::min(box.top, p[1]), std::max(box.right, p[0]), std::max(box.bottom, p[1])};
    }
  }
  return within_mask(box.left, box.top, box.right, box.bottom, sprite.content_mask);
}
Reach reach_of(const MonochromeSprite& sprite) { return transformed_reach(sprite); }
Reach reach_of(const SubpixelSprite& sprite) { return transformed_reach(sprite); }

// A pixel of slack all round, for the coverage ramps at edges and masks; a
// NaN anywhere reaches everything.
bool reaches(const Reach& reach, const Bounds<DevicePixels>& area) {
  // For an area that starts at x = 100, a primitive ending at 99 is left out (99 + 1 is not beyond
  // 100), while one ending at 99.5 is kept.
  const auto left = static_cast<float>(area.origin.x.value());
  const auto top = static_cast<float>(area.origin.y.value());
  const auto right = static_cast<float>(area.right().value());
  const auto bottom = static_cast<float>(area.bottom().value());
  return !(reach.right + 1 <= left || reach.left - 1 >= right || reach.bottom + 1 <= top || reach.top - 1 >= bottom);
}

// Instances closer than this many apart are drawn by one call: a draw costs
// more than the few instances between, which the scissor keeps off anyway.
constexpr std::size_t k_joined_gap = 16;

// Appends the instances of the batch that reach `area` as half-open index ranges. They come out
// ascending and without overlap, so the painting order within the batch is kept. `runs` should be
// empty on entry, or the first instance may be joined to an older range.
template <class Primitive>
void collect_reaching(std::vector<std::pair<std::size_t, std::size_t>>& runs, std::span<const Primitive> primitives,
                      const PrimitiveBatch& batch, const Bounds<DevicePixels>& area) {
  for (std::size_t i = batch.start; i < batch.end; ++i) {
    if (!reaches(reach_of(primitives[i]), area))
      continue;
    // The second value is one past the last instance taken, so the difference counts those
    // skipped. After a run ending at 10, instance 26 is joined (16 skipped) and instance 27 starts
    // a new run.
    if (!runs.empty() && i - runs.back().second <= k_joined_gap)
      runs.back().second = i + 1;
    else
      runs.emplace_back(i, i + 1);
  }
}

}  // namespace

// Leaves in m_runs the instance ranges to draw for this batch. They are overwritten by the next
// batch, so draw_batch() uses them straight away.
void Renderer::collect_runs(const Scene& scene, const PrimitiveBatch& batch) {
  m_runs.clear();
  // Without an area the whole target is drawn, and testing instances one by one would gain
  // nothing.
  if (!m_area) {
    m_runs.emplace_back(batch.start, batch.end);
    return;
  }
  // Only the area is drawn (the scissor): an instance that cannot reach it
  // would only cost its vertices.
  switch (batch.kind) {
    case PrimitiveKind::Shadow:
      collect_reaching(m_runs, scene.shadows(), batch, *m_area);
      return;
    case PrimitiveKind::Quad:
      collect_reaching(m_runs, scene.quads(), batch, *m_area);
      return;
    case PrimitiveKind::Underline:
      collect_reaching(m_runs, scene.underlines(), batch, *m_area);
      return;
    case PrimitiveKind::MonochromeSprite:
      collect_reaching(m_runs, scene.monochrome_sprites(), batch, *m_area);
      return;
    case PrimitiveKind::SubpixelSprite:
      collect_reaching(m_runs, scene.subpixel_sprites(), batch, *m_area);
      return;
    case PrimitiveKind::PolychromeSprite:
      collect_reaching(m_runs, scene.polychrome_sprites(), batch, *m_area);
      return;
    // No reach is worked out for these kinds, so the batch is passed on whole. Paths do not get
    // here from draw_batch(), as draw_paths() does its own clipping.
    case PrimitiveKind::Path:
    case PrimitiveKind::Surface:
    case PrimitiveKind::Backdrop:
      m_runs.emplace_back(batch.start, batch.end);
      return;
  }
}

// Draws one frame: state, atlas pages and instances are set up once, then the scene is walked once
// for each area, or once in all if the target lists none. A GL error or a program that failed to
// link is reported only at the end, so the other batches still appear.
base::Result<void> Renderer::draw(const Scene& scene, const RenderTarget& target) {
  m_last_frame = {};
  m_frame_failure.reset();
  if (target.size.width.value() <= 0 || target.size.height.value() <= 0)
    return base::failure(fmt::format("cannot draw into a target of {}×{} pixels", target.size.width.value(),
                                     target.size.height.value()));
  // Errors left by other users of the context are not this frame's.
  for (int i = 0; i < 16 && m_gl.GetError() != GL_NO_ERROR; ++i) {
  }

  set_frame_state(target);
  sync_atlas();
  // Done before any area is drawn, because all areas read the same buffers.
  upload_instances(scene);

  const Bounds<DevicePixels> whole{{}, target.size};
  bool first_area = true;
  auto draw_area = [&](std::optional<Bounds<DevicePixels>> area) {
    // collect_runs() and draw_paths() read this to leave out what lies outside the area.
    m_area = area;
    if (area)
      scissor_to(*area, target);
    // Set again for each area: paths clear their own target in between.
    const Rgba& c = target.clear_color;
    // Multiplied by alpha to suit the blend function: white at alpha 0.5 clears to 0.5 in all four
    // channels.
    m_gl.ClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
    m_gl.Clear(GL_COLOR_BUFFER_BIT);
    const Bounds<DevicePixels> drawn = area ? *area : whole;
    // Widened before multiplying, since the product of two large sides can exceed 32 bits.
    // Overlapping areas are counted once each.
    m_last_frame.pixels_drawn += static_cast<std::int64_t>(drawn.size.width.value()) * drawn.size.height.value();
    BatchIterator batches = scene.batches();
    while (std::optional<PrimitiveBatch> batch = batches.next()) {
      // The same batches come round again for every area, so they are counted only the first time.
      // Draw calls are counted for each area.
      if (first_area)
        ++m_last_frame.batch_count;
      draw_batch(scene, *batch, target);
    }
    first_area = false;
  };
  if (target.areas.empty()) {
    draw_area(std::nullopt);
  } else {
    // Areas are cut to the target first. One that lies wholly outside is skipped, and if that is
    // true of all of them, nothing is cleared or drawn.
    for (const Bounds<DevicePixels>& area : target.areas) {
      const Bounds<DevicePixels> clipped = area.intersect(whole);
      if (!clipped.is_empty())
        draw_area(clipped);
    }
    m_gl.Disable(GL_SCISSOR_TEST);
  }
  // The area is meaningful only while its batches are drawn; a stale one would clip the next
  // frame's work.
  m_area.reset();
  m_gl.BindVertexArray(0);

  GLenum error = m_gl.GetError();
  if (error != GL_NO_ERROR) {
    // Must come before the message is built, which reads the flags set there.
    frame_failed(error);
    return base::failure(fmt::format("GL error 0x{:04x} while drawing a frame{}", error,
                                     m_context_lost ? ": the context is lost"
                                     : m_atlas_reset ? "; the sprite textures were reset"
                                                     : ""));
  }
  // Only failures in a row count towards the atlas reset, so a frame without a GL error starts the
  // count again.
  m_failed_frames = 0;
  if (m_frame_failure)
    return base::failure(*m_frame_failure);
  return {};
}

// Meant to be called between frames with the context current. The flag is cleared on the way, so
// GL is asked once after new programs were linked and not on every call.
void Renderer::release_compiler() {
  if (std::exchange(m_compiler_used, false))
    m_gl.ReleaseShaderCompiler();
}

// Decides what a GL error at the end of a frame leads to. A lost context is only recorded, as
// clearing textures cannot bring it back. Other errors reset the atlas once enough frames have
// failed in succession.
void Renderer::frame_failed(GLenum error) {
  if (error == k_context_lost) {
    m_context_lost = true;
    return;
  }
  if (++m_failed_frames < k_failed_frames_before_reset)
    return;
  m_failed_frames = 0;
  // The store and the textures are emptied together, so the next sync_atlas() finds no old texture
  // to match against a new page and uploads everything afresh.
  m_atlas->clear();
  for (std::vector<PageTexture>& textures : m_page_textures)
    textures.clear();
  m_atlas_reset = true;
}

void Renderer::draw_batch(const Scene& scene, const PrimitiveBatch& batch, const RenderTarget& target) {
  auto count = static_cast<GLsizei>(batch.end - batch.start);
  if (count <= 0)
    return;
  // Paths are not instanced and work out their own rectangle. For the rest, a batch with no
  // instance in the area ends here, before its program is linked or bound.
  if (batch.kind != PrimitiveKind::Path) {
    collect_runs(scene, batch);
    if (m_runs.empty())
      return;
  }
  auto draw_instances = [&](Program& program, std::span<const Attribute> attributes, StreamBuffer& instances,
                            std::size_t stride) {
    if (!use_program(program, target))
      return;
    // Counts one draw per run, so a batch with gaps adds more than one.
    m_last_frame.draw_calls += draw_runs(m_gl, m_runs, attributes, instances.buffer.name(), stride);
  };
  switch (batch.kind) {
    case PrimitiveKind::Shadow:
      draw_instances(m_shadows, k_shadow_attributes, m_shadow_instances, sizeof(Shadow));
      return;
    case PrimitiveKind::Quad:
      draw_instances(quad_program(scene, batch), k_quad_attributes, m_quad_instances, sizeof(Quad));
      return;
    case PrimitiveKind::Path:
      draw_paths(scene, batch, target);
      return;
    case PrimitiveKind::Underline:
      draw_instances(m_underlines, k_underline_attributes, m_underline_instances, sizeof(Underline));
      return;
    case PrimitiveKind::MonochromeSprite:
      draw_sprites(m_monochrome_sprites, m_monochrome_instances, sizeof(MonochromeSprite), batch, target,
                   Coverage::OneChannel);
      return;
    case PrimitiveKind::SubpixelSprite:
      // Subpixel masks are drawn as one coverage: the back end never asks for them.
      draw_sprites(m_monochrome_sprites, m_subpixel_instances, sizeof(SubpixelSprite), batch, target,
                   Coverage::ThreeChannels);
      return;
    case PrimitiveKind::PolychromeSprite:
      draw_sprites(m_polychrome_sprites, m_polychrome_instances, sizeof(PolychromeSprite), batch, target,
                   Coverage::OneChannel);
      return;
    case PrimitiveKind::Surface:
    case PrimitiveKind::Backdrop:
      // Nothing paints surfaces, and backdrops yield no batch; neither is drawn.
      return;
  }
}

// Picks the cheaper fragment shader if every quad of the batch has a solid background and border
// style 0. A single gradient among a hundred quads moves the whole batch to the full program,
// since a batch is drawn with one program and splitting it would add draw calls.
Renderer::Program& Renderer::quad_program(const Scene& scene, const PrimitiveBatch& batch) {
  const std::span<const Quad> quads = scene.quads().subspan(batch.start, batch.end - batch.start);
  const bool plain = std::all_of(quads.begin(), quads.end(), [](const Quad& quad) {
    return quad.background.tag == BackgroundTag::Solid && quad.border_style == 0;
  });
  return plain ? m_plain_quads : m_quads;
}

void Renderer::draw_sprites(Program& program, StreamBuffer& instances, std::size_t stride,
                            const PrimitiveBatch& batch, const RenderTarget& target, Coverage coverage) {
  // A sprite batch without a texture, or whose page was not uploaded, is left out. Both checks
  // come before use_program(), so such a batch does not cause a link.
  if (!batch.texture_id)
    return;
  const PageTexture* texture = page_texture(*batch.texture_id);
  if (texture == nullptr)
    return;
  if (!use_program(program, target))
    return;
  m_gl.BindTexture(GL_TEXTURE_2D, texture->texture.name());
  // Unit 0 is the one set_frame_state() made active, and so the one the texture was just bound to.
  m_gl.Uniform1i(program.atlas, 0);
  // Taken from the uploaded texture, not from the store, so tile rectangles are scaled by the size
  // of the image actually sampled.
  m_gl.Uniform2f(program.atlas_size, static_cast<float>(texture->size.width.value()),
                 static_cast<float>(texture->size.height.value()));
  // Skipped for a program that has no such uniform.
  if (program.subpixel >= 0)
    m_gl.Uniform1i(program.subpixel, coverage == Coverage::ThreeChannels ? 1 : 0);
  // The program's identity decides the layout: the subpixel batches also run on the monochrome
  // program and use its table.
  std::span<const Attribute> attributes = &program == &m_polychrome_sprites
                                              ? std::span<const Attribute>(k_polychrome_sprite_attributes)
                                              : std::span<const Attribute>(k_monochrome_sprite_attributes);
  m_last_frame.draw_calls += draw_runs(m_gl, m_runs, attributes, instances.buffer.name(), stride);
}


// Keeps a multisampled renderbuffer to draw paths into and a texture to resolve them to, rebuilt
// only when the size changes. Both are as large as the target, so a pixel has the same coordinates
// in all three. Leaves one of its own framebuffers bound after a rebuild, so the caller must bind
// what it needs.
void Renderer::ensure_path_targets(Size<DevicePixels> size) {
  if (m_path_samples && size == m_path_target_size)
    return;
  m_path_target_size = size;
  m_path_samples = make_renderbuffer(m_gl);
  m_gl.BindRenderbuffer(GL_RENDERBUFFER, m_path_samples.name());
  m_gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, m_capabilities.path_samples, GL_RGBA8, size.width.value(),
                                      size.height.value());
  m_path_sample_framebuffer = make_framebuffer(m_gl);
  m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_path_sample_framebuffer.name());
  m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_path_samples.name());

  m_path_resolved = make_texture(m_gl);
  m_gl.BindTexture(GL_TEXTURE_2D, m_path_resolved.name());
  m_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width.value(), size.height.value(), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps, and without them the texture would be
  // incomplete. Nearest suits the composite, which reads one texel per pixel.
  m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  m_path_resolve_framebuffer = make_framebuffer(m_gl);
  m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_path_resolve_framebuffer.name());
  m_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_path_resolved.name(), 0);
}

// Draws the batch in three steps: triangles into the multisampled buffer, a resolve into the
// texture, and one rectangle blended onto the target. Each step is limited to the rectangle the
// visible paths cover. On return the target framebuffer is bound and the scissor is as the next
// batch expects it.
void Renderer::draw_paths(const Scene& scene, const PrimitiveBatch& batch, const RenderTarget& target) {
  std::span<const Path<ScaledPixels>> paths = scene.paths().subspan(batch.start, batch.end - batch.start);

  // The area the batch can touch, in whole pixels within the target.
  float left = static_cast<float>(target.size.width.value());
  float top = static_cast<float>(target.size.height.value());
  float right = 0;
  float bottom = 0;
  m_path_vertex_records.clear();
  for (const Path<ScaledPixels>& path : paths) {
    Bounds<ScaledPixels> visible = path.bounds.intersect(path.content_mask.bounds);
    left = std::min(left, visible.origin.x.value());
    top = std::min(top, visible.origin.y.value());
    right = std::max(right, visible.right().value());
    bottom = std::max(bottom, visible.bottom().value());
    for (const PathVertex<ScaledPixels>& vertex : path.vertices) {
      m_path_vertex_records.push_back({{vertex.xy_position.x.value(), vertex.xy_position.y.value()},
                                       {vertex.st_position.x, vertex.st_position.y},
                                       path.bounds,
                                       path.content_mask.bounds,
                                       path.color});
    }
  }
  // Rounded outwards so partly covered pixels are included: 10.3 to 20.2 becomes 10 to 21. The
  // result is also kept within the target.
  auto x0 = static_cast<GLint>(std::max(std::floor(left), 0.0f));
  auto y0 = static_cast<GLint>(std::max(std::floor(top), 0.0f));
  auto x1 = static_cast<GLint>(std::min(std::ceil(right), static_cast<float>(target.size.width.value())));
  auto y1 = static_cast<GLint>(std::min(std::ceil(bottom), static_cast<float>(target.size.height.value())));
  if (m_area) {
    x0 = std::max(x0, m_area->origin.x.value());
    y0 = std::max(y0, m_area->origin.y.value());
    x1 = std::min(x1, m_area->right().value());
    y1 = std::min(y1, m_area->bottom().value());
  }
  // Returns before linking or allocating anything, so a scene whose paths are all hidden does not
  // create the path targets.
  if (x1 <= x0 || y1 <= y0 || m_path_vertex_records.empty())
    return;
  // Window coordinates count rows from the bottom.
  GLint gl_y0 = target.size.height.value() - y1;
  GLsizei width = x1 - x0;
  GLsizei height = y1 - y0;

  // Both programs are settled before any framebuffer is touched. The two use_program() calls
  // further down therefore cannot fail, which is why their results are dropped.
  if (!ensure_linked(m_paths) || !ensure_linked(m_path_composite)) {
    if (!m_frame_failure)
      m_frame_failure = m_paths.failure ? *m_paths.failure : *m_path_composite.failure;
    return;
  }
  ensure_path_targets(target.size);
  // Each path batch gets a fresh store from upload(), so draws already issued for an earlier batch
  // keep their own vertices.
  upload(m_path_vertices, m_path_vertex_records.data(), m_path_vertex_records.size() * sizeof(PathVertexRecord));

  m_gl.Enable(GL_SCISSOR_TEST);
  // Confines the clear, the draw and the resolve alike, so the cost follows the size of the paths
  // and not that of the target.
  m_gl.Scissor(x0, gl_y0, width, height);
  m_gl.BindFramebuffer(GL_FRAMEBUFFER, m_path_sample_framebuffer.name());
  // Transparent black, so pixels no path covers leave the target unchanged when the result is
  // blended over it.
  m_gl.ClearColor(0, 0, 0, 0);
  m_gl.Clear(GL_COLOR_BUFFER_BIT);
  (void)use_program(m_paths, target);
  point_attributes(m_gl, k_path_attributes, m_path_vertices.buffer.name(), sizeof(PathVertexRecord), 0);
  m_gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_path_vertex_records.size()));
  ++m_last_frame.draw_calls;

  m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_path_sample_framebuffer.name());
  m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_path_resolve_framebuffer.name());
  // Averages the samples into the texture. OpenGL ES requires identical source and destination
  // rectangles for a multisampled source, which works here because both images have the target's
  // size.
  m_gl.BlitFramebuffer(x0, gl_y0, x1, gl_y0 + height, x0, gl_y0, x1, gl_y0 + height, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);

  m_gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  (void)use_program(m_path_composite, target);
  m_gl.BindTexture(GL_TEXTURE_2D, m_path_resolved.name());
  m_gl.Uniform1i(m_path_composite.resolved, 0);
  // Given in top-down pixels, unlike the scissor and the blit above, which use rows counted from
  // the bottom.
  m_gl.Uniform4f(m_path_composite.area, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(width),
                 static_cast<float>(height));
  m_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++m_last_frame.draw_calls;
  // The scissor was narrowed to the paths; later batches need the full area again, or the whole
  // target if there is none.
  if (m_area)
    scissor_to(*m_area, target);
  else
    m_gl.Disable(GL_SCISSOR_TEST);
}

}  // namespace fendrel::gles
