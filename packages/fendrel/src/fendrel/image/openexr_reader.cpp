// OpenEXR through its RGBA interface, read from memory. Linear values are
// clamped to [0, 1] and scaled to 8 bits, with no transfer curve.
#include "fendrel/image/decoders.h"

#include <ImfArray.h>
#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <ImfTileDescription.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

namespace fendrel::image_detail {

namespace {

// OpenEXR's input stream over bytes in memory. Single-sequence.
class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes) : Imf::IStream("memory"), m_bytes(bytes) {}

  bool read(char c[], int n) override {
    if (n < 0 || static_cast<std::uint64_t>(n) > m_bytes.size() - std::min<std::uint64_t>(m_offset, m_bytes.size()))
      throw std::runtime_error("unexpected end of file");
    std::memcpy(c, m_bytes.data() + m_offset, static_cast<std::size_t>(n));
    m_offset += static_cast<std::uint64_t>(n);
    return m_offset < m_bytes.size();
  }
  std::uint64_t tellg() override { return m_offset; }
  void seekg(std::uint64_t position) override { m_offset = position; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::uint64_t m_offset = 0;
};

// OpenEXR sizes its tables from the header as soon as a file is opened, so
// its own sanity check gets sides that the decode bound could ever allow:
// one row of 12 bytes per pixel at most, and square tiles of 8192 (a larger
// one alone would pass the bound). The setting is process-wide.
void limit_openexr_headers() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int side = static_cast<int>(k_max_decode_bytes / 12);
    Imf::Header::setMaxImageSize(side, side);
    Imf::Header::setMaxTileSize(8192, 8192);
  });
}

// Whether the buffers OpenEXR makes as it opens a file fit the decode bound.
// Its header check bounds only the sides, yet a decompressor keeps up to 256
// rows of every channel (4 bytes a sample at most) and a tile buffer holds a
// whole tile of them: a few hundred bytes can declare a row that makes these
// buffers gigabytes large. The header is read here first, on its own.
bool buffers_fit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8)
    return true;  // too short to be opened at all: OpenEXR says so
  int version = 0;
  std::memcpy(&version, bytes.data() + 4, sizeof version);
  MemoryStream stream(bytes);
  stream.seekg(8);
  Imf::Header header;
  header.readFrom(stream, version);
  std::uint64_t sample_bytes = 0;
  for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel)
    sample_bytes += channel.channel().type == Imf::HALF ? 2 : 4;
  const Imath::Box2i window = header.dataWindow();
  const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
  if (width <= 0)
    return true;  // refused by OpenEXR's own check
  constexpr std::uint64_t k_rows_per_block = 256;
  if (!fits(static_cast<std::uint64_t>(width) * k_rows_per_block, std::max<std::uint64_t>(sample_bytes, 1), 1))
    return false;
  if (header.hasTileDescription()) {
    const Imf::TileDescription& tile = header.tileDescription();
    if (!fits(std::uint64_t{tile.xSize} * tile.ySize, std::max<std::uint64_t>(sample_bytes, 1), 1))
      return false;
  }
  return true;
}

}  // namespace

base::Result<Picture> read_openexr(std::span<const std::uint8_t> bytes) {
  limit_openexr_headers();
  MemoryStream stream(bytes);
  bool header_read = false;
  try {
    if (!buffers_fit(bytes))
      return creating_failure(k_too_large);
    Imf::RgbaInputFile file(stream);
    header_read = true;
    const Imath::Box2i window = file.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    // Half-float RGBA while reading, then the BGRA picture.
    if (width <= 0 || height <= 0 || !fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), 12))
      return creating_failure(k_too_large);
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    // OpenEXR addresses the buffer by data-window coordinates, through a base
    // that stands outside it when the window does not start at 0: made from
    // the address as a number, since a pointer may not step that far.
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(window.min.x) + static_cast<std::uint64_t>(window.min.y) * static_cast<std::uint64_t>(width)) *
        sizeof(Imf::Rgba);
    auto* base = reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(&pixels[0][0]) - offset);
    file.setFrameBuffer(base, 1, static_cast<std::size_t>(width));
    file.readPixels(window.min.y, window.max.y);
    Picture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.pixels.resize(static_cast<std::size_t>(width * height * 4));
    std::uint8_t* out = picture.pixels.data();
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        const Imf::Rgba& pixel = pixels[y][x];
        *out++ = to_byte(pixel.b);
        *out++ = to_byte(pixel.g);
        *out++ = to_byte(pixel.r);
        *out++ = to_byte(pixel.a);
      }
    }
    return picture;
  } catch (const std::exception& error) {
    return header_read ? decoding_failure(error.what()) : creating_failure(error.what());
  }
}

}  // namespace fendrel::image_detail
