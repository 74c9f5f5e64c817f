// Encoders of the test pictures.
#include "image/test_pictures.h"

#include "support/picture_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <ImfRgbaFile.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace fendrel::test {

namespace {

// Turns raw pixel vectors into complete encoded pictures held in memory. PNG, JPEG and animated
// WebP go through the shared encoders in the support header, and still WebP goes straight to
// libwebp. TIFF and OpenEXR are written to a temporary file, read back and deleted. The remaining
// formats are appended field by field to a growing vector, so the order of the put calls is the
// file layout. Pixel input is tightly packed, top row first, and its length must match the given
// width and height.
void put16le(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 is stored as 78 56 34 12.
void put32le(Bytes& out, std::uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}
void put32be(Bytes& out, std::uint32_t v) {
  // The counter has to be signed: the loop ends when it drops from 0 to -8, which an unsigned
  // value would never do.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// Copies by the string's length, so zero bytes inside it are kept and no terminator is added.
void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// An EXIF block (little-endian TIFF structure) holding only an orientation.
Bytes exif_block(std::uint16_t orientation) {
  Bytes out;
  put_text(out, "II");
  put16le(out, 42);
  // Offsets count from the "II" mark. The header is 2 + 2 + 4 = 8 bytes, so the directory starts
  // with the very next field.
  put32le(out, 8);
  put16le(out, 1);
  put16le(out, 0x0112);
  put16le(out, 3);
  // A single 16-bit value fits in the entry's four-byte value field, so the orientation is stored
  // there directly and two zero bytes fill the rest.
  put32le(out, 1);
  put16le(out, orientation);
  put16le(out, 0);
  // An offset of zero ends the chain of directories. The whole block is 26 bytes.
  put32le(out, 0);
  return out;
}

// The RGB of RGBA pixels, alpha dropped.
Bytes rgb_of(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes rgb(std::size_t{width} * height * 3);
  // Source and target advance by different steps: pixel 1 is read from bytes 4 to 6 and lands in
  // bytes 3 to 5.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    std::memcpy(rgb.data() + i * 3, rgba.data() + i * 4, 3);
  return rgb;
}

// A JPEG of RGB pixels at quality 100, with `exif` (when not empty) in an
// APP1 segment after "Exif\0\0".
Bytes jpeg_of_rgb(std::uint32_t width, std::uint32_t height, const Bytes& rgb, const Bytes& exif) {
  Bytes app1;
  if (!exif.empty()) {
    // The explicit length is needed: built from the literal alone, the string would end at the
    // first zero byte and lose both.
    put_text(app1, std::string("Exif\0\0", 6));
    app1.insert(app1.end(), exif.begin(), exif.end());
  }
  return base::test::encode_jpeg({.width = width,
                                  .height = height,
                                  .layout = base::test::JpegLayout::Rgb,
                                  .pixels = rgb.data(),
                                  .quality = 100,
                                  .full_colour_resolution = true,
                                  .app1 = app1});
}

// Only makes up a name and creates nothing. The process id keeps parallel test processes apart,
// the counter keeps calls within one process apart.
std::filesystem::path temp_file(const char* extension) {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("fendrel-image-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension);
}

Bytes read_and_remove(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The parentheses around the first iterator stop the line from being read as a function
  // declaration. Stream buffer iterators also take every byte as it is, where formatted reading
  // would skip white space.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace

Bytes encode_png(std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                 std::optional<std::uint16_t> exif_orientation, bool sixteen_bit_grey) {
  Bytes pixels = rgba;
  std::size_t row_bytes = std::size_t{width} * 4;
  // Pixels, row length, layout and bit depth describe one buffer and have to change together: the
  // grey form has two bytes a pixel, the RGBA form four.
  if (sixteen_bit_grey) {
    pixels.clear();
    row_bytes = std::size_t{width} * 2;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      // Multiplying by 257 maps 0 to 255 exactly onto 0 to 65535. For example 128 becomes 32896,
      // or 0x8080, so both bytes equal the original one.
      const std::uint32_t value = rgba[i * 4] * 257u;
      pixels.push_back(static_cast<std::uint8_t>(value >> 8));
      pixels.push_back(static_cast<std::uint8_t>(value));
    }
  }
  const Bytes exif = exif_orientation ? exif_block(*exif_orientation) : Bytes{};
  return base::test::encode_png({.width = width,
                                 .height = height,
                                 .layout = sixteen_bit_grey ? base::test::PngLayout::Grey : base::test::PngLayout::Rgba,
                                 .bit_depth = sixteen_bit_grey ? 16 : 8,
                                 .pixels = pixels.data(),
                                 .row_bytes = row_bytes,
                                 .exif = exif});
}

Bytes encode_jpeg(std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                  std::optional<std::uint16_t> exif_orientation) {
  return encode_jpeg_rgb(width, height, rgb_of(width, height, rgba), exif_orientation);
}

// The caller's pixels are passed on by reference, without the conversion buffer that the RGBA
// variant has to allocate.
Bytes encode_jpeg_rgb(std::uint32_t width, std::uint32_t height, const Bytes& rgb,
                      std::optional<std::uint16_t> exif_orientation) {
  return jpeg_of_rgb(width, height, rgb, exif_orientation ? exif_block(*exif_orientation) : Bytes{});
}

Bytes encode_webp(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  std::uint8_t* output = nullptr;
  // A size of 0 means the encoder failed, and the result is then an empty vector. With libwebp's
  // default lossless settings the colours of fully transparent pixels may change, so a test should
  // not compare those.
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                                  static_cast<int>(width * 4), &output);
  // The buffer belongs to libwebp's allocator. It has to be copied before it is released, and
  // released with WebPFree.
  Bytes out(output, output + size);
  WebPFree(output);
  return out;
}

Bytes encode_png_with_exif(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const Bytes& exif) {
  return base::test::encode_png({.width = width,
                                 .height = height,
                                 .layout = base::test::PngLayout::Rgba,
                                 .bit_depth = 8,
                                 .pixels = rgba.data(),
                                 .row_bytes = std::size_t{width} * 4,
                                 .exif = exif});
}

Bytes encode_jpeg_with_exif(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const Bytes& exif) {
  return jpeg_of_rgb(width, height, rgb_of(width, height, rgba), exif);
}

Bytes encode_webp_with_exif(std::uint32_t width, std::uint32_t height, const Bytes& rgba, const Bytes& exif) {
  const Bytes still = encode_webp(width, height, rgba);
  const WebPData image{still.data(), still.size()};
  // The 1 asks the mux to keep its own copy of the image data, and the chunk call below does the
  // same for the EXIF bytes.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  // The chunk takes the bare TIFF structure, without the "Exif\0\0" prefix that the JPEG segment
  // needs.
  const WebPData chunk{exif.data(), exif.size()};
  if (mux == nullptr || WebPMuxSetChunk(mux, "EXIF", &chunk, 1) != WEBP_MUX_OK)
    throw std::runtime_error("cannot add an EXIF chunk to the WebP");
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
    throw std::runtime_error("cannot assemble the WebP");
  // Assembling allocates a new buffer, which must be copied out before WebPDataClear frees it.
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

Bytes encode_animated_webp(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& frames, int delay_ms) {
  return base::test::encode_animated_webp(width, height, frames, delay_ms);
}

Bytes encode_tiff(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  const auto path = temp_file(".tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Describes the fourth sample as alpha that is not multiplied into the colours, so
  // half-transparent green stays 0, 255, 0, 128.
  const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  // Puts the whole picture into one strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  for (std::uint32_t y = 0; y < height; ++y)
    TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgba.data() + std::size_t{y} * width * 4), y, 0);
  // Closing writes out the remaining data and the directory, so it has to come before the file is
  // read back.
  TIFFClose(tiff);
  return read_and_remove(path);
}

Bytes encode_openexr(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  const auto path = temp_file(".exr");
  std::vector<Imf::Rgba> pixels;
  // Bytes are scaled to 0 to 1 with no gamma conversion, so 128 becomes about 0.502.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    pixels.emplace_back(rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f,
                        rgba[i * 4 + 3] / 255.0f);
  {
    // The file is finished by its destructor. The enclosing block makes that happen before the
    // file is read back below.
    Imf::RgbaOutputFile file(path.c_str(), static_cast<int>(width), static_cast<int>(height), Imf::WRITE_RGBA);
    // Strides are counted in pixels, not bytes: 1 to the next column, `width` to the next row.
    file.setFrameBuffer(pixels.data(), 1, width);
    file.writePixels(static_cast<int>(height));
  }
  return read_and_remove(path);
}

Bytes encode_bmp(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  // For a 2 by 1 picture this is 8 bytes, which makes the file 122 + 8 = 130 bytes long.
  const std::uint32_t pixels = width * height * 4;
  const std::uint32_t header = 14 + 108;  // BITMAPV4HEADER, so the alpha mask is explicit
  put_text(out, "BM");
  put32le(out, header + pixels);
  put32le(out, 0);
  put32le(out, header);
  put32le(out, 108);
  put32le(out, width);
  // A positive height means that the bottom row comes first, which the row loop below relies on.
  put32le(out, height);
  put16le(out, 1);
  put16le(out, 32);
  put32le(out, 3);  // bit fields
  put32le(out, pixels);
  put32le(out, 2835);
  put32le(out, 2835);
  put32le(out, 0);
  put32le(out, 0);
  // Masks for red, green, blue and alpha in that order. Read as a little-endian 32-bit value, a
  // pixel therefore has blue in its first byte, which is why the loop writes B, G, R, A.
  put32le(out, 0x00FF0000);
  put32le(out, 0x0000FF00);
  put32le(out, 0x000000FF);
  put32le(out, 0xFF000000);
  put_text(out, "BGRs");
  // 74 bytes are written by now, so this appends 48 zeros and the pixels start at the offset given
  // in the file header.
  out.resize(14 + 108, 0);  // colour end points and gammas, unused
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint32_t y = height - 1 - row;  // bottom up
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
      // Rows need no padding: at four bytes a pixel their length is already a multiple of four.
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return out;
}

Bytes encode_tga(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  // Image type 2 is uncompressed true colour. There is no image id and no colour map, and the
  // origin is zero.
  Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16le(out, width);
  put16le(out, height);
  out.push_back(32);
  out.push_back(0x28);  // top-left origin, 8 alpha bits
  // Rows go out in their given order because the descriptor above names the top left as the
  // origin.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    out.insert(out.end(), {rgba[i * 4 + 2], rgba[i * 4 + 1], rgba[i * 4], rgba[i * 4 + 3]});
  return out;
}

Bytes encode_qoi(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  put_text(out, "qoif");
  put32be(out, width);
  put32be(out, height);
  out.push_back(4);
  out.push_back(0);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    // The tag for a full RGBA value. Using it for every pixel costs five bytes each but makes no
    // pixel depend on an earlier one.
    out.push_back(0xFF);
    out.insert(out.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i * 4),
               rgba.begin() + static_cast<std::ptrdiff_t>(i * 4 + 4));
  }
  // The end marker of the format: seven zero bytes and a one.
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  return out;
}

Bytes encode_farbfeld(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  put_text(out, "farbfeld");
  put32be(out, width);
  put32be(out, height);
  // The format has 16-bit channels. Writing a byte twice scales it by 257, so 128 becomes 0x8080,
  // and byte order makes no difference.
  for (std::uint8_t value : rgba) {
    out.push_back(value);
    out.push_back(value);
  }
  return out;
}

Bytes encode_pam(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  put_text(out, "P7\n# made by a test\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

Bytes encode_ico(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  const Bytes png = encode_png(width, height, rgba);
  Bytes out;
  put16le(out, 0);
  put16le(out, 1);
  put16le(out, 1);
  // The field is one byte wide. A size of 256 wraps to 0, which is how the format spells 256.
  out.push_back(static_cast<std::uint8_t>(width));
  out.push_back(static_cast<std::uint8_t>(height));
  out.push_back(0);
  out.push_back(0);
  put16le(out, 1);
  put16le(out, 32);
  put32le(out, static_cast<std::uint32_t>(png.size()));
  // The PNG follows the 6-byte header and the single 16-byte directory entry.
  put32le(out, 22);
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

Bytes encode_hdr(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  Bytes out;
  put_text(out, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                    std::to_string(width) + "\n");
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    const float r = rgba[i * 4] / 255.0f;
    const float g = rgba[i * 4 + 1] / 255.0f;
    const float b = rgba[i * 4 + 2] / 255.0f;
    const float largest = std::max({r, g, b});
    // Black is stored as four zeros. It has to leave here, as the scaling below would divide by
    // zero.
    if (largest < 1e-32f) {
      out.insert(out.end(), {0, 0, 0, 0});
      continue;
    }
    int exponent = 0;
    // Scales the largest channel to 128 to 255 and shares its exponent with the others. Full red
    // gives 0.5 and exponent 1, so the bytes are 128, 0, 0, 129. As one byte is always at least
    // 128, no pixel can be mistaken for a run-length marker.
    const float mantissa = std::frexp(largest, &exponent) * 256.0f / largest;
    out.insert(out.end(), {static_cast<std::uint8_t>(r * mantissa), static_cast<std::uint8_t>(g * mantissa),
                           static_cast<std::uint8_t>(b * mantissa), static_cast<std::uint8_t>(exponent + 128)});
  }
  return out;
}

// LZW with a two-bit minimum code size, kept at three-bit codes by clearing
// the table after every two pixels.
static Bytes lzw(const std::vector<std::uint8_t>& indices, bool corrupt) {
  std::vector<int> codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Code 4 clears the table. The second pixel after a clear defines code 6. A third would define
    // 7, fill the three-bit range and widen the codes to four bits.
    if (i % 2 == 0)
      codes.push_back(4);
    // The first code after a clear must be a colour, 0 to 3, and 7 is not defined at that point.
    // Indices above 3 would collide with the clear and end codes.
    codes.push_back(corrupt && i == 0 ? 7 : indices[i]);
  }
  codes.push_back(5);
  Bytes data;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (int code : codes) {
    // Codes are packed from the low bits up. Indices 1, 2 give the codes 4, 1, 2, 5 and the bytes
    // 0x8C, 0x0A.
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<std::uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0)
    data.push_back(static_cast<std::uint8_t>(buffer));
  Bytes out = {2};
  // Data is cut into blocks of at most 255 bytes, each led by its length. The zero length after
  // the loop ends the list.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

Bytes encode_gif(std::uint16_t width, std::uint16_t height, const std::vector<GifFrame>& frames, bool global_palette) {
  static const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  Bytes out;
  put_text(out, "GIF89a");
  put16le(out, width);
  put16le(out, height);
  // The top bit announces the table and the low three bits hold 1, meaning 2^(1+1) = 4 entries,
  // the 12 bytes of `palette`.
  out.push_back(global_palette ? 0x81 : 0x00);  // a table of 4 colours
  out.push_back(0);
  out.push_back(0);
  if (global_palette)
    out.insert(out.end(), palette.begin(), palette.end());
  for (const GifFrame& frame : frames) {
    // A graphic control block precedes each image to carry its delay. Its flags are zero, so no
    // colour is transparent.
    out.insert(out.end(), {0x21, 0xF9, 4, 0});
    put16le(out, frame.delay_cs);
    out.insert(out.end(), {0, 0});
    out.push_back(0x2C);
    put16le(out, frame.left);
    put16le(out, frame.top);
    put16le(out, frame.width);
    put16le(out, frame.height);
    out.push_back(frame.local_palette ? 0x81 : 0x00);
    if (frame.local_palette)
      out.insert(out.end(), palette.begin(), palette.end());
    const Bytes data = lzw(frame.indices, frame.corrupt_data);
    out.insert(out.end(), data.begin(), data.end());
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace fendrel::test
