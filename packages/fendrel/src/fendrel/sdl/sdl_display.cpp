// Reading a display's geometry from SDL.
#include "fendrel/sdl/sdl_display.h"

#include <SDL2/SDL_video.h>

namespace fendrel::sdl {

namespace {

constexpr int k_default_refresh_rate = 60;

// Origin and size are divided alike, in float so fractions survive: at scale 2, a 2560 by 1440
// rect at x 1920 becomes 1280 by 720 at x 960.
Bounds<Pixels> bounds_of(const SDL_Rect& rect, float scale) {
  return {{Pixels(static_cast<float>(rect.x) / scale), Pixels(static_cast<float>(rect.y) / scale)},
          {Pixels(static_cast<float>(rect.w) / scale), Pixels(static_cast<float>(rect.h) / scale)}};
}

}  // namespace

std::shared_ptr<SdlDisplay> SdlDisplay::query(int index, float scale) {
  SDL_Rect bounds;
  if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0)
    return nullptr;
  SDL_Rect usable = bounds;
  // The full bounds stand in on failure, replacing anything the call left in `usable`.
  if (SDL_GetDisplayUsableBounds(index, &usable) != 0)
    usable = bounds;
  SDL_DisplayMode mode{};
  int refresh_rate = k_default_refresh_rate;
  // A mode can be read yet carry rate 0, SDL's mark for unspecified; the default stays then too.
  if (SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
    refresh_rate = mode.refresh_rate;
  return std::make_shared<SdlDisplay>(DisplayId{static_cast<std::uint32_t>(index)}, bounds_of(bounds, scale),
                                      bounds_of(usable, scale), refresh_rate);
}

}  // namespace fendrel::sdl
