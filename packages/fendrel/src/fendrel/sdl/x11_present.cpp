// Reading areas of the back buffer and putting them on an X11 window.
#include "fendrel/sdl/x11_present.h"

#include <algorithm>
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

namespace {

// At most this many bytes of pixels go to the window in one image: an area
// is put on it in bands of rows, so that a whole frame (the first, or one
// after a resize) leaves no frame-sized buffer behind, where every later
// frame puts only the few rows that changed.
constexpr std::size_t k_band_bytes = std::size_t{256} * 1024;

// GL's RGBA pixel as the window's 32-bit BGRA one.
inline void to_window_pixel(const std::uint8_t* from, std::uint8_t* to, bool alpha) {
  const std::uint8_t red = from[0];
  const std::uint8_t green = from[1];
  const std::uint8_t blue = from[2];
  const std::uint8_t opacity = alpha ? from[3] : 0xff;
  to[0] = blue;
  to[1] = green;
  to[2] = red;
  to[3] = opacity;
}

}  // namespace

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
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const int band_rows = static_cast<int>(std::clamp<std::size_t>(k_band_bytes / row, 1, static_cast<std::size_t>(height)));
    // Exactly one band's room (growing by resize alone could double it).
    const std::size_t band_bytes = static_cast<std::size_t>(band_rows) * row;
    if (m_band.capacity() < band_bytes) {
      m_band = {};
      m_band.reserve(band_bytes);
    }
    for (int top = 0; top < height; top += band_rows) {
      const int rows = std::min(band_rows, height - top);
      m_band.resize(static_cast<std::size_t>(rows) * row);
      // Rows count from the bottom in GL, from the top on the window: the
      // band is read bottom row first, then turned over in place.
      gl.ReadPixels(area.origin.x.value(), size.height.value() - (area.origin.y.value() + top + rows), width, rows,
                    GL_RGBA, GL_UNSIGNED_BYTE, m_band.data());
      for (int y = 0; y < (rows + 1) / 2; ++y) {
        std::uint8_t* upper = m_band.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* lower = m_band.data() + static_cast<std::size_t>(rows - 1 - y) * row;
        for (int x = 0; x < width; ++x, upper += 4, lower += 4) {
          std::uint8_t kept[4];
          std::memcpy(kept, upper, 4);
          to_window_pixel(lower, upper, m_alpha);
          if (lower != upper)
            to_window_pixel(kept, lower, m_alpha);
        }
      }
      XImage* image = XCreateImage(display, static_cast<Visual*>(m_visual), static_cast<unsigned>(m_depth), ZPixmap,
                                   0, reinterpret_cast<char*>(m_band.data()), static_cast<unsigned>(width),
                                   static_cast<unsigned>(rows), 32, static_cast<int>(row));
      if (image == nullptr)
        continue;
      XPutImage(display, m_window, static_cast<GC>(m_gc), image, 0, 0, area.origin.x.value(),
                area.origin.y.value() + top, static_cast<unsigned>(width), static_cast<unsigned>(rows));
      // The pixels are ours, not the image's.
      image->data = nullptr;
      XDestroyImage(image);
    }
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  XFlush(display);
}

}  // namespace fendrel::sdl
