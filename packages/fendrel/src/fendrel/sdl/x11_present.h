// Presenting part of a window on X11: frames drawn into a framebuffer that
// the window keeps, and the changed areas read back and put on the window
// as images, where the driver can only present the whole frame (Mesa's EGL
// on X11 sends every present's whole frame down the X socket).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/gles/gl_object.h"

struct SDL_Window;

namespace fendrel::sdl {

// The picture on the window is kept in a framebuffer of its own, not in the
// driver's back buffer: a back buffer that is never swapped does not follow
// the window's size (Mesa's software driver takes the X window's size again
// only after a swap), so a frame drawn into it after a resize would stand
// where the old size put it.
//
// Threading: confined to the window's thread, with its GL context current
// (also when it is destroyed: it holds GL objects).
class X11AreaPresent {
 public:
  // For an X11 window of a 24- or 32-bit true-colour visual with 32-bit
  // pixels; none for any other window.
  static std::unique_ptr<X11AreaPresent> make(SDL_Window* window);

  X11AreaPresent(const X11AreaPresent&) = delete;
  X11AreaPresent& operator=(const X11AreaPresent&) = delete;
  ~X11AreaPresent();

  // The framebuffer of the current context that a frame of `size` is drawn
  // into: the last frame's pixels, or, when `fresh` comes back true (the
  // first frame, a new size), pixels of nothing yet, and the frame must be
  // drawn whole.
  base::Result<GLuint> framebuffer(const gles::GlFunctions& gl, Size<DevicePixels> size, bool& fresh);

  // Reads `areas` (top-down device pixels; none for the whole frame) from
  // the framebuffer, which holds a frame of `size`, and puts them on the
  // window in the order given, each in bands of rows from the top. The
  // framebuffer keeps its pixels; the window's contents outside the areas
  // stay as they were.
  void present(const gles::GlFunctions& gl, std::span<const Bounds<DevicePixels>> areas, Size<DevicePixels> size);

 private:
  X11AreaPresent() = default;

  void* m_display = nullptr;
  unsigned long m_window = 0;
  void* m_gc = nullptr;
  void* m_visual = nullptr;
  int m_depth = 0;
  bool m_alpha = false;
  // The kept picture; destroyed before the renderer whose entry points
  // delete them.
  gles::GlFramebuffer m_framebuffer;
  gles::GlRenderbuffer m_pixels;
  Size<DevicePixels> m_size;
  // One band of an area's rows on its way to the window (at most 256 kB,
  // or one row of a wider area).
  std::vector<std::uint8_t> m_band;
};

}  // namespace fendrel::sdl
