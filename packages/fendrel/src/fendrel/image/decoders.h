// What the format readers share: the picture they hand back, the error
// texts of the decoding stages, the memory bound and the byte-order helpers.
// Private to the image folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/image/image.h"

namespace fendrel::image_detail {

// A decoded still picture in BGRA with the orientation that its file
// declares (1 to 8, as EXIF numbers them; 1 is upright). Plain value.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint16_t orientation = 1;
};

// "creating image decoder: <cause>", "reading decoder's orientation:
// <cause>" and "decoding image: <cause>".
std::unexpected<base::Error> creating_failure(std::string_view cause);
std::unexpected<base::Error> orientation_failure(std::string_view cause);
std::unexpected<base::Error> decoding_failure(std::string_view cause);

// The cause given when a picture would need more than the decode bound.
inline constexpr std::string_view k_too_large = "the image needs more than 512 MiB of memory";

// Whether `width` × `height` pixels of `bytes_per_pixel`, plus `extra` bytes,
// fit in `budget` (both sides must be positive).
bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel, std::uint64_t extra = 0,
          std::uint64_t budget = k_max_decode_bytes);

// A floating-point channel (linear, 0 to 1; HDR files go beyond) as a byte:
// NaN and everything at or below 0 become 0, everything from 1 up 255.
inline std::uint8_t to_byte(float value) {
  if (!(value > 0.0f))
    return 0;
  return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
}

// The unsigned integer stored at `at` of `bytes`, little- or big-endian;
// `bytes` must hold all of it.
inline std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
inline std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
         (std::uint32_t{bytes[at + 3]} << 24);
}
inline std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

// Swaps the first and third byte of every 4-byte pixel, in place.
void swap_red_blue(std::span<std::uint8_t> pixels);

// The orientation tag of TIFF-structured EXIF data (as a JPEG APP1 segment
// holds after "Exif\0\0", or a PNG eXIf chunk whole); 1 when it has none or
// names no orientation (a value outside 1 to 8). Data that is not such a
// structure, or whose directory runs past its end, is an error with the
// cause: the file declares metadata that cannot be read.
std::expected<std::uint16_t, std::string> exif_orientation(std::span<const std::uint8_t> tiff);

// Turns the picture upright where it lies and sets its orientation to 1.
void apply_orientation(Picture& picture);
// The bytes that turning a picture of the orientation takes beside its
// pixels (a quarter turn marks each pixel it has moved with a bit), for the
// decode bound to count before the picture is decoded.
std::uint64_t turn_bytes(std::uint16_t orientation, std::uint64_t width, std::uint64_t height);

base::Result<Picture> read_png(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_jpeg(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_webp(std::span<const std::uint8_t> bytes);
// Whether libwebp can read the bitstream's header; "creating image decoder:
// <cause>" when not.
base::Result<void> read_webp_header(std::span<const std::uint8_t> bytes);
// The first frame of a GIF (its still form).
base::Result<Picture> read_gif(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_tiff(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_openexr(std::span<const std::uint8_t> bytes);
// BMP, TGA and Radiance HDR, through stb.
base::Result<Picture> read_with_stb(std::span<const std::uint8_t> bytes, ImageDecoderFormat format);
base::Result<Picture> read_pnm(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_qoi(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_farbfeld(std::span<const std::uint8_t> bytes);
base::Result<Picture> read_ico(std::span<const std::uint8_t> bytes);
// DirectDraw Surface: uncompressed by bit masks, or BC1 to BC5 blocks.
base::Result<Picture> read_dds(std::span<const std::uint8_t> bytes);

}  // namespace fendrel::image_detail
