// The GLES 3 renderer: draws a finished scene's batches into a framebuffer of
// the current context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/gles/gl_functions.h"
#include "fendrel/gles/gl_object.h"
#include "fendrel/gles/sprite_atlas.h"
#include "fendrel/scene/batch_iterator.h"

namespace fendrel {
class Scene;
}

namespace fendrel::gles {

// What the driver offers, asked once when the renderer is made. Plain value.
struct RendererCapabilities {
  std::string version;
  std::string renderer;
  std::int32_t max_texture_size = 0;
  // Samples of the multisampled target that paths are drawn into (at most 4).
  std::int32_t path_samples = 0;
};

// Where a frame goes: a framebuffer of the current context (0 for the
// window's own) of `size` device pixels, first cleared to `clear_color`
// (straight alpha). With `areas` given, only they are cleared and drawn (the
// rest of the framebuffer keeps what it holds); none means the whole target.
// Plain value; the areas must outlive the draw.
struct RenderTarget {
  GLuint framebuffer = 0;
  Size<DevicePixels> size;
  Rgba clear_color;
  std::span<const Bounds<DevicePixels>> areas;
};

// Counts of the last frame drawn. Plain value.
struct FrameStats {
  std::size_t batch_count = 0;
  std::size_t draw_calls = 0;
  // Programs linked for this frame: each is linked by the first frame that
  // draws with it.
  std::size_t programs_linked = 0;
  // Device pixels cleared and drawn: the target's, or its areas' sum.
  std::int64_t pixels_drawn = 0;
};

// Draws scenes with GLES 3.0. Each frame uploads the six GPU record lists of
// the scene (quads, shadows, underlines and the three sprite kinds) byte for
// byte into one instance buffer per kind, walks the scene's batches in order
// and draws each as one instanced draw of four-vertex strips, the records read
// as instance attributes at their fixed offsets. Paths are drawn per batch
// into a 4× multisampled target and resolved onto the frame. Content masks
// clip in the fragment shaders; colours are blended premultiplied (ONE,
// ONE_MINUS_SRC_ALPHA) in sRGB-encoded space. Surfaces and backdrops are not
// drawn.
//
// Capabilities are probed once, at creation; every piece of GL state the
// renderer relies on is set at the start of every frame, so other code may
// use the context in between. Buffers keep their capacity, so a frame in
// steady state allocates nothing.
//
// Threading: confined to the thread on which its context is current; it must
// be destroyed there, with the context current. Its sprite atlas is
// thread-safe.
class Renderer {
 public:
  // Loads the entry points through `loader`, probes the driver and builds the
  // quad program; the context must be current and offer GLES 3.0. Fails with
  // the reason (a missing entry point, a shader the driver rejects). The other
  // programs are linked by the first frame that draws with them: a software
  // driver compiles each to machine code as it links it, which a window's
  // first frame should not wait on for programs it does not use.
  //
  // With `atlas`, the renderer draws a window whose context was lost and
  // made again: it keeps the window's atlas (painting holds it) and clears
  // it for the new context, whose textures start empty.
  static base::Result<std::unique_ptr<Renderer>> create(GlProcLoader loader,
                                                        std::shared_ptr<SpriteAtlas> atlas = nullptr);

  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  const GlFunctions& gl() const { return m_gl; }
  const RendererCapabilities& capabilities() const { return m_capabilities; }
  // The atlas whose tiles the scene's sprites refer to: the window's `PlatformAtlas`.
  const std::shared_ptr<SpriteAtlas>& atlas() const { return m_atlas; }

  // Draws a finished scene. Fails on an empty target, when GL reports an
  // error or when a program the scene needs does not link (its batches are
  // left out, and every later frame that needs it fails alike); the frame may
  // then be partly drawn.
  //
  // After `k_failed_frames_before_reset` frames in a row that GL failed, the
  // renderer resets its sprite textures: the atlas forgets every tile and
  // drops what waited for upload, and the GL textures go, so that a texture
  // that went bad is made again from what the next frames paint. The caller
  // learns of it from `take_atlas_reset` and must repaint every sprite.
  base::Result<void> draw(const Scene& scene, const RenderTarget& target);

  static constexpr int k_failed_frames_before_reset = 3;

  // Whether the atlas was reset since the last ask (then cleared).
  bool take_atlas_reset() { return std::exchange(m_atlas_reset, false); }
  // Tells the driver that the shader compiler's resources may go, when a
  // program was linked since the last call: Mesa keeps every built-in
  // function's code (some 6 MB) until then, and builds it again for the
  // next link, which only a frame that first draws with another program
  // makes. Windows call it once a frame is presented, outside its time.
  void release_compiler();
  // Whether GL said that the context was lost (error 0x0507): nothing
  // drawn with it shows again, and only a new context and renderer draw.
  bool context_lost() const { return m_context_lost; }

  FrameStats last_frame() const { return m_last_frame; }

  // One path vertex as the path program reads it: its position and curve
  // coordinates with its path's bounds, content mask and fill.
  struct PathVertexRecord {
    float position[2];
    float st_position[2];
    Bounds<ScaledPixels> bounds;
    Bounds<ScaledPixels> content_mask;
    Background background;
  };

 private:
  // Which of the renderer's programs one is: its sources and the layout of
  // its vertex array.
  enum class ProgramKind {
    Quad,
    Shadow,
    Underline,
    MonochromeSprite,
    PolychromeSprite,
    Path,
    PathComposite,
    PlainQuad
  };

  // One program with the uniforms the renderer sets, linked on first use.
  struct Program {
    explicit Program(ProgramKind of) : kind(of) {}

    ProgramKind kind;
    // Why the program did not link, once it was tried and failed.
    std::optional<std::string> failure;
    GlProgram program;
    GlVertexArray vertex_array;
    GLint viewport_size = -1;
    GLint atlas_size = -1;
    GLint atlas = -1;
    GLint subpixel = -1;
    GLint area = -1;
    GLint resolved = -1;
  };

  // One stream buffer whose capacity only grows.
  struct StreamBuffer {
    GlBuffer buffer;
    std::size_t capacity = 0;
  };

  // The GL texture of one atlas page.
  struct PageTexture {
    std::uint64_t serial = 0;
    Size<DevicePixels> size;
    GlTexture texture;
  };

  explicit Renderer(const GlFunctions& gl);
  base::Result<void> build(const RendererCapabilities& capabilities);

  void set_frame_state(const RenderTarget& target);
  void scissor_to(const Bounds<DevicePixels>& area, const RenderTarget& target);
  void upload_instances(const Scene& scene);
  void upload(StreamBuffer& buffer, const void* data, std::size_t bytes);
  void sync_atlas();
  // Links `program` unless it is linked; false when it does not link (the
  // reason is kept for the frame's result).
  bool ensure_linked(Program& program);
  // Makes `program` current with the target's viewport; false when it does
  // not link, and nothing is to be drawn with it.
  bool use_program(Program& program, const RenderTarget& target);
  const PageTexture* page_texture(AtlasTextureId id) const;
  void draw_batch(const Scene& scene, const PrimitiveBatch& batch, const RenderTarget& target);
  // The plain quad program for a batch of plain quads only, else the full one.
  Program& quad_program(const Scene& scene, const PrimitiveBatch& batch);
  // How a sprite's tile holds coverage: one channel, or three (drawn as one).
  enum class Coverage { OneChannel, ThreeChannels };
  void draw_sprites(Program& program, StreamBuffer& instances, std::size_t stride, const PrimitiveBatch& batch,
                    const RenderTarget& target, Coverage coverage);
  // Fills `m_runs` with the ranges of the batch's instances to draw: the
  // whole batch while the whole target is drawn, else those that can reach
  // the area (none when nothing does).
  void collect_runs(const Scene& scene, const PrimitiveBatch& batch);
  void draw_paths(const Scene& scene, const PrimitiveBatch& batch, const RenderTarget& target);
  void ensure_path_targets(Size<DevicePixels> size);
  // Counts a frame that GL failed, and resets the sprite textures once
  // `k_failed_frames_before_reset` failed in a row.
  void frame_failed(GLenum error);

  GlFunctions m_gl;
  RendererCapabilities m_capabilities;
  std::shared_ptr<SpriteAtlas> m_atlas;

  // Quads of a solid fill and solid borders, and any others.
  Program m_plain_quads{ProgramKind::PlainQuad};
  Program m_quads{ProgramKind::Quad};
  Program m_shadows{ProgramKind::Shadow};
  Program m_underlines{ProgramKind::Underline};
  Program m_monochrome_sprites{ProgramKind::MonochromeSprite};
  Program m_polychrome_sprites{ProgramKind::PolychromeSprite};
  Program m_paths{ProgramKind::Path};
  Program m_path_composite{ProgramKind::PathComposite};
  // The first link failure of the frame being drawn.
  std::optional<std::string> m_frame_failure;
  // The area being drawn (the scissor in force), in top-down device pixels;
  // none while the whole target is.
  std::optional<Bounds<DevicePixels>> m_area;
  // The instance ranges (start, end) of the batch being drawn; kept for its
  // storage.
  std::vector<std::pair<std::size_t, std::size_t>> m_runs;

  StreamBuffer m_quad_instances;
  StreamBuffer m_shadow_instances;
  StreamBuffer m_underline_instances;
  StreamBuffer m_monochrome_instances;
  StreamBuffer m_subpixel_instances;
  StreamBuffer m_polychrome_instances;
  StreamBuffer m_path_vertices;
  std::vector<PathVertexRecord> m_path_vertex_records;

  std::array<std::vector<PageTexture>, 3> m_page_textures;

  // The multisampled target that path batches are drawn into, and the
  // texture it is resolved into, both of the frame's size.
  Size<DevicePixels> m_path_target_size;
  GlRenderbuffer m_path_samples;
  GlFramebuffer m_path_sample_framebuffer;
  GlTexture m_path_resolved;
  GlFramebuffer m_path_resolve_framebuffer;

  FrameStats m_last_frame;
  // A program was linked since the driver was last told that the shader
  // compiler's resources may go.
  bool m_compiler_used = false;
  // Frames in a row that GL failed.
  int m_failed_frames = 0;
  bool m_atlas_reset = false;
  bool m_context_lost = false;
};

}  // namespace fendrel::gles
