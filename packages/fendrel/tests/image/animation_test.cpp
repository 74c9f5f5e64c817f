// Animated GIF: composition, broken frames, and the bounds on all frames
// together.
#include "fendrel/image/image.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fendrel/app/asset_source.h"
#include "fendrel/platform/image.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/util/log.h"
#include "image/test_pictures.h"
#include "support/captured_log.h"

namespace fendrel {
namespace {

using test::Bytes;
using test::GifFrame;
using test::CapturedLog;

// BGRA of the test palette's colours.
const Bytes k_red = {0, 0, 255, 255};
// Red and blue differ between BGRA and RGBA order while green reads the same in both, so the red
// and blue checks are the ones that would reveal swapped channels.
const Bytes k_green = {0, 255, 0, 255};
const Bytes k_blue = {255, 0, 0, 255};

// Returns the four bytes of one pixel from rows stored without padding: in a frame 2 wide, pixel
// (1, 0) starts at byte (0 * 2 + 1) * 4 = 4. Neither coordinate is checked, so x must be below the
// width and y below the height. Widening y first keeps the product out of 32-bit arithmetic.
Bytes pixel(const ImageFrame& frame, std::uint32_t x, std::uint32_t y) {
  const auto at = frame.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * frame.width + x) * 4);
  return Bytes(at, at + 4);
}

TEST(GifFrames, FramesAreComposedOntoTheScreenWithTheirDelays) {
  // The second frame is a single green pixel at column 1, so the left pixel can only come from the
  // frame before it.
  const Bytes gif = test::encode_gif(2, 1,
                                     {GifFrame{.width = 2, .indices = {1, 1}, .delay_cs = 5},
                                      GifFrame{.left = 1, .indices = {2}, .delay_cs = 12}});
  auto animation = decode_gif_frames(gif);
  ASSERT_TRUE(animation.has_value()) << animation.error().message;
  ASSERT_EQ(animation->frames.size(), 2u);
  EXPECT_TRUE(animation->skipped.empty());
  // GIF counts delays in hundredths of a second: 5 becomes 50 milliseconds, and 12 becomes 120.
  EXPECT_EQ(animation->frames[0].delay, (FrameDelay{50, 1}));
  EXPECT_EQ(animation->frames[1].delay, (FrameDelay{120, 1}));
  EXPECT_EQ(pixel(animation->frames[1], 0, 0), k_red);  // kept from the first frame
  EXPECT_EQ(pixel(animation->frames[1], 1, 0), k_green);
  // A composed frame has the width of the screen, 2, although its own patch was one pixel wide.
  EXPECT_EQ(animation->frames[1].width, 2u);
}

TEST(GifFrames, FramesBeyondTheScreenAreClippedAndTransparentWhereUndrawn) {
  // The frame covers columns 1 to 3 of a screen that ends at column 1. Its first index, 3 for
  // blue, lands on (1, 1), and the two red pixels after it fall outside and are dropped.
  const Bytes gif = test::encode_gif(2, 2, {GifFrame{.left = 1, .top = 1, .width = 3, .height = 1, .indices = {3, 1, 1}}});
  auto animation = decode_gif_frames(gif);
  ASSERT_TRUE(animation.has_value()) << animation.error().message;
  ASSERT_EQ(animation->frames.size(), 1u);
  EXPECT_EQ(pixel(animation->frames[0], 1, 1), k_blue);
  EXPECT_EQ(pixel(animation->frames[0], 0, 0), (Bytes{0, 0, 0, 0}));
  // The size is that of the 2 × 2 screen, 2 * 2 * 4 = 16 bytes, not the 12 bytes of the 3 × 1
  // frame.
  EXPECT_EQ(animation->frames[0].pixels.size(), 16u);
}

TEST(GifFrames, OneBrokenFrameIsSkippedAndTheOthersKept) {
  // No global colour table: the middle frame has no colours at all.
  const Bytes gif = test::encode_gif(1, 1,
                                     {GifFrame{.indices = {1}, .local_palette = true},
                                      GifFrame{.indices = {2}},
                                      GifFrame{.indices = {3}, .local_palette = true}},
                                     false);
  CapturedLog* log = nullptr;
  auto sink = std::make_shared<CapturedLog>();
  // The raw pointer stays valid after the previous sink is back, because the local shared pointer
  // keeps the captured log alive to the end of the test.
  log = sink.get();
  auto previous = set_log_sink(sink);
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  auto image = Image(ImageFormat::Gif, gif).to_image_data(renderer);
  // The sink is global state. It is restored before the first ASSERT, since a failing ASSERT
  // returns from the test at once and would leave the capturing sink in place for later tests.
  set_log_sink(previous);
  ASSERT_TRUE(image.has_value()) << image.error().message;
  // Frames one and three bring their own palette; the second has neither a local nor a global one,
  // so its index 2 names no colour.
  ASSERT_EQ(image->frames.size(), 2u);
  EXPECT_EQ(pixel(image->frames[0], 0, 0), k_red);
  EXPECT_EQ(pixel(image->frames[1], 0, 0), k_blue);
  ASSERT_EQ(log->lines.size(), 1u);
  EXPECT_EQ(log->lines[0], "DEBUG fendrel::platform: Skipping GIF frame due to decode error: frame has no colour table");
}

// A frame without colours is passed over and reading goes on, but corrupt data ends the reading:
// in the first case the intact third frame is lost too, leaving one frame and not two.
TEST(GifFrames, CorruptDataEndsTheAnimationAndNoFrameFails) {
  struct Case {
    const char* why;
    Bytes gif;
    // The number of frames that must survive; 0 means that the conversion as a whole must fail.
    std::size_t frames;
  };
  const std::vector<Case> cases = {
      {"corrupt data in the second frame keeps the first",
       test::encode_gif(1, 1, {GifFrame{.indices = {1}}, GifFrame{.indices = {2}, .corrupt_data = true},
                               GifFrame{.indices = {3}}}),
       1},
      {"every frame without colours", test::encode_gif(1, 1, {GifFrame{.indices = {1}}, GifFrame{.indices = {2}}}, false),
       0},
      {"the only frame corrupt", test::encode_gif(1, 1, {GifFrame{.indices = {1}, .corrupt_data = true}}), 0},
  };
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto image = Image(ImageFormat::Gif, c.gif).to_image_data(renderer);
    if (c.frames == 0) {
      // A failing ASSERT leaves the whole test, so the cases after it do not run; the trace names
      // the case that stopped it.
      ASSERT_FALSE(image.has_value());
      EXPECT_EQ(image.error().message, "GIF could not be decoded: all frames failed");
    } else {
      ASSERT_TRUE(image.has_value()) << image.error().message;
      EXPECT_EQ(image->frames.size(), c.frames);
    }
  }
}

TEST(GifFrames, AnUnreadableHeaderGivesGiflibsOwnError) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  // The signature is complete, but the screen descriptor that follows takes seven bytes and has
  // one, so reading fails before there is a frame to try.
  auto image = Image(ImageFormat::Gif, Bytes{'G', 'I', 'F', '8', '9', 'a', 1}).to_image_data(renderer);
  ASSERT_FALSE(image.has_value());
  // The message for failed frames must not cover up an error met while opening the file.
  EXPECT_FALSE(image.error().message.starts_with("GIF could not be decoded"));
  EXPECT_FALSE(image.error().message.empty());
}

// Frames of 16 × 16 pixels take 1 KiB each. The bounds are the production
// ones scaled down, so the test counts the frame memory handed out instead of
// taking 512 MiB under the sanitizers.
TEST(GifFrames, AllFramesTogetherAreBounded) {
  // Each frame needs 16 * 16 = 256 indices, all of them red.
  std::vector<GifFrame> frames(12, GifFrame{.width = 16, .height = 16, .indices = std::vector<std::uint8_t>(256, 1)});
  const Bytes gif = test::encode_gif(16, 16, frames);
  constexpr std::uint64_t k_frame_bytes = 16 * 16 * 4;

  // Both bounds are inclusive: exactly 12 frames and exactly 12 * 1024 = 12288 bytes still pass.
  auto within = decode_gif_frames(gif, AnimationLimits{.max_bytes = 12 * k_frame_bytes, .max_frames = 12});
  ASSERT_TRUE(within.has_value()) << within.error().message;
  std::uint64_t handed_out = 0;
  for (const ImageFrame& frame : within->frames)
    handed_out += frame.pixels.size();
  EXPECT_EQ(handed_out, 12 * k_frame_bytes);

  // Ten frames take 10240 bytes and fit into 10340; the eleventh would make 11264. The frame bound
  // of 100 is out of reach, so the byte bound alone can cause the refusal.
  auto over_bytes = decode_gif_frames(gif, AnimationLimits{.max_bytes = 10 * k_frame_bytes + 100, .max_frames = 100});
  ASSERT_FALSE(over_bytes.has_value());
  EXPECT_EQ(over_bytes.error().message,
            "decoding image: the frames of the animation need more than 10340 bytes of memory");

  // Now the byte bound is out of reach and the sixth frame is one too many. The result is an
  // error, not an animation shortened to five frames.
  auto over_count = decode_gif_frames(gif, AnimationLimits{.max_bytes = k_max_decode_bytes, .max_frames = 5});
  ASSERT_FALSE(over_count.has_value());
  EXPECT_EQ(over_count.error().message, "decoding image: the animation has more than 5 frames");
}

TEST(GifFrames, DefaultBoundsAreTheStillImageLimitAndTenThousandFrames) {
  const AnimationLimits limits;
  // 512 * 1024 * 1024 bytes, written out so that a change of the default shows up here.
  EXPECT_EQ(limits.max_bytes, 536870912u);
  EXPECT_EQ(limits.max_frames, 10000u);
}

TEST(WebpFrames, EveryFrameOnTransparentBlackWithItsDelay) {
  // Red on the left, then green on the right, then nothing drawn at all.
  const std::vector<Bytes> frames = {Bytes{255, 0, 0, 255, 0, 0, 0, 0}, Bytes{0, 0, 0, 0, 0, 255, 0, 255},
                                     Bytes(8, 0)};
  // The encoder is given RGBA bytes while decoded frames are BGRA, so the red pixel {255, 0, 0,
  // 255} has to come back as {0, 0, 255, 255}.
  const Bytes webp = test::encode_animated_webp(2, 1, frames, 70);
  ASSERT_TRUE(is_animated_webp(webp));
  auto animation = decode_webp_frames(webp);
  ASSERT_TRUE(animation.has_value()) << animation.error().message;
  ASSERT_EQ(animation->frames.size(), 3u);
  EXPECT_EQ(pixel(animation->frames[0], 0, 0), k_red);
  EXPECT_EQ(pixel(animation->frames[0], 1, 0), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(pixel(animation->frames[1], 1, 0), k_green);
  // Red stood here in the first frame and must be gone, whereas a GIF frame keeps what it does not
  // draw over.
  EXPECT_EQ(pixel(animation->frames[2], 0, 0), (Bytes{0, 0, 0, 0}));
  for (const ImageFrame& frame : animation->frames)
    EXPECT_EQ(frame.delay, (FrameDelay{70, 1}));

  // The still form of an animation is its first frame.
  auto still = decode_static_image(webp, ImageDecoderFormat::Webp);
  ASSERT_TRUE(still.has_value()) << still.error().message;
  EXPECT_EQ(still->front().pixels, animation->frames[0].pixels);

  auto over_count = decode_webp_frames(webp, AnimationLimits{.max_bytes = k_max_decode_bytes, .max_frames = 2});
  ASSERT_FALSE(over_count.has_value());
  EXPECT_EQ(over_count.error().message, "decoding image: the animation has more than 2 frames");
  // A frame takes 2 * 1 * 4 = 8 bytes: two fit into 20, the third would need 24.
  auto over_bytes = decode_webp_frames(webp, AnimationLimits{.max_bytes = 20, .max_frames = 100});
  ASSERT_FALSE(over_bytes.has_value());
  EXPECT_EQ(over_bytes.error().message, "decoding image: the frames of the animation need more than 20 bytes of memory");
}

TEST(WebpFrames, AStillWebpIsNotAnAnimation) {
  const Bytes webp = test::encode_webp(2, 1, test::k_two_pixels);
  EXPECT_FALSE(is_animated_webp(webp));
  EXPECT_FALSE(is_animated_webp(test::encode_png(2, 1, test::k_two_pixels)));
  // Bytes that are not WebP fail while the decoder is being created, before any frame is read. The
  // check covers just the start of the message and prints the rest if it fails.
  auto animation = decode_webp_frames(test::encode_png(2, 1, test::k_two_pixels));
  ASSERT_FALSE(animation.has_value());
  EXPECT_TRUE(animation.error().message.starts_with("creating image decoder: ")) << animation.error().message;
}

}  // namespace
}  // namespace fendrel
