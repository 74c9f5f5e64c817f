// Presenting part of a window on X11: the changed areas of the back buffer
// read back and put on the window as images, where the driver can only
// present the whole frame (Mesa's EGL on X11 sends every present's whole
// frame down the X socket).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

struct SDL_Window;

namespace fendrel::gles {
struct GlFunctions;
}

namespace fendrel::sdl {

// Threading: confined to the window's thread, with its GL context current.
class X11AreaPresent {
 public:
  // For an X11 window of a 24- or 32-bit true-colour visual with 32-bit
  // pixels; none for any other window.
  static std::unique_ptr<X11AreaPresent> make(SDL_Window* window);

  X11AreaPresent(const X11AreaPresent&) = delete;
  X11AreaPresent& operator=(const X11AreaPresent&) = delete;
  ~X11AreaPresent();

  // Reads `areas` (top-down device pixels of a back buffer of `size`) from
  // the current context's window framebuffer and puts them on the window,
  // in the order given. The back buffer keeps its pixels; the window's
  // contents outside the areas stay as they were.
  void present(const gles::GlFunctions& gl, std::span<const Bounds<DevicePixels>> areas, Size<DevicePixels> size);

 private:
  X11AreaPresent() = default;

  void* m_display = nullptr;
  unsigned long m_window = 0;
  void* m_gc = nullptr;
  void* m_visual = nullptr;
  int m_depth = 0;
  bool m_alpha = false;
  std::vector<std::uint8_t> m_rgba;
  std::vector<std::uint8_t> m_image;
};

}  // namespace fendrel::sdl
