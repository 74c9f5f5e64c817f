// TIFF through libtiff's RGBA interface, read from memory, with libtiff's
// messages kept for the error instead of printed.
#include "fendrel/image/decoders.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fendrel::image_detail {

namespace {

struct TiffSource {
  std::span<const std::uint8_t> bytes;
  std::uint64_t offset = 0;
  std::string message;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (size <= 0 || source->offset >= source->bytes.size())
    return 0;
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, count);
  source->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t tiff_write(thandle_t /*handle*/, void* /*data*/, tmsize_t /*size*/) { return 0; }

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = source->offset;
  else if (whence == SEEK_END)
    base = source->bytes.size();
  if (offset > UINT64_MAX - base)
    return static_cast<toff_t>(-1);
  source->offset = base + offset;
  return source->offset;
}

int tiff_close(thandle_t /*handle*/) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
int tiff_map(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void tiff_unmap(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// The first error is the one worth reporting; later ones follow from it.
int keep_error(TIFF* /*tiff*/, void* user_data, const char* /*module*/, const char* format, va_list arguments) {
  auto* source = static_cast<TiffSource*>(user_data);
  if (source->message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    source->message = text;
  }
  return 1;
}

int drop_warning(TIFF* /*tiff*/, void* /*user_data*/, const char* /*module*/, const char* /*format*/,
                 va_list /*arguments*/) {
  return 1;
}

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::string reason(const TiffSource& source, std::string_view fallback) {
  return source.message.empty() ? std::string(fallback) : source.message;
}

}  // namespace

base::Result<Picture> read_tiff(std::span<const std::uint8_t> bytes) {
  TiffSource source{bytes, 0, {}};
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(k_max_decode_bytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), drop_warning, &source);
  // "m": no memory mapping, reads go through the source.
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("memory", "rm", &source, tiff_read, tiff_write, tiff_seek,
                                                          tiff_close, tiff_size, tiff_map, tiff_unmap, options.get()));
  if (!tiff)
    return creating_failure(reason(source, "cannot read the TIFF header"));
  char refusal[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), refusal))
    return creating_failure(refusal);
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff.get(), 0, refusal))
    return creating_failure(refusal);
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  // Asking for the file's own orientation gets the rows as stored; the
  // orientation is applied afterwards like every other format's.
  const std::uint16_t orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
  if (!fits(width, height, 4, turn_bytes(orientation, width, height))) {
    TIFFRGBAImageEnd(&image);
    return creating_failure(k_too_large);
  }
  image.req_orientation = orientation;
  Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.orientation = orientation;
  picture.pixels.resize(width * height * 4);
  const int ok = TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(picture.pixels.data()),
                                  picture.width, picture.height);
  const bool has_alpha = image.alpha != 0;
  TIFFRGBAImageEnd(&image);
  if (!ok)
    return decoding_failure(reason(source, "cannot read the TIFF pixels"));
  // libtiff packs R, G, B, A into a little-endian word: bytes in RGBA order,
  // premultiplied whenever the file has alpha.
  if (has_alpha)
    unpremultiply(picture.pixels);
  swap_red_blue(picture.pixels);
  return picture;
}

}  // namespace fendrel::image_detail
