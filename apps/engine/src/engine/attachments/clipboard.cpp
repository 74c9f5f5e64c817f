// Pasted images: the bitmap decoder (uncompressed 8, 24 and 32 bits, with
// or without channel masks) and the PNG encoder that turn a bitmap into
// something an agent takes.
#include "engine/attachments/clipboard.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "engine/attachments/image_check.h"

namespace engine::attachments {

namespace {


// Pixels as the bitmap held them, 8 bits per channel, rows top to bottom.
struct Picture {
  // The size is already checked when these are filled, so both sides lie between 1 and
  // k_max_image_side.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 3;
  // Rows are packed with no padding, so a row takes width * channels bytes, in the order red,
  // green, blue and, with 4 channels, alpha.
  std::vector<unsigned char> pixels;
};

// Reads four bytes, lowest first: 28 00 00 00 gives 40. There is no bounds check here, so the
// caller must know that at + 4 lies within `bytes`.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int index = 3; index >= 0; --index)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(index)]);
  return value;
}

std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The value of the channel under `mask` in `pixel`, scaled to 8 bits.
unsigned char channel(std::uint32_t pixel, std::uint32_t mask) {
  // A zero mask has no lowest set bit to find, and the division below would be by zero.
  if (mask == 0)
    return 0;
  int shift = __builtin_ctz(mask);
  std::uint32_t top = mask >> shift;
  // 64 bits wide, because a mask may cover up to 32 bits and the product with 255 would overflow.
  // For mask 0x3FF00000, top is 1023, so 1023 gives 255 and 512 gives 127.
  std::uint64_t value = (pixel & mask) >> shift;
  return static_cast<unsigned char>(value * 255 / top);
}

constexpr std::uint32_t k_rgb = 0;
constexpr std::uint32_t k_bitfields = 3;

std::optional<Picture> decode_bmp(std::string_view bytes) {
  constexpr std::size_t file_header = 14;
  // These 54 bytes cover every fixed field read below, the last of which ends at byte 50.
  if (bytes.size() < file_header + 40 || bytes.substr(0, 2) != "BM")
    return std::nullopt;
  const std::uint32_t offset = u32_at(bytes, 10);
  const std::uint32_t header = u32_at(bytes, 14);
  if (header < 40 || file_header + header > bytes.size())
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(u32_at(bytes, 18));
  const auto signed_height = static_cast<std::int32_t>(u32_at(bytes, 22));
  const std::uint16_t bits = u16_at(bytes, 28);
  const std::uint32_t compression = u32_at(bytes, 30);
  const std::uint32_t colours_used = u32_at(bytes, 46);
  const bool top_down = signed_height < 0;
  // Widened before the negation, since the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const std::int64_t height = top_down ? -static_cast<std::int64_t>(signed_height) : signed_height;
  if (width <= 0 || height <= 0 || width > static_cast<std::int32_t>(k_max_image_side) ||
      height > static_cast<std::int64_t>(k_max_image_side))
    return std::nullopt;

  // Red, green, blue and alpha, as they fall in a pixel read lowest byte first. Palette entries
  // are read the same way, so these masks serve them too.
  std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (compression == k_bitfields) {
    if (bits != 32)
      return std::nullopt;
    // The masks follow a 40-byte header, or stand inside a longer one.
    if (file_header + 40 + 12 > bytes.size())
      return std::nullopt;
    for (int index = 0; index < 3; ++index)
      masks[index] = u32_at(bytes, file_header + 40 + 4 * static_cast<std::size_t>(index));
    // Only a header of 56 bytes or more has room for a fourth mask. Without one the alpha mask
    // stays 0 and the picture gets 3 channels, so the spare byte of a plain 32-bit pixel is
    // dropped.
    if (header >= 56 && file_header + 56 <= bytes.size())
      masks[3] = u32_at(bytes, file_header + 52);
  } else if (compression != k_rgb || (bits != 8 && bits != 24 && bits != 32)) {
    return std::nullopt;
  }

  Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.channels = masks[3] != 0 ? 4 : 3;
  // Bounded before the pixel buffer is allocated, so a small file that claims a huge picture costs
  // no memory.
  const std::uint64_t decoded = std::uint64_t{picture.width} * picture.height * static_cast<std::uint64_t>(picture.channels);
  if (decoded > k_max_decode_bytes)
    return std::nullopt;
  // Bitmap rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, so 12 bytes of which 9 are pixels.
  const std::uint64_t stride = (std::uint64_t{bits} * picture.width + 31) / 32 * 4;
  // The offset is compared first, so the subtraction cannot wrap below zero. Passing both tests
  // keeps every row read below inside `bytes`.
  if (offset > bytes.size() || stride * picture.height > bytes.size() - offset)
    return std::nullopt;

  std::vector<std::uint32_t> palette;
  if (bits == 8) {
    // A count of 0 stands for the full 256 entries, and a larger count is cut to what an 8-bit
    // index can reach.
    const std::size_t count = colours_used == 0 ? 256 : std::min<std::size_t>(colours_used, 256);
    const std::size_t start = file_header + header;
    // The palette must end before the pixels start. As the offset is already known to be within
    // the file, this also bounds the palette reads.
    if (start + 4 * count > offset)
      return std::nullopt;
    for (std::size_t index = 0; index < count; ++index)
      palette.push_back(u32_at(bytes, start + 4 * index));
  }

  picture.pixels.resize(decoded);
  // The loops write exactly `decoded` bytes, channels per pixel, so this pointer needs no check of
  // its own.
  unsigned char* out = picture.pixels.data();
  for (std::uint32_t row = 0; row < picture.height; ++row) {
    // A positive height means the bottom row is stored first: with 4 rows, output row 0 comes from
    // stored row 3.
    const std::uint32_t source_row = top_down ? row : picture.height - 1 - row;
    const char* in = bytes.data() + offset + stride * source_row;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      std::uint32_t pixel = 0;
      if (bits == 8) {
        const std::size_t index = static_cast<unsigned char>(in[x]);
        // A short palette can leave indexes without a colour; one such pixel refuses the whole
        // picture.
        if (index >= palette.size())
          return std::nullopt;
        pixel = palette[index];
      } else {
        // Bytes 10 20 30 (hex) become 0x302010, from which the default masks take red 30, green 20
        // and blue 10.
        const std::size_t size = bits / 8;
        for (std::size_t byte = 0; byte < size; ++byte)
          pixel |= std::uint32_t{static_cast<unsigned char>(in[x * size + byte])} << (8 * byte);
      }
      *out++ = channel(pixel, masks[0]);
      *out++ = channel(pixel, masks[1]);
      *out++ = channel(pixel, masks[2]);
      if (picture.channels == 4)
        *out++ = channel(pixel, masks[3]);
    }
  }
  return picture;
}

// libpng reports through these; the state lives in a plain struct, since a
// long jump skips destructors.
struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Borrowed, not owned: the caller sets it before encode_png, and png_sink appends to it.
  std::string* out = nullptr;
  char error[200] = {};
};

[[noreturn]] void png_write_fail(png_structp png, png_const_charp message) {
  auto* write = static_cast<PngWrite*>(png_get_error_ptr(png));
  // Copies one byte less than the array holds; the array starts zeroed, so the text stays
  // terminated even when it is cut.
  std::strncpy(write->error, message ? message : "PNG encoding failed", sizeof write->error - 1);
  // libpng requires that an error handler not return. This lands at the setjmp in encode_png,
  // which does the cleanup.
  std::longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped, so only errors end an encoding.
void png_write_quiet(png_structp, png_const_charp) {}

void png_sink(png_structp png, png_bytep data, std::size_t length) {
  auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
  write->out->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_nothing(png_structp) {}

// Encodes with libpng's default settings; false with `write->error` set.
bool encode_png(PngWrite* write, const Picture& picture) {
  write->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, write, png_write_fail, png_write_quiet);
  if (write->png == nullptr) {
    std::strncpy(write->error, "PNG encoding failed", sizeof write->error - 1);
    return false;
  }
  write->info = png_create_info_struct(write->png);
  // Must come before the libpng calls below, since an error in any of them jumps back here. A
  // failed info allocation takes the same way out.
  if (write->info == nullptr || setjmp(png_jmpbuf(write->png))) {
    // Keeps the text png_write_fail stored; the general one is for a failure that left none.
    if (write->error[0] == 0)
      std::strncpy(write->error, "PNG encoding failed", sizeof write->error - 1);
    png_destroy_write_struct(&write->png, &write->info);
    return false;
  }
  png_set_write_fn(write->png, write, png_sink, png_flush_nothing);
  png_set_IHDR(write->png, write->info, picture.width, picture.height, 8,
               picture.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write->png, write->info);
  const std::size_t stride = std::size_t{picture.width} * static_cast<std::size_t>(picture.channels);
  for (std::uint32_t row = 0; row < picture.height; ++row)
    png_write_row(write->png, const_cast<png_bytep>(picture.pixels.data() + stride * row));
  // Writes the closing chunk, so it must run before the structure is destroyed.
  png_write_end(write->png, nullptr);
  png_destroy_write_struct(&write->png, &write->info);
  return true;
}

}  // namespace

std::string_view image_extension(std::string_view media_type) {
  if (media_type == "image/png")
    return "png";
  if (media_type == "image/jpeg")
    return "jpg";
  if (media_type == "image/gif")
    return "gif";
  if (media_type == "image/webp")
    return "webp";
  return {};
}

Result<ClipboardImage> clipboard_image(std::string bytes) {
  // Checked before the signature, so an oversized bitmap is never decoded.
  if (bytes.size() > k_max_clipboard_bytes)
    return failure("Clipboard images must be 20 MiB or smaller before conversion.");
  // A bitmap is the one format found by its signature that is converted.
  if (bytes.starts_with("BM")) {
    std::optional<Picture> picture = decode_bmp(bytes);
    if (!picture)
      return failure(std::string(k_invalid_image));
    std::string png;
    // This, the picture and the output string belong to this function, so a long jump inside
    // encode_png skips none of their destructors.
    PngWrite write;
    write.out = &png;
    if (!encode_png(&write, *picture))
      return failure(std::string(write.error));
    bytes = std::move(png);
  }
  // Runs on the bytes to be returned, converted or not, so the extension below always comes from
  // the checked type.
  auto type = image_type(bytes);
  if (!type)
    return std::unexpected(std::move(type).error());
  return ClipboardImage{std::move(bytes), std::string(image_extension(*type))};
}

}  // namespace engine::attachments
