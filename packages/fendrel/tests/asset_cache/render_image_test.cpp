// Render images: frame sizes and delays, ids across threads, and their
// atlas tiles.
#include "fendrel/asset_cache/render_image.h"

#include "fendrel/platform/platform.h"
#include "fendrel/scene/atlas.h"
#include "fendrel/scene/atlas_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace fendrel {
namespace {

using namespace std::chrono_literals;

// Checks RenderImage through its public accessors, then through a headless atlas that caches tiles
// by image id and frame index. The helper here builds solid frames whose four bytes per pixel
// match their size, so byte counts can be predicted from width and height. The id test makes
// images on several threads at once and compares the ids only after joining them. The eviction
// test counts how often the atlas has to build a tile, which shows what is still cached.
ImageFrame frame(std::uint32_t width, std::uint32_t height, FrameDelay delay = {}) {
  // Widening to size_t before multiplying keeps the byte count out of 32-bit arithmetic.
  return ImageFrame{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 7), delay, 0, 0};
}

TEST(RenderImage, FrameSizesDelaysAndBytesWithDefaultsPastTheLastFrame) {
  std::vector<ImageFrame> frames;
  frames.push_back(frame(3, 2, {70, 1}));
  frames.push_back(frame(1, 1, {1, 3}));
  frames.push_back(frame(2, 1, {5, 0}));
  const RenderImage image(std::move(frames), 2.0f);
  EXPECT_EQ(image.frame_count(), 3u);
  EXPECT_EQ(image.scale_factor(), 2.0f);

  struct Case {
    std::size_t index;
    std::int32_t width;
    std::int32_t height;
    Duration delay;
    std::size_t bytes;
    const char* why;
  };
  // Bytes are width * height * 4, so 3 x 2 gives 24. The delay {1, 3} is a third of a millisecond,
  // 333333.3 ns, cut to 333333.
  const Case cases[] = {
      {0, 3, 2, 70ms, 24, "the inline first frame"},
      {1, 1, 1, Duration(333333), 4, "a ratio of milliseconds, to the nanosecond"},
      {2, 2, 1, Duration::zero(), 8, "a zero denominator is no delay, not a crash"},
      {5, 0, 0, 100ms, 0, "past the last frame: nothing, shown 100 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(image.size(c.index).width.value(), c.width);
    EXPECT_EQ(image.size(c.index).height.value(), c.height);
    EXPECT_EQ(image.delay(c.index), c.delay);
    EXPECT_EQ(image.as_bytes(c.index).size(), c.bytes);
  }
}

TEST(RenderImage, AnImageWithoutFramesHasNoFrameZero) {
  const RenderImage image(std::vector<ImageFrame>{});
  EXPECT_EQ(image.frame_count(), 0u);
  EXPECT_EQ(image.size(0).width.value(), 0);
  EXPECT_EQ(image.delay(0), 100ms);
  EXPECT_EQ(image.scale_factor(), 1.0f);
}

TEST(RenderImage, IdsAreUniqueAndIncreasingWhicheverThreadMakesThem) {
  constexpr int k_threads = 4;
  constexpr int k_per_thread = 50;
  // Sized before any thread starts: each thread appends only to its own inner vector, so no lock
  // is needed and the outer one never reallocates.
  std::vector<std::vector<ImageId>> ids(k_threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t)
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < k_per_thread; ++i)
        ids[t].push_back(RenderImage(std::vector<ImageFrame>{}).id());
    });
  for (std::thread& thread : threads)
    thread.join();
  std::set<ImageId> all;
  for (const std::vector<ImageId>& made : ids) {
    // Sorted order alone would accept equal neighbours; the set's size below rules out duplicates,
    // within a thread or across threads.
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
    all.insert(made.begin(), made.end());
  }
  EXPECT_EQ(all.size(), std::size_t{k_threads * k_per_thread});
  const RenderImage later(std::vector<ImageFrame>{});
  EXPECT_GT(later.id(), *all.rbegin());
}

TEST(RenderImage, RemovingItsTilesEvictsEveryFrameAndNoOtherImage) {
  std::vector<ImageFrame> frames;
  frames.push_back(frame(1, 1));
  frames.push_back(frame(1, 1));
  const RenderImage image(std::move(frames));
  const RenderImage other(std::vector<ImageFrame>{frame(1, 1)});
  HeadlessPlatformAtlas atlas;
  int builds = 0;
  // The builder runs only when the key has no tile, so an unchanged count means a cache hit.
  auto tile = [&](ImageId id, std::uint64_t index) {
    auto build = [&]() -> AtlasBuildResult {
      ++builds;
      return AtlasPixels::owned({DevicePixels(1), DevicePixels(1)}, std::vector<std::uint8_t>(4));
    };
    EXPECT_TRUE(atlas.get_or_insert_with(AtlasKey(RenderImageParams{id, index}), build));
  };
  tile(image.id(), 0);
  tile(image.id(), 1);
  tile(other.id(), 0);
  ASSERT_EQ(builds, 3);
  remove_image_tiles(atlas, image);
  // Looked up before the evicted frames, so the count must still be 3; rebuilding both frames then
  // brings it to 5.
  tile(other.id(), 0);
  EXPECT_EQ(builds, 3) << "the other image keeps its tile";
  tile(image.id(), 0);
  tile(image.id(), 1);
  EXPECT_EQ(builds, 5) << "both frames were evicted";
}

}  // namespace
}  // namespace fendrel
