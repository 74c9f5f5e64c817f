// Picture files for the background tests, made at test time from generated
// pixels: PNG and JPEG (with an orientation tag) through the base test
// encoder, WebP through libwebp, an animated GIF through giflib and a BMP
// whose header is written here.
#pragma once

#include <gif_lib.h>
#include <webp/encode.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop_testing/state_files.h"
#include "support/picture_encoder.h"

namespace desktop::shell::background_test {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a = 255;
};

// `width` × `height` RGBA pixels of one colour.
inline Bytes flat(std::uint32_t width, std::uint32_t height, Rgba c) {
  Bytes out;
  out.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    out.insert(out.end(), {c.r, c.g, c.b, c.a});
  return out;
}

// Four quadrants: red top left, green top right, blue bottom left, white
// bottom right.
inline Bytes quadrants(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool right = x >= width / 2;
      const bool bottom = y >= height / 2;
      const Rgba c = !bottom ? (right ? Rgba{0, 255, 0} : Rgba{255, 0, 0}) : (right ? Rgba{255, 255, 255} : Rgba{0, 0, 255});
      out.insert(out.end(), {c.r, c.g, c.b, c.a});
    }
  return out;
}

// The APP1 payload (or PNG eXIf body) of an EXIF block holding only the
// orientation tag.
inline Bytes exif_orientation(std::uint16_t orientation, bool with_header) {
  Bytes out;
  if (with_header)
    out = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                      0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

inline Bytes png(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  base::test::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = rgba.data();
  picture.row_bytes = std::size_t{width} * 4;
  return base::test::encode_png(picture);
}

inline Bytes jpeg(std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                  std::optional<std::uint16_t> orientation = std::nullopt) {
  const Bytes app1 = orientation ? exif_orientation(*orientation, true) : Bytes{};
  base::test::JpegPicture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = base::test::JpegLayout::Rgba;
  picture.pixels = rgba.data();
  picture.quality = 95;
  picture.full_colour_resolution = true;
  picture.app1 = app1;
  return base::test::encode_jpeg(picture);
}

inline Bytes webp(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                                  static_cast<int>(width * 4), &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// A 24-bit bottom-up BMP (rows padded to four bytes), alpha dropped.
inline Bytes bmp(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  auto u16 = [&](std::uint32_t v) { out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = row * height;
  out.insert(out.end(), {'B', 'M'});
  u32(54 + pixels);
  u32(0);
  u32(54);
  u32(40);
  u32(width);
  u32(height);
  u16(1);
  u16(24);
  u32(0);
  u32(pixels);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (std::uint32_t y = height; y-- > 0;) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = (std::size_t{y} * width + x) * 4;
      out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i]});
    }
    out.resize(out.size() + (row - width * 3), 0);
  }
  return out;
}

// A GIF of `frames` frames of `width` × `height`: the first all red, the
// others all blue.
inline Bytes gif(std::uint16_t width, std::uint16_t height, int frames) {
  Bytes out;
  int error = 0;
  GifFileType* file = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int size) {
    auto* bytes = static_cast<Bytes*>(g->UserData);
    bytes->insert(bytes->end(), data, data + size);
    return size;
  }, &error);
  if (!file)
    throw std::runtime_error("EGifOpen failed");
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(file, true);
  EGifPutScreenDesc(file, width, height, 2, 0, map);
  std::vector<GifPixelType> line(width);
  for (int f = 0; f < frames; ++f) {
    const GifByteType gce[4] = {0, 10, 0, 0};
    EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
    std::fill(line.begin(), line.end(), static_cast<GifPixelType>(f == 0 ? 1 : 2));
    for (std::uint16_t y = 0; y < height; ++y)
      EGifPutLine(file, line.data(), width);
  }
  EGifCloseFile(file, &error);
  GifFreeMapObject(map);
  return out;
}

inline std::filesystem::path write(const std::filesystem::path& path, const Bytes& bytes) {
  desktop::testing::write_bytes(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

}  // namespace desktop::shell::background_test
