// Pasted images: the four accepted formats unchanged, bitmaps converted to
// PNG, and the size and decoding refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "attachments/test_images.h"
#include "engine/attachments/clipboard.h"
#include "engine/attachments/image_check.h"

namespace engine::test {
namespace {

using attachments::clipboard_image;

// Shared by two refusals below, a width over the limit and pixel data that ends early, so the
// message alone does not tell which of the two was met.
const std::string k_invalid = "This image is invalid or exceeds 8000 pixels per side / 128 MiB decoded memory.";

// Overwrites four bytes in place, lowest byte first as bitmap headers store numbers; `bytes` must
// already reach `at + 4`. The value 8001 (0x1F41) is stored as 41 1F 00 00.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[at + static_cast<std::size_t>(index)] = static_cast<char>((value >> (8 * index)) & 0xFF);
}

// A 24-bit bitmap of noise, bottom-up.
std::string noisy_bmp(std::uint32_t width, std::uint32_t height) {
  // Keeps the 14-byte file header and the 40-byte info header; the pixels that followed are
  // replaced below.
  std::string bytes = bmp_image().substr(0, 54);
  // Bitmap rows are padded to whole 4-byte units: 1500 pixels give 36031 / 32 = 1125 units, or
  // 4500 bytes a row.
  const std::uint32_t stride = (24 * width + 31) / 32 * 4;
  // The size fields must agree with the new pixels: file size at 2, width at 18, height at 22,
  // pixel bytes at 34.
  put_u32(bytes, 2, 54 + stride * height);
  put_u32(bytes, 18, width);
  put_u32(bytes, 22, height);
  put_u32(bytes, 34, stride * height);
  // The fixed seed makes the same picture in every run. Noise hardly compresses, so 4500 * 1300 =
  // 5,850,000 bytes stay above 5 MiB (5,242,880) as a PNG.
  std::mt19937 random(7);
  for (std::uint64_t index = 0; index < std::uint64_t{stride} * height; ++index)
    bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(ClipboardImageTest, AcceptedFormatsPassUnchangedWithTheirExtension) {
  const std::pair<std::string, const char*> cases[] = {
      {encode_png(4, 3), "png"},
      {encode_jpeg(4, 3), "jpg"},
      {encode_gif(4, 3, 2), "gif"},
      {encode_webp(4, 3), "webp"},
  };
  for (const auto& [bytes, extension] : cases) {
    auto pasted = clipboard_image(bytes);
    ASSERT_TRUE(pasted) << extension << ": " << pasted.error().message;
    EXPECT_EQ(pasted->bytes, bytes) << extension;
    EXPECT_EQ(pasted->extension, extension);
  }
}

TEST(ClipboardImageTest, ABitmapBecomesAPng) {
  auto pasted = clipboard_image(bmp_image());
  ASSERT_TRUE(pasted) << pasted.error().message;
  EXPECT_EQ(pasted->extension, "png");
  EXPECT_EQ(attachments::image_type(pasted->bytes).value_or(""), "image/png");
  // The IHDR keeps the bitmap's 2 x 2 pixels.
  EXPECT_EQ(pasted->bytes.substr(16, 8), std::string("\0\0\0\2\0\0\0\2", 8));
}

TEST(ClipboardImageTest, Refusals) {
  std::string too_wide = bmp_image();
  put_u32(too_wide, 18, 8001);
  std::string cut = bmp_image();
  // The header still promises the full rows, so the file is recognised as a bitmap and fails on
  // its missing pixels.
  cut.resize(cut.size() - 4);
  struct Case {
    const char* why;
    std::string bytes;
    std::string expected;
  };
  // The oversized input is no image at all, yet expects the size message: the size is judged
  // before any decoding.
  const Case cases[] = {
      {"one byte over 20 MiB", std::string(attachments::k_max_clipboard_bytes + 1, 'x'),
       "Clipboard images must be 20 MiB or smaller before conversion."},
      {"plain text", "hello", "This image could not be decoded."},
      {"a bitmap wider than 8000 pixels", too_wide, k_invalid},
      {"a bitmap cut short", cut, k_invalid},
      {"a bitmap whose PNG passes 5 MiB", noisy_bmp(1500, 1300), "Images must be 5 MiB or smaller."},
      {"a TIFF", tiff_image(false), "Use a PNG, JPEG, GIF, or WebP image."},
  };
  for (const Case& c : cases) {
    auto pasted = clipboard_image(c.bytes);
    ASSERT_FALSE(pasted) << c.why;
    EXPECT_EQ(pasted.error().message, c.expected) << c.why;
  }
}

}  // namespace
}  // namespace engine::test
