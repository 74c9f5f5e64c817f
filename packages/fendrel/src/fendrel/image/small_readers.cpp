// Readers of the small formats that no system library decodes: PNM (P1 to
// P7), QOI, farbfeld, and the ICO directory around BMP or PNG pictures.
#include "fendrel/image/decoders.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace fendrel::image_detail {

namespace {

// ---- PNM ---------------------------------------------------------------------

// Reads the header's white-space separated tokens, skipping comments.
// Single-sequence.
class PnmScanner {
 public:
  // The scanner keeps a view, so the bytes must outlive it. Each read tests the position against
  // the size first, so a position at or past the end yields nothing instead of reading outside.
  explicit PnmScanner(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::size_t position() const { return m_at; }
  void set_position(std::size_t at) { m_at = at; }

  // A comment is skipped up to its newline, which the next turn of the loop takes as ordinary
  // white space. The bytes are unsigned, so std::isspace gets values from 0 to 255, the range it
  // is defined for.
  void skip_space() {
    while (m_at < m_bytes.size()) {
      if (m_bytes[m_at] == '#') {
        while (m_at < m_bytes.size() && m_bytes[m_at] != '\n')
          ++m_at;
      } else if (std::isspace(m_bytes[m_at]) != 0) {
        ++m_at;
      } else {
        return;
      }
    }
  }

  // A '#' starts a comment only in front of a word; inside one it is an ordinary character. The
  // white space after the word stays unread, which read_pnm counts on to find where binary data
  // begins.
  std::optional<std::string> word() {
    skip_space();
    std::string text;
    while (m_at < m_bytes.size() && std::isspace(m_bytes[m_at]) == 0)
      text.push_back(static_cast<char>(m_bytes[m_at++]));
    if (text.empty())
      return std::nullopt;
    return text;
  }

  // Stops at the first byte that is not a digit and leaves it unread. No digits at all gives
  // nullopt, as does a value above 32 bits: the sum is kept in 64 bits and checked after each
  // digit, so 4294967295 passes and 4294967296 fails before anything can wrap.
  std::optional<std::uint32_t> number() {
    skip_space();
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (m_at < m_bytes.size() && m_bytes[m_at] >= '0' && m_bytes[m_at] <= '9') {
      value = value * 10 + (m_bytes[m_at++] - '0');
      if (value > UINT32_MAX)
        return std::nullopt;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }

  // One ASCII bit of a P1 picture; digits need no separators there.
  std::optional<std::uint32_t> bit() {
    // White space is optional here: "0110" and "0 1 1 0" both give four bits, where number() would
    // take the first as one value.
    skip_space();
    if (m_at >= m_bytes.size() || (m_bytes[m_at] != '0' && m_bytes[m_at] != '1'))
      return std::nullopt;
    return static_cast<std::uint32_t>(m_bytes[m_at++] - '0');
  }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_at = 0;
};

// Returns the error text, or nullopt on success. Fields may come in any order and the last of a
// repeated one counts; a field that is left out keeps the value the caller put in.
std::optional<std::string> parse_pam_header(PnmScanner& scanner, std::uint32_t& width, std::uint32_t& height,
                                            std::uint32_t& depth, std::uint32_t& maxval) {
  for (;;) {
    auto key = scanner.word();
    if (!key)
      return "header ends before ENDHDR";
    if (*key == "ENDHDR")
      return std::nullopt;
    // The tuple type is one word of text and has to be stepped over before number() is tried on
    // it. The layout of the samples is taken from DEPTH alone.
    if (*key == "TUPLTYPE") {
      scanner.word();
      continue;
    }
    auto value = scanner.number();
    if (!value)
      return fmt::format("bad value of {}", *key);
    if (*key == "WIDTH")
      width = *value;
    else if (*key == "HEIGHT")
      height = *value;
    else if (*key == "DEPTH")
      depth = *value;
    else if (*key == "MAXVAL")
      maxval = *value;
    else
      return fmt::format("unknown header field {}", *key);
  }
}

}  // namespace

// The digit after 'P' picks the layout: 1 to 3 are ASCII, 4 to 6 binary, 7 has named header fields
// and binary samples. All of them meet in one loop that brings each sample to the range 0 to
// maxval and then scales it to a byte.
base::Result<Picture> read_pnm(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7')
    return creating_failure("not a PNM image");
  const int kind = bytes[1] - '0';
  PnmScanner scanner(bytes);
  scanner.set_position(2);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
  // P1 and P4 have no maximum in their header and keep this 1. A P7 header without MAXVAL keeps it
  // too, while one without DEPTH is refused below because depth stays 0.
  std::uint32_t maxval = 1;
  if (kind == 7) {
    if (auto error = parse_pam_header(scanner, width, height, depth, maxval))
      return creating_failure(*error);
  } else {
    auto w = scanner.number();
    auto h = scanner.number();
    if (!w || !h)
      return creating_failure("bad size in header");
    width = *w;
    height = *h;
    depth = kind == 3 || kind == 6 ? 3 : 1;
    if (kind != 1 && kind != 4) {
      auto m = scanner.number();
      if (!m)
        return creating_failure("bad maximum value in header");
      maxval = *m;
    }
  }
  // The sample array below has four places, so depth must not pass 4.
  if (depth < 1 || depth > 4)
    return creating_failure(fmt::format("unsupported depth {}", depth));
  // Zero would be a divisor in scale, and 65535 is the most that two bytes per sample can hold.
  if (maxval < 1 || maxval > 65535)
    return creating_failure(fmt::format("unsupported maximum value {}", maxval));
  if (!fits(width, height, 4))
    return creating_failure(width == 0 || height == 0 ? "empty image" : k_too_large);
  // Binary data starts after exactly one white-space byte.
  const bool binary = kind >= 4;
  // If the data ends with the header, this lies one past the size. The checks below therefore
  // compare it with the size before they subtract.
  std::size_t at = scanner.position() + (binary ? 1 : 0);
  const std::uint64_t samples = std::uint64_t{width} * height * depth;
  const std::uint32_t sample_bytes = maxval > 255 ? 2 : 1;
  // P4 rows are packed bits padded to a whole byte, so the length is checked by rows: a width of
  // 10 takes 2 bytes per row.
  if (kind == 4) {
    if (bytes.size() < at || (bytes.size() - at) / height < (width + 7) / 8)
      return decoding_failure("unexpected end of file");
  } else if (!binary && (bytes.size() < at || bytes.size() - at < samples)) {
    // Every ASCII sample takes at least one character.
    return decoding_failure("unexpected end of file");
  } else if (binary && (bytes.size() < at || (bytes.size() - at) / sample_bytes < samples)) {
    return decoding_failure("unexpected end of file");
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  // Allocated only after the length check, so a short file that declares a large size fails before
  // memory is taken for it.
  picture.pixels.resize(std::uint64_t{width} * height * 4);
  // The fourth place starts at full opacity; a sample overwrites it only at depth 4.
  std::uint32_t values[4] = {0, 0, 0, maxval};
  for (std::uint64_t pixel = 0; pixel < std::uint64_t{width} * height; ++pixel) {
    for (std::uint32_t c = 0; c < depth; ++c) {
      std::uint32_t value = 0;
      if (kind == 1) {
        auto v = scanner.bit();
        if (!v)
          return decoding_failure("unexpected end of file");
        value = 1 - *v;  // 1 is black
      } else if (kind == 4) {
        const std::uint64_t x = pixel % width;
        const std::uint64_t y = pixel / width;
        // The leftmost pixel is the highest bit. In a row of width 10, x = 9 is in the second
        // byte, shifted down by 6. The bit is inverted as for P1, so a set bit becomes 0, black.
        const std::uint8_t byte = bytes[at + y * ((width + 7) / 8) + x / 8];
        value = 1 - ((byte >> (7 - x % 8)) & 1);
      } else if (!binary) {
        auto v = scanner.number();
        if (!v)
          return decoding_failure("unexpected end of file");
        value = *v;
      } else {
        // Samples of two bytes are big-endian. Only this branch moves the offset; the ASCII kinds
        // advance the scanner instead.
        value = sample_bytes == 2 ? (std::uint32_t{bytes[at]} << 8) | bytes[at + 1] : bytes[at];
        at += sample_bytes;
      }
      // Keeps the scaled result within 255; a larger sample would be cut to its low byte by the
      // cast.
      if (value > maxval)
        return decoding_failure("sample above the maximum value");
      values[c] = value;
    }
    // One or two samples mean grey, spread over all three colours, with the second sample as
    // alpha. Three or four are red, green and blue, with the fourth as alpha.
    std::uint32_t r = values[0], g = values[0], b = values[0], a = maxval;
    if (depth == 2)
      a = values[1];
    if (depth >= 3) {
      g = values[1];
      b = values[2];
    }
    if (depth == 4)
      a = values[3];
    // Adding half the divisor rounds to nearest: with maxval 15, a sample of 7 gives (1785 + 7) /
    // 15 = 119. The largest product, 65535 * 255, still fits in 32 bits.
    auto scale = [&](std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval); };
    std::uint8_t* out = picture.pixels.data() + pixel * 4;
    out[0] = scale(b);
    out[1] = scale(g);
    out[2] = scale(r);
    out[3] = scale(a);
  }
  return picture;
}

// ---- QOI ---------------------------------------------------------------------

base::Result<Picture> read_qoi(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "qoif", 4) != 0)
    return creating_failure("not a QOI image");
  const std::uint32_t width = be32(bytes, 4);
  const std::uint32_t height = be32(bytes, 8);
  if (bytes[12] != 3 && bytes[12] != 4)
    return creating_failure("bad channel count");
  if (!fits(width, height, 4))
    return creating_failure(width == 0 || height == 0 ? "empty image" : k_too_large);
  const std::uint64_t count = std::uint64_t{width} * height;
  // One byte gives at most a run of 62 pixels.
  if (count / 62 > bytes.size() - 14)
    return decoding_failure("unexpected end of file");
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(count * 4);
  // Recently seen colours, found by a hash of their channels. All places start as transparent
  // black, which is what an index operation on an unused place yields.
  std::array<std::array<std::uint8_t, 4>, 64> index{};
  // Channels are held in RGBA order and swapped on output. The first differences are taken against
  // opaque black.
  std::array<std::uint8_t, 4> px{0, 0, 0, 255};
  std::size_t at = 14;
  // Pixels still to repeat after the current one; while it is above zero no input is read.
  std::uint32_t run = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (run > 0) {
      --run;
    } else {
      if (at >= bytes.size())
        return decoding_failure("unexpected end of file");
      const std::uint8_t op = bytes[at++];
      // These two must be tested before the two-bit tags: their top bits are also 11, so they
      // would otherwise be read as runs of 63 and 64. 0xFE leaves alpha as it was, 0xFF replaces
      // it.
      if (op == 0xFE || op == 0xFF) {
        const std::size_t n = op == 0xFE ? 3 : 4;
        if (bytes.size() - at < n)
          return decoding_failure("unexpected end of file");
        for (std::size_t c = 0; c < n; ++c)
          px[c] = bytes[at++];
      } else if ((op >> 6) == 0) {
        px = index[op & 0x3F];
      } else if ((op >> 6) == 1) {
        // Each two-bit field holds a difference plus 2, so it covers -2 to 1. The cast wraps
        // modulo 256: 0 with a field of 0 becomes 254.
        px[0] = static_cast<std::uint8_t>(px[0] + ((op >> 4) & 3) - 2);
        px[1] = static_cast<std::uint8_t>(px[1] + ((op >> 2) & 3) - 2);
        px[2] = static_cast<std::uint8_t>(px[2] + (op & 3) - 2);
      } else if ((op >> 6) == 2) {
        if (at >= bytes.size())
          return decoding_failure("unexpected end of file");
        // Green has its own difference, and red and blue are stored relative to it. For the bytes
        // 0xA5 0x97, green changes by 37 - 32 = 5, red by 5 - 8 + 9 = 6 and blue by 5 - 8 + 7 = 4.
        const int dg = (op & 0x3F) - 32;
        const std::uint8_t second = bytes[at++];
        px[0] = static_cast<std::uint8_t>(px[0] + dg - 8 + ((second >> 4) & 0x0F));
        px[1] = static_cast<std::uint8_t>(px[1] + dg);
        px[2] = static_cast<std::uint8_t>(px[2] + dg - 8 + (second & 0x0F));
      } else {
        // The stored length is one less than the run, and this pass writes the first pixel itself:
        // 0xC0 is a single pixel, 0xFD is 62. A run longer than the picture ends with the loop.
        run = op & 0x3F;
      }
      // The encoder fills its table by the same hash, so changing it would make later index
      // operations fetch other colours. Opaque black goes to 255 * 11 % 64 = 53.
      index[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64] = px;
    }
    std::uint8_t* out = picture.pixels.data() + i * 4;
    out[0] = px[2];
    out[1] = px[1];
    out[2] = px[0];
    out[3] = px[3];
  }
  return picture;
}

// ---- farbfeld ------------------------------------------------------------------

base::Result<Picture> read_farbfeld(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "farbfeld", 8) != 0)
    return creating_failure("not a farbfeld image");
  const std::uint32_t width = be32(bytes, 8);
  const std::uint32_t height = be32(bytes, 12);
  if (!fits(width, height, 4))
    return creating_failure(width == 0 || height == 0 ? "empty image" : k_too_large);
  const std::uint64_t count = std::uint64_t{width} * height;
  // Each pixel takes four 16-bit samples. Dividing the bytes that remain avoids multiplying a
  // count taken from the header.
  if ((bytes.size() - 16) / 8 < count)
    return decoding_failure("unexpected end of file");
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(count * 4);
  static constexpr int order[4] = {2, 1, 0, 3};  // BGRA from RGBA
  for (std::uint64_t i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) {
      const std::size_t at = 16 + i * 8 + static_cast<std::size_t>(order[c]) * 2;
      const std::uint32_t value = (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
      // Rounds 16 bits to 8: 65535 gives 255 and 32768 gives 128.
      picture.pixels[i * 4 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
    }
  }
  return picture;
}

// ---- ICO ---------------------------------------------------------------------

// The largest picture of the icon (most pixels, then most bits per pixel):
// a PNG stored whole, or a BMP without its file header whose height counts
// the colour rows and the transparency mask's rows together.
base::Result<Picture> read_ico(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 6 || le16(bytes, 0) != 0 || (le16(bytes, 2) != 1 && le16(bytes, 2) != 2))
    return creating_failure("not an ICO image");
  const std::uint16_t count = le16(bytes, 4);
  if (count == 0 || bytes.size() < 6 + std::size_t{count} * 16)
    return creating_failure("bad icon directory");
  std::size_t best = 0;
  std::uint64_t best_key = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + i * 16;
    // A side is stored in one byte, where 0 stands for 256.
    const std::uint64_t w = bytes[entry] == 0 ? 256 : bytes[entry];
    const std::uint64_t h = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
    // The pixel count sits above the 16 bits of the depth, so depth decides only between equal
    // sizes: 32 by 32 at 32 bits gives 1024 * 65536 + 32.
    const std::uint64_t key = (w * h << 16) | le16(bytes, entry + 6);
    // The key is never 0, since both sides are at least 1, so the first entry is always taken.
    // Among equal keys the earliest stays.
    if (key > best_key) {
      best_key = key;
      best = entry;
    }
  }
  const std::uint64_t size = le32(bytes, best + 8);
  const std::uint64_t offset = le32(bytes, best + 12);
  // The offset is checked first so that the subtraction cannot wrap. The minimum of 40 bytes
  // covers the bitmap header fields read below.
  if (offset > bytes.size() || size > bytes.size() - offset || size < 40)
    return creating_failure("icon entry out of range");
  const auto data = bytes.subspan(offset, size);
  if (guess_image_format(data) == ImageDecoderFormat::Png)
    return read_png(data);
  const std::uint32_t header = le32(data, 0);
  if (header < 40 || header > data.size())
    return creating_failure("bad icon bitmap header");
  const auto width = static_cast<std::int32_t>(le32(data, 4));
  const auto double_height = static_cast<std::int32_t>(le32(data, 8));
  const std::uint16_t bpp = le16(data, 14);
  const std::uint32_t compression = le32(data, 16);
  const std::uint32_t colors_used = le32(data, 32);
  // The stored height must be even because it counts two equal sets of rows: 64 means a picture 32
  // high. Negative heights are refused.
  if (width <= 0 || double_height <= 1 || double_height % 2 != 0)
    return creating_failure("bad icon bitmap size");
  const std::uint32_t height = static_cast<std::uint32_t>(double_height / 2);
  const std::uint64_t palette = (colors_used != 0 ? colors_used : (bpp <= 8 ? 1u << bpp : 0u)) * 4;
  // With a 40-byte header, compression 3 puts three four-byte channel masks between header and
  // palette; longer headers hold them inside.
  const std::uint64_t masks = header == 40 && compression == 3 ? 12 : 0;
  const std::uint64_t colour_start = header + masks + palette;
  if (colour_start > data.size())
    return creating_failure("bad icon palette");
  // A BMP file around the bitmap: file header, then the bitmap header with
  // the height of the colour rows alone.
  std::vector<std::uint8_t> bmp(14 + data.size());
  bmp[0] = 'B';
  bmp[1] = 'M';
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bmp[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, static_cast<std::uint32_t>(14 + colour_start));
  std::memcpy(bmp.data() + 14, data.data(), data.size());
  // Must come after the copy, which brings the doubled height along; with that, the mask rows
  // would count as colour rows.
  put32(14 + 8, height);
  Picture picture = TRY(read_with_stb(bmp, ImageDecoderFormat::Bmp));
  // Pictures of 32 bits carry their own alpha, so their mask is not applied.
  if (bpp < 32) {
    // The mask follows the colour rows: one bit per pixel, rows bottom up,
    // each padded to four bytes; a set bit is a transparent pixel.
    const std::uint64_t colour_stride = (std::uint64_t{static_cast<std::uint32_t>(width)} * bpp + 31) / 32 * 4;
    // Rounds up to whole 32-bit units: a width of 17 gives 4 bytes, 33 gives 8.
    const std::uint64_t mask_stride = (std::uint64_t{static_cast<std::uint32_t>(width)} + 31) / 32 * 4;
    const std::uint64_t mask_start = colour_start + colour_stride * height;
    // A missing or short mask is no error; the picture then keeps the alpha it was decoded with.
    if (mask_start <= data.size() && (data.size() - mask_start) / mask_stride >= height) {
      for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Picture rows run top down, so y = 0 reads the mask's last row.
        const std::uint64_t row = mask_start + (height - 1 - y) * mask_stride;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
          if ((data[row + x / 8] >> (7 - x % 8)) & 1)
            picture.pixels[(std::size_t{y} * picture.width + x) * 4 + 3] = 0;
        }
      }
    }
  }
  return picture;
}

}  // namespace fendrel::image_detail
