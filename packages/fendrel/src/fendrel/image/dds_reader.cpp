// DirectDraw Surface pictures: the first surface (the largest mipmap level,
// the first face or slice) of uncompressed RGB, RGBA and luminance files
// described by bit masks, and of the block-compressed BC1 to BC5 formats
// named by a four-character code or by the extended (DX10) header.
#include "fendrel/image/decoders.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace fendrel::image_detail {

namespace {

// The file: "DDS ", a 124-byte header holding a 32-byte pixel format, and,
// when the pixel format's code is "DX10", a 20-byte extended header.
constexpr std::size_t k_header_end = 128;
constexpr std::size_t k_extended_header_end = 148;

// Pixel format flags.
constexpr std::uint32_t k_alpha_pixels = 0x1;
constexpr std::uint32_t k_four_cc = 0x4;
constexpr std::uint32_t k_rgb = 0x40;
constexpr std::uint32_t k_luminance = 0x20000;

constexpr std::uint32_t four_cc_code(const char (&code)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(code[0])} | (std::uint32_t{static_cast<std::uint8_t>(code[1])} << 8) |
         (std::uint32_t{static_cast<std::uint8_t>(code[2])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(code[3])} << 24);
}

// The code as it stands in the file, with bytes that are not printable
// shown as escapes.
std::string four_cc_text(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(code >> (8 * i));
    if (c >= 0x20 && c < 0x7F)
      text.push_back(static_cast<char>(c));
    else
      text += fmt::format("\\x{:02x}", c);
  }
  return text;
}

enum class DdsBlock { Bc1, Bc2, Bc3, Bc4, Bc4Signed, Bc5, Bc5Signed };

std::size_t bc_block_bytes(DdsBlock block) {
  return block == DdsBlock::Bc1 || block == DdsBlock::Bc4 || block == DdsBlock::Bc4Signed ? 8 : 16;
}

// An uncompressed layout: the bytes of one pixel and the mask of each
// channel; a channel without a mask reads as 0 (alpha as opaque). A
// luminance layout has its grey in the red mask.
struct DdsMasks {
  std::uint32_t bits = 0;
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::uint32_t alpha = 0;
  bool luminance = false;
};

struct DdsLayout {
  std::optional<DdsBlock> block;
  DdsMasks masks;
};

std::optional<DdsBlock> legacy_bc_block(std::uint32_t code) {
  if (code == four_cc_code("DXT1"))
    return DdsBlock::Bc1;
  if (code == four_cc_code("DXT2") || code == four_cc_code("DXT3"))
    return DdsBlock::Bc2;
  if (code == four_cc_code("DXT4") || code == four_cc_code("DXT5"))
    return DdsBlock::Bc3;
  if (code == four_cc_code("ATI1") || code == four_cc_code("BC4U"))
    return DdsBlock::Bc4;
  if (code == four_cc_code("BC4S"))
    return DdsBlock::Bc4Signed;
  if (code == four_cc_code("ATI2") || code == four_cc_code("BC5U"))
    return DdsBlock::Bc5;
  if (code == four_cc_code("BC5S"))
    return DdsBlock::Bc5Signed;
  return std::nullopt;
}

// The formats of the extended header that are read (typeless, plain and
// sRGB forms alike: the bytes are shown as they are).
std::optional<DdsLayout> extended_dds_layout(std::uint32_t format) {
  switch (format) {
    case 70: case 71: case 72: return DdsLayout{DdsBlock::Bc1, {}};
    case 73: case 74: case 75: return DdsLayout{DdsBlock::Bc2, {}};
    case 76: case 77: case 78: return DdsLayout{DdsBlock::Bc3, {}};
    case 79: case 80: return DdsLayout{DdsBlock::Bc4, {}};
    case 81: return DdsLayout{DdsBlock::Bc4Signed, {}};
    case 82: case 83: return DdsLayout{DdsBlock::Bc5, {}};
    case 84: return DdsLayout{DdsBlock::Bc5Signed, {}};
    case 27: case 28: case 29:  // R8G8B8A8
      return DdsLayout{std::nullopt, {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, false}};
    case 87: case 90: case 91:  // B8G8R8A8
      return DdsLayout{std::nullopt, {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, false}};
    case 88: case 92: case 93:  // B8G8R8X8
      return DdsLayout{std::nullopt, {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false}};
    case 61:  // R8, shown as grey
      return DdsLayout{std::nullopt, {8, 0xFF, 0, 0, 0, true}};
    default: return std::nullopt;
  }
}

// A channel's value scaled to a byte: the masked bits over the mask's
// largest value, rounded.
std::uint8_t masked_channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t absent) {
  if (mask == 0)
    return absent;
  const int shift = std::countr_zero(mask);
  const std::uint64_t most = mask >> shift;
  const std::uint64_t value = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>((value * 255 + most / 2) / most);
}

void read_masked_pixels(std::span<const std::uint8_t> data, const DdsMasks& masks, Picture& picture) {
  const std::size_t step = masks.bits / 8;
  std::uint8_t* out = picture.pixels.data();
  const std::size_t count = std::size_t{picture.width} * picture.height;
  for (std::size_t i = 0; i < count; ++i, out += 4) {
    std::uint32_t pixel = 0;
    for (std::size_t b = 0; b < step; ++b)
      pixel |= std::uint32_t{data[i * step + b]} << (8 * b);
    if (masks.luminance) {
      const std::uint8_t grey = masked_channel(pixel, masks.red, 0);
      out[0] = out[1] = out[2] = grey;
    } else {
      out[0] = masked_channel(pixel, masks.blue, 0);
      out[1] = masked_channel(pixel, masks.green, 0);
      out[2] = masked_channel(pixel, masks.red, 0);
    }
    out[3] = masked_channel(pixel, masks.alpha, 255);
  }
}

using Texel = std::array<std::uint8_t, 4>;

Texel texel_from_565(std::uint16_t colour) {
  const unsigned r = colour >> 11;
  const unsigned g = (colour >> 5) & 0x3F;
  const unsigned b = colour & 0x1F;
  return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
          static_cast<std::uint8_t>((b << 3) | (b >> 2)), 255};
}

// (a × wa + b × wb) / (wa + wb), rounded, per colour channel.
Texel mix_texels(const Texel& a, const Texel& b, unsigned wa, unsigned wb) {
  Texel c{0, 0, 0, 255};
  for (int i = 0; i < 3; ++i)
    c[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb + (wa + wb) / 2) / (wa + wb));
  return c;
}

// The colour half of a block: two 5:6:5 end points and two bits per texel.
// BC1 alone has the three-colour form (with transparent black) when the
// first end point is not above the second.
void bc_colour_block(const std::uint8_t* block, bool three_colour_form, std::array<Texel, 16>& texels) {
  const auto c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
  const auto c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
  std::array<Texel, 4> palette{texel_from_565(c0), texel_from_565(c1), {}, {}};
  if (c0 > c1 || !three_colour_form) {
    palette[2] = mix_texels(palette[0], palette[1], 2, 1);
    palette[3] = mix_texels(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = mix_texels(palette[0], palette[1], 1, 1);
    palette[3] = {0, 0, 0, 0};
  }
  const std::uint32_t indices = block[4] | (std::uint32_t{block[5]} << 8) | (std::uint32_t{block[6]} << 16) |
                                (std::uint32_t{block[7]} << 24);
  for (int t = 0; t < 16; ++t) {
    const Texel& colour = palette[(indices >> (2 * t)) & 3];
    texels[t][0] = colour[0];
    texels[t][1] = colour[1];
    texels[t][2] = colour[2];
    if (three_colour_form)
      texels[t][3] = colour[3];
  }
}

// A one-channel block (BC3's alpha, BC4, each half of BC5): two end points
// and three bits per texel. Signed end points are read from -127 to 127
// (-128 counts as -127) and shown from 0 to 255.
std::array<std::uint8_t, 16> bc_channel_block(const std::uint8_t* block, bool is_signed) {
  std::array<int, 8> values{};
  int e0 = block[0];
  int e1 = block[1];
  int lowest = 0;
  int highest = 255;
  if (is_signed) {
    e0 = std::max(static_cast<int>(static_cast<std::int8_t>(block[0])), -127);
    e1 = std::max(static_cast<int>(static_cast<std::int8_t>(block[1])), -127);
    lowest = -127;
    highest = 127;
  }
  values[0] = e0;
  values[1] = e1;
  // Rounded to nearest, halves away from zero.
  auto blend = [](int a, int b, int wa, int wb) {
    const int sum = a * wa + b * wb;
    const int total = wa + wb;
    return sum >= 0 ? (sum + total / 2) / total : -((-sum + total / 2) / total);
  };
  if (e0 > e1) {
    for (int i = 1; i <= 6; ++i)
      values[static_cast<std::size_t>(i + 1)] = blend(e0, e1, 7 - i, i);
  } else {
    for (int i = 1; i <= 4; ++i)
      values[static_cast<std::size_t>(i + 1)] = blend(e0, e1, 5 - i, i);
    values[6] = lowest;
    values[7] = highest;
  }
  std::uint64_t indices = 0;
  for (int b = 0; b < 6; ++b)
    indices |= std::uint64_t{block[2 + b]} << (8 * b);
  std::array<std::uint8_t, 16> out{};
  for (int t = 0; t < 16; ++t) {
    const int value = values[(indices >> (3 * t)) & 7];
    out[static_cast<std::size_t>(t)] =
        is_signed ? static_cast<std::uint8_t>(((value + 127) * 255 + 127) / 254) : static_cast<std::uint8_t>(value);
  }
  return out;
}

void decode_bc_block(DdsBlock kind, const std::uint8_t* block, std::array<Texel, 16>& texels) {
  switch (kind) {
    case DdsBlock::Bc1:
      bc_colour_block(block, true, texels);
      return;
    case DdsBlock::Bc2: {
      bc_colour_block(block + 8, false, texels);
      for (int t = 0; t < 16; ++t) {
        const unsigned nibble = (block[t / 2] >> (4 * (t % 2))) & 0x0F;
        texels[t][3] = static_cast<std::uint8_t>(nibble * 17);
      }
      return;
    }
    case DdsBlock::Bc3: {
      bc_colour_block(block + 8, false, texels);
      const std::array<std::uint8_t, 16> alpha = bc_channel_block(block, false);
      for (int t = 0; t < 16; ++t)
        texels[t][3] = alpha[static_cast<std::size_t>(t)];
      return;
    }
    case DdsBlock::Bc4:
    case DdsBlock::Bc4Signed: {
      const std::array<std::uint8_t, 16> grey = bc_channel_block(block, kind == DdsBlock::Bc4Signed);
      for (int t = 0; t < 16; ++t)
        texels[t] = {grey[static_cast<std::size_t>(t)], grey[static_cast<std::size_t>(t)],
                     grey[static_cast<std::size_t>(t)], 255};
      return;
    }
    case DdsBlock::Bc5:
    case DdsBlock::Bc5Signed: {
      const bool is_signed = kind == DdsBlock::Bc5Signed;
      const std::array<std::uint8_t, 16> red = bc_channel_block(block, is_signed);
      const std::array<std::uint8_t, 16> green = bc_channel_block(block + 8, is_signed);
      for (int t = 0; t < 16; ++t)
        texels[t] = {red[static_cast<std::size_t>(t)], green[static_cast<std::size_t>(t)], 0, 255};
      return;
    }
  }
}

void read_bc_blocks(std::span<const std::uint8_t> data, DdsBlock kind, Picture& picture) {
  const std::size_t across = (std::size_t{picture.width} + 3) / 4;
  const std::size_t down = (std::size_t{picture.height} + 3) / 4;
  const std::size_t size = bc_block_bytes(kind);
  std::array<Texel, 16> texels{};
  for (std::size_t by = 0; by < down; ++by) {
    for (std::size_t bx = 0; bx < across; ++bx) {
      for (Texel& texel : texels)
        texel = {0, 0, 0, 255};
      decode_bc_block(kind, data.data() + (by * across + bx) * size, texels);
      // Texels of the blocks along the right and bottom edges that lie past
      // the picture are dropped.
      for (std::size_t t = 0; t < 16; ++t) {
        const std::size_t x = bx * 4 + t % 4;
        const std::size_t y = by * 4 + t / 4;
        if (x >= picture.width || y >= picture.height)
          continue;
        std::uint8_t* out = picture.pixels.data() + (y * picture.width + x) * 4;
        out[0] = texels[t][2];
        out[1] = texels[t][1];
        out[2] = texels[t][0];
        out[3] = texels[t][3];
      }
    }
  }
}

// The layout that the header's own pixel format describes, or why it is
// not read.
std::expected<DdsLayout, std::string> legacy_dds_layout(std::span<const std::uint8_t> bytes) {
  const std::uint32_t flags = le32(bytes, 80);
  const std::uint32_t code = le32(bytes, 84);
  if ((flags & k_four_cc) != 0) {
    if (std::optional<DdsBlock> block = legacy_bc_block(code))
      return DdsLayout{*block, {}};
    return std::unexpected(fmt::format("the DDS pixel format \"{}\" is not supported", four_cc_text(code)));
  }
  DdsMasks masks;
  masks.bits = le32(bytes, 88);
  if (masks.bits != 8 && masks.bits != 16 && masks.bits != 24 && masks.bits != 32)
    return std::unexpected(fmt::format("DDS pixels of {} bits are not supported", masks.bits));
  const std::uint64_t all = masks.bits == 32 ? 0xFFFFFFFFull : (1ull << masks.bits) - 1;
  masks.red = le32(bytes, 92);
  masks.alpha = (flags & k_alpha_pixels) != 0 ? le32(bytes, 104) : 0;
  if ((flags & k_rgb) != 0) {
    masks.green = le32(bytes, 96);
    masks.blue = le32(bytes, 100);
  } else if ((flags & k_luminance) != 0) {
    masks.luminance = true;
  } else {
    return std::unexpected(fmt::format("the DDS pixel format with flags {:#x} is not supported", flags));
  }
  for (std::uint32_t mask : {masks.red, masks.green, masks.blue, masks.alpha}) {
    if ((mask & ~all) != 0)
      return std::unexpected("a DDS channel mask reaches past the pixel");
  }
  if (masks.red == 0 && masks.green == 0 && masks.blue == 0)
    return std::unexpected("the DDS pixel format has no colour channel");
  return DdsLayout{std::nullopt, masks};
}

}  // namespace

base::Result<Picture> read_dds(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < k_header_end || std::memcmp(bytes.data(), "DDS ", 4) != 0)
    return creating_failure("not a DDS image");
  if (le32(bytes, 4) != 124)
    return creating_failure("bad DDS header size");
  const std::uint32_t height = le32(bytes, 12);
  const std::uint32_t width = le32(bytes, 16);
  std::size_t data_start = k_header_end;
  DdsLayout layout;
  if ((le32(bytes, 80) & k_four_cc) != 0 && le32(bytes, 84) == four_cc_code("DX10")) {
    if (bytes.size() < k_extended_header_end)
      return creating_failure("the DDS extended header is cut off");
    const std::uint32_t format = le32(bytes, 128);
    std::optional<DdsLayout> extended = extended_dds_layout(format);
    if (!extended)
      return creating_failure(fmt::format("the DDS pixel format {} is not supported", format));
    layout = *extended;
    data_start = k_extended_header_end;
  } else {
    std::expected<DdsLayout, std::string> legacy = legacy_dds_layout(bytes);
    if (!legacy)
      return creating_failure(legacy.error());
    layout = *legacy;
  }
  if (!fits(width, height, 4))
    return creating_failure(width == 0 || height == 0 ? "empty image" : k_too_large);
  // Bounded by the check above: a picture of at most 2^27 pixels.
  const std::uint64_t needed = layout.block ? ((std::uint64_t{width} + 3) / 4) * ((std::uint64_t{height} + 3) / 4) *
                                                  bc_block_bytes(*layout.block)
                                            : std::uint64_t{width} * height * (layout.masks.bits / 8);
  const std::span<const std::uint8_t> data = bytes.subspan(data_start);
  if (data.size() < needed)
    return decoding_failure("unexpected end of file");
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t{width} * height * 4);
  if (layout.block)
    read_bc_blocks(data, *layout.block, picture);
  else
    read_masked_pixels(data, layout.masks, picture);
  return picture;
}

}  // namespace fendrel::image_detail
