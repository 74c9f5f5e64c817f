// PNG, JPEG and animated WebP encoding of test pictures.
#include "support/picture_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t declared
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace base::test {

namespace {

// libpng reports errors by longjmp; `write_png` keeps its state here.
struct PngWrite {
  // The picture, output and palette are borrowed from encode_png and must outlive the write_png
  // call.
  const PngPicture* picture = nullptr;
  std::vector<std::uint8_t>* out = nullptr;
  const png_color* palette = nullptr;
  int palette_size = 0;
  // Both handles live outside write_png's own locals, so the cleanup after a longjmp can still
  // read them reliably.
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// libpng requires its error handler not to return. The jump lands at the setjmp in write_png, and
// the message is dropped.
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}
// The io pointer is the output vector that write_png registered together with this callback; each
// chunk of data is appended to it.
void png_sink(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing to flush, since the sink has already put the bytes in memory.
void png_flush(png_structp) {}

int png_color_type(PngLayout layout) {
  switch (layout) {
    case PngLayout::Grey: return PNG_COLOR_TYPE_GRAY;
    case PngLayout::Rgb: return PNG_COLOR_TYPE_RGB;
    case PngLayout::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngLayout::Palette: return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_RGB;
}

// Only trivially destructible locals: an error returns by longjmp.
bool write_png(PngWrite* write) {
  const PngPicture& picture = *write->picture;
  write->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  if (write->png == nullptr)
    return false;
  write->info = png_create_info_struct(write->png);
  // setjmp returns 0 on the first pass; an error in a later libpng call comes back here with 1,
  // frees both structs and reports failure.
  if (setjmp(png_jmpbuf(write->png))) {
    png_destroy_write_struct(&write->png, &write->info);
    return false;
  }
  png_set_write_fn(write->png, write->out, png_sink, png_flush);
  png_set_IHDR(write->png, write->info, picture.width, picture.height, picture.bit_depth,
               png_color_type(picture.layout), picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (write->palette != nullptr)
    png_set_PLTE(write->png, write->info, write->palette, write->palette_size);
  if (!picture.exif.empty())
    png_set_eXIf_1(write->png, write->info, static_cast<png_uint_32>(picture.exif.size()),
                   const_cast<png_bytep>(picture.exif.data()));
  // Writes the header and the chunks set so far, so the palette and the Exif data have to be set
  // before this call.
  png_write_info(write->png, write->info);
  // Gives 7 passes for Adam7 and 1 otherwise. Every pass is handed all the rows, and libpng picks
  // out the pixels that belong to it.
  const int passes = png_set_interlace_handling(write->png);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < picture.height; ++y)
      png_write_row(write->png, picture.pixels + y * picture.row_bytes);
  }
  png_write_end(write->png, nullptr);
  png_destroy_write_struct(&write->png, &write->info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const PngPicture& picture) {
  std::vector<png_color> palette;
  // Takes whole triples only: 8 bytes give two colours and the last two bytes are ignored. Writing
  // the test as i + 2 also keeps an empty palette from underflowing.
  for (std::size_t i = 0; i + 2 < picture.palette.size(); i += 3)
    palette.push_back(png_color{picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
  std::vector<std::uint8_t> out;
  PngWrite write;
  write.picture = &picture;
  write.out = &out;
  write.palette = palette.empty() ? nullptr : palette.data();
  write.palette_size = static_cast<int>(palette.size());
  // The vectors with destructors live in this function, outside the one that longjmp returns to,
  // so they are released normally when this throws.
  if (!write_png(&write))
    throw std::runtime_error("libpng could not write the test picture");
  return out;
}

std::vector<std::uint8_t> encode_jpeg(const JpegPicture& picture) {
  int components = 3;
  J_COLOR_SPACE space = JCS_RGB;
  switch (picture.layout) {
    case JpegLayout::Grey: components = 1; space = JCS_GRAYSCALE; break;
    case JpegLayout::Rgb: components = 3; space = JCS_RGB; break;
    // JCS_EXT_RGBA is a libjpeg-turbo extension that reads four samples per pixel and ignores the
    // fourth.
    case JpegLayout::Rgba: components = 4; space = JCS_EXT_RGBA; break;
  }
  const std::size_t row_bytes = std::size_t{picture.width} * static_cast<std::size_t>(components);
  // Valid input never reaches libjpeg's default error_exit.
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0, libjpeg allocates the output itself and grows it as needed; the
  // caller must free it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on in_color_space, so it is set first, and the settings below come after
  // because this call would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, picture.quality, TRUE);
  if (picture.progressive)
    jpeg_simple_progression(&info);
  // By default, colour input is stored with luma sampled 2x2 against 1x1 for chroma. Lowering
  // component 0, the luma, to 1x1 puts all components at the same resolution.
  if (picture.full_colour_resolution) {
    // Neighbouring pixels keep their own hues.
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  // An extra marker may be written only after jpeg_start_compress and before the first scanline.
  if (!picture.app1.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, picture.app1.data(), static_cast<unsigned>(picture.app1.size()));
  // libjpeg advances next_scanline itself as it accepts rows, so the loop has no counter of its
  // own.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.pixels + std::size_t{info.next_scanline} * row_bytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> encode_animated_webp(std::uint32_t width, std::uint32_t height,
                                               const std::vector<std::vector<std::uint8_t>>& frames, int delay_ms) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
    throw std::runtime_error("libwebp's animation encoder is of another version");
  config.lossless = 1;
  // The deleter releases the encoder on each throw below as well as on return.
  std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
      WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options), WebPAnimEncoderDelete);
  if (!encoder)
    throw std::runtime_error("libwebp refused the animation's size");
  int timestamp = 0;
  for (const std::vector<std::uint8_t>& rgba : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    // The frame is added only if the import succeeded, and the picture is freed either way before
    // the throw.
    const bool added = WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(width * 4)) &&
                       WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
    WebPPictureFree(&picture);
    if (!added)
      throw std::runtime_error("libwebp refused a frame of the animation");
    // Timestamps are start times: three frames at 100 ms start at 0, 100 and 200.
    timestamp += delay_ms;
  }
  WebPData data;
  WebPDataInit(&data);
  // The null frame closes the animation, and its timestamp gives the last frame its duration, 300
  // - 200 = 100 ms in that example.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &data))
    throw std::runtime_error("libwebp could not assemble the animation");
  // The bytes are copied out before WebPDataClear frees libwebp's buffer.
  std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return out;
}

}  // namespace base::test
