// Sprite atlases: keys and their texture kinds, the headless atlas's tile
// identities, and the bookkeeping of `AtlasState` over a recording store.
#include "fendrel/scene/atlas.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Checks how atlases cache tiles by key: a key is built on first request, answered from the cache
// afterwards, and built again once removed or cleared. Build stands in for the rasteriser and
// counts its calls, which makes a cache hit visible as a count that does not move. The headless
// atlas is tested through the ids it hands out, while AtlasState is tested through a backend that
// writes each request to a log owned by the test. Key tests come first because lookups depend on
// equality and hashing agreeing.
RenderGlyphParams glyph(std::uint32_t id = 7) {
  RenderGlyphParams params;
  params.font_id = {3};
  params.glyph_id = {id};
  params.font_size = px(14);
  params.scale_factor = 2;
  return params;
}

Size<DevicePixels> size(int width, int height) { return {DevicePixels(width), DevicePixels(height)}; }

// A build callback that counts its calls and answers with pixels of `size`,
// nothing, or an error.
struct Build {
  enum class Answer { Pixels, Nothing, Error };
  Answer answer = Answer::Pixels;
  // 4 times 5 gives 20, the number of bytes the Pixels answer returns.
  Size<DevicePixels> pixels_size = size(4, 5);
  // The tests read this on their own object, so the atlas has to call the builder through a
  // reference; counting on a copy would leave it at 0.
  int calls = 0;

  AtlasBuildResult operator()() {
    ++calls;
    switch (answer) {
      case Answer::Pixels:
        return AtlasPixels::owned(pixels_size, std::vector<std::uint8_t>(20, 0xAB));
      case Answer::Nothing:
        return std::nullopt;
      case Answer::Error:
        return base::failure("no glyph raster");
    }
    // Each enumerator returns inside the switch. A new Answer needs its own case, because reaching
    // this line is undefined behaviour.
    std::unreachable();
  }
};

TEST(AtlasKeyTest, TextureKinds) {
  struct Case {
    AtlasKey key;
    AtlasTextureKind kind;
    const char* why;
  };
  RenderGlyphParams emoji = glyph();
  emoji.is_emoji = true;
  emoji.subpixel_rendering = true;
  RenderGlyphParams subpixel = glyph();
  subpixel.subpixel_rendering = true;
  const Case cases[] = {
      {glyph(), AtlasTextureKind::Monochrome, "plain glyph"},
      {subpixel, AtlasTextureKind::Subpixel, "subpixel glyph"},
      {emoji, AtlasTextureKind::Polychrome, "emoji wins over subpixel"},
      {RenderSvgParams{SharedString("icons/x.svg"), size(32, 32)}, AtlasTextureKind::Monochrome, "SVG"},
      {RenderImageParams{5, 1}, AtlasTextureKind::Polychrome, "image frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.key.texture_kind(), c.kind);
  }
}

TEST(AtlasKeyTest, EqualityAndHash) {
  RenderGlyphParams variant = glyph();
  variant.subpixel_variant.x = 2;
  EXPECT_NE(AtlasKey(glyph()), AtlasKey(variant));
  EXPECT_NE(AtlasKey(RenderImageParams{1, 2}), AtlasKey(RenderImageParams{2, 1}));
  EXPECT_EQ(AtlasKey(RenderSvgParams{SharedString("a.svg"), size(1, 2)}),
            AtlasKey(RenderSvgParams{SharedString("a.svg"), size(1, 2)}));

  RenderGlyphParams positive = glyph();
  positive.font_size = px(0);
  RenderGlyphParams negative = glyph();
  negative.font_size = px(-0.0f);
  EXPECT_EQ(AtlasKey(positive), AtlasKey(negative));
  // 0.0 and -0.0 compare equal but have different bits, so a hash over the raw bits would put
  // equal keys in different buckets and a lookup could miss a stored tile.
  EXPECT_EQ(AtlasKeyHash{}(positive), AtlasKeyHash{}(negative)) << "equal keys hash alike";

  RenderGlyphParams nan = glyph();
  nan.scale_factor = std::numeric_limits<float>::quiet_NaN();
  // NaN differs from itself, so even two keys made from the same params are unequal.
  EXPECT_NE(AtlasKey(nan), AtlasKey(nan)) << "a NaN key equals no key";
}

TEST(HeadlessAtlasTest, TilesAndIds) {
  HeadlessAtlas atlas;
  Build build;
  auto first = atlas.get_or_insert_with(glyph(1), build);
  ASSERT_TRUE(first && first->has_value());
  // Texture and tile ids come from one running counter: the first tile takes 1 and 2, the image 3
  // and 4, and the rebuilt glyph 5 and 6.
  EXPECT_EQ((*first)->texture_id, (AtlasTextureId{1, AtlasTextureKind::Monochrome}));
  EXPECT_EQ((*first)->tile_id, 2u);
  EXPECT_EQ((*first)->padding, 0u);
  EXPECT_EQ((*first)->bounds, (Bounds<DevicePixels>{{}, size(4, 5)}));

  // A repeated request has to return the stored tile, ids included, and so uses up no numbers from
  // the counter.
  auto again = atlas.get_or_insert_with(glyph(1), build);
  EXPECT_EQ(build.calls, 1) << "asking twice builds once";
  EXPECT_EQ(**again, **first);

  auto image = atlas.get_or_insert_with(RenderImageParams{9, 0}, build);
  EXPECT_EQ((*image)->texture_id, (AtlasTextureId{3, AtlasTextureKind::Polychrome}));
  EXPECT_EQ((*image)->tile_id, 4u);

  atlas.remove(glyph(1));
  atlas.remove(glyph(99));  // absent: nothing happens
  // Of the two stored keys the glyph is gone and the image remains; removing the absent glyph(99)
  // must not lower the count.
  EXPECT_EQ(atlas.tile_count(), 1u);
  auto rebuilt = atlas.get_or_insert_with(glyph(1), build);
  EXPECT_EQ(build.calls, 3);
  EXPECT_EQ((*rebuilt)->texture_id.index, 5u) << "ids are not handed out again";
  EXPECT_EQ((*rebuilt)->tile_id, 6u);
}

TEST(HeadlessAtlasTest, NothingStoredWithoutPixels) {
  struct Case {
    Build::Answer answer;
    const char* why;
  };
  for (const Case& c : {Case{Build::Answer::Nothing, "nothing to draw"}, Case{Build::Answer::Error, "an error"}}) {
    SCOPED_TRACE(c.why);
    // A new atlas for each row restarts the counter, which the tile id of 2 at the end of the loop
    // relies on.
    HeadlessAtlas atlas;
    Build build;
    build.answer = c.answer;
    auto result = atlas.get_or_insert_with(glyph(), build);
    // An error and "nothing to draw" arrive on different layers: the first fails the outer result,
    // the second succeeds with an empty optional inside.
    if (c.answer == Build::Answer::Error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, "no glyph raster");
    } else {
      ASSERT_TRUE(result);
      EXPECT_FALSE(result->has_value());
    }
    EXPECT_EQ(atlas.tile_count(), 0u);
    build.answer = Build::Answer::Pixels;
    auto later = atlas.get_or_insert_with(glyph(), build);
    EXPECT_EQ(build.calls, 2) << "the next request builds again";
    EXPECT_EQ((*later)->tile_id, 2u) << "no ids were spent";
  }
}

// Records what the state asks of its store; can be told to fail.
class RecordingBackend final : public AtlasBackend {
 public:
  // Kept apart from the backend because AtlasState takes ownership of that. The log has to be
  // declared before the state so that it outlives the reference the backend holds.
  struct Log {
    std::vector<AtlasTextureKind> inserted_kinds;
    std::vector<std::vector<std::uint8_t>> inserted_bytes;
    // Addresses are recorded for comparison only, to show whether bytes were copied on the way;
    // owned pixels may be gone by the time the log is read.
    std::vector<const std::uint8_t*> inserted_data;
    std::vector<AtlasTile> removed;
    bool fail = false;
    int resets = 0;
  };

  explicit RecordingBackend(Log& log) : m_log(log) {}

  base::Result<AtlasTile> insert(AtlasTextureKind kind, Size<DevicePixels> tile_size,
                                 std::span<const std::uint8_t> bytes) override {
    // Fails before anything is recorded, so a refused insert leaves the log unchanged and uses up
    // no tile id.
    if (m_log.fail)
      return base::failure("atlas texture full");
    m_log.inserted_kinds.push_back(kind);
    m_log.inserted_bytes.emplace_back(bytes.begin(), bytes.end());
    m_log.inserted_data.push_back(bytes.data());
    AtlasTile tile;
    tile.texture_id = {0, kind};
    // The kind has already been pushed, so ids start at 1 and follow the order of insertion. They
    // keep rising after a clear, as the log is not emptied.
    tile.tile_id = static_cast<TileId>(m_log.inserted_kinds.size());
    tile.bounds = {{}, tile_size};
    return tile;
  }
  void remove(const AtlasTile& tile) override { m_log.removed.push_back(tile); }

 private:
  Log& m_log;
};

TEST(AtlasStateTest, StoreSeesKindsBytesAndRemovals) {
  RecordingBackend::Log log;
  AtlasState state(std::make_unique<RecordingBackend>(log));
  RenderGlyphParams emoji = glyph();
  emoji.is_emoji = true;
  emoji.subpixel_rendering = true;

  Build build;
  ASSERT_TRUE(state.get_or_insert_with(emoji, build));
  ASSERT_TRUE(state.get_or_insert_with(RenderSvgParams{SharedString("a.svg"), size(8, 8)}, build));
  const std::vector<std::uint8_t> frame = {1, 2, 3, 4};
  // The pixels only refer to frame, which therefore has to stay alive and unchanged while the
  // insert runs.
  auto borrowed = [&]() -> AtlasBuildResult { return AtlasPixels::borrowed(size(1, 1), frame); };
  ASSERT_TRUE(state.get_or_insert_with(RenderImageParams{1, 0}, borrowed));

  EXPECT_EQ(log.inserted_kinds, (std::vector<AtlasTextureKind>{AtlasTextureKind::Polychrome,
                                                               AtlasTextureKind::Monochrome,
                                                               AtlasTextureKind::Polychrome}));
  EXPECT_EQ(log.inserted_bytes[0], std::vector<std::uint8_t>(20, 0xAB));
  EXPECT_EQ(log.inserted_data[2], frame.data()) << "borrowed bytes reach the store uncopied";

  state.remove(RenderImageParams{2, 0});
  EXPECT_TRUE(log.removed.empty()) << "an absent key leaves the store untouched";
  state.remove(RenderImageParams{1, 0});
  ASSERT_EQ(log.removed.size(), 1u);
  // The image was the third insert, so its id is 3; this shows that the backend is given the
  // stored tile and not just some tile of the same kind.
  EXPECT_EQ(log.removed[0].tile_id, 3u);
  EXPECT_EQ(state.tile_count(), 2u);
}

TEST(AtlasStateTest, FailuresAndClear) {
  RecordingBackend::Log log;
  AtlasState state(std::make_unique<RecordingBackend>(log));
  Build build;

  log.fail = true;
  auto failed = state.get_or_insert_with(glyph(), build);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "atlas texture full");
  EXPECT_EQ(state.tile_count(), 0u);

  log.fail = false;
  auto first = state.get_or_insert_with(glyph(), build);
  // One call for the failed attempt and one for the retry: the pixels of a failed insert are not
  // kept for later.
  EXPECT_EQ(build.calls, 2) << "a failed insert is tried again";
  auto same = state.get_or_insert_with(glyph(), build);
  EXPECT_EQ(build.calls, 2);
  EXPECT_EQ(**same, **first);

  // The callback is given the backend so that a store can be reset as a whole; here it only counts
  // that it ran once.
  state.clear([&](AtlasBackend&) { ++log.resets; });
  EXPECT_EQ(log.resets, 1);
  EXPECT_EQ(state.tile_count(), 0u);
  auto fresh = state.get_or_insert_with(glyph(), build);
  EXPECT_EQ(build.calls, 3) << "cleared keys build again";
  // The first successful insert got id 1 and this one gets 2, so a tile handed out before the
  // clear cannot be mistaken for the new one.
  EXPECT_NE((*fresh)->tile_id, (*first)->tile_id);
}

}  // namespace
}  // namespace fendrel
