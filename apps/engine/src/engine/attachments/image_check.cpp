// Bounded reading of attached files and full decoding of
// PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib) and WebP (libwebp).
//
// libpng and libjpeg report errors by longjmp. Every function that calls
// setjmp keeps its state in a plain struct owned by its caller and has only
// trivially destructible locals, so a jump never skips a destructor.
#include "engine/attachments/image_check.h"

#include "engine/base_names.h"
#include "base/image/gif_memory_read.h"
#include "base/image/image_signature.h"
#include "base/image/jpeg_error_trap.h"
#include "base/image/png_memory_read.h"
#include "base/json/writer.h"
#include "base/system.h"

#include <fmt/format.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine::attachments {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view k_too_large = "Images must be 5 MiB or smaller.";
constexpr std::string_view k_undecodable = "This image could not be decoded.";
constexpr std::string_view k_unsupported = "Use a PNG, JPEG, GIF, or WebP image.";

constexpr std::uint64_t k_mib = 1048576;

// ---- Reading -----------------------------------------------------------------

// The operating system's text of a failed wrapper call: "open: No such file
// or directory" gives "No such file or directory".
std::string reason(const Error& error, std::string_view call) {
  std::string_view text = error.message;
  if (text.starts_with(call) && text.substr(call.size()).starts_with(": "))
    text.remove_prefix(call.size() + 2);
  return std::string(text);
}

std::string display(const std::filesystem::path& path) { return json::lossy_utf8(path.native()); }

// ---- Signatures --------------------------------------------------------------

enum class Kind { Png, Jpeg, Gif, Webp, Unsupported, Unknown };

Kind sniff(std::string_view bytes) {
  using base::image::ImageSignature;
  const std::optional<ImageSignature> signature = base::image::sniff_image_signature(bytes);
  if (!signature)
    return Kind::Unknown;
  switch (*signature) {
    case ImageSignature::Png: return Kind::Png;
    case ImageSignature::Jpeg: return Kind::Jpeg;
    case ImageSignature::Gif: return Kind::Gif;
    case ImageSignature::Webp: return Kind::Webp;
    case ImageSignature::Tiff:
    case ImageSignature::Dds:
    case ImageSignature::Bmp:
    case ImageSignature::Ico:
    case ImageSignature::Hdr:
    case ImageSignature::Avif:
    case ImageSignature::OpenExr:
    case ImageSignature::Qoi:
    case ImageSignature::Pnm:
    case ImageSignature::Farbfeld:
      return Kind::Unsupported;
  }
  return Kind::Unsupported;
}

// The bytes that `width` x `height` pixels of `bytes_per_pixel` take once
// decoded, when the picture is within the side and memory bounds.
std::optional<std::uint64_t> decoded_size(std::uint64_t width, std::uint64_t height,
                                          std::uint64_t bytes_per_pixel) {
  if (width == 0 || height == 0 || width > k_max_image_side || height > k_max_image_side)
    return std::nullopt;
  const std::uint64_t bytes = width * height * bytes_per_pixel;  // at most 8000^2 * 8: no overflow
  if (bytes > k_max_decode_bytes)
    return std::nullopt;
  return bytes;
}

// ---- PNG ---------------------------------------------------------------------

// One PNG check. libpng's allocations stay within the decode bound, less the
// decoded picture's size once the header is known.
struct PngRead {
  base::image::PngMemoryRead memory;
  png_bytep row = nullptr;
};

bool decode_png(PngRead* check) {
  base::image::PngMemoryRead* read = &check->memory;
  if (!base::image::open_png_read(*read))
    return false;
  if (setjmp(png_jmpbuf(read->png))) {
    png_free(read->png, check->row);
    check->row = nullptr;
    png_destroy_read_struct(&read->png, &read->info, nullptr);
    return false;
  }
  // libpng refuses a larger IHDR before it allocates anything for the rows.
  png_set_user_limits(read->png, k_max_image_side, k_max_image_side);
  png_read_info(read->png, read->info);
  // Count the picture as it would be held: palettes and small depths expanded.
  png_set_expand(read->png);
  const int passes = png_set_interlace_handling(read->png);
  png_read_update_info(read->png, read->info);
  const std::uint64_t row_bytes = png_get_rowbytes(read->png, read->info);
  const std::uint64_t width = png_get_image_width(read->png, read->info);
  const std::uint64_t height = png_get_image_height(read->png, read->info);
  // Sides first (height is then not 0), then the expanded rows.
  if (!decoded_size(width, height, 1) || row_bytes > k_max_decode_bytes / height)
    png_error(read->png, "too large");
  read->allowance = k_max_decode_bytes - row_bytes * height;
  // One row is enough: the pixels are checked, not kept.
  check->row = static_cast<png_bytep>(png_malloc(read->png, row_bytes));
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint64_t y = 0; y < height; ++y)
      png_read_row(read->png, check->row, nullptr);
  }
  // Reads through IEND, so a stream cut after the last row still fails.
  png_read_end(read->png, nullptr);
  png_free(read->png, check->row);
  check->row = nullptr;
  png_destroy_read_struct(&read->png, &read->info, nullptr);
  return true;
}

// ---- JPEG --------------------------------------------------------------------

struct JpegRead {
  jpeg_decompress_struct info;
  base::image::JpegErrorTrap trap;
  const unsigned char* data;
  unsigned long size;
};

bool decode_jpeg(JpegRead* read) {
  base::image::install_jpeg_error_trap(read->info, read->trap);
  read->info.client_data = read;
  if (setjmp(read->trap.jump)) {
    jpeg_destroy_decompress(&read->info);
    return false;
  }
  jpeg_create_decompress(&read->info);
  read->info.client_data = read;
  base::image::watch_jpeg_scans(read->info, read->trap);
  jpeg_mem_src(&read->info, read->data, read->size);
  jpeg_read_header(&read->info, TRUE);
  jpeg_calc_output_dimensions(&read->info);
  const auto bytes = decoded_size(read->info.output_width, read->info.output_height,
                                  static_cast<std::uint64_t>(read->info.out_color_components));
  if (!bytes || read->info.image_width > k_max_image_side || read->info.image_height > k_max_image_side) {
    jpeg_destroy_decompress(&read->info);
    return false;
  }
  // Whole-picture coefficient buffers (progressive files) must fit in what
  // the picture leaves; libjpeg has no backing store and fails instead.
  read->info.mem->max_memory_to_use = static_cast<long>(k_max_decode_bytes - *bytes);
  jpeg_start_decompress(&read->info);
  JSAMPARRAY row = (*read->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&read->info), JPOOL_IMAGE,
                                                   read->info.output_width *
                                                       static_cast<JDIMENSION>(read->info.output_components),
                                                   1);
  while (read->info.output_scanline < read->info.output_height) {
    if (jpeg_read_scanlines(&read->info, row, 1) != 1) {
      jpeg_destroy_decompress(&read->info);
      return false;
    }
  }
  jpeg_finish_decompress(&read->info);
  jpeg_destroy_decompress(&read->info);
  return true;
}

// ---- GIF ---------------------------------------------------------------------

// An animated GIF is accepted once its first frame decodes: what follows
// that frame (later frames, cut off, too large or broken, and the trailer)
// is never read, so nothing in it can refuse the picture or be read past.
bool decode_gif(std::string_view bytes) {
  base::image::GifMemorySource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  int error = 0;
  const base::image::GifFile gif = base::image::open_gif_read(source, error);
  if (!gif)
    return false;
  const auto screen_width = static_cast<std::uint64_t>(std::max(gif->SWidth, 0));
  const auto screen_height = static_cast<std::uint64_t>(std::max(gif->SHeight, 0));
  if (screen_width > k_max_image_side || screen_height > k_max_image_side)
    return false;
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
      return false;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
          return false;
        const std::uint64_t width = static_cast<std::uint64_t>(std::max(gif->Image.Width, 0));
        const std::uint64_t height = static_cast<std::uint64_t>(std::max(gif->Image.Height, 0));
        // Frames are composed onto an RGBA canvas of the larger of the two.
        const auto frame = decoded_size(width, height, 4);
        if (!frame || screen_width * screen_height * 4 > k_max_decode_bytes)
          return false;
        line.resize(width);
        for (std::uint64_t y = 0; y < height; ++y) {
          if (DGifGetLine(gif.get(), line.data(), static_cast<int>(width)) == GIF_ERROR)
            return false;
        }
        return true;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* extension = nullptr;
        if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
          return false;
        while (extension != nullptr) {
          if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
            return false;
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
      case UNDEFINED_RECORD_TYPE:
      case SCREEN_DESC_RECORD_TYPE:
        return false;
    }
  }
}

// ---- WebP --------------------------------------------------------------------

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// An animation is decoded whole: every frame composed onto the canvas, so
// that a frame that cannot be decoded refuses it. Its decoded pixels are the
// RGBA canvas.
bool decode_webp_animation(std::string_view bytes, const WebPBitstreamFeatures& features) {
  if (!decoded_size(static_cast<std::uint64_t>(std::max(features.width, 0)),
                    static_cast<std::uint64_t>(std::max(features.height, 0)), 4))
    return false;
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    return false;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder || !WebPAnimDecoderHasMoreFrames(decoder.get()))
    return false;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
      return false;
  }
  return true;
}

bool decode_webp(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return false;
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK)
    return false;
  const WebPBitstreamFeatures& features = config.input;
  if (features.has_animation)
    return decode_webp_animation(bytes, features);
  const std::uint64_t channels = features.has_alpha ? 4 : 3;
  if (!decoded_size(static_cast<std::uint64_t>(std::max(features.width, 0)),
                    static_cast<std::uint64_t>(std::max(features.height, 0)), channels))
    return false;
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  return status == VP8_STATUS_OK;
}

bool decode(Kind kind, std::string_view bytes) {
  switch (kind) {
    case Kind::Png: {
      PngRead check;
      check.memory.data = reinterpret_cast<const unsigned char*>(bytes.data());
      check.memory.size = bytes.size();
      check.memory.allowance = k_max_decode_bytes;
      return decode_png(&check);
    }
    case Kind::Jpeg: {
      // Zeroed, so that a failure inside jpeg_create_decompress finds no
      // memory manager to release.
      JpegRead read{};
      read.data = reinterpret_cast<const unsigned char*>(bytes.data());
      read.size = static_cast<unsigned long>(bytes.size());
      return decode_jpeg(&read);
    }
    case Kind::Gif:
      return decode_gif(bytes);
    case Kind::Webp:
      return decode_webp(bytes);
    case Kind::Unsupported:
    case Kind::Unknown:
      return false;
  }
  return false;
}

std::string_view media_type(Kind kind) {
  switch (kind) {
    case Kind::Png: return "image/png";
    case Kind::Jpeg: return "image/jpeg";
    case Kind::Gif: return "image/gif";
    case Kind::Webp: return "image/webp";
    case Kind::Unsupported:
    case Kind::Unknown:
      break;
  }
  return {};
}

}  // namespace

Result<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
  // The kind is checked on the opened descriptor, so a file swapped in after
  // the check cannot be the one read. O_NONBLOCK keeps the open of a named
  // pipe from waiting for a writer before that check can refuse it.
  auto fd = system::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (!fd)
    return failure(fmt::format("Could not read {}: {}", display(path), reason(fd.error(), "open")));
  struct stat status {};
  if (::fstat(fd->get(), &status) != 0)
    return failure(std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    return failure("Only regular files can be attached.");
  const std::uint64_t bound = limit == UINT64_MAX ? limit : limit + 1;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
      bound, std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)) + 1, 64 * k_mib))));
  std::array<char, 65536> chunk;
  while (bytes.size() < bound) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bound - bytes.size()));
    auto got = system::read(fd->get(), std::span<char>(chunk.data(), want));
    if (!got)
      return failure(reason(got.error(), "read"));
    if (*got == 0)
      break;
    bytes.append(chunk.data(), *got);
  }
  if (bytes.size() > limit)
    return failure(fmt::format("{} exceeds the {} MiB attachment limit.", display(path), limit / k_mib));
  return bytes;
}

Result<std::string> image_type(std::string_view bytes) {
  if (bytes.size() > k_max_image_bytes)
    return failure(std::string(k_too_large));
  const Kind kind = sniff(bytes);
  if (kind == Kind::Unknown)
    return failure(std::string(k_undecodable));
  if (kind == Kind::Unsupported)
    return failure(std::string(k_unsupported));
  if (!decode(kind, bytes))
    return failure(std::string(k_invalid_image));
  return std::string(media_type(kind));
}

}  // namespace engine::attachments
