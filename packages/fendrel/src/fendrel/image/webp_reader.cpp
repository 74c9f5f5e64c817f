// WebP through libwebp: still pictures decoded straight into BGRA, animations
// through libwebpdemux's frame composer.
#include "fendrel/image/decoders.h"

#include <fmt/format.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

namespace fendrel {

namespace {

using namespace image_detail;

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return "no error";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
  }
  // A status without a case above leaves the switch and is reported by its number.
  return fmt::format("status {}", static_cast<int>(status));
}

// libwebp's objects must go back through its own delete functions. With these as deleters, every
// early return below releases them.
struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// The orientation that an EXIF chunk of the container declares, or 1; an
// error with the cause when the chunk cannot be read.
std::expected<std::uint16_t, std::string> webp_orientation(std::span<const std::uint8_t> bytes) {
  // Only points at the caller's bytes, which must therefore outlive the demuxer.
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  // A container that cannot be taken apart counts as having no orientation, not as an error; only
  // an EXIF chunk that is present but unreadable gives one.
  if (!demux)
    return 1;
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk))
    return 1;
  std::span<const std::uint8_t> exif(chunk.chunk.bytes, chunk.chunk.size);
  // Some writers keep JPEG's "Exif\0\0" in front of the TIFF structure.
  if (exif.size() >= 6 && std::equal(exif.begin(), exif.begin() + 6, "Exif\0\0"))
    exif = exif.subspan(6);
  // The view points into memory that the iterator and the demuxer give access to, so the value is
  // worked out before either is released.
  std::expected<std::uint16_t, std::string> orientation = exif_orientation(exif);
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

// Frames of an animation, each composed onto the canvas by libwebpdemux, on
// transparent black where nothing is drawn.
base::Result<AnimationFrames> decode_animation(std::span<const std::uint8_t> bytes, const AnimationLimits& limits,
                                               bool first_only) {
  WebPAnimDecoderOptions options;
  // Fails when the library's interface version differs from that of the headers. It also fills in
  // defaults, so the options are set after it.
  if (!WebPAnimDecoderOptionsInit(&options))
    return creating_failure("libwebp version mismatch");
  // Bytes in the order that Picture uses, with alpha not premultiplied, so frames need no
  // conversion.
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  // The header is read before the composer takes its two canvases.
  std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  if (!demux)
    return creating_failure("cannot read the WebP container");
  const std::uint64_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint64_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  // Eight bytes per pixel stand for the two canvases of four bytes each. The caller's limit can
  // lower the general bound but not raise it.
  if (!fits(width, height, 8, 0, std::min(limits.max_bytes, k_max_decode_bytes)))
    return creating_failure(k_too_large);
  demux.reset();
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder)
    return creating_failure("cannot read the WebP animation");
  AnimationFrames out;
  // Never exceeds limits.max_bytes, because each frame is checked before it is added; the
  // subtraction in that check therefore cannot wrap.
  std::uint64_t kept = 0;
  int previous_time = 0;
  const std::uint64_t frame_bytes = width * height * 4;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    // The pixels belong to the decoder and are overwritten by the next call, so each frame is
    // copied. Every frame is a whole canvas, hence the constant frame_bytes and the zero offsets.
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
      // The composer cannot go on past a frame it failed on.
      out.skipped.push_back("frame could not be decoded");
      break;
    }
    // Passing a limit fails the whole animation instead of cutting it short, unlike a frame that
    // cannot be decoded, which keeps the frames before it.
    if (out.frames.size() >= limits.max_frames)
      return decoding_failure(fmt::format("the animation has more than {} frames", limits.max_frames));
    if (frame_bytes > limits.max_bytes - kept)
      return decoding_failure(
          fmt::format("the frames of the animation need more than {} bytes of memory", limits.max_bytes));
    kept += frame_bytes;
    // The timestamp is the time at which a frame ends, so its delay is the distance from the
    // previous one: timestamps 100 and 250 give delays of 100 and 150. A timestamp that goes
    // backwards gives 0.
    out.frames.push_back(ImageFrame{
        .width = static_cast<std::uint32_t>(width),
        .height = static_cast<std::uint32_t>(height),
        .pixels = std::vector<std::uint8_t>(pixels, pixels + frame_bytes),
        .delay = {static_cast<std::uint32_t>(std::max(timestamp - previous_time, 0)), 1},
        .left = 0,
        .top = 0});
    previous_time = timestamp;
    // Leaves before a second frame is decoded, so damage further on does not affect the still
    // form.
    if (first_only)
      break;
  }
  return out;
}

}  // namespace

bool is_animated_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  // The status is tested first because the features are filled in only on success. Data with an
  // unreadable header counts as not animated.
  return WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK && features.has_animation;
}

base::Result<AnimationFrames> decode_webp_frames(std::span<const std::uint8_t> bytes, const AnimationLimits& limits) {
  return decode_animation(bytes, limits, false);
}

namespace image_detail {

// Looks at the header alone and decodes no pixels, so success does not mean that read_webp will
// succeed.
base::Result<void> read_webp_header(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (header != VP8_STATUS_OK)
    return creating_failure(status_text(header));
  return {};
}

// Header and orientation are read first, since the memory bound depends on both. An animation then
// goes through decode_animation, while a still picture is decoded straight into the result's own
// buffer.
base::Result<Picture> read_webp(std::span<const std::uint8_t> bytes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return creating_failure("libwebp version mismatch");
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (header != VP8_STATUS_OK)
    return creating_failure(status_text(header));
  const WebPBitstreamFeatures& features = config.input;
  const std::expected<std::uint16_t, std::string> read_orientation = webp_orientation(bytes);
  // An EXIF chunk that cannot be read fails the picture, even if its pixels could be decoded.
  if (!read_orientation)
    return orientation_failure(read_orientation.error());
  const std::uint16_t orientation = *read_orientation;
  if (features.has_animation) {
    // The still form of an animation is its first frame.
    auto animation = decode_animation(bytes, AnimationLimits{}, true);
    if (!animation)
      return std::unexpected(std::move(animation.error()));
    // A first frame that failed to decode leaves frames empty and its reason in skipped, which
    // becomes the error here.
    if (animation->frames.empty())
      return decoding_failure(animation->skipped.empty() ? "no frame" : animation->skipped.front());
    ImageFrame& frame = animation->frames.front();
    return Picture{frame.width, frame.height, std::move(frame.pixels), orientation};
  }
  // Clamped before the conversion, since a negative int would turn into a huge unsigned size.
  const auto width = static_cast<std::uint64_t>(std::max(features.width, 0));
  const auto height = static_cast<std::uint64_t>(std::max(features.height, 0));
  // The decoder's own planes: a lossless stream keeps a full ARGB copy, a
  // lossy one with alpha a full alpha plane.
  const std::uint64_t working = features.format == 2 ? 4 : (features.has_alpha ? 1 : 0);
  // A lossless picture counts as 8 bytes per pixel, a lossy one as 5 with alpha and 4 without,
  // plus whatever turning it by its orientation takes.
  if (!fits(width, height, 4 + working, turn_bytes(orientation, width, height)))
    return creating_failure(k_too_large);
  Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.pixels.resize(width * height * 4);
  picture.orientation = orientation;
  config.output.colorspace = MODE_BGRA;
  // Tells libwebp that the buffer is not its own: it writes into the vector and does not free it.
  // The vector must keep its size from here until decoding ends, or the pointer below would
  // dangle.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(width * 4);
  config.output.u.RGBA.size = picture.pixels.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Runs before the status is tested, so both outcomes release what the library holds. The pixels
  // stay, being external memory.
  WebPFreeDecBuffer(&config.output);
  // Any status but success drops the picture, including rows already written from a truncated
  // file.
  if (status != VP8_STATUS_OK)
    return decoding_failure(status_text(status));
  return picture;
}

}  // namespace image_detail

}  // namespace fendrel
