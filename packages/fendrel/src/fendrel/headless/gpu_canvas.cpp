// The headless GPU target: context, renderer, framebuffer and read-back.
#include "fendrel/headless/gpu_canvas.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "fendrel/scene/scene.h"

namespace fendrel::headless {

// Renders scenes into an offscreen framebuffer and copies the result back to memory. `create` sets
// up the context, then the renderer, then the storage through `resize`; `draw` and `read_pixels`
// share that framebuffer and `m_size`. Operations that issue GL calls first make the context
// current, because GL acts on whichever context the calling thread has bound.
base::Result<std::unique_ptr<GpuCanvas>> GpuCanvas::create(Size<DevicePixels> size) {
  EglContext context = TRY(EglContext::create());
  TRY(context.make_current());
  std::unique_ptr<GpuCanvas> canvas(new GpuCanvas(std::move(context)));
  canvas->m_renderer = TRY(gles::Renderer::create(&EglContext::get_proc_address));
  TRY(canvas->resize(size));
  return canvas;
}

GpuCanvas::~GpuCanvas() {
  // GL objects can only be deleted with their context current.
  (void)m_context.make_current();
  // Released by hand here, while the context is current. The renderer goes last because both
  // handles were made through its GL functions.
  m_framebuffer.reset();
  m_color.reset();
  m_renderer.reset();
}

base::Result<void> GpuCanvas::resize(Size<DevicePixels> size) {
  if (size.width.value() <= 0 || size.height.value() <= 0)
    return base::failure(fmt::format("a canvas of {}×{} pixels is empty", size.width.value(), size.height.value()));
  std::int32_t limit = m_renderer->capabilities().max_texture_size;
  if (size.width.value() > limit || size.height.value() > limit)
    return base::failure(fmt::format("a canvas of {}×{} pixels exceeds the GPU's limit of {}", size.width.value(),
                                     size.height.value(), limit));
  TRY(m_context.make_current());
  const gles::GlFunctions& gl = m_renderer->gl();
  m_color = gles::make_renderbuffer(gl);
  gl.BindRenderbuffer(GL_RENDERBUFFER, m_color.name());
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width.value(), size.height.value());
  m_framebuffer = gles::make_framebuffer(gl);
  gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.name());
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_color.name());
  // Storage and attachment problems show up here, before anything is drawn.
  GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    return base::failure(fmt::format("the canvas's framebuffer is incomplete (0x{:04x})", status));
  // Recorded only once the framebuffer is complete, since `draw` and `read_pixels` take their
  // dimensions from it.
  m_size = size;
  return {};
}

base::Result<void> GpuCanvas::draw(const Scene& scene, Rgba clear_color) {
  TRY(m_context.make_current());
  return m_renderer->draw(scene, gles::RenderTarget{m_framebuffer.name(), m_size, clear_color, {}});
}

base::Result<void> GpuCanvas::finish() {
  TRY(m_context.make_current());
  // Blocks until the GPU has completed all commands issued so far.
  m_renderer->gl().Finish();
  return {};
}

base::Result<Pixmap> GpuCanvas::read_pixels() {
  TRY(m_context.make_current());
  const gles::GlFunctions& gl = m_renderer->gl();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer.name());
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  // With a pixel pack buffer bound, `ReadPixels` would take its pointer as an offset into that
  // buffer rather than as client memory.
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The pack settings are context state that other code may have changed. These values give
  // tightly packed rows: four bytes per pixel always meets an alignment of 4, so the buffer needs
  // exactly width × height × 4 bytes.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);

  auto width = static_cast<std::size_t>(m_size.width.value());
  auto height = static_cast<std::size_t>(m_size.height.value());
  std::vector<std::uint8_t> bottom_up(width * height * 4);
  gl.ReadPixels(0, 0, m_size.width.value(), m_size.height.value(), GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  GLenum error = gl.GetError();
  if (error != GL_NO_ERROR)
    return base::failure(fmt::format("GL error 0x{:04x} while reading the canvas back", error));

  // GL counts rows from the bottom; the frame was drawn with y pointing down.
  Pixmap pixmap;
  pixmap.size = m_size;
  pixmap.rgba.resize(bottom_up.size());
  std::size_t row_bytes = width * 4;
  for (std::size_t row = 0; row < height; ++row)
    std::memcpy(pixmap.rgba.data() + row * row_bytes, bottom_up.data() + (height - 1 - row) * row_bytes, row_bytes);
  // The frame holds premultiplied colour.
  for (std::size_t i = 0; i < pixmap.rgba.size(); i += 4) {
    unsigned alpha = pixmap.rgba[i + 3];
    // Zero alpha would divide by zero, and full alpha leaves the colour unchanged.
    if (alpha == 0 || alpha == 255)
      continue;
    // Converts to straight alpha, with `alpha / 2` rounding to nearest: a channel of 64 at alpha
    // 128 gives (16320 + 64) / 128 = 128. The clamp handles a channel larger than its alpha, whose
    // quotient would not fit a byte.
    for (std::size_t c = 0; c < 3; ++c)
      pixmap.rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixmap.rgba[i + c] * 255u + alpha / 2) / alpha));
  }
  return pixmap;
}

}  // namespace fendrel::headless
