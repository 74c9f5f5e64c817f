// Still-image decoding: every format, the stages' error texts, orientation,
// byte order, and Image::to_image_data.
#include "fendrel/image/image.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator interface; g++ ships its run time but
// not this header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/asset_source.h"
#include "fendrel/platform/image.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "image/test_pictures.h"

namespace fendrel {
namespace {

using test::Bytes;
using test::k_two_pixels;

// The test pixels in frame order: red opaque, green half transparent.
const Bytes k_two_pixels_bgra = {0, 0, 255, 255, 0, 255, 0, 128};
const Bytes k_two_pixels_bgra_opaque = {0, 0, 255, 255, 0, 255, 0, 255};

struct FormatCase {
  const char* why;
  ImageDecoderFormat format;
  Bytes bytes;
  Bytes expected;  // BGRA of the 2 × 1 picture
  int tolerance;   // per channel, for lossy or float formats
};

TEST(DecodeStaticImage, EveryFormatGivesStraightBgra) {
  const std::vector<FormatCase> cases = {
      {"PNG", ImageDecoderFormat::Png, test::encode_png(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"JPEG drops alpha", ImageDecoderFormat::Jpeg, test::encode_jpeg(2, 1, k_two_pixels), k_two_pixels_bgra_opaque, 40},
      {"WebP", ImageDecoderFormat::Webp, test::encode_webp(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"TIFF with unassociated alpha", ImageDecoderFormat::Tiff, test::encode_tiff(2, 1, k_two_pixels), k_two_pixels_bgra, 1},
      {"OpenEXR", ImageDecoderFormat::OpenExr, test::encode_openexr(2, 1, k_two_pixels), k_two_pixels_bgra, 1},
      {"BMP", ImageDecoderFormat::Bmp, test::encode_bmp(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"TGA", ImageDecoderFormat::Tga, test::encode_tga(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"QOI", ImageDecoderFormat::Qoi, test::encode_qoi(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"farbfeld", ImageDecoderFormat::Farbfeld, test::encode_farbfeld(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"PAM", ImageDecoderFormat::Pnm, test::encode_pam(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"ICO around a PNG", ImageDecoderFormat::Ico, test::encode_ico(2, 1, k_two_pixels), k_two_pixels_bgra, 0},
      {"Radiance HDR is opaque", ImageDecoderFormat::Hdr, test::encode_hdr(2, 1, k_two_pixels), k_two_pixels_bgra_opaque, 2},
      {"ASCII PPM", ImageDecoderFormat::Pnm, Bytes{'P', '3', ' ', '2', ' ', '1', ' ', '2', '5', '5', ' ', '2', '5', '5', ' ',
                                                    '0', ' ', '0', ' ', '0', ' ', '2', '5', '5', ' ', '0', '\n'},
       k_two_pixels_bgra_opaque, 0},
      {"PBM: 1 is black", ImageDecoderFormat::Pnm, Bytes{'P', '1', '\n', '2', ' ', '1', '\n', '1', '0', '\n'},
       Bytes{0, 0, 0, 255, 255, 255, 255, 255}, 0},
      {"16-bit grey PNG becomes 8-bit BGRA", ImageDecoderFormat::Png,
       test::encode_png(2, 1, Bytes{200, 0, 0, 255, 7, 0, 0, 255}, std::nullopt, true),
       Bytes{200, 200, 200, 255, 7, 7, 7, 255}, 0},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto frames = decode_static_image(c.bytes, c.format);
    ASSERT_TRUE(frames.has_value()) << frames.error().message;
    ASSERT_EQ(frames->size(), 1u);
    const ImageFrame& frame = frames->front();
    EXPECT_EQ(frame.width, 2u);
    EXPECT_EQ(frame.height, 1u);
    EXPECT_EQ(frame.delay, (FrameDelay{0, 1}));
    EXPECT_EQ(frame.left, 0u);
    EXPECT_EQ(frame.top, 0u);
    ASSERT_EQ(frame.pixels.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(frame.pixels[i], c.expected[i], c.tolerance) << "byte " << i;
  }
}

// `png` with the size in its header replaced and the header's checksum redone.
Bytes png_claiming(Bytes png, std::uint32_t width, std::uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t at = 12; at < 29; ++at) {
    crc ^= png[at];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFF;
  for (int i = 0; i < 4; ++i)
    png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

struct FailureCase {
  const char* why;
  ImageDecoderFormat format;
  Bytes bytes;
  std::string prefix;
};

TEST(DecodeStaticImage, FailuresNameTheirStage) {
  const Bytes png = test::encode_png(2, 1, k_two_pixels);
  Bytes cut_png(png.begin(), png.end() - 20);
  Bytes huge_farbfeld = test::encode_farbfeld(1, 1, Bytes{1, 2, 3, 4});
  huge_farbfeld[8] = 0x7F;  // 2,130,706,433 pixels wide
  const std::vector<FailureCase> cases = {
      {"a PNG labelled JPEG is never read as PNG", ImageDecoderFormat::Jpeg, png, "creating image decoder: "},
      {"a PNG labelled BMP", ImageDecoderFormat::Bmp, png, "creating image decoder: not a BMP image"},
      {"a PNG labelled TGA", ImageDecoderFormat::Tga, png, "creating image decoder: not a TGA image"},
      {"pixel data cut short", ImageDecoderFormat::Png, cut_png, "decoding image: "},
      {"a header asking for more than 512 MiB", ImageDecoderFormat::Farbfeld, huge_farbfeld,
       "creating image decoder: the image needs more than 512 MiB of memory"},
      {"a PNG header asking for more than 512 MiB", ImageDecoderFormat::Png, png_claiming(png, 20000, 20000),
       "creating image decoder: the image needs more than 512 MiB of memory"},
      {"a PNG header claiming rows it does not hold", ImageDecoderFormat::Png, png_claiming(png, 300, 200),
       "decoding image: "},
      {"AVIF has no decoder", ImageDecoderFormat::Avif, png, "creating image decoder: AVIF images are not supported"},
      {"PCX has no decoder", ImageDecoderFormat::Pcx, png, "creating image decoder: PCX images are not supported"},
      {"a PNG labelled DDS", ImageDecoderFormat::Dds, png, "creating image decoder: not a DDS image"},
      {"empty bytes", ImageDecoderFormat::Webp, Bytes{}, "creating image decoder: "},
      {"garbage TIFF", ImageDecoderFormat::Tiff, Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x0F}, "creating image decoder: "},
      {"garbage OpenEXR", ImageDecoderFormat::OpenExr, Bytes{0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0}, "creating image decoder: "},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    auto frames = decode_static_image(c.bytes, c.format);
    ASSERT_FALSE(frames.has_value());
    EXPECT_TRUE(frames.error().message.starts_with(c.prefix)) << frames.error().message;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The most heap that was in use at once while `run` ran, from the address
// sanitizer's allocation hooks (which see every library's allocations too).
struct HeapPeak {
  static inline std::atomic<bool> measuring{false};
  static inline std::atomic<std::int64_t> in_use{0};
  static inline std::atomic<std::int64_t> peak{0};

  static void on_malloc(const volatile void*, std::size_t size) {
    if (!measuring)
      return;
    const std::int64_t now = in_use += static_cast<std::int64_t>(size);
    std::int64_t seen = peak;
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  }
  static void on_free(const volatile void* pointer) {
    if (measuring && pointer != nullptr)
      in_use -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer));
  }

  // Once for the program: hooks installed again would count every
  // allocation again.
  static bool install() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return installed;
  }

  template <class F>
  static std::int64_t of(F&& run) {
    EXPECT_TRUE(install());
    in_use = 0;
    peak = 0;
    measuring = true;
    run();
    measuring = false;
    return peak;
  }
};
#endif

// A few bytes of header that declare a picture just inside the bound at four
// bytes a pixel: stb's own buffer and the picture's copy of it are held at
// once, so the pair passes the bound and must be refused before stb starts.
TEST(DecodeStaticImage, StbFormatsAreRefusedByTheirDeclaredSizeBeforeDecoding) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "heap peaks are measured through the address sanitizer";
#else
  constexpr std::uint16_t k_side = 11585;  // 11585² × 4 bytes is just under 512 MiB
  auto put16 = [](Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  // A BMP with the old 12-byte core header, 24 bits a pixel, and no pixels.
  Bytes core_bmp(26, 0);
  core_bmp[0] = 'B';
  core_bmp[1] = 'M';
  core_bmp[2] = 26;
  core_bmp[10] = 26;  // pixels start at the end of the file
  core_bmp[14] = 12;
  put16(core_bmp, 18, k_side);
  put16(core_bmp, 20, k_side);
  core_bmp[22] = 1;
  core_bmp[24] = 24;
  // A run-length TGA of 32-bit pixels: 1 MiB of runs of 128 pixels, which is
  // what the declared size needs from a file.
  Bytes rle_tga(18 + 1024 * 1024, 0xFF);
  std::fill_n(rle_tga.begin(), 18, 0);
  rle_tga[2] = 10;
  put16(rle_tga, 12, k_side);
  put16(rle_tga, 14, k_side);
  rle_tga[16] = 32;
  rle_tga[17] = 8;
  // The same core BMP at a size within the bound still holds no rows.
  Bytes small_core_bmp = core_bmp;
  put16(small_core_bmp, 18, 4000);
  put16(small_core_bmp, 20, 4000);
  struct Case {
    const char* why;
    ImageDecoderFormat format;
    const Bytes& bytes;
    std::string error;
  };
  const Case cases[] = {
      {"a 26-byte core-header BMP", ImageDecoderFormat::Bmp, core_bmp,
       "creating image decoder: the image needs more than 512 MiB of memory"},
      {"a 1 MiB run-length TGA", ImageDecoderFormat::Tga, rle_tga,
       "creating image decoder: the image needs more than 512 MiB of memory"},
      {"a core-header BMP without its rows", ImageDecoderFormat::Bmp, small_core_bmp,
       "decoding image: unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<std::vector<ImageFrame>> frames;
    const std::int64_t peak = HeapPeak::of([&] { frames = decode_static_image(c.bytes, c.format); });
    if (frames)
      ADD_FAILURE() << "decoded at " << frames->front().width << " × " << frames->front().height;
    else
      EXPECT_EQ(frames.error().message, c.error);
    EXPECT_LT(peak, std::int64_t{1} << 20) << "nothing near the declared size is allocated";
  }
#endif
}

// OpenEXR checks only a header's sides, yet opening a file makes buffers for
// many rows of every channel: this 264-byte file (found by fuzzing) declares
// a row that made it ask for 2 GB before anything was read.
TEST(DecodeStaticImage, OpenExrBuffersAreBoundedBeforeTheFileIsOpened) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "heap peaks are measured through the address sanitizer";
#else
  const Bytes wide_rows = {0x76, 0x2f, 0x31, 0x01, 0x02, 0x00, 0x00, 0x00, 0x63, 0x68, 0x61, 0x6e, 0x6e, 0x65, 0x6c, 0x73, 0x00, 0x63, 0x68, 0x6c, 0x69, 0x73, 0x74, 0x00, 0x49, 0x00, 0x00, 0x00, 0x41, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x47, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0xef, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x63, 0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x64, 0x61, 0x74, 0x61, 0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x00, 0x62, 0x6f, 0x78, 0x32, 0x69, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0x00, 0xff, 0x00, 0x17, 0x00, 0x00, 0x00, 0x64, 0x64, 0x65, 0x72, 0x00, 0x6c, 0x69, 0x6e, 0x65, 0x4f, 0x72, 0x64, 0x65, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x70, 0x69, 0x78, 0x65, 0x6c, 0x41, 0x73, 0x70, 0x65, 0x63, 0x74, 0x52, 0x61, 0x74, 0x65, 0x72, 0x00, 0x76, 0x32, 0x66, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x61, 0x74, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x53, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x99, 0x7e, 0x00, 0x00, 0x20, 0x06, 0x80, 0x07, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd7, 0x00};
  base::Result<std::vector<ImageFrame>> frames;
  const std::int64_t peak = HeapPeak::of([&] { frames = decode_static_image(wide_rows, ImageDecoderFormat::OpenExr); });
  ASSERT_FALSE(frames) << "decoded at " << frames->front().width << " × " << frames->front().height;
  EXPECT_EQ(frames.error().message, "creating image decoder: the image needs more than 512 MiB of memory");
  EXPECT_LT(peak, std::int64_t{1} << 20) << "nothing near the declared buffers is allocated";
#endif
}

// Hostile and damaged files: every cut of each sample, and each sample with
// bytes overwritten through its header, must fail or decode, never crash.
TEST(DecodeStaticImage, DamagedFilesFailCleanly) {
  const std::vector<std::pair<ImageDecoderFormat, Bytes>> samples = {
      {ImageDecoderFormat::Png, test::encode_png(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Jpeg, test::encode_jpeg(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Webp, test::encode_webp(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Gif, test::encode_gif(2, 2, {test::GifFrame{.width = 2, .height = 2, .indices = {1, 2, 3, 0}}})},
      {ImageDecoderFormat::Tiff, test::encode_tiff(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::OpenExr, test::encode_openexr(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Bmp, test::encode_bmp(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Tga, test::encode_tga(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Hdr, test::encode_hdr(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Qoi, test::encode_qoi(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Farbfeld, test::encode_farbfeld(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Pnm, test::encode_pam(3, 2, Bytes(24, 90))},
      {ImageDecoderFormat::Ico, test::encode_ico(3, 2, Bytes(24, 90))},
  };
  for (const auto& [format, bytes] : samples) {
    SCOPED_TRACE(image_decoder_format_name(format));
    ASSERT_TRUE(decode_static_image(bytes, format).has_value());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      auto frames = decode_static_image(std::span(bytes).first(length), format);
      if (frames) {
        EXPECT_EQ(frames->front().pixels.size(), std::size_t{frames->front().width} * frames->front().height * 4);
      } else {
        EXPECT_FALSE(frames.error().message.empty());
      }
    }
    for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 64); ++at) {
      for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
        Bytes damaged = bytes;
        damaged[at] = value;
        auto frames = decode_static_image(damaged, format);
        if (frames) {
          EXPECT_EQ(frames->front().pixels.size(), std::size_t{frames->front().width} * frames->front().height * 4);
        }
      }
    }
  }
}

TEST(DecodeStaticImage, OrientationSixTurnsThePictureAQuarterClockwise) {
  // Stored 2 wide, 1 high: red then green. Upright it is 1 wide, 2 high,
  // red on top (the stored left column becomes the top row).
  for (const auto& [why, format, bytes] :
       std::vector<std::tuple<const char*, ImageDecoderFormat, Bytes>>{
           {"JPEG", ImageDecoderFormat::Jpeg, test::encode_jpeg(2, 1, k_two_pixels, 6)},
           {"PNG", ImageDecoderFormat::Png, test::encode_png(2, 1, k_two_pixels, 6)}}) {
    SCOPED_TRACE(why);
    auto frames = decode_static_image(bytes, format);
    ASSERT_TRUE(frames.has_value()) << frames.error().message;
    const ImageFrame& frame = frames->front();
    EXPECT_EQ(frame.width, 1u);
    EXPECT_EQ(frame.height, 2u);
    EXPECT_GT(frame.pixels[2], 200);  // red on top
    EXPECT_GT(frame.pixels[5], 200);  // green below
  }
}

// Every EXIF orientation of a 3 × 2 picture of six colours, lossless PNG,
// turned upright: each row of `upright` lists the stored pixels (numbered
// row by row) as they stand after the turn.
TEST(DecodeStaticImage, EveryOrientationStandsThePictureUpright) {
  // Stored:  0 1 2
  //          3 4 5
  const std::uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  Bytes rgba;
  for (const auto& colour : colours)
    rgba.insert(rgba.end(), {colour[0], colour[1], colour[2], 255});
  struct Case {
    std::uint16_t orientation;
    std::uint32_t width;
    std::vector<int> upright;
  };
  const Case cases[] = {
      {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}},
      {4, 3, {3, 4, 5, 0, 1, 2}}, {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}},
      {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto frames = decode_static_image(test::encode_png(3, 2, rgba, c.orientation), ImageDecoderFormat::Png);
    ASSERT_TRUE(frames.has_value()) << frames.error().message;
    const ImageFrame& frame = frames->front();
    ASSERT_EQ(frame.width, c.width);
    ASSERT_EQ(frame.height, 6 / c.width);
    for (std::size_t i = 0; i < 6; ++i) {
      const auto& colour = colours[c.upright[i]];
      EXPECT_EQ((Bytes{frame.pixels.begin() + 4 * i, frame.pixels.begin() + 4 * i + 3}),
                (Bytes{colour[2], colour[1], colour[0]}))
          << "pixel " << i;
    }
  }
}

// A photo turned a quarter by its EXIF data, as large as the decode bound
// allows: it is turned where it lies, so the heap never holds more than the
// bound while it is decoded and stood upright.
// EXIF data that the file carries but that cannot be read fails at the
// orientation step in each format that carries it; a tag naming no
// orientation reads as upright.
TEST(DecodeStaticImage, UnreadableOrientationDataFailsAtItsOwnStep) {
  const Bytes upright = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* why;
    Bytes exif;
    std::string message;
    // libpng itself drops an eXIf chunk whose first two bytes differ, with
    // a warning: such a PNG decodes upright.
    bool libpng_drops = false;
  };
  const std::vector<Case> cases = {
      {"too short for its header", {'I', 'I', 42, 0},
       "reading decoder's orientation: the EXIF data holds 4 bytes, too few for its header"},
      {"no byte order", {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0},
       "reading decoder's orientation: the EXIF data names no byte order", true},
      {"not a TIFF structure", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0},
       "reading decoder's orientation: the EXIF data is not a TIFF structure"},
      {"the directory past the end", {'M', 'M', 0, 42, 0, 0, 0, 200, 0, 0},
       "reading decoder's orientation: the EXIF directory at 200 lies past the data's end"},
      {"entries past the end", {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0, 0x12, 0x01, 3, 0},
       "reading decoder's orientation: the EXIF directory's 3 entries run past the data's end"},
  };
  using Encoder = Bytes (*)(std::uint32_t, std::uint32_t, const Bytes&, const Bytes&);
  const std::pair<ImageDecoderFormat, Encoder> formats[] = {
      {ImageDecoderFormat::Png, test::encode_png_with_exif},
      {ImageDecoderFormat::Jpeg, test::encode_jpeg_with_exif},
      {ImageDecoderFormat::Webp, test::encode_webp_with_exif},
  };
  for (const auto& [format, encode] : formats) {
    SCOPED_TRACE(image_decoder_format_name(format));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      auto frames = decode_static_image(encode(2, 1, k_two_pixels, c.exif), format);
      if (format == ImageDecoderFormat::Png && c.libpng_drops) {
        EXPECT_TRUE(frames.has_value());
        continue;
      }
      ASSERT_FALSE(frames.has_value());
      EXPECT_EQ(frames.error().message, c.message);
    }
    auto frames = decode_static_image(encode(2, 1, k_two_pixels, upright), format);
    ASSERT_TRUE(frames.has_value()) << frames.error().message;
    EXPECT_EQ(frames->front().width, 2u) << "orientation 9 names no turn";
  }
}

// A decoder made first, as the asset loader makes one for WebP: its making
// is the step that reads the header; the rest decodes as a still picture.
TEST(DecodeStaticImage, FromADecoderMadeFirst) {
  const Bytes webp = test::encode_webp(2, 1, k_two_pixels);
  base::Result<FormatDecoder> decoder = FormatDecoder::create(webp, ImageDecoderFormat::Webp);
  ASSERT_TRUE(decoder.has_value()) << decoder.error().message;
  auto frames = decode_static_image_from_decoder(std::move(*decoder));
  ASSERT_TRUE(frames.has_value()) << frames.error().message;
  EXPECT_EQ(frames->front().pixels, (Bytes{0, 0, 255, 255, 0, 255, 0, 128}));

  const Bytes cut(webp.begin(), webp.begin() + 10);
  base::Result<FormatDecoder> unreadable = FormatDecoder::create(cut, ImageDecoderFormat::Webp);
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_TRUE(unreadable.error().message.starts_with("creating image decoder: ")) << unreadable.error().message;
  EXPECT_EQ(FormatDecoder::create(webp, ImageDecoderFormat::Avif).error().message,
            "creating image decoder: AVIF images are not supported");

  const Bytes broken_exif = {'I', 'I', 42, 0};
  auto turned = decode_static_image_from_decoder(
      *FormatDecoder::create(test::encode_webp_with_exif(2, 1, k_two_pixels, broken_exif), ImageDecoderFormat::Webp));
  ASSERT_FALSE(turned.has_value());
  EXPECT_TRUE(turned.error().message.starts_with("reading decoder's orientation: ")) << turned.error().message;
}

TEST(DecodeStaticImage, AQuarterTurnNearTheBoundStaysWithinIt) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "heap peaks are measured through the address sanitizer";
#else
  // 15000 × 8500 × 4 bytes and a bit a pixel: just under 512 MiB.
  constexpr std::uint32_t k_width = 15000;
  constexpr std::uint32_t k_height = 8500;
  static_assert(std::uint64_t{k_width} * k_height * 4 + std::uint64_t{k_width} * k_height / 8 < k_max_decode_bytes);
  static_assert(std::uint64_t{k_width} * k_height * 4 * 2 > k_max_decode_bytes);
  Bytes jpeg;
  {
    // Black with a red square in the stored top left corner.
    Bytes rgb(std::size_t{k_width} * k_height * 3, 0);
    for (std::size_t y = 0; y < 32; ++y)
      for (std::size_t x = 0; x < 32; ++x)
        rgb[(y * k_width + x) * 3] = 255;
    jpeg = test::encode_jpeg_rgb(k_width, k_height, rgb, 6);
  }
  base::Result<std::vector<ImageFrame>> frames;
  const std::int64_t peak = HeapPeak::of([&] { frames = decode_static_image(jpeg, ImageDecoderFormat::Jpeg); });
  ASSERT_TRUE(frames.has_value()) << frames.error().message;
  EXPECT_LE(peak, static_cast<std::int64_t>(k_max_decode_bytes));
  const ImageFrame& frame = frames->front();
  ASSERT_EQ(frame.width, k_height);
  ASSERT_EQ(frame.height, k_width);
  // Turned clockwise, the stored top left corner stands at the top right.
  auto pixel = [&](std::size_t x, std::size_t y) {
    const std::size_t at = (y * frame.width + x) * 4;
    return Bytes{frame.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                 frame.pixels.begin() + static_cast<std::ptrdiff_t>(at + 3)};
  };
  const Bytes red = pixel(frame.width - 8, 8);
  EXPECT_GT(red[2], 200);
  EXPECT_LT(red[0], 50);
  EXPECT_LT(pixel(8, 8)[2], 50) << "the top left is black";
  EXPECT_LT(pixel(frame.width - 8, frame.height - 8)[2], 50) << "the bottom right is black";
#endif
}

TEST(GuessImageFormat, TheContentDecidesNotTheName) {
  EXPECT_EQ(guess_image_format(test::encode_png(1, 1, Bytes{1, 2, 3, 4})), ImageDecoderFormat::Png);
  EXPECT_EQ(guess_image_format(test::encode_gif(1, 1, {test::GifFrame{.indices = {1}}})), ImageDecoderFormat::Gif);
  EXPECT_EQ(guess_image_format(test::encode_tga(1, 1, Bytes{1, 2, 3, 4})), std::nullopt);
  EXPECT_EQ(guess_image_format(Bytes{'<', 's', 'v', 'g'}), std::nullopt);
}

TEST(ImageFormat, MimeTypesAndTheirAliases) {
  const std::vector<std::pair<std::string, std::optional<ImageFormat>>> cases = {
      {"image/png", ImageFormat::Png},       {"image/jpeg", ImageFormat::Jpeg},
      {"image/jpg", ImageFormat::Jpeg},      {"image/webp", ImageFormat::Webp},
      {"image/gif", ImageFormat::Gif},       {"image/svg+xml", ImageFormat::Svg},
      {"image/bmp", ImageFormat::Bmp},       {"image/tiff", ImageFormat::Tiff},
      {"image/tif", ImageFormat::Tiff},      {"image/ico", ImageFormat::Ico},
      {"image/x-portable-anymap", ImageFormat::Pnm},
      {"IMAGE/PNG", std::nullopt},           {"image/avif", std::nullopt},
  };
  for (const auto& [mime, format] : cases) {
    SCOPED_TRACE(mime);
    EXPECT_EQ(image_format_from_mime_type(mime), format);
  }
}

TEST(ImageToImageData, DecodesByTheImagesFormat) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  const Bytes svg_text = [] {
    const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"/>)";
    return Bytes(text.begin(), text.end());
  }();
  struct Case {
    const char* why;
    ImageFormat format;
    Bytes bytes;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t frames;
    float scale;
  };
  const std::vector<Case> cases = {
      {"PNG", ImageFormat::Png, test::encode_png(2, 1, k_two_pixels), 2, 1, 1, 1.0f},
      {"WebP is a still image", ImageFormat::Webp, test::encode_webp(2, 1, k_two_pixels), 2, 1, 1, 1.0f},
      {"GIF keeps every frame", ImageFormat::Gif,
       test::encode_gif(1, 1, {test::GifFrame{.indices = {1}}, test::GifFrame{.indices = {2}}}), 1, 1, 2, 1.0f},
      {"SVG at twice its size", ImageFormat::Svg, svg_text, 48, 32, 1, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto image = Image(c.format, c.bytes).to_image_data(renderer);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    EXPECT_EQ(image->frames.size(), c.frames);
    EXPECT_EQ(image->frames.front().width, c.width);
    EXPECT_EQ(image->frames.front().height, c.height);
    EXPECT_EQ(image->scale_factor, c.scale);
  }
}

TEST(ImageToImageData, APngNamedGifDecodesAsPngOnlyByContent) {
  // The loader guesses from the content; an Image that claims GIF is read as GIF.
  const Bytes png = test::encode_png(2, 1, k_two_pixels);
  EXPECT_EQ(guess_image_format(png), ImageDecoderFormat::Png);
  auto frames = decode_static_image(png, *guess_image_format(png));
  ASSERT_TRUE(frames.has_value());
  EXPECT_EQ(frames->front().pixels, k_two_pixels_bgra);
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  EXPECT_FALSE(Image(ImageFormat::Gif, png).to_image_data(renderer).has_value());
}

TEST(ImageToImageData, EqualBytesGiveEqualIds) {
  const Bytes png = test::encode_png(2, 1, k_two_pixels);
  EXPECT_EQ(Image(ImageFormat::Png, png).id(), Image(ImageFormat::Png, png).id());
  EXPECT_NE(Image(ImageFormat::Png, png).id(), Image(ImageFormat::Png, Bytes(png.begin(), png.end() - 1)).id());
}

TEST(Unpremultiply, StraightensColourAndKeepsTransparentPixels) {
  Bytes pixels = {0, 0, 64, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  unpremultiply(pixels);
  EXPECT_EQ(pixels, (Bytes{0, 0, 127, 128, 0, 0, 0, 0, 10, 20, 30, 255}));
}

}  // namespace
}  // namespace fendrel
