// Test pictures made with the image libraries' encoders and by hand.
#include "attachments/test_images.h"

#include "support/picture_encoder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include <gif_lib.h>
#include <webp/encode.h>

namespace engine::test {

namespace {

// The same seed gives the same bytes on every platform, because the standard fixes the output of
// mt19937. Test pictures therefore start from the same pixels in each run.
std::vector<unsigned char> noise(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(count);
  for (unsigned char& byte : bytes)
    byte = static_cast<unsigned char>(random());
  return bytes;
}

// Highest byte first, as PNG wants: 0x01020304 becomes 01 02 03 04.
void append_u32_be(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

// Lowest byte first, as RIFF and BMP want: 0x01020304 becomes 04 03 02 01.
void append_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

void append_u16_le(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

// The CRC-32 of PNG chunks, worked bit by bit without a table. Empty input gives 0, as the start
// value and the final inversion cancel out.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers the type and the data. An empty
// chunk such as IEND thus takes 12 bytes.
void append_png_chunk(std::string& out, std::string_view type, std::string_view data) {
  append_u32_be(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  append_u32_be(out, crc32(body));
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// giflib hands over its output in pieces, and UserData is the string that encode_gif passed to
// EGifOpen. The full length must be returned, because giflib takes any other count for a failed
// write.
int gif_sink(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

std::string encode_png(std::uint32_t width, std::uint32_t height, PngOptions options, std::uint32_t seed) {
  int channels = 1;
  base::test::PngLayout layout = base::test::PngLayout::Grey;
  switch (options.color) {
    case PngColor::Gray: channels = 1; layout = base::test::PngLayout::Grey; break;
    case PngColor::Rgb: channels = 3; layout = base::test::PngLayout::Rgb; break;
    case PngColor::Rgba: channels = 4; layout = base::test::PngLayout::Rgba; break;
    case PngColor::Palette: channels = 1; layout = base::test::PngLayout::Palette; break;
  }
  // 256 entries make each noise byte a valid index; entry 10, for example, is (10, 245, 5). The
  // array must outlive the encoder call, since the span only points to it.
  std::array<std::uint8_t, 256 * 3> palette{};
  for (std::size_t i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<std::uint8_t>(i);
    palette[i * 3 + 1] = static_cast<std::uint8_t>(255 - i);
    palette[i * 3 + 2] = static_cast<std::uint8_t>(i / 2);
  }
  // Bytes in a row without padding: 6 pixels of 16-bit grey take 6 * (1 * 16 / 8) = 12. Channels
  // times depth must be a multiple of 8, as the division drops any remainder.
  const std::size_t row_bytes = std::size_t{width} * static_cast<std::size_t>(channels * options.bit_depth / 8);
  const std::vector<unsigned char> pixels = noise(row_bytes * height, seed);
  // Stays empty for layouts without a palette.
  std::span<const std::uint8_t> colors;
  if (options.color == PngColor::Palette)
    colors = palette;
  return as_text(base::test::encode_png({.width = width,
                                         .height = height,
                                         .layout = layout,
                                         .bit_depth = options.bit_depth,
                                         .interlaced = options.interlaced,
                                         .pixels = pixels.data(),
                                         .row_bytes = row_bytes,
                                         .palette = colors}));
}

std::string encode_jpeg(std::uint32_t width, std::uint32_t height, int components, bool progressive,
                        std::uint32_t seed) {
  // Rows are packed without gaps. Use 1 or 3 components: any value but 1 is encoded as RGB, which
  // reads three bytes per pixel.
  const std::size_t row_bytes = std::size_t{width} * static_cast<std::size_t>(components);
  const std::vector<unsigned char> pixels = noise(row_bytes * height, seed);
  return as_text(base::test::encode_jpeg({.width = width,
                                          .height = height,
                                          .layout = components == 1 ? base::test::JpegLayout::Grey
                                                                    : base::test::JpegLayout::Rgb,
                                          .pixels = pixels.data(),
                                          .quality = 95,
                                          .progressive = progressive}));
}

std::string encode_gif(std::uint32_t width, std::uint32_t height, int frames, bool interlaced, std::uint32_t seed) {
  std::string out;
  int error = 0;
  // giflib writes to out until the file is closed, so the string has to live at least that long.
  GifFileType* gif = EGifOpen(&out, gif_sink, &error);
  if (gif == nullptr)
    throw std::runtime_error("giflib could not open the test picture");
  // Several frames are marked as GIF89a, the version that has the animation extensions.
  if (frames > 1)
    EGifSetGifVersion(gif, true);
  // The green value wraps at 256: entry 100 gets 300 - 256 = 44.
  std::array<GifColorType, 256> colors{};
  for (std::size_t i = 0; i < colors.size(); ++i)
    colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i * 3), static_cast<GifByteType>(255 - i)};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  bool ok = EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map) == GIF_OK;
  // ok keeps the first failure and stops both loops, so no further giflib write follows a failed
  // one. Adding the frame number to the seed makes the frames differ.
  for (int frame = 0; ok && frame < frames; ++frame) {
    std::vector<unsigned char> pixels = noise(std::size_t{width} * height, seed + static_cast<std::uint32_t>(frame));
    ok = EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), interlaced, nullptr) == GIF_OK;
    for (std::uint32_t y = 0; ok && y < height; ++y)
      ok = EGifPutLine(gif, pixels.data() + std::size_t{y} * width, static_cast<int>(width)) == GIF_OK;
  }
  // The close call stands before && ok so that it runs even after a failure; it writes the trailer
  // and frees the handle. The colour map is freed separately, as giflib works on its own copy.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok)
    throw std::runtime_error("giflib could not write the test picture");
  return out;
}

std::string encode_webp(std::uint32_t width, std::uint32_t height, bool lossless, bool alpha, std::uint32_t seed) {
  const int channels = alpha ? 4 : 3;
  const std::vector<unsigned char> pixels = noise(std::size_t{width} * height * static_cast<std::size_t>(channels), seed);
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const int stride = w * channels;
  std::uint8_t* output = nullptr;
  // libwebp reports failure by returning a size of 0, which is checked before output is used.
  std::size_t size = 0;
  if (lossless)
    size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), w, h, stride, &output)
                 : WebPEncodeLosslessRGB(pixels.data(), w, h, stride, &output);
  else
    size = alpha ? WebPEncodeRGBA(pixels.data(), w, h, stride, 90, &output)
                 : WebPEncodeRGB(pixels.data(), w, h, stride, 90, &output);
  if (size == 0)
    throw std::runtime_error("libwebp could not write the test picture");
  // Copies the bytes first, because output belongs to libwebp's allocator and must be given back
  // with WebPFree.
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

std::string encode_animated_webp(std::uint32_t width, std::uint32_t height, int frames, std::uint32_t seed) {
  // One RGBA buffer for each frame, four bytes per pixel, with a seed of its own so that
  // neighbouring frames are not equal.
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int frame = 0; frame < frames; ++frame)
    pictures.push_back(noise(std::size_t{width} * height * 4, seed + static_cast<std::uint32_t>(frame)));
  const std::vector<std::uint8_t> bytes = base::test::encode_animated_webp(width, height, pictures, 100);
  return {bytes.begin(), bytes.end()};
}

std::string encode_flat_webp(std::uint32_t width, std::uint32_t height) {
  // One value for all bytes compresses losslessly to very little, so the file stays small for a
  // large picture and can still be decoded in full. WebP allows at most 16383 pixels per side;
  // beyond that the encoder returns 0 and this throws.
  const std::vector<unsigned char> pixels(std::size_t{width} * height * 3, 77);
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeLosslessRGB(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                                                 static_cast<int>(width * 3), &output);
  if (size == 0)
    throw std::runtime_error("libwebp could not write the test picture");
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

// Claims a size without holding the pixels for it: the file is 65 bytes long whatever the numbers
// say. The checksums are computed for the claimed header, so a reader gets as far as the size.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  append_u32_be(header, width);
  append_u32_be(header, height);
  // With the two sizes this makes the 13 bytes that IHDR must have. The explicit length keeps the
  // zero bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  append_png_chunk(out, "IHDR", header);
  append_png_chunk(out, "IDAT", std::string("\x78\x9c\x62\x00\x00\x00\xff\xff", 8));
  append_png_chunk(out, "IEND", "");
  return out;
}

std::string webp_claiming(std::uint32_t width, std::uint32_t height, bool alpha) {
  std::string payload = "\x2f";
  // The lossless header packs width - 1 and height - 1 into 14 bits each, with the alpha flag at
  // bit 28. 16 x 12 without alpha gives 15 + (11 << 14) = 180239. Sides must be 1 to 16384, or
  // they spill into the neighbouring fields.
  append_u32_le(payload, (width - 1) | ((height - 1) << 14) | (alpha ? 1u << 28 : 0u));
  payload += std::string(17, '\0');
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8 bytes and counts "WEBP" (4), the chunk header (8) and the
  // payload (22), which makes 34. The payload has an even length, so no padding byte is needed.
  append_u32_le(out, static_cast<std::uint32_t>(4 + 8 + payload.size()));
  out += "WEBPVP8L";
  append_u32_le(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  return out;
}

// Only the headers of an animation, with no frame after them. The canvas sides are stored as size
// - 1 in 24 bits, so they can go far beyond what a single WebP picture can hold.
std::string animation_claiming(std::uint32_t width, std::uint32_t height) {
  auto append_u24_le = [](std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 24; shift += 8)
      out += static_cast<char>((value >> shift) & 0xff);
  };
  std::string extended("\x12\0\0\0", 4);  // animation and alpha
  append_u24_le(extended, width - 1);
  append_u24_le(extended, height - 1);
  std::string body = "WEBPVP8X";
  append_u32_le(body, static_cast<std::uint32_t>(extended.size()));
  body += extended;
  body += "ANIM";
  append_u32_le(body, 6);
  body += std::string(6, '\0');
  std::string out = "RIFF";
  // body already begins with "WEBP", so its size is the RIFF size with nothing to add: 36 bytes
  // here.
  append_u32_le(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// Changes the size in a real JPEG and leaves its length and compressed data alone. The search
// starts after the two-byte start marker, and its bound keeps i + 8 inside the string.
std::string jpeg_claiming(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF)
      continue;
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    // C0 starts a baseline frame and C2 a progressive one, the two kinds encode_jpeg is asked for.
    if (marker != 0xC0 && marker != 0xC2)
      continue;
    // After the marker come two bytes of length and one of precision, so the height is at i + 5
    // and the width, which comes second, at i + 7.
    jpeg[i + 5] = static_cast<char>(height >> 8);
    jpeg[i + 6] = static_cast<char>(height & 0xFF);
    jpeg[i + 7] = static_cast<char>(width >> 8);
    jpeg[i + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
  }
  throw std::runtime_error("no frame header in the test JPEG");
}

std::string gif_claiming(std::string gif, std::uint16_t width, std::uint16_t height) {
  std::string size;
  append_u16_le(size, width);
  append_u16_le(size, height);
  // The screen size follows the six-byte signature. Only this is replaced; each frame's own
  // descriptor keeps its real size.
  gif.replace(6, 4, size);
  return gif;
}

// A complete picture in a format that prepare refuses, so the refusal is about the format and not
// about damage.
std::string bmp_image() {
  // 2 x 2 pixels, 24 bits, rows padded to four bytes.
  const std::string pixels = std::string("\x00\x00\xff\xff\xff\xff\x00\x00", 8) + std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
  std::string out = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header, which makes the file 54 + 16 = 70
  // bytes and also gives the offset of the pixels.
  append_u32_le(out, static_cast<std::uint32_t>(54 + pixels.size()));
  append_u32_le(out, 0);
  append_u32_le(out, 54);
  append_u32_le(out, 40);
  append_u32_le(out, 2);
  append_u32_le(out, 2);
  append_u16_le(out, 1);
  append_u16_le(out, 24);
  append_u32_le(out, 0);
  append_u32_le(out, static_cast<std::uint32_t>(pixels.size()));
  append_u32_le(out, 2835);
  append_u32_le(out, 2835);
  append_u32_le(out, 0);
  append_u32_le(out, 0);
  return out + pixels;
}

// Both byte orders share one description: u16 and u32 pick the order, and all fields after the
// signature go through them.
std::string tiff_image(bool big_endian) {
  // 1 x 1 grey pixel, uncompressed, one strip.
  std::string out;
  auto u16 = [&](std::uint16_t value) {
    if (big_endian) {
      out += static_cast<char>(value >> 8);
      out += static_cast<char>(value & 0xFF);
    } else {
      append_u16_le(out, value);
    }
  };
  auto u32 = [&](std::uint32_t value) {
    if (big_endian)
      append_u32_be(out, value);
    else
      append_u32_le(out, value);
  };
  out += big_endian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  // The directory starts right after the 8-byte header.
  u32(8);
  const std::uint16_t entries = 8;
  // Header, entry count, 8 entries of 12 bytes and the link to the next directory: 8 + 2 + 96 + 4
  // = 110. The entries constant must match the number of entry calls below, or this offset misses
  // the pixel.
  const std::uint32_t pixel_offset = 8 + 2 + entries * 12 + 4;
  u16(entries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    // In big-endian files a SHORT written as 32 bits would land in the wrong half: 1 would become
    // 00 00 00 01 and be read as 0.
    if (type == 3) {  // SHORT, left-aligned in the value field
      u16(static_cast<std::uint16_t>(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  // TIFF wants the tags in ascending order, so a new entry has to go in its place by number.
  entry(256, 3, 1);             // ImageWidth
  entry(257, 3, 1);             // ImageLength
  entry(258, 3, 8);             // BitsPerSample
  entry(259, 3, 1);             // Compression: none
  entry(262, 3, 1);             // Photometric: black is zero
  entry(273, 4, pixel_offset);  // StripOffsets
  entry(278, 3, 1);             // RowsPerStrip
  entry(279, 4, 1);             // StripByteCounts
  // Zero means that no other directory follows; the single pixel comes next, at offset 110.
  u32(0);
  out += '\x80';
  return out;
}

// Replaces an existing file and writes the bytes unchanged. It throws when the file cannot be
// opened or written, so a test stops there and does not go on with a missing picture. The parent
// folder must exist.
void write_picture_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file)
    throw std::runtime_error("could not write " + path.string());
}

}  // namespace engine::test
