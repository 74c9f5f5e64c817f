// Random damage to valid pictures: image_type must answer with a media type
// or one of its texts, and never crash, leak or read out of bounds.
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attachments/test_images.h"
#include "engine/attachments/image_check.h"

namespace engine::attachments {
namespace {

using test::PngColor;

// One to six edits: flipped bits, random bytes, runs of 0x00 or 0xFF (sizes
// and lengths in headers), removed or repeated slices, and a cut.
std::string mutate(std::string bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < edits && !bytes.empty(); ++i) {
    const std::size_t at = random() % bytes.size();
    switch (random() % 7) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        break;
      case 1:
        bytes[at] = static_cast<char>(random());
        break;
      case 2:
        bytes.replace(at, std::min<std::size_t>(1 + random() % 4, bytes.size() - at),
                      std::string(1 + random() % 4, random() % 2 ? '\xFF' : '\0'));
        break;
      case 3:
        bytes.erase(at, 1 + random() % 32);
        break;
      case 4:
        bytes.insert(at, bytes.substr(random() % bytes.size(), 1 + random() % 64));
        break;
      case 5:
        // Leave the signature alone more often, so the decoders are reached.
        if (at > 12)
          bytes[at] = static_cast<char>(random());
        break;
      default:
        if (random() % 3 == 0)
          bytes.resize(at);
    }
  }
  return bytes;
}

TEST(ImageTypeFuzzTest, DamagedPicturesGetAnAnswer) {
  const std::vector<std::string> seeds = {
      test::encode_png(12, 9),
      test::encode_png(9, 7, {PngColor::Rgba, 8, true}),
      test::encode_png(10, 6, {PngColor::Palette, 8, false}),
      test::encode_png(6, 5, {PngColor::Gray, 16, false}),
      test::encode_jpeg(16, 12),
      test::encode_jpeg(16, 16, 3, true),
      test::encode_jpeg(9, 8, 1),
      test::encode_gif(12, 10),
      test::encode_gif(8, 8, 2, true),
      test::encode_webp(16, 12),
      test::encode_webp(12, 10, false, true),
      test::encode_webp(12, 10, true, true),
  };
  const std::set<std::string> allowed = {
      "image/png",
      "image/jpeg",
      "image/gif",
      "image/webp",
      "This image is invalid or exceeds 8000 pixels per side / 128 MiB decoded memory.",
      "This image could not be decoded.",
      "Use a PNG, JPEG, GIF, or WebP image.",
  };
  std::mt19937 random(20261216);
  for (int round = 0; round < 3000; ++round) {
    const std::string& seed = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const std::string bytes = mutate(seed, random);
    const auto type = image_type(bytes);
    const std::string answer = type ? *type : type.error().message;
    ASSERT_TRUE(allowed.contains(answer)) << "round " << round << ": " << answer;
  }
}

TEST(ImageTypeFuzzTest, RandomBytesBehindValidSignaturesGetAnAnswer) {
  const std::vector<std::string> signatures = {
      "\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "GIF89a", "GIF87a", std::string("RIFF\0\0\0\0WEBP", 12)};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = signatures[static_cast<std::size_t>(round) % signatures.size()];
    const std::size_t length = random() % 200;
    for (std::size_t i = 0; i < length; ++i)
      bytes += static_cast<char>(random());
    const auto type = image_type(bytes);
    // A few random bytes almost never make a whole picture; what matters is
    // that an answer comes back.
    if (type)
      EXPECT_TRUE(type->starts_with("image/"));
    else
      EXPECT_FALSE(type.error().message.empty());
  }
}

}  // namespace
}  // namespace engine::attachments
