// Comparing what an X server shows with a picture drawn headless, by the
// reference tolerance of the pixel tests. Header only: its users link both
// the X testing library and the headless renderer already.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/reference_picture.h"
#include "fendrel/testing/x11/x_client.h"

namespace fendrel::testing {

// Pixels of `screen` beyond the reference tolerance in some channel; every
// pixel when the sizes differ.
inline std::size_t screen_pixels_beyond(const ScreenImage& screen, const headless::Pixmap& picture) {
  if (screen.width != picture.width() || screen.height != picture.height())
    return static_cast<std::size_t>(std::max(screen.width * screen.height, 1));
  std::size_t beyond = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const ScreenColor s = screen.at(x, y);
      const auto p = picture.pixel(x, y);
      if (std::abs(s.r - p[0]) > k_channel_tolerance || std::abs(s.g - p[1]) > k_channel_tolerance ||
          std::abs(s.b - p[2]) > k_channel_tolerance)
        ++beyond;
    }
  }
  return beyond;
}

}  // namespace fendrel::testing
