// DirectDraw Surface pictures written byte by byte: bit-masked RGB, RGBA
// and luminance pixels, BC1 to BC5 blocks under their four-character codes
// and under the extended header, blocks cut at the picture's edge, and the
// refusals of formats, sizes and data that are not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/image/image.h"

namespace fendrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits of the flags field in a DDS pixel format. They tell which of the other fields count: the
// alpha mask, the four-character code, the colour masks, or the red mask read as luminance.
constexpr std::uint32_t k_alpha_pixels = 0x1;
constexpr std::uint32_t k_four_cc = 0x4;
constexpr std::uint32_t k_rgb = 0x40;
constexpr std::uint32_t k_luminance = 0x20000;

// Overwrites four bytes in little-endian order, as DDS stores its numbers. The vector must already
// reach to at + 4, because nothing here grows it.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Packs the first character into the lowest byte, so that put32 writes the text in reading order:
// "DXT1" becomes 0x31545844. The array of five holds four characters and the terminator, so a
// literal of another length does not compile. The casts to unsigned bytes prevent sign extension.
std::uint32_t code(const char (&text)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(text[0])} | (std::uint32_t{static_cast<std::uint8_t>(text[1])} << 8) |
         (std::uint32_t{static_cast<std::uint8_t>(text[2])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(text[3])} << 24);
}

// The fields stand in the order of the file's header, and the tests fill several formats by
// position, so reordering them would silently change those formats. A mask of 0 means that the
// channel is absent.
struct PixelFormat {
  std::uint32_t flags = 0;
  std::uint32_t four_cc = 0;
  std::uint32_t bits = 0;
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::uint32_t alpha = 0;
};

// A file of `width` × `height` with the pixel format, then `data`; with
// `extended`, the extended header naming that format comes first.
Bytes dds(std::uint32_t width, std::uint32_t height, PixelFormat format, const Bytes& data,
          std::optional<std::uint32_t> extended = std::nullopt) {
  // Four bytes of signature and a header of 124 bytes; fields that are not set below stay 0.
  Bytes bytes(128, 0);
  bytes[0] = 'D';
  bytes[1] = 'D';
  bytes[2] = 'S';
  bytes[3] = ' ';
  put32(bytes, 4, 124);
  put32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000);  // caps, height, width, pixel format
  put32(bytes, 12, height);
  put32(bytes, 16, width);
  // The pixel format is a structure within the header and states its own size, 32 bytes.
  put32(bytes, 76, 32);
  // The code "DX10" announces the extended header. It replaces the flags and code of the format
  // passed in, which is why callers pass an empty one; the parameter is a copy, so theirs is not
  // changed.
  if (extended) {
    format.flags = k_four_cc;
    format.four_cc = code("DX10");
  }
  put32(bytes, 80, format.flags);
  put32(bytes, 84, format.four_cc);
  put32(bytes, 88, format.bits);
  put32(bytes, 92, format.red);
  put32(bytes, 96, format.green);
  put32(bytes, 100, format.blue);
  put32(bytes, 104, format.alpha);
  put32(bytes, 108, 0x1000);  // a texture
  if (extended) {
    // The extended header adds 20 bytes, from 128 to 148, and the picture's data starts after it.
    bytes.resize(148, 0);
    put32(bytes, 128, *extended);
    put32(bytes, 132, 3);  // a 2D texture
    // The array holds one picture.
    put32(bytes, 140, 1);
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

PixelFormat compressed(const char (&text)[5]) { return PixelFormat{.flags = k_four_cc, .four_cc = code(text)}; }

// Two 5:6:5 end points and the 2-bit indices of texels 0, 1, 2, ...
Bytes colour_block(std::uint16_t c0, std::uint16_t c1, const std::vector<std::uint32_t>& indices) {
  // Texel t takes bits 2t and 2t + 1, so {0, 1, 2, 3} packs to 0xE4. A block has room for 16
  // indices; texels that are not listed keep index 0, the first end point.
  std::uint32_t bits = 0;
  for (std::size_t t = 0; t < indices.size(); ++t)
    bits |= indices[t] << (2 * t);
  Bytes block(8, 0);
  // The end points are stored low byte first, and their order carries meaning: in BC1 a first
  // value above the second selects four colours, otherwise three colours and transparent black.
  block[0] = static_cast<std::uint8_t>(c0);
  block[1] = static_cast<std::uint8_t>(c0 >> 8);
  block[2] = static_cast<std::uint8_t>(c1);
  block[3] = static_cast<std::uint8_t>(c1 >> 8);
  put32(block, 4, bits);
  return block;
}

// Two end points and the 3-bit indices of texels 0, 1, 2, ...
Bytes channel_block(std::uint8_t e0, std::uint8_t e1, const std::vector<std::uint64_t>& indices) {
  // Sixteen indices of 3 bits fill 48 bits, hence the 64-bit type; {0, 1, 2} packs to 0x88.
  std::uint64_t bits = 0;
  for (std::size_t t = 0; t < indices.size(); ++t)
    bits |= indices[t] << (3 * t);
  Bytes block{e0, e1};
  // Six index bytes, lowest first, complete the block of eight. As in BC1, the order of the end
  // points picks the mode: a first value above the second gives eight steps, otherwise six steps
  // and the two extremes.
  for (int b = 0; b < 6; ++b)
    block.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  return block;
}

// Order matters to the callers: BC2 and BC3 store the alpha block before the colour block, and BC5
// stores red before green.
Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The BGRA bytes of the pixels, one after another.
Bytes pixels(std::initializer_list<Bytes> each) {
  Bytes all;
  for (const Bytes& pixel : each)
    all.insert(all.end(), pixel.begin(), pixel.end());
  return all;
}

// Red is the larger number, 0xF800 against 0x001F, so red first makes a BC1 block of four colours
// and blue first one of three.
constexpr std::uint16_t k_red_565 = 0xF800;
constexpr std::uint16_t k_blue_565 = 0x001F;

// The expected size is stated apart from the file, so a decoder that rounds up to whole blocks of
// 4 × 4 fails the comparison.
struct DdsCase {
  const char* why;
  Bytes file;
  std::uint32_t width;
  std::uint32_t height;
  Bytes expected;  // BGRA
};

TEST(Dds, EveryReadFormatGivesItsPixels) {
  // Alpha is in the highest byte of a little-endian number, so the file already holds blue, green,
  // red, alpha, and the first case expects its data back unchanged.
  const PixelFormat argb8888{k_rgb | k_alpha_pixels, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const PixelFormat rgb888{k_rgb, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
  const PixelFormat rgb565{k_rgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
  // Four bits widen by a factor of 17, so that 15 reaches 255: the pixel 0x8F00 has alpha 8 * 17 =
  // 136 and red 15 * 17 = 255.
  const PixelFormat argb4444{k_rgb | k_alpha_pixels, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
  const PixelFormat l8{k_luminance, 0, 8, 0xFF, 0, 0, 0};
  const PixelFormat a8l8{k_luminance | k_alpha_pixels, 0, 16, 0x00FF, 0, 0, 0xFF00};
  // Red, blue, then two thirds of the way from red to blue and back.
  const Bytes four_colours = colour_block(k_red_565, k_blue_565, {0, 1, 2, 3});
  // Index 2 is two parts red and one part blue, 2 * 255 / 3 = 170 and 255 / 3 = 85; index 3 is the
  // reverse.
  const Bytes four_colours_bgra = {0, 0, 255, 255, 255, 0, 0, 255, 85, 0, 170, 255, 170, 0, 85, 255};
  const Bytes red{0, 0, 255, 255};
  const Bytes blue{255, 0, 0, 255};
  // The interpolated values follow from the end points. BC4 from 0 to 200 gives index 2 the value
  // (4 * 0 + 200) / 5 = 40. Signed BC4 gives (4 * -127 + 127) / 5 = -76.2, which maps to about 51
  // of 255. In the picture of 5 × 2, the second block supplies just column 4: blue in the first
  // row, red in the second.
  const std::vector<DdsCase> cases = {
      {"32-bit ARGB", dds(2, 1, argb8888, {0, 0, 255, 255, 0, 255, 0, 128}), 2, 1, {0, 0, 255, 255, 0, 255, 0, 128}},
      {"24-bit RGB is opaque", dds(2, 1, rgb888, {0, 0, 255, 0, 255, 0}), 2, 1, {0, 0, 255, 255, 0, 255, 0, 255}},
      {"5:6:5 widens each channel to a byte",
       dds(2, 1, rgb565, {0x00, 0xF8, 0xE0, 0x07}),
       2,
       1,
       {0, 0, 255, 255, 0, 255, 0, 255}},
      {"4:4:4:4 with alpha 8 of 15", dds(1, 1, argb4444, {0x00, 0x8F}), 1, 1, {0, 0, 255, 136}},
      {"8-bit luminance is grey", dds(1, 1, l8, {0x80}), 1, 1, {128, 128, 128, 255}},
      {"luminance with alpha", dds(1, 1, a8l8, {0x40, 0x80}), 1, 1, {64, 64, 64, 128}},
      {"BC1 with four colours", dds(4, 1, compressed("DXT1"), four_colours), 4, 1, four_colours_bgra},
      {"BC1 with three colours and transparent black",
       dds(4, 1, compressed("DXT1"), colour_block(k_blue_565, k_red_565, {0, 1, 2, 3})),
       4,
       1,
       {255, 0, 0, 255, 0, 0, 255, 255, 128, 0, 128, 255, 0, 0, 0, 0}},
      {"BC1 cut at the picture's edge", dds(3, 1, compressed("DXT1"), four_colours), 3, 1,
       Bytes(four_colours_bgra.begin(), four_colours_bgra.begin() + 12)},
      {"BC1 over two blocks and two rows",
       dds(5, 2, compressed("DXT1"),
           joined(colour_block(k_red_565, k_blue_565, {0, 0, 0, 0, 1, 1, 1, 1}),
                  colour_block(k_red_565, k_blue_565, {1, 0, 0, 0, 0}))),
       5,
       2,
       pixels({red, red, red, red, blue, blue, blue, blue, blue, red})},
      // Explicit alpha of 15, 0 and 8; BC2's colours always take four.
      {"BC2",
       dds(3, 1, compressed("DXT3"),
           joined({0x0F, 0x08, 0, 0, 0, 0, 0, 0}, colour_block(k_blue_565, k_red_565, {0, 1, 3}))),
       3,
       1,
       {255, 0, 0, 255, 0, 0, 255, 0, 85, 0, 170, 136}},
      // Alpha from 255 down to 0 in eight steps: index 2 is 6/7 of 255.
      {"BC3",
       dds(3, 1, compressed("DXT5"),
           joined(channel_block(255, 0, {0, 1, 2}), colour_block(k_red_565, k_blue_565, {0, 1, 2}))),
       3,
       1,
       {0, 0, 255, 255, 255, 0, 0, 0, 85, 0, 170, 219}},
      // From 0 up to 200 in six steps, then 0 and 255.
      {"BC4 is grey",
       dds(4, 1, compressed("ATI1"), channel_block(0, 200, {0, 1, 2, 7})),
       4,
       1,
       {0, 0, 0, 255, 200, 200, 200, 255, 40, 40, 40, 255, 255, 255, 255, 255}},
      // -128 counts as -127; -127 to 127 shows as 0 to 255.
      {"signed BC4",
       dds(3, 1, compressed("BC4S"), channel_block(0x80, 127, {0, 1, 2})),
       3,
       1,
       {0, 0, 0, 255, 255, 255, 255, 255, 51, 51, 51, 255}},
      {"BC5 is red and green",
       dds(1, 1, compressed("ATI2"), joined(channel_block(255, 0, {0}), channel_block(10, 20, {1}))),
       1,
       1,
       {0, 20, 255, 255}},
      {"BC1 under the extended header", dds(4, 1, {}, four_colours, 71), 4, 1, four_colours_bgra},
      {"BC3 under the extended header, as sRGB",
       dds(3, 1, {}, joined(channel_block(255, 0, {0, 1, 2}), colour_block(k_red_565, k_blue_565, {0, 1, 2})), 78),
       3,
       1,
       {0, 0, 255, 255, 255, 0, 0, 0, 85, 0, 170, 219}},
      {"RGBA bytes under the extended header",
       dds(2, 1, {}, {255, 0, 0, 255, 0, 255, 0, 128}, 28),
       2,
       1,
       {0, 0, 255, 255, 0, 255, 0, 128}},
      {"smaller mipmap levels after the picture are left alone",
       dds(1, 1, l8, {0x80, 0x10, 0x20}),
       1,
       1,
       {128, 128, 128, 255}},
  };
  for (const DdsCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto frames = decode_static_image(c.file, ImageDecoderFormat::Dds);
    ASSERT_TRUE(frames.has_value()) << frames.error().message;
    ASSERT_EQ(frames->size(), 1u);
    const ImageFrame& frame = frames->front();
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    // Comparing the whole buffer also catches surplus texels: the picture of 3 × 1 must give 12
    // bytes although its block holds 16 texels.
    EXPECT_EQ(frame.pixels, c.expected);
  }
}

TEST(Dds, WhatIsNotReadIsRefusedWithItsReason) {
  const PixelFormat l8{k_luminance, 0, 8, 0xFF, 0, 0, 0};
  // The broken files start from well-formed ones and differ in one respect, so the message can be
  // traced to that change.
  Bytes not_dds = dds(1, 1, l8, {0x80});
  not_dds[0] = 'X';
  Bytes bad_header = dds(1, 1, l8, {0x80});
  put32(bad_header, 4, 100);
  Bytes extended_cut = dds(1, 1, {}, {}, 71);
  // At 140 bytes the basic header of 128 is whole, while the extended one lacks its last 8.
  extended_cut.resize(140);
  struct Case {
    const char* why;
    Bytes file;
    std::string message;
  };
  // The start of a message tells the stage: "creating image decoder" for what the headers reveal,
  // "decoding image" for missing pixel data. The oversized picture carries no data, yet its size
  // is what gets reported, so that check comes first. The cut files are one byte short: 8 × 4 in
  // BC1 needs two blocks of 8 bytes, and 4 × 4 in luminance needs 16 bytes, but each has 15.
  const std::vector<Case> cases = {
      {"no DDS signature", not_dds, "creating image decoder: not a DDS image"},
      {"shorter than its header", Bytes{'D', 'D', 'S', ' ', 124, 0, 0, 0}, "creating image decoder: not a DDS image"},
      {"a header of another size", bad_header, "creating image decoder: bad DDS header size"},
      {"a code that names no format read", dds(4, 4, compressed("ATC "), Bytes(16, 0)),
       "creating image decoder: the DDS pixel format \"ATC \" is not supported"},
      {"a code of bytes that do not print",
       dds(4, 4, PixelFormat{.flags = k_four_cc, .four_cc = 0x00000071}, Bytes(16, 0)),
       "creating image decoder: the DDS pixel format \"q\\x00\\x00\\x00\" is not supported"},
      {"an extended format that is not read (BC7)", dds(4, 4, {}, Bytes(16, 0), 98),
       "creating image decoder: the DDS pixel format 98 is not supported"},
      {"an extended header cut off", extended_cut, "creating image decoder: the DDS extended header is cut off"},
      {"pixels of 12 bits", dds(1, 1, PixelFormat{k_rgb, 0, 12, 0xF00, 0x0F0, 0x00F, 0}, Bytes(2, 0)),
       "creating image decoder: DDS pixels of 12 bits are not supported"},
      {"a mask past the pixel", dds(1, 1, PixelFormat{k_rgb, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0}, Bytes(2, 0)),
       "creating image decoder: a DDS channel mask reaches past the pixel"},
      {"no colour mask", dds(1, 1, PixelFormat{k_rgb, 0, 8, 0, 0, 0, 0}, Bytes(1, 0)),
       "creating image decoder: the DDS pixel format has no colour channel"},
      {"alpha alone", dds(1, 1, PixelFormat{0x2, 0, 8, 0, 0, 0, 0xFF}, Bytes(1, 0)),
       "creating image decoder: the DDS pixel format with flags 0x2 is not supported"},
      {"no pixels", dds(0, 4, compressed("DXT1"), {}), "creating image decoder: empty image"},
      {"more than 512 MiB", dds(0x7FFFFFFF, 0x7FFFFFFF, compressed("DXT1"), {}),
       "creating image decoder: the image needs more than 512 MiB of memory"},
      {"blocks cut off", dds(8, 4, compressed("DXT1"), Bytes(15, 0)), "decoding image: unexpected end of file"},
      {"pixels cut off", dds(4, 4, l8, Bytes(15, 0)), "decoding image: unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto frames = decode_static_image(c.file, ImageDecoderFormat::Dds);
    ASSERT_FALSE(frames.has_value());
    // The full text is compared, so rewording an error in the decoder means changing it here too.
    EXPECT_EQ(frames.error().message, c.message);
  }
}

TEST(Dds, AFileIsKnownByItsSignature) {
  const Bytes file = dds(1, 1, PixelFormat{k_luminance, 0, 8, 0xFF, 0, 0, 0}, {0x80});
  // The guess gets the bytes alone, with no file name or declared format to help it.
  EXPECT_EQ(guess_image_format(file), ImageDecoderFormat::Dds);
}

}  // namespace
}  // namespace fendrel
