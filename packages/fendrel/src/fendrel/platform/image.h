// An encoded picture with its format: what the clipboard hands over and what
// documents embed. Decoding it (to_image_data) lives with the decoders in
// fendrel/image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fendrel {

struct DecodedImage;
class SvgRenderer;

// The nine formats, in the order in which the clipboard is searched for them.
enum class ImageFormat : std::uint8_t { Png, Jpeg, Webp, Gif, Svg, Bmp, Tiff, Ico, Pnm };

inline constexpr std::size_t k_image_format_count = 9;

// The format's one MIME type ("image/png").
std::string_view mime_type(ImageFormat format);
// Byte-for-byte against the nine MIME types, then the aliases "image/jpg"
// and "image/tif"; none for anything else.
std::optional<ImageFormat> image_format_from_mime_type(std::string_view mime);

// Encoded bytes, their format, and an id that is a hash of the bytes (length
// and content), so equal bytes give equal ids; caches of decoded images know
// an image by its id alone. Immutable plain value.
class Image {
 public:
  Image(ImageFormat format, std::vector<std::uint8_t> bytes);

  ImageFormat format() const { return m_format; }
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
  std::uint64_t id() const { return m_id; }

  // The decoded picture: SVG rasterised by `renderer` at twice its size
  // (scale factor 2), GIF as all the frames that decode (failed ones skipped,
  // "GIF could not be decoded: all frames failed" when none does), every
  // other format, WebP included, as one still frame. Any thread.
  base::Result<DecodedImage> to_image_data(const SvgRenderer& renderer) const;

  friend bool operator==(const Image& a, const Image& b) { return a.m_format == b.m_format && a.m_bytes == b.m_bytes; }

 private:
  ImageFormat m_format;
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_id;
};

}  // namespace fendrel
