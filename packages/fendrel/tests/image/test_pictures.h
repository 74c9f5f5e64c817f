// Pictures for the decoder tests, made at test time: PNG, JPEG, WebP, TIFF
// and OpenEXR through their libraries, the small formats and GIF byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fendrel::test {

using Bytes = std::vector<std::uint8_t>;

// Two pixels, left to right: opaque red and half-transparent green (RGBA).
inline const Bytes k_two_pixels = {255, 0, 0, 255, 0, 255, 0, 128};

// RGBA pixels; `exif_orientation` adds an eXIf chunk; `sixteen_bit_grey`
// writes 16-bit grey instead (from the red channel, scaled).
Bytes encode_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                 std::optional<std::uint16_t> exif_orientation = std::nullopt, bool sixteen_bit_grey = false);
// RGB from the RGBA pixels (alpha dropped), quality 100.
Bytes encode_jpeg(std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                  std::optional<std::uint16_t> exif_orientation = std::nullopt);
// The same from RGB pixels, for pictures too large to hold twice.
Bytes encode_jpeg_rgb(std::uint32_t width, std::uint32_t height, const Bytes& rgb,
                      std::optional<std::uint16_t> exif_orientation = std::nullopt);
Bytes encode_webp(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
// The same pictures carrying the given EXIF data (a TIFF structure, broken
// ones included) in place of a made orientation block: a PNG eXIf chunk, a
// JPEG APP1 segment after "Exif\0\0", a WebP container's EXIF chunk.
Bytes encode_png_with_exif(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const Bytes& exif);
Bytes encode_jpeg_with_exif(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const Bytes& exif);
Bytes encode_webp_with_exif(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const Bytes& exif);
Bytes encode_tiff(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
Bytes encode_openexr(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
Bytes encode_bmp(std::uint32_t width, std::uint32_t height, const Bytes& rgba);  // 32-bit with alpha
Bytes encode_tga(std::uint32_t width, std::uint32_t height, const Bytes& rgba);  // 32-bit
Bytes encode_qoi(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
Bytes encode_farbfeld(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
Bytes encode_pam(std::uint32_t width, std::uint32_t height, const Bytes& rgba);  // P7, RGB_ALPHA
// An icon holding the PNG of the pixels.
Bytes encode_ico(std::uint32_t width, std::uint32_t height, const Bytes& rgba);
// A Radiance picture of the pixels' colours (alpha dropped), flat encoding.
Bytes encode_hdr(std::uint32_t width, std::uint32_t height, const Bytes& rgba);

// An animated WebP of equal-sized RGBA frames shown `delay_ms` each, lossless.
Bytes encode_animated_webp(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& frames, int delay_ms);

// One frame of a hand-made GIF: palette indices over a rectangle.
struct GifFrame {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::vector<std::uint8_t> indices;  // 0 to 3
  bool local_palette = false;          // the frame's own four colours
  std::uint16_t delay_cs = 0;
  bool corrupt_data = false;           // a code the decoder has not defined yet
};
// A GIF89a of four colours (black, red, green, blue); `global_palette` false
// leaves frames without a local palette with no colours at all.
Bytes encode_gif(std::uint16_t width, std::uint16_t height, const std::vector<GifFrame>& frames,
                 bool global_palette = true);

}  // namespace fendrel::test
