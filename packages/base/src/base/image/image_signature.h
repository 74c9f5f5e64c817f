// The leading bytes by which an encoded picture names its format, the same
// table for the engine's attachment checks and the UI framework's decoders.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace base::image {

// Formats that have a signature. TGA, PCX and SVG have none.
enum class ImageSignature : std::uint8_t {
  Png,
  Jpeg,
  Gif,
  Webp,
  Tiff,
  Dds,
  Bmp,
  Ico,
  Hdr,
  Avif,
  OpenExr,
  Qoi,
  Pnm,
  Farbfeld,
};

// The format whose signature `bytes` start with, trying the table in a fixed
// order (PNG, JPEG, GIF 89a and 87a, WebP in a RIFF container, TIFF in both
// byte orders, DDS, BMP, ICO, Radiance HDR, AVIF, OpenEXR, QOI, PNM P1 to P7,
// farbfeld); none when no signature matches. Pure function.
std::optional<ImageSignature> sniff_image_signature(std::string_view bytes);
std::optional<ImageSignature> sniff_image_signature(std::span<const std::uint8_t> bytes);

}  // namespace base::image
