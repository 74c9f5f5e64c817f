// Pictures for the attachment tests, made at test time with the same libraries
// that check them (libpng, libjpeg, giflib, libwebp), and hand-made headers of
// other formats and of pictures that claim more than they hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/files.h"

namespace engine::test {

enum class PngColor { Gray, Rgb, Rgba, Palette };

struct PngOptions {
  PngColor color = PngColor::Rgb;
  int bit_depth = 8;  // 8 or 16 (16 not with Palette)
  bool interlaced = false;
};

// Noise pixels, so that the compressed stream is about as long as the pixels
// and a cut in its middle lands in pixel data. The same seed gives the same bytes.
std::string encode_png(std::uint32_t width, std::uint32_t height, PngOptions options = {},
                       std::uint32_t seed = 1);
std::string encode_jpeg(std::uint32_t width, std::uint32_t height, int components = 3,
                        bool progressive = false, std::uint32_t seed = 1);
std::string encode_gif(std::uint32_t width, std::uint32_t height, int frames = 1, bool interlaced = false,
                       std::uint32_t seed = 1);
std::string encode_webp(std::uint32_t width, std::uint32_t height, bool lossless = false, bool alpha = false,
                        std::uint32_t seed = 1);

// An animated WebP of `frames` noise frames of RGBA, lossless.
std::string encode_animated_webp(std::uint32_t width, std::uint32_t height, int frames, std::uint32_t seed = 1);

// A lossless WebP of one flat colour: a real, tiny file of a large picture.
std::string encode_flat_webp(std::uint32_t width, std::uint32_t height);

// A PNG made of a signature, an IHDR of the given size (8-bit RGBA), an IDAT
// of a few bytes and IEND, with correct checksums.
std::string png_claiming(std::uint32_t width, std::uint32_t height);
// A lossless WebP whose header gives the size and whose pixel data is missing.
std::string webp_claiming(std::uint32_t width, std::uint32_t height, bool alpha);
// An animated WebP whose extended header gives the canvas size and whose
// frames are missing.
std::string animation_claiming(std::uint32_t width, std::uint32_t height);
// `jpeg` with the size in its frame header replaced.
std::string jpeg_claiming(std::string jpeg, std::uint16_t width, std::uint16_t height);
// `gif` with the size of its logical screen replaced.
std::string gif_claiming(std::string gif, std::uint16_t width, std::uint16_t height);

// Small, well-formed files of formats that are recognised but not accepted.
std::string bmp_image();
std::string tiff_image(bool big_endian);

void write_picture_file(const std::filesystem::path& path, std::string_view bytes);
using base::test::read_file;

}  // namespace engine::test
