// A picture in memory as rows of RGBA bytes (straight alpha, top row first),
// with PNG reading and writing through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

namespace fendrel::headless {

// Four bytes per pixel: red, green, blue, alpha (not premultiplied). Plain value.
struct Pixmap {
  Size<DevicePixels> size;
  std::vector<std::uint8_t> rgba;

  std::int32_t width() const { return size.width.value(); }
  std::int32_t height() const { return size.height.value(); }
  // The four bytes of pixel (x, y); the pixel must exist.
  std::span<const std::uint8_t, 4> pixel(std::int32_t x, std::int32_t y) const {
    std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(x);
    return std::span<const std::uint8_t, 4>(rgba.data() + index * 4, 4);
  }

  friend bool operator==(const Pixmap&, const Pixmap&) = default;
};

// Writes an 8-bit RGBA PNG; fails with the path and the reason.
base::Result<void> write_png(const Pixmap& pixmap, const std::filesystem::path& path);
// Reads any PNG libpng reads (palette, grey, 16-bit, with or without alpha)
// into 8-bit RGBA; fails with the path and the reason.
base::Result<Pixmap> read_png(const std::filesystem::path& path);

}  // namespace fendrel::headless
