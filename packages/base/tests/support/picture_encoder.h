// PNG, JPEG and animated WebP files encoded at test time through libpng,
// libjpeg and libwebp, for the image tests and benchmarks of both programs.
// Needs no test framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace base::test {

enum class PngLayout : std::uint8_t { Grey, Rgb, Rgba, Palette };

// `height` rows of `row_bytes` each, starting at `pixels`; 16-bit samples are
// big-endian, as PNG stores them.
struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PngLayout layout = PngLayout::Rgba;
  int bit_depth = 8;  // 8 or 16 (16 not with Palette)
  bool interlaced = false;
  const std::uint8_t* pixels = nullptr;
  std::size_t row_bytes = 0;
  std::span<const std::uint8_t> palette = {};  // RGB triples, with Palette
  std::span<const std::uint8_t> exif = {};     // an eXIf chunk when not empty
};

// Throws std::runtime_error when libpng refuses the picture.
std::vector<std::uint8_t> encode_png(const PngPicture& picture);

enum class JpegLayout : std::uint8_t { Grey, Rgb, Rgba };

// Packed rows of `width` pixels of 1, 3 or 4 samples, starting at `pixels`;
// alpha is dropped.
struct JpegPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  JpegLayout layout = JpegLayout::Rgb;
  const std::uint8_t* pixels = nullptr;
  int quality = 90;
  bool progressive = false;
  bool full_colour_resolution = false;      // no chroma subsampling
  std::span<const std::uint8_t> app1 = {};  // an APP1 marker when not empty
};

std::vector<std::uint8_t> encode_jpeg(const JpegPicture& picture);

// An animated WebP of equal-sized frames of packed RGBA rows, each shown
// `delay_ms`, lossless. Throws std::runtime_error when libwebp refuses it.
std::vector<std::uint8_t> encode_animated_webp(std::uint32_t width, std::uint32_t height,
                                               const std::vector<std::vector<std::uint8_t>>& frames, int delay_ms);

}  // namespace base::test
