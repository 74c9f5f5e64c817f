// Bounded reads of attached files and the image checks: signatures, complete
// and truncated pictures of every format, and pictures that claim too much.
#include "engine/attachments/image_check.h"

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "attachments/test_images.h"
#include "support/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface, whose header g++ does not ship.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
// Defined only in builds with the address sanitizer. Elsewhere the name is undefined, which the
// preprocessor reads as 0 in the #if lines below.
#define TAVROLITH_TRACKS_ALLOCATIONS 1
#endif

namespace engine::attachments {
namespace {

namespace fs = std::filesystem;
using test::PngColor;
using test::PngOptions;

// The full texts are spelled out here so that a changed message fails a test. The memory limit of
// 128 MiB is 134,217,728 bytes, the figure that the size claims further down are measured against.
constexpr std::string_view k_invalid =
    "This image is invalid or exceeds 8000 pixels per side / 128 MiB decoded memory.";
constexpr std::string_view k_unsupported = "Use a PNG, JPEG, GIF, or WebP image.";
constexpr std::string_view k_undecodable = "This image could not be decoded.";

// Gives an empty string on success, so comparing with an expected message also fails when the call
// unexpectedly succeeds.
std::string error_of(const Result<std::string>& result) { return result ? std::string() : result.error().message; }

// ---- read_bounded -------------------------------------------------------------

TEST(ReadBoundedTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
  test::TempFolder temp;
  const fs::path exact = temp / "exact.bin";
  const fs::path over = temp / "over.bin";
  // 5 x 1024 x 1024 is 5,242,880. The number is written out, not taken from k_max_image_bytes, so
  // that a change of the constant is noticed.
  test::write_picture_file(exact, std::string(5242880, 'a'));
  test::write_picture_file(over, std::string(5242881, 'b'));

  const auto read = read_bounded(exact, k_max_image_bytes);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->size(), 5242880u);

  EXPECT_EQ(error_of(read_bounded(over, k_max_image_bytes)),
            over.string() + " exceeds the 5 MiB attachment limit.");
}

TEST(ReadBoundedTest, NamesTheLimitInWholeMebibytes) {
  test::TempFolder temp;
  const fs::path file = temp / "big.bin";
  test::write_picture_file(file, std::string(2000000, 'x'));
  // The limit is divided down to whole mebibytes: 1,572,864 bytes are 1.5 MiB and read as 1, and
  // 1000 bytes read as 0. The file of 2,000,000 bytes is over both.
  EXPECT_EQ(error_of(read_bounded(file, 1572864)), file.string() + " exceeds the 1 MiB attachment limit.");
  EXPECT_EQ(error_of(read_bounded(file, 1000)), file.string() + " exceeds the 0 MiB attachment limit.");
}

// Reading is separate from judging: an empty file is read successfully, and it is image_type()
// that refuses empty content.
TEST(ReadBoundedTest, ReadsAnEmptyFile) {
  test::TempFolder temp;
  test::write_picture_file(temp / "empty", "");
  const auto read = read_bounded(temp / "empty", 10);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "");
}

TEST(ReadBoundedTest, FollowsALinkToAPicture) {
  test::TempFolder temp;
  const std::string png = test::encode_png(8, 8);
  test::write_picture_file(temp / "picture.png", png);
  fs::create_symlink(temp / "picture.png", temp / "link.png");
  const auto read = read_bounded(temp / "link.png", k_max_image_bytes);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, png);
  EXPECT_EQ(image_type(*read).value_or(""), "image/png");
}

// A path that must not be attached, and the exact refusal. The path is only known once the
// temporary folder exists, hence the placeholder.
struct RefusalCase {
  const char* name;
  std::string expected;  // "{path}" stands for the path
  const char* why;
};

TEST(ReadBoundedTest, RefusesWhatIsNotAReadableRegularFile) {
  test::TempFolder temp;
  fs::create_directory(temp / "folder");
  fs::create_symlink(temp / "gone", temp / "dangling");
  fs::create_symlink(temp / "folder", temp / "folder-link");
  // Nobody ever opens this pipe for writing. A plain blocking open for reading would wait forever,
  // so a mistake here shows as a hanging test and not as a failed comparison.
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  const std::vector<RefusalCase> cases = {
      {"folder", "Only regular files can be attached.", "a folder opens but is not a file"},
      {"folder-link", "Only regular files can be attached.", "a link is judged by what it names"},
      {"pipe", "Only regular files can be attached.", "a pipe is refused without waiting for a writer"},
      {"missing", "Could not read {path}: No such file or directory", "missing file"},
      {"dangling", "Could not read {path}: No such file or directory", "link to nothing"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.why);
    const fs::path path = temp / c.name;
    std::string expected = c.expected;
    // Only the messages that name the path contain the placeholder; the others are compared as
    // they stand. The 6 is the length of the placeholder.
    if (auto at = expected.find("{path}"); at != std::string::npos)
      expected.replace(at, 6, path.string());
    EXPECT_EQ(error_of(read_bounded(path, k_max_image_bytes)), expected);
  }
}

// ---- image_type: signatures ---------------------------------------------------

struct SignatureCase {
  // A std::string and not a C string, because many signatures contain zero bytes.
  std::string bytes;
  std::string_view expected;
  const char* why;
};

TEST(ImageTypeTest, SortsSignaturesIntoRefusals) {
  using namespace std::string_literals;
  // The s suffix keeps embedded zeros that a plain literal would lose at the first one. Some
  // literals are split after an escape because the f of "ftyp" would otherwise be read as another
  // hex digit. The table has three outcomes: a known format that is not accepted, bytes that match
  // nothing, and an accepted signature with no usable picture behind it.
  const std::vector<SignatureCase> cases = {
      {test::bmp_image(), k_unsupported, "a valid BMP"},
      {test::tiff_image(false), k_unsupported, "a valid little-endian TIFF"},
      {test::tiff_image(true), k_unsupported, "a valid big-endian TIFF"},
      {"DDS \x7c\0\0\0"s, k_unsupported, "DDS"},
      {"\0\0\1\0\1\0"s, k_unsupported, "ICO"},
      {"#?RADIANCE\n"s, k_unsupported, "Radiance HDR"},
      {"\0\0\0\x1c" "ftypavif"s, k_unsupported, "AVIF, any box size"},
      {"\x76\x2f\x31\x01\x02\0"s, k_unsupported, "OpenEXR"},
      {"qoif\0\0\0\1"s, k_unsupported, "QOI"},
      {"P1\n1 1\n0\n", k_unsupported, "PNM P1"},
      {"P4\n", k_unsupported, "PNM P4"},
      {"P7\nWIDTH 1\n", k_unsupported, "PAM P7"},
      {"farbfeld\0\0\0\1"s, k_unsupported, "farbfeld"},
      {"P8\n", k_undecodable, "P8 is no PNM"},
      {"P0", k_undecodable, "P0 is no PNM"},
      {"hello, world\n", k_undecodable, "plain text"},
      {"", k_undecodable, "no bytes at all"},
      {"\x89PNG\r\n"s, k_undecodable, "a PNG signature cut short"},
      {"\xFF\xD8"s, k_undecodable, "a JPEG signature cut short"},
      {"GIF88a", k_undecodable, "no such GIF version"},
      {"RIFF\0\0\0\0WAVE"s, k_undecodable, "a RIFF file that is not WebP"},
      {"\0\0\0\x1c" "ftypheic"s, k_undecodable, "HEIC is not on the list"},
      {"\x89PNG\r\n\x1a\n" "garbage"s, k_invalid, "PNG signature, no picture"},
      {"\xFF\xD8\xFF\xE0 garbage"s, k_invalid, "JPEG signature, no picture"},
      {"GIF89a garbage", k_invalid, "GIF89a signature, no picture"},
      {"GIF87a", k_invalid, "GIF87a signature alone"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, k_invalid, "WebP signature, no picture"},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of(image_type(c.bytes)), c.expected);
  }
}

TEST(ImageTypeTest, RefusesMoreThanFiveMebibytesBeforeLookingAtThem) {
  // The bytes start as a valid PNG, so only the size can cause the refusal. One byte fewer, below,
  // and the same content is accepted.
  std::string bytes = test::encode_png(4, 4);
  bytes.resize(5242881, '\0');
  EXPECT_EQ(error_of(image_type(bytes)), "Images must be 5 MiB or smaller.");
  // Exactly 5 MiB is decoded; the zeros after IEND are never read.
  bytes.resize(5242880);
  EXPECT_EQ(image_type(bytes).value_or(""), "image/png");
}

// ---- image_type: complete and damaged pictures ---------------------------------

struct PictureCase {
  // Describes a picture for the accepting and the refusing tests alike; only the accepting ones
  // read media_type.
  const char* why;
  std::string bytes;
  std::string_view media_type;
};

// Shared by two tests: each picture must be accepted whole and refused when cut. A new entry
// therefore has to hold pixel data at its middle, or the second test needs an exception for it.
// The picture 8000 pixels wide sits exactly on the limit for a side.
std::vector<PictureCase> valid_pictures() {
  return {
      {"PNG, RGB", test::encode_png(33, 17), "image/png"},
      {"PNG, RGBA, interlaced", test::encode_png(31, 29, {PngColor::Rgba, 8, true}), "image/png"},
      {"PNG, 16-bit grey", test::encode_png(20, 10, {PngColor::Gray, 16, false}), "image/png"},
      {"PNG, palette", test::encode_png(40, 12, {PngColor::Palette, 8, false}), "image/png"},
      {"PNG, 8000 pixels wide", test::encode_png(8000, 2, {PngColor::Gray, 8, false}), "image/png"},
      {"JPEG, baseline", test::encode_jpeg(48, 40), "image/jpeg"},
      {"JPEG, progressive", test::encode_jpeg(48, 40, 3, true), "image/jpeg"},
      {"JPEG, grey", test::encode_jpeg(17, 9, 1), "image/jpeg"},
      {"GIF, one frame", test::encode_gif(40, 30), "image/gif"},
      {"GIF, interlaced", test::encode_gif(40, 30, 1, true), "image/gif"},
      {"GIF, three frames", test::encode_gif(24, 24, 3), "image/gif"},
      {"WebP, lossy", test::encode_webp(48, 32), "image/webp"},
      {"WebP, lossy with alpha", test::encode_webp(48, 32, false, true), "image/webp"},
      {"WebP, lossless", test::encode_webp(40, 24, true, false), "image/webp"},
      {"WebP, lossless with alpha", test::encode_webp(40, 24, true, true), "image/webp"},
      {"WebP, animated", test::encode_animated_webp(24, 16, 3), "image/webp"},
  };
}

TEST(ImageTypeTest, AcceptsCompletePicturesOfTheFourFormats) {
  for (const PictureCase& c : valid_pictures()) {
    SCOPED_TRACE(c.why);
    const auto type = image_type(c.bytes);
    ASSERT_TRUE(type) << type.error().message;
    EXPECT_EQ(*type, c.media_type);
  }
}

// What counts is the memory of the decoded pixels, not the decoder's own
// planes beside them.
TEST(ImageTypeTest, AcceptsALargePictureWhoseDecodedPixelsFitTheLimit) {
  // 8000 x 4000 pixels at 3 bytes each are 96,000,000 bytes, below the limit of 134,217,728. A
  // single flat colour keeps the file itself tiny.
  const std::string flat = test::encode_flat_webp(8000, 4000);
  ASSERT_LT(flat.size(), 2000u);
  EXPECT_EQ(image_type(flat).value_or(""), "image/webp") << "96,000,000 bytes of RGB";
}

// Every frame of an animation is decoded: one that cannot be is refused.
TEST(ImageTypeTest, RefusesAnAnimatedWebpWithADamagedFrame) {
  // The undamaged animation is accepted first, so the refusal at the end can only come from the
  // bytes overwritten in between.
  std::string animation = test::encode_animated_webp(24, 16, 3);
  ASSERT_EQ(image_type(animation).value_or(""), "image/webp");
  // The last frame's coded pixels, past the header of its lossless stream
  // (the chunk's tag and size, the signature byte and the four of its size),
  // overwritten: the first frames still decode, the last cannot.
  const std::size_t last = animation.rfind("VP8L");
  ASSERT_NE(last, std::string::npos);
  ASSERT_GT(animation.rfind("ANMF"), animation.find("ANMF")) << "more than one frame";
  // 8 bytes of tag and size plus 5 of stream header are skipped, so the chunk structure and the
  // frame's dimensions stay valid and only the coded pixels are wrong. The length of the file does
  // not change either.
  for (std::size_t at = last + 8 + 5; at < animation.size(); ++at)
    animation[at] = '\xff';
  EXPECT_EQ(error_of(image_type(animation)), k_invalid);
}

TEST(ImageTypeTest, AcceptsAGifThatOnlyLacksItsTrailer) {
  std::string gif = test::encode_gif(16, 16);
  // Makes sure that the byte removed next really is the trailer and not picture data.
  ASSERT_EQ(gif.back(), ';');
  gif.pop_back();
  EXPECT_EQ(image_type(gif).value_or(""), "image/gif");
}

TEST(ImageTypeTest, RefusesPicturesCutInTheMiddleOfTheirPixels) {
  for (const PictureCase& c : valid_pictures()) {
    SCOPED_TRACE(c.why);
    // Noise barely compresses, so the middle of the file is pixel data. A
    // GIF is taken for its first frame: the one of three frames is cut
    // inside that frame.
    const bool three_frames = std::string_view(c.why) == "GIF, three frames";
    // Half of a file with three similar frames would end after the first frame, and such a GIF is
    // accepted. A sixth falls about the middle of the first frame. The case is recognised by its
    // text, so renaming it in valid_pictures() means renaming it here.
    const std::string cut = c.bytes.substr(0, c.bytes.size() / (three_frames ? 6 : 2));
    EXPECT_EQ(error_of(image_type(cut)), k_invalid);
  }
}

// Where the second frame's image descriptor stands in a GIF that
// `test::encode_gif` wrote: after the header, the screen, the colour table
// of 256 entries and the first frame's descriptor and data sub-blocks.
std::size_t second_frame_at(const std::string& gif) {
  // 6 bytes of header, 7 of screen descriptor and 768 of colour table put the first descriptor at
  // offset 781. The checks in this function are EXPECT and not ASSERT, because ASSERT cannot be
  // used in a function that returns a value.
  std::size_t at = 6 + 7 + 3 * 256;
  EXPECT_EQ(gif[at], ',') << "the first frame's descriptor";
  at += 10 + 1;  // the descriptor and the code size
  // Each sub-block is a length byte followed by that many bytes, and a length of 0 ends the list.
  // The cast matters where char is signed: a length of 255 would read as -1, the step would be 0
  // and the loop would never end.
  while (static_cast<unsigned char>(gif[at]) != 0)
    at += 1 + static_cast<unsigned char>(gif[at]);
  ++at;
  EXPECT_EQ(gif[at], ',') << "the second frame's descriptor";
  return at;
}

TEST(ImageTypeTest, AcceptsAnAnimatedGifWhoseFirstFrameDecodes) {
  const std::string gif = test::encode_gif(20, 20, 2);
  const std::size_t second = second_frame_at(gif);
  std::string wide = gif;
  // Bytes 5 and 6 of an image descriptor hold the width, low byte first. 9000 is 0x2328, so 0x28
  // goes here and 0x23 into the next byte.
  wide[second + 5] = static_cast<char>(9000 & 0xFF);  // the second frame 9000 pixels wide
  wide[second + 6] = static_cast<char>(9000 >> 8);
  std::string garbage = gif;
  // Starts after the 10 bytes of descriptor and the code size, and runs to the end, so the
  // sub-block lengths and the trailer are overwritten too.
  for (std::size_t at = second + 11; at < garbage.size(); ++at)
    garbage[at] = '\xff';
  std::string unknown_record = gif;
  // Replaces the comma that opens the second descriptor, so the record is neither an image, an
  // extension nor the trailer.
  unknown_record[second] = '\x99';
  const std::vector<PictureCase> accepted = {
      {"cut inside the second frame", gif.substr(0, second + 20), "image/gif"},
      {"cut right after the first frame", gif.substr(0, second), "image/gif"},
      {"a second frame wider than 8000 pixels", wide, "image/gif"},
      {"a second frame of garbage", garbage, "image/gif"},
      {"a record after the first frame that is none", unknown_record, "image/gif"},
  };
  for (const PictureCase& c : accepted) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(image_type(c.bytes).value_or(""), c.media_type);
  }
  // The counterpart to the accepted cases: 20 bytes less than the whole first frame is already too
  // little.
  EXPECT_EQ(error_of(image_type(gif.substr(0, second - 20))), k_invalid) << "cut inside the first frame";
}

TEST(ImageTypeTest, RefusesDamageThatTheDecodersWouldOnlyWarnAbout) {
  // A PNG without IEND: every row is there, the stream is not complete.
  const std::string png = test::encode_png(16, 16);
  // The closing IEND chunk is 12 bytes long: 4 of length, 4 of type and 4 of checksum, with no
  // data.
  EXPECT_EQ(error_of(image_type(png.substr(0, png.size() - 12))), k_invalid);
  // A JPEG whose end marker is missing: libjpeg would pad with grey.
  const std::string jpeg = test::encode_jpeg(32, 32);
  // The end marker is the last 2 bytes, so all the coded pixels are still present.
  EXPECT_EQ(error_of(image_type(jpeg.substr(0, jpeg.size() - 2))), k_invalid);
}

TEST(ImageTypeTest, KeepsDecoderWarningsOffStandardError) {
  const std::string jpeg = test::encode_jpeg(32, 32);
  const std::string png = test::encode_png(16, 16);
  // The capture works on the file descriptor, so it also catches what a C library prints by
  // itself. The results of the calls are dropped on purpose; their refusals are checked in other
  // tests, and here only silence counts.
  testing::internal::CaptureStderr();
  (void)image_type(jpeg.substr(0, jpeg.size() / 2));
  (void)image_type(png.substr(0, png.size() / 2));
  (void)image_type(test::png_claiming(9000, 10));
  (void)image_type(std::string("\xFF\xD8\xFF\xE0 garbage", 12));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- image_type: pictures that claim more than they may -----------------------

#if TAVROLITH_TRACKS_ALLOCATIONS
std::atomic<bool> g_tracking{false};
// Atomic because the allocator calls the hook on whichever thread allocates.
std::atomic<std::size_t> g_largest{0};

// Keeps a running maximum. When the exchange fails, `seen` is reloaded with the current value, so
// the loop ends as soon as another thread has stored something at least as large. The hook itself
// uses only atomics: an allocation in here would call it again.
void on_allocate(const volatile void*, std::size_t size) {
  if (!g_tracking.load(std::memory_order_relaxed))
    return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
// Does nothing, but the installer wants both hooks and refuses a null one.
void on_release(const volatile void*) {}
#endif

// The largest single allocation made while `check` ran; 0 when the build
// cannot see allocations.
template <class F>
std::size_t largest_allocation(F&& check) {
#if TAVROLITH_TRACKS_ALLOCATIONS
  // Installed once for each type of callable, since a template has its own static per
  // instantiation. A second registration is harmless, because recording the same size twice does
  // not change the maximum.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_allocate, on_release) != 0;
  (void)installed;
  // The maximum is reset before tracking starts and read after it stops, so only allocations made
  // during check() count. Calls must not overlap, as both variables are global.
  g_largest = 0;
  g_tracking = true;
  check();
  g_tracking = false;
  return g_largest;
#else
  // The check still runs, so refusals are tested in every build; a result of 0 merely makes the
  // bound on allocations hold by itself.
  check();
  return 0;
#endif
}

TEST(ImageTypeTest, RefusesHugePicturesFromTheirHeadersAlone) {
  // Small real pictures whose headers the claiming helpers start from, so the files stay tiny
  // whatever size they claim.
  const std::string jpeg = test::encode_jpeg(16, 16);
  const std::string gif = test::encode_gif(16, 16);
  // Some claims break the limit of 8000 pixels per side, others only the memory limit. 7000 x 7000
  // x 3 is 147,000,000 bytes and 8000 x 4200 x 4 is 134,400,000, the latter just 182,272 over the
  // limit of 134,217,728. At 3 bytes per pixel that last size would fit, so the alpha channel has
  // to be counted.
  const std::vector<PictureCase> cases = {
      {"PNG 9000 x 10: too wide", test::png_claiming(9000, 10), ""},
      {"PNG 10 x 8001: too high", test::png_claiming(10, 8001), ""},
      {"PNG 8000 x 8000 RGBA: 256 MB", test::png_claiming(8000, 8000), ""},
      {"JPEG 8000 x 8000 RGB: 192 MB", test::jpeg_claiming(jpeg, 8000, 8000), ""},
      {"JPEG 7000 x 7000 RGB: within the sides, over the memory", test::jpeg_claiming(jpeg, 7000, 7000), ""},
      {"JPEG 8001 x 16", test::jpeg_claiming(jpeg, 8001, 16), ""},
      {"GIF screen 8000 x 8000: 256 MB of RGBA", test::gif_claiming(gif, 8000, 8000), ""},
      {"GIF screen 8001 x 1", test::gif_claiming(gif, 8001, 1), ""},
      {"WebP 8000 x 8000 with alpha", test::webp_claiming(8000, 8000, true), ""},
      {"WebP 8000 x 4200 with alpha: 134,400,000 bytes", test::webp_claiming(8000, 4200, true), ""},
      {"animated WebP 8000 x 4200: 134,400,000 bytes of canvas", test::animation_claiming(8000, 4200), ""},
      {"animated WebP 8001 x 1", test::animation_claiming(8001, 1), ""},
      {"WebP 9000 x 10", test::webp_claiming(9000, 10, false), ""},
  };
#if TAVROLITH_TRACKS_ALLOCATIONS
  // The tracking itself sees a large block.
  ASSERT_GE(largest_allocation([] { std::vector<char> block(4u << 20); (void)block.data(); }), 4u << 20);
#endif
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_LT(c.bytes.size(), 2000u) << "the claim must come from a tiny file";
    Result<std::string> type;
    const std::size_t largest = largest_allocation([&] { type = image_type(c.bytes); });
    EXPECT_EQ(error_of(type), k_invalid);
    // 1 MiB leaves room for a decoder's own state but not for the pixels of the claims over the
    // memory limit. For narrow ones such as 8001 x 1, whose pixels would take only some 32,000
    // bytes, the refusal text is the real check.
    EXPECT_LT(largest, 1u << 20) << "refused only after allocating for the pixels";
  }
}

}  // namespace
}  // namespace engine::attachments
