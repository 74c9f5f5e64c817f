// A GLES renderer on a surfaceless EGL context, drawing into a framebuffer of
// its own whose pixels can be read back.
#pragma once

#include <memory>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/gles/gl_object.h"
#include "fendrel/gles/renderer.h"
#include "fendrel/gles/sprite_atlas.h"
#include "fendrel/headless/egl_context.h"
#include "fendrel/headless/pixmap.h"

namespace fendrel {
class Scene;
}

namespace fendrel::headless {

// Owns the context, the renderer and an RGBA8 colour target of a size in
// device pixels. Each operation makes the context current on the calling
// thread first.
//
// Threading: confined to one thread at a time (the context's); the atlas is
// thread-safe.
class GpuCanvas {
 public:
  // Fails with the reason when EGL or GLES 3 is not available, or the size is empty.
  static base::Result<std::unique_ptr<GpuCanvas>> create(Size<DevicePixels> size);

  GpuCanvas(const GpuCanvas&) = delete;
  GpuCanvas& operator=(const GpuCanvas&) = delete;
  ~GpuCanvas();

  // Makes a new colour target; its pixels start undefined.
  base::Result<void> resize(Size<DevicePixels> size);
  // Clears to `clear_color` and submits the scene's draws; does not wait for the GPU.
  base::Result<void> draw(const Scene& scene, Rgba clear_color);
  // Waits for the GPU, then reads the target back.
  base::Result<Pixmap> read_pixels();
  // Waits until the GPU has finished every submitted draw.
  base::Result<void> finish();
  base::Result<void> make_current() const { return m_context.make_current(); }

  Size<DevicePixels> size() const { return m_size; }
  gles::Renderer& renderer() { return *m_renderer; }
  const std::shared_ptr<gles::SpriteAtlas>& atlas() const { return m_renderer->atlas(); }
  GLuint framebuffer() const { return m_framebuffer.name(); }

 private:
  explicit GpuCanvas(EglContext context) : m_context(std::move(context)) {}

  // Declared first so that it goes last, after every GL object.
  EglContext m_context;
  std::unique_ptr<gles::Renderer> m_renderer;
  Size<DevicePixels> m_size;
  gles::GlRenderbuffer m_color;
  gles::GlFramebuffer m_framebuffer;
};

}  // namespace fendrel::headless
