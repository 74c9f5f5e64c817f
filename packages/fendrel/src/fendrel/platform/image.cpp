// MIME types of image formats and the identity of an encoded image.
#include "fendrel/platform/image.h"

#include <utility>

#include "base/siphash.h"

namespace fendrel {

// Maps image formats to MIME types and back, and gives each encoded image an id from its bytes.
// The reverse lookup searches through the forward one, so a type is spelled out in one place only.
std::string_view mime_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "image/png";
    case ImageFormat::Jpeg: return "image/jpeg";
    case ImageFormat::Webp: return "image/webp";
    case ImageFormat::Gif: return "image/gif";
    case ImageFormat::Svg: return "image/svg+xml";
    case ImageFormat::Bmp: return "image/bmp";
    case ImageFormat::Tiff: return "image/tiff";
    case ImageFormat::Ico: return "image/ico";
    case ImageFormat::Pnm: return "image/x-portable-anymap";
  }
  std::unreachable();
}

std::optional<ImageFormat> image_format_from_mime_type(std::string_view mime) {
  // The cast relies on the formats being numbered from 0 without gaps.
  for (std::size_t i = 0; i < k_image_format_count; ++i) {
    auto format = static_cast<ImageFormat>(i);
    if (mime_type(format) == mime)
      return format;
  }
  // Aliases are accepted on input only; mime_type never returns them.
  if (mime == "image/jpg")
    return ImageFormat::Jpeg;
  if (mime == "image/tif")
    return ImageFormat::Tiff;
  return std::nullopt;
}

static std::uint64_t hash_bytes(const std::vector<std::uint8_t>& bytes) {
  base::SipHasher13 hasher;
  hasher.write_u64(bytes.size());
  hasher.write_bytes(bytes);
  return hasher.finish();
}

// The id hashes the member, not the moved-from parameter, so m_bytes must stay declared before
// m_id. The format does not enter the id.
Image::Image(ImageFormat format, std::vector<std::uint8_t> bytes)
    : m_format(format), m_bytes(std::move(bytes)), m_id(hash_bytes(m_bytes)) {}

}  // namespace fendrel
