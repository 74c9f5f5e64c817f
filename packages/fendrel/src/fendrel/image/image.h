// Decoded pictures and the decoding of encoded ones: still images of every
// format the framework reads, and the frames of animated GIF and WebP.
//
// Every frame leaves here in one layout: 8 bits per channel, 4 bytes per pixel
// in the order blue, green, red, alpha, straight (not premultiplied) alpha,
// rows top to bottom with no gap between them; the layout that the colour
// sprite atlas takes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fendrel {

// How long a frame is shown: numerator / denominator milliseconds. Plain value.
struct FrameDelay {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 1;

  friend bool operator==(const FrameDelay&, const FrameDelay&) = default;
};

// One decoded frame: width × height × 4 bytes of BGRA. Plain value.
struct ImageFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  FrameDelay delay;
  std::uint32_t left = 0;
  std::uint32_t top = 0;
};

// The frames of a picture in display order and how many image pixels make
// one logical pixel (1 for raster images, 2 for rasterised SVG). What a
// render image is made from. Plain value.
struct DecodedImage {
  std::vector<ImageFrame> frames;
  float scale_factor = 1.0f;
};

// The formats that the still decoder can be asked to read. AVIF and PCX are
// named but have no decoder: asking for them fails.
enum class ImageDecoderFormat : std::uint8_t {
  Png,
  Jpeg,
  Gif,
  Webp,
  Pnm,
  Tiff,
  Tga,
  Dds,
  Bmp,
  Ico,
  Hdr,
  OpenExr,
  Farbfeld,
  Avif,
  Qoi,
  Pcx,
};

// "PNG", "JPEG", ... for messages.
std::string_view image_decoder_format_name(ImageDecoderFormat format);

// The format whose signature the bytes start with (PNG, JPEG, GIF, WebP,
// TIFF, DDS, BMP, ICO, Radiance HDR, AVIF, OpenEXR, QOI, PNM, farbfeld), or
// none. Names and extensions play no part.
std::optional<ImageDecoderFormat> guess_image_format(std::span<const std::uint8_t> bytes);

// The most memory that one still decode may take: 512 MiB.
inline constexpr std::uint64_t k_max_decode_bytes = 536870912;

// Decodes `bytes` read as `format`, whatever they hold, into exactly one
// frame (delay 0/1, offsets 0), turned upright by the orientation the file
// declares. Errors are "creating image decoder: <cause>" (no decoder for the
// format, an unreadable header, a picture needing more than 512 MiB),
// "reading decoder's orientation: <cause>" and "decoding image: <cause>".
// Pure function; any thread.
base::Result<std::vector<ImageFrame>> decode_static_image(std::span<const std::uint8_t> bytes,
                                                          ImageDecoderFormat format);

// The decoder of one format over encoded bytes, which it borrows: they must
// outlive it. Made by `create`, which fails for a format without a decoder
// and, for WebP, for a header the decoder cannot read; consumed by
// `decode_static_image_from_decoder`. Plain value.
class FormatDecoder {
 public:
  // Errors are "creating image decoder: <cause>".
  static base::Result<FormatDecoder> create(std::span<const std::uint8_t> bytes, ImageDecoderFormat format);

  ImageDecoderFormat format() const { return m_format; }
  std::span<const std::uint8_t> bytes() const { return m_bytes; }

 private:
  FormatDecoder(std::span<const std::uint8_t> bytes, ImageDecoderFormat format) : m_bytes(bytes), m_format(format) {}

  std::span<const std::uint8_t> m_bytes;
  ImageDecoderFormat m_format;
};

// `decode_static_image` from its orientation step on, over a decoder made
// already (the asset loader decodes a WebP that is not animated so). The
// decoder is consumed. Pure function; any thread.
base::Result<std::vector<ImageFrame>> decode_static_image_from_decoder(FormatDecoder decoder);

// Straight alpha from premultiplied colour, in place, over 4-byte pixels
// whose fourth byte is alpha: each colour byte of a pixel with alpha a > 0
// becomes min(255, byte ÷ (a ÷ 255)), truncated; a pixel with alpha 0 stays.
void unpremultiply(std::span<std::uint8_t> pixels);

// Bounds on all the frames of one animation together: an animation is held
// whole in memory, so one small file could otherwise ask for any amount.
struct AnimationLimits {
  std::uint64_t max_bytes = k_max_decode_bytes;
  std::uint32_t max_frames = 10000;
};

// The frames of an animation that decoded, in file order, each a full-canvas
// picture with its own delay, and the decoder's text for each frame that did
// not (those frames are left out).
struct AnimationFrames {
  std::vector<ImageFrame> frames;
  std::vector<std::string> skipped;
};

// Every frame of a GIF, composed onto the logical screen as the file's
// disposal methods say. Fails with giflib's text when the header cannot be
// read, and with a "decoding image: " error as soon as the frames kept so far
// and the next one would pass `limits`. A broken frame is skipped; a frame
// whose data is cut ends the animation there. Pure function; any thread.
base::Result<AnimationFrames> decode_gif_frames(std::span<const std::uint8_t> bytes,
                                                const AnimationLimits& limits = {});

// Whether WebP bytes hold an animation (false for a still picture or bytes
// that are not WebP).
bool is_animated_webp(std::span<const std::uint8_t> bytes);

// Every frame of an animated WebP, composed on transparent black; limits and
// failures as for GIF. Pure function; any thread.
base::Result<AnimationFrames> decode_webp_frames(std::span<const std::uint8_t> bytes,
                                                 const AnimationLimits& limits = {});

}  // namespace fendrel
