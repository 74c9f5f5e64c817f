// The signature table of encoded pictures.
#include "base/image/image_signature.h"

#include <array>

namespace base::image {

namespace {

using namespace std::string_view_literals;

// Leading bytes of a format; a '.' in `mask` lets any byte stand at that
// position, an empty mask compares every byte.
struct Signature {
  // Built from sv literals, so embedded zero bytes count: "II*\0" is four bytes long.
  std::string_view bytes;
  // When not empty it must be as long as `bytes`, because both are indexed by the same position.
  // In the WebP row positions 4 to 7, the RIFF size field, may hold anything.
  std::string_view mask;
  // Several rows may give the same format, as the two GIF and two TIFF rows do.
  ImageSignature format;
};

// Tried in this order; the first match wins.
constexpr std::array k_signatures = {
    Signature{"\x89PNG\r\n\x1a\n"sv, ""sv, ImageSignature::Png},
    Signature{"\xFF\xD8\xFF"sv, ""sv, ImageSignature::Jpeg},
    Signature{"GIF89a"sv, ""sv, ImageSignature::Gif},
    Signature{"GIF87a"sv, ""sv, ImageSignature::Gif},
    Signature{"RIFF\0\0\0\0WEBP"sv, "xxxx....xxxx"sv, ImageSignature::Webp},
    Signature{"MM\0*"sv, ""sv, ImageSignature::Tiff},
    Signature{"II*\0"sv, ""sv, ImageSignature::Tiff},
    Signature{"DDS "sv, ""sv, ImageSignature::Dds},
    Signature{"BM"sv, ""sv, ImageSignature::Bmp},
    Signature{"\0\0\1\0"sv, ""sv, ImageSignature::Ico},
    Signature{"#?RADIANCE"sv, ""sv, ImageSignature::Hdr},
    Signature{"\0\0\0\0ftypavif"sv, "xx..xxxxxxxx"sv, ImageSignature::Avif},
    Signature{"\x76\x2F\x31\x01"sv, ""sv, ImageSignature::OpenExr},
    Signature{"qoif"sv, ""sv, ImageSignature::Qoi},
    Signature{"P1"sv, ""sv, ImageSignature::Pnm},
    Signature{"P2"sv, ""sv, ImageSignature::Pnm},
    Signature{"P3"sv, ""sv, ImageSignature::Pnm},
    Signature{"P4"sv, ""sv, ImageSignature::Pnm},
    Signature{"P5"sv, ""sv, ImageSignature::Pnm},
    Signature{"P6"sv, ""sv, ImageSignature::Pnm},
    Signature{"P7"sv, ""sv, ImageSignature::Pnm},
    Signature{"farbfeld"sv, ""sv, ImageSignature::Farbfeld},
};

// Input shorter than the signature cannot match, and this check keeps the loop's index within
// `bytes`.
bool matches(std::string_view bytes, const Signature& signature) {
  if (bytes.size() < signature.bytes.size())
    return false;
  for (std::size_t i = 0; i < signature.bytes.size(); ++i) {
    if (!signature.mask.empty() && signature.mask[i] == '.')
      continue;
    // Both sides are plain char, so bytes above 0x7F compare alike whether char is signed or not.
    if (bytes[i] != signature.bytes[i])
      return false;
  }
  return true;
}

}  // namespace

// Empty input gives none, since each row needs at least two bytes.
std::optional<ImageSignature> sniff_image_signature(std::string_view bytes) {
  for (const Signature& signature : k_signatures) {
    if (matches(bytes, signature))
      return signature.format;
  }
  return std::nullopt;
}

// The view only borrows the span's bytes; nothing is copied before the table is tried.
std::optional<ImageSignature> sniff_image_signature(std::span<const std::uint8_t> bytes) {
  return sniff_image_signature(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace base::image
