// Decoding still pictures: the format table, the stages and their error
// texts, orientation and the byte order every frame leaves in.
#include "fendrel/image/image.h"

#include "fendrel/image/decoders.h"
#include "fendrel/platform/image.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/util/log.h"
#include "base/image/image_signature.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace fendrel {

namespace image_detail {

// The three helpers give an error the prefix of its stage: creating up to and including the header
// and the size check, orientation for EXIF data that cannot be read, decoding for the pixels after
// that. They return `std::unexpected`, so a function with any value type in its Result can return
// them directly.
std::unexpected<base::Error> creating_failure(std::string_view cause) {
  return base::failure(fmt::format("creating image decoder: {}", cause));
}

std::unexpected<base::Error> orientation_failure(std::string_view cause) {
  return base::failure(fmt::format("reading decoder's orientation: {}", cause));
}

std::unexpected<base::Error> decoding_failure(std::string_view cause) {
  return base::failure(fmt::format("decoding image: {}", cause));
}

// True when a picture plus `extra` bytes of working memory stays within `budget`. With a budget of
// 24 and no extra, 3 × 2 pixels of 4 bytes fit: 3 <= 24 / 4 and 2 <= 24 / 12. With 23 they do not,
// as 23 / 12 is 1. `bytes_per_pixel` must not be 0, since it is a divisor.
bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel, std::uint64_t extra,
          std::uint64_t budget) {
  // Testing `extra` first keeps the subtraction below from wrapping, and refusing a zero width
  // keeps the last division from dividing by zero.
  if (width == 0 || height == 0 || extra > budget)
    return false;
  // Divisions instead of products, so no factor can overflow.
  const std::uint64_t room = budget - extra;
  if (width > room / bytes_per_pixel)
    return false;
  // The product cannot overflow here: the test above has shown that it is at most `room`.
  return height <= room / (width * bytes_per_pixel);
}

// Turns RGBA into BGRA or back, since the swap is its own inverse. The bound is written `i + 3 <
// size` because `size - 3` would wrap for an empty span; a tail shorter than four bytes is left
// alone.
void swap_red_blue(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    std::swap(pixels[i], pixels[i + 2]);
}

// Walks the first directory of a TIFF structure for its orientation entry. A structure that cannot
// be followed is an error, which the PNG and JPEG readers report as an orientation failure; a
// missing entry means upright, 1.
std::expected<std::uint16_t, std::string> exif_orientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8)
    return std::unexpected(fmt::format("the EXIF data holds {} bytes, too few for its header", tiff.size()));
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
    return std::unexpected(std::string("the EXIF data names no byte order"));
  // Neither reader checks bounds, so each call below comes after a test that its offset lies
  // inside the data.
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  if (u16(2) != 42)
    return std::unexpected(std::string("the EXIF data is not a TIFF structure"));
  // Held in 64 bits so that the sums below cannot wrap: an offset of 0xFFFFFFFF plus 2 would be 1
  // in 32 bits and pass the test.
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > tiff.size())
    return std::unexpected(fmt::format("the EXIF directory at {} lies past the data's end", ifd));
  const std::uint32_t count = u16(ifd);
  // An entry takes 12 bytes after the two-byte count: a directory at 8 with one entry needs 8 + 2
  // + 12 = 22 bytes. Checking the whole table once lets the loop read entries without further
  // tests.
  if (ifd + 2 + std::uint64_t{count} * 12 > tiff.size())
    return std::unexpected(fmt::format("the EXIF directory's {} entries run past the data's end", count));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + std::uint64_t{i} * 12;
    // Tag 0x0112 is the orientation: one SHORT, stored in the value field.
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so
      // it is read with `u16`, not `u32`.
      const std::uint32_t value = u16(entry + 8);
      // A value outside 1 to 8 counts as upright instead of failing the picture. The first
      // matching entry settles the answer.
      return value >= 1 && value <= 8 ? static_cast<std::uint16_t>(value) : 1;
    }
  }
  return 1;
}

// The size of the bitmap that `transpose` allocates, which readers count against the decode bound
// before they make the pixels. It must follow that allocation: 10 × 10 pixels need (100 + 63) / 64
// = 2 words, so 16 bytes. Orientations below 5 need no bitmap.
std::uint64_t turn_bytes(std::uint16_t orientation, std::uint64_t width, std::uint64_t height) {
  return orientation >= 5 && orientation <= 8 ? (width * height + 63) / 64 * 8 : 0;
}

namespace {

// Pixels are moved as whole four-byte words, through the raw buffer: a turn
// touches every pixel of pictures up to the decode bound.
void swap_pixels(std::uint8_t* pixels, std::size_t a, std::size_t b) {
  std::uint8_t held[4];
  std::memcpy(held, pixels + a * 4, 4);
  std::memcpy(pixels + a * 4, pixels + b * 4, 4);
  std::memcpy(pixels + b * 4, held, 4);
}

// Reverses the pixels within each row; the middle column of an odd width stays.
void mirror_rows(std::uint8_t* pixels, std::size_t w, std::size_t h) {
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w / 2; ++x)
      swap_pixels(pixels, y * w + x, y * w + w - 1 - x);
}
// Exchanges whole rows from the outside in; the middle row of an odd height stays.
void flip_rows(std::uint8_t* pixels, std::size_t w, std::size_t h) {
  for (std::size_t y = 0; y < h / 2; ++y)
    std::swap_ranges(pixels + y * w * 4, pixels + (y + 1) * w * 4, pixels + (h - 1 - y) * w * 4);
}
// Reversing the order of all pixels in the buffer is a turn by 180 degrees, so the row length does
// not matter here.
void half_turn(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count / 2; ++i)
    swap_pixels(pixels, i, count - 1 - i);
}

// The pixels of a w × h picture rearranged as its h × w transpose, along the
// cycles of the rearrangement, with one bit a pixel marking those already in
// their place.
void transpose(std::uint8_t* pixels, std::size_t w, std::size_t h) {
  const std::size_t count = w * h;
  std::vector<std::uint64_t> placed((count + 63) / 64, 0);
  for (std::size_t start = 0; start < count; ++start) {
    // This pixel was moved as part of a cycle that began at a lower index; following it again
    // would undo the result.
    if ((placed[start / 64] >> (start % 64)) & 1)
      continue;
    std::uint8_t carried[4];
    std::uint8_t displaced[4];
    std::memcpy(carried, pixels + start * 4, 4);
    std::size_t at = start;
    // Follows one cycle until it returns to its start. For w = 3 and h = 2, index 1 goes to 2,
    // then 4, then 3, then back to 1, while 0 and 5 are cycles of their own.
    do {
      // The pixel at (x, y) goes to (y, x) of the transpose, whose rows are h long.
      at = (at % w) * h + at / w;
      // The pixel at the destination must be saved before it is overwritten, as it is the next one
      // to be carried.
      std::memcpy(displaced, pixels + at * 4, 4);
      std::memcpy(pixels + at * 4, carried, 4);
      std::memcpy(carried, displaced, 4);
      placed[at / 64] |= std::uint64_t{1} << (at % 64);
    } while (at != start);
  }
}

}  // namespace

void apply_orientation(Picture& picture) {
  const std::uint16_t orientation = picture.orientation;
  // Reset so that a second call leaves the already turned picture alone.
  picture.orientation = 1;
  if (orientation <= 1 || orientation > 8)
    return;
  // Turned where it lies: a picture near the decode bound must not need a
  // second one beside it. A quarter turn is the transpose followed by a
  // mirror, a half turn or a flip of the transpose.
  std::size_t w = picture.width;
  std::size_t h = picture.height;
  std::uint8_t* pixels = picture.pixels.data();
  if (orientation >= 5) {
    transpose(pixels, w, h);
    // The rows are now as long as the old height, and the steps below must work with the new
    // sides.
    std::swap(w, h);
  }
  // For example, orientation 6 over rows abc / def: the transpose is ad / be / cf, and mirroring
  // gives da / eb / fc, a clockwise turn. Orientation 8 flips the same transpose to cf / be / ad.
  switch (orientation) {
    case 2:  // mirrored
    case 6:  // a quarter turn clockwise
      mirror_rows(pixels, w, h);
      break;
    case 3:  // half turn
    case 7:  // transversed
      half_turn(pixels, w * h);
      break;
    case 4:  // flipped
    case 8:  // a quarter turn anticlockwise
      flip_rows(pixels, w, h);
      break;
    default:  // 5: transposed
      break;
  }
  picture.width = static_cast<std::uint32_t>(w);
  picture.height = static_cast<std::uint32_t>(h);
}

}  // namespace image_detail

using namespace image_detail;

void unpremultiply(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const std::uint8_t alpha = pixels[i + 3];
    // Alpha 0 would divide by zero, and alpha 255 would divide by 1 and change nothing.
    if (alpha == 0 || alpha == 255)
      continue;
    const float a = static_cast<float>(alpha) / 255.0f;
    // Colour 64 under alpha 128 becomes 127.5, stored as 127. Colour 200 under alpha 100 would be
    // 510, and is capped at 255 because the cast to a byte needs a value in range.
    for (std::size_t c = 0; c < 3; ++c)
      pixels[i + c] = static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(pixels[i + c]) / a));
  }
}


std::string_view image_decoder_format_name(ImageDecoderFormat format) {
  switch (format) {
    case ImageDecoderFormat::Png: return "PNG";
    case ImageDecoderFormat::Jpeg: return "JPEG";
    case ImageDecoderFormat::Gif: return "GIF";
    case ImageDecoderFormat::Webp: return "WebP";
    case ImageDecoderFormat::Pnm: return "PNM";
    case ImageDecoderFormat::Tiff: return "TIFF";
    case ImageDecoderFormat::Tga: return "TGA";
    case ImageDecoderFormat::Dds: return "DDS";
    case ImageDecoderFormat::Bmp: return "BMP";
    case ImageDecoderFormat::Ico: return "ICO";
    case ImageDecoderFormat::Hdr: return "HDR";
    case ImageDecoderFormat::OpenExr: return "OpenEXR";
    case ImageDecoderFormat::Farbfeld: return "farbfeld";
    case ImageDecoderFormat::Avif: return "AVIF";
    case ImageDecoderFormat::Qoi: return "QOI";
    case ImageDecoderFormat::Pcx: return "PCX";
  }
  // The switch has no default, so a new enumerator needs a case here; a value that matches none is
  // undefined behaviour.
  std::unreachable();
}

// Translates the signature found by the base library. TGA and PCX are not among the answers, so a
// caller must name those formats itself.
std::optional<ImageDecoderFormat> guess_image_format(std::span<const std::uint8_t> bytes) {
  using base::image::ImageSignature;
  const std::optional<ImageSignature> signature = base::image::sniff_image_signature(bytes);
  if (!signature)
    return std::nullopt;
  switch (*signature) {
    case ImageSignature::Png: return ImageDecoderFormat::Png;
    case ImageSignature::Jpeg: return ImageDecoderFormat::Jpeg;
    case ImageSignature::Gif: return ImageDecoderFormat::Gif;
    case ImageSignature::Webp: return ImageDecoderFormat::Webp;
    case ImageSignature::Tiff: return ImageDecoderFormat::Tiff;
    case ImageSignature::Dds: return ImageDecoderFormat::Dds;
    case ImageSignature::Bmp: return ImageDecoderFormat::Bmp;
    case ImageSignature::Ico: return ImageDecoderFormat::Ico;
    case ImageSignature::Hdr: return ImageDecoderFormat::Hdr;
    case ImageSignature::Avif: return ImageDecoderFormat::Avif;
    case ImageSignature::OpenExr: return ImageDecoderFormat::OpenExr;
    case ImageSignature::Qoi: return ImageDecoderFormat::Qoi;
    case ImageSignature::Pnm: return ImageDecoderFormat::Pnm;
    case ImageSignature::Farbfeld: return ImageDecoderFormat::Farbfeld;
  }
  std::unreachable();
}

// Hands the bytes to the reader of the format. AVIF and PCX are already refused by
// `FormatDecoder::create`; the same refusal here keeps the switch complete.
static base::Result<Picture> read_picture(std::span<const std::uint8_t> bytes, ImageDecoderFormat format) {
  switch (format) {
    case ImageDecoderFormat::Png: return read_png(bytes);
    case ImageDecoderFormat::Jpeg: return read_jpeg(bytes);
    case ImageDecoderFormat::Gif: return read_gif(bytes);
    case ImageDecoderFormat::Webp: return read_webp(bytes);
    case ImageDecoderFormat::Pnm: return read_pnm(bytes);
    case ImageDecoderFormat::Tiff: return read_tiff(bytes);
    // One reader serves these three, so it is also given the format.
    case ImageDecoderFormat::Tga:
    case ImageDecoderFormat::Bmp:
    case ImageDecoderFormat::Hdr:
      return read_with_stb(bytes, format);
    case ImageDecoderFormat::Ico: return read_ico(bytes);
    case ImageDecoderFormat::OpenExr: return read_openexr(bytes);
    case ImageDecoderFormat::Farbfeld: return read_farbfeld(bytes);
    case ImageDecoderFormat::Qoi: return read_qoi(bytes);
    case ImageDecoderFormat::Dds: return read_dds(bytes);
    case ImageDecoderFormat::Avif:
    case ImageDecoderFormat::Pcx:
      return creating_failure(fmt::format("{} images are not supported", image_decoder_format_name(format)));
  }
  std::unreachable();
}

base::Result<FormatDecoder> FormatDecoder::create(std::span<const std::uint8_t> bytes, ImageDecoderFormat format) {
  switch (format) {
    case ImageDecoderFormat::Avif:
    case ImageDecoderFormat::Pcx:
      return creating_failure(fmt::format("{} images are not supported", image_decoder_format_name(format)));
    case ImageDecoderFormat::Webp:
      // Run just for its failure: the value is dropped, and `read_webp` later starts again from
      // the bytes.
      TRY(read_webp_header(bytes));
      break;
    default:
      break;
  }
  return FormatDecoder(bytes, format);
}

base::Result<std::vector<ImageFrame>> decode_static_image_from_decoder(FormatDecoder decoder) {
  // The readers take the orientation from the header before they decode the
  // pixels, and fail with "reading decoder's orientation" there.
  Picture picture = TRY(read_picture(decoder.bytes(), decoder.format()));
  // Must come before the frame is built, because a quarter turn exchanges the width and height
  // that are copied into it.
  apply_orientation(picture);
  std::vector<ImageFrame> frames;
  frames.push_back(ImageFrame{.width = picture.width,
                              .height = picture.height,
                              .pixels = std::move(picture.pixels),
                              .delay = {0, 1},
                              .left = 0,
                              .top = 0});
  return frames;
}

base::Result<std::vector<ImageFrame>> decode_static_image(std::span<const std::uint8_t> bytes,
                                                          ImageDecoderFormat format) {
  FormatDecoder decoder = TRY(FormatDecoder::create(bytes, format));
  return decode_static_image_from_decoder(std::move(decoder));
}

// SVG has no still decoder and ends in the unreachable statement, so callers must deal with it
// first.
static ImageDecoderFormat decoder_format(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return ImageDecoderFormat::Png;
    case ImageFormat::Jpeg: return ImageDecoderFormat::Jpeg;
    case ImageFormat::Webp: return ImageDecoderFormat::Webp;
    case ImageFormat::Gif: return ImageDecoderFormat::Gif;
    case ImageFormat::Bmp: return ImageDecoderFormat::Bmp;
    case ImageFormat::Tiff: return ImageDecoderFormat::Tiff;
    case ImageFormat::Ico: return ImageDecoderFormat::Ico;
    case ImageFormat::Pnm: return ImageDecoderFormat::Pnm;
    case ImageFormat::Svg: break;
  }
  std::unreachable();
}

// SVG goes to the renderer and GIF keeps all its decoded frames; every other format, WebP
// included, yields exactly one frame. Raster images keep the default scale factor of 1.
base::Result<DecodedImage> Image::to_image_data(const SvgRenderer& renderer) const {
  if (m_format == ImageFormat::Svg)
    return renderer.render_single_frame(m_bytes, 1.0f);
  DecodedImage image;
  if (m_format == ImageFormat::Gif) {
    AnimationFrames animation = TRY(decode_gif_frames(m_bytes));
    for (const std::string& error : animation.skipped)
      log_debug("fendrel::platform", "Skipping GIF frame due to decode error: {}", error);
    // Single broken frames are merely logged, but a GIF that leaves no frame at all is an error,
    // so a successful GIF result has at least one.
    if (animation.frames.empty())
      return base::failure("GIF could not be decoded: all frames failed");
    image.frames = std::move(animation.frames);
    return image;
  }
  image.frames = TRY(decode_static_image(m_bytes, decoder_format(m_format)));
  return image;
}

}  // namespace fendrel
