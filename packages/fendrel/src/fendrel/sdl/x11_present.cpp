// Reading areas of the back buffer and putting them on an X11 window.
#include "fendrel/sdl/x11_present.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "fendrel/gles/gl_functions.h"

// Xlib's macros (None, Status, Bool) would rename words of the framework's
// headers, so Xlib comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fendrel::sdl {

std::unique_ptr<X11AreaPresent> X11AreaPresent::make(SDL_Window* window) {
  if (window == nullptr)
    return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  ::Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 || attributes.visual == nullptr)
    return nullptr;
  const Visual* visual = attributes.visual;
  if (visual->c_class != TrueColor || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
      visual->blue_mask != 0xff || (attributes.depth != 24 && attributes.depth != 32) ||
      ImageByteOrder(display) != LSBFirst)
    return nullptr;
  // Pixels of 32 bits at this depth, as the image below is laid out.
  int formats = 0;
  XPixmapFormatValues* listed = XListPixmapFormats(display, &formats);
  bool four_bytes = false;
  for (int i = 0; i < formats; ++i)
    four_bytes = four_bytes || (listed[i].depth == attributes.depth && listed[i].bits_per_pixel == 32);
  if (listed != nullptr)
    XFree(listed);
  if (!four_bytes)
    return nullptr;
  std::unique_ptr<X11AreaPresent> present(new X11AreaPresent());
  present->m_display = display;
  present->m_window = info.info.x11.window;
  present->m_visual = attributes.visual;
  present->m_depth = attributes.depth;
  present->m_alpha = attributes.depth == 32;
  present->m_gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
  if (present->m_gc == nullptr)
    return nullptr;
  return present;
}

X11AreaPresent::~X11AreaPresent() {
  if (m_gc != nullptr)
    XFreeGC(static_cast<::Display*>(m_display), static_cast<GC>(m_gc));
}

base::Result<GLuint> X11AreaPresent::framebuffer(const gles::GlFunctions& gl, Size<DevicePixels> size, bool& fresh) {
  fresh = !m_framebuffer || size != m_size;
  if (!fresh)
    return m_framebuffer.name();
  m_framebuffer.reset();
  m_pixels = gles::make_renderbuffer(gl);
  gl.BindRenderbuffer(GL_RENDERBUFFER, m_pixels.name());
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width.value(), size.height.value());
  gles::GlFramebuffer framebuffer = gles::make_framebuffer(gl);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_pixels.name());
  const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    m_pixels.reset();
    return base::failure(fmt::format("the window's framebuffer of {}×{} pixels is incomplete (0x{:04x})",
                                     size.width.value(), size.height.value(), status));
  }
  m_framebuffer = std::move(framebuffer);
  m_size = size;
  return m_framebuffer.name();
}

void X11AreaPresent::present(const gles::GlFunctions& gl, std::span<const Bounds<DevicePixels>> areas,
                             Size<DevicePixels> size) {
  auto* display = static_cast<::Display*>(m_display);
  const Bounds<DevicePixels> whole{{}, size};
  if (areas.empty())
    areas = std::span(&whole, 1);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer.name());
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Bounds<DevicePixels>& area : areas) {
    const int width = area.size.width.value();
    const int height = area.size.height.value();
    if (width <= 0 || height <= 0)
      continue;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The buffers only grow: areas differ in size from frame to frame, and
    // growing a vector again fills its new part with zeros first.
    if (m_rgba.size() < bytes) {
      m_rgba.resize(bytes);
      m_image.resize(bytes);
    }
    // Rows count from the bottom in GL, from the top on the window.
    gl.ReadPixels(area.origin.x.value(), size.height.value() - area.bottom().value(), width, height, GL_RGBA,
                  GL_UNSIGNED_BYTE, m_rgba.data());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Red and blue trade places, a pixel a 32-bit word (bytes R G B A read
    // as a little-endian word), so that the compiler can do many at once.
    static_assert(std::endian::native == std::endian::little);
    const std::uint32_t opaque = m_alpha ? 0 : 0xff000000u;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* from = m_rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
      std::uint8_t* to = m_image.data() + static_cast<std::size_t>(y) * row;
      for (int x = 0; x < width; ++x, from += 4, to += 4) {
        std::uint32_t rgba;
        std::memcpy(&rgba, from, 4);
        const std::uint32_t bgra = (rgba & 0xff00ff00u) | ((rgba >> 16) & 0xffu) | ((rgba & 0xffu) << 16) | opaque;
        std::memcpy(to, &bgra, 4);
      }
    }
    XImage* image = XCreateImage(display, static_cast<Visual*>(m_visual), static_cast<unsigned>(m_depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(m_image.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, static_cast<int>(row));
    if (image == nullptr)
      continue;
    XPutImage(display, m_window, static_cast<GC>(m_gc), image, 0, 0, area.origin.x.value(), area.origin.y.value(),
              static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The pixels are ours, not the image's.
    image->data = nullptr;
    XDestroyImage(image);
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  XFlush(display);
}

}  // namespace fendrel::sdl
