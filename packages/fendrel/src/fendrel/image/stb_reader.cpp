// BMP, TGA and Radiance HDR through stb_image. stb picks a reader by what
// the bytes hold, so the asked-for format is checked against the signature
// first: bytes are read as the format they are given as, or not at all.
#include "fendrel/image/decoders.h"

#include <fmt/format.h>
#include <stb_image.h>

#include <climits>
#include <cmath>
#include <memory>

namespace fendrel::image_detail {

namespace {

struct StbFree {
  void operator()(void* pixels) const { stbi_image_free(pixels); }
};

std::string stb_reason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr ? reason : "unknown error";
}

// stb reads past the end of the data as zeros, so a header of a few bytes
// could have it build a picture of hundreds of megabytes out of nothing.
// Whether the file can hold `width` × `height` pixels: uncompressed BMP and
// TGA need every row present; run-length data gives at most 128 pixels per
// byte.
bool holds_picture(std::span<const std::uint8_t> bytes, ImageDecoderFormat format, std::uint64_t width,
                   std::uint64_t height) {
  const std::uint64_t pixels = width * height;
  switch (format) {
    case ImageDecoderFormat::Bmp: {
      if (bytes.size() >= 26 && le32(bytes, 14) == 12) {
        // The old core header has no compression: every row is stored.
        const std::uint64_t stride = (width * le16(bytes, 24) + 31) / 32 * 4;
        const std::uint64_t offset = le32(bytes, 10);
        return offset <= bytes.size() && stride * height <= bytes.size() - offset;
      }
      if (bytes.size() < 34 || le32(bytes, 14) < 40)
        return true;
      const std::uint32_t compression = le32(bytes, 30);
      if (compression != 0 && compression != 3 && compression != 6)
        return true;  // run-length data may skip whole areas
      const std::uint64_t stride = (width * le16(bytes, 28) + 31) / 32 * 4;
      const std::uint64_t offset = le32(bytes, 10);
      return offset <= bytes.size() && stride * height <= bytes.size() - offset;
    }
    case ImageDecoderFormat::Tga: {
      if (bytes.size() < 18)
        return false;
      const std::uint32_t type = bytes[2];
      const std::uint64_t bytes_per_pixel = (bytes[16] + 7u) / 8;
      if (type >= 9)
        return pixels / 128 <= bytes.size();
      return pixels * bytes_per_pixel <= bytes.size();
    }
    case ImageDecoderFormat::Hdr:
      return pixels / 128 <= bytes.size();
    default:
      return true;
  }
}

}  // namespace

base::Result<Picture> read_with_stb(std::span<const std::uint8_t> bytes, ImageDecoderFormat format) {
  const std::optional<ImageDecoderFormat> signature = guess_image_format(bytes);
  // TGA has no signature of its own: data that carries another one is not TGA.
  const bool expected = format == ImageDecoderFormat::Tga ? !signature.has_value() : signature == format;
  if (!expected)
    return creating_failure(fmt::format("not a {} image", image_decoder_format_name(format)));
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return creating_failure(k_too_large);
  const auto* data = bytes.data();
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels))
    return creating_failure(stb_reason());
  // stb decodes into a buffer of its own, which is freed only once it has
  // been copied into the picture, so both are held at once: four bytes per
  // pixel each, and Radiance pictures are read as four floats per pixel.
  // Counted before stb is asked for anything, so a header of a few bytes
  // cannot make it allocate past the bound.
  const std::uint64_t working = format == ImageDecoderFormat::Hdr ? 16 : 4;
  if (width <= 0 || height <= 0 || !fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 4 + working))
    return creating_failure(k_too_large);
  if (!holds_picture(bytes, format, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return decoding_failure("unexpected end of file");
  Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  const std::size_t count = std::size_t{picture.width} * picture.height * 4;
  if (format == ImageDecoderFormat::Hdr) {
    std::unique_ptr<float, StbFree> floats(stbi_loadf_from_memory(data, length, &width, &height, &channels, 4));
    if (!floats)
      return decoding_failure(stb_reason());
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; i += 4) {
      picture.pixels[i] = to_byte(floats.get()[i + 2]);
      picture.pixels[i + 1] = to_byte(floats.get()[i + 1]);
      picture.pixels[i + 2] = to_byte(floats.get()[i]);
      picture.pixels[i + 3] = to_byte(floats.get()[i + 3]);
    }
    return picture;
  }
  std::unique_ptr<std::uint8_t, StbFree> pixels(stbi_load_from_memory(data, length, &width, &height, &channels, 4));
  if (!pixels)
    return decoding_failure(stb_reason());
  picture.pixels.assign(pixels.get(), pixels.get() + count);
  swap_red_blue(picture.pixels);
  return picture;
}

}  // namespace fendrel::image_detail
