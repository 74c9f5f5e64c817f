// The GPU atlas's texture store and its skyline packer: tiles never overlap,
// pages of small tiles grow to the largest texture and then multiply, a
// large tile gets a page of its own size, and bad input is
// refused with a reason. No GPU is needed: the store only keeps memory copies.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/gles/atlas.h"
#include "fendrel/gles/renderer.h"
#include "fendrel/gles/skyline_packer.h"
#include "fendrel/gles/sprite_atlas.h"

namespace fendrel::gles {
namespace {

Size<DevicePixels> size(std::int32_t width, std::int32_t height) { return {DevicePixels(width), DevicePixels(height)}; }

std::vector<std::uint8_t> bytes(Size<DevicePixels> size, std::size_t per_pixel, std::uint8_t value = 7) {
  return std::vector<std::uint8_t>(
      static_cast<std::size_t>(size.width.value()) * static_cast<std::size_t>(size.height.value()) * per_pixel, value);
}

bool overlap(const Bounds<DevicePixels>& a, const Bounds<DevicePixels>& b) {
  return a.origin.x < b.right() && b.origin.x < a.right() && a.origin.y < b.bottom() && b.origin.y < a.bottom();
}

TEST(SkylinePacker, PlacesRectanglesLowestFirstWithoutOverlap) {
  SkylinePacker packer(64, 64);
  std::vector<Bounds<DevicePixels>> placed;
  const std::pair<int, int> sizes[] = {{20, 10}, {30, 5}, {10, 30}, {14, 14}, {64, 8}, {5, 5}, {40, 12}};
  for (auto [w, h] : sizes) {
    std::optional<SkylinePacker::Position> at = packer.pack(w, h);
    ASSERT_TRUE(at) << w << "×" << h;
    Bounds<DevicePixels> bounds{{DevicePixels(at->x), DevicePixels(at->y)}, size(w, h)};
    EXPECT_LE(bounds.right().value(), 64);
    EXPECT_LE(bounds.bottom().value(), 64);
    for (const Bounds<DevicePixels>& other : placed)
      EXPECT_FALSE(overlap(bounds, other)) << w << "×" << h;
    placed.push_back(bounds);
  }
  // The first two share the bottom row.
  EXPECT_EQ(placed[0].origin.y.value(), 0);
  EXPECT_EQ(placed[1].origin.y.value(), 0);
  EXPECT_EQ(placed[1].origin.x.value(), 20);
}

TEST(SkylinePacker, RefusesWhatDoesNotFitAndGrows) {
  SkylinePacker packer(16, 16);
  EXPECT_FALSE(packer.pack(17, 1));
  EXPECT_FALSE(packer.pack(0, 4));
  ASSERT_TRUE(packer.pack(16, 16));
  EXPECT_FALSE(packer.pack(1, 1));
  packer.grow(32, 32);
  std::optional<SkylinePacker::Position> right = packer.pack(16, 16);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->x, 16);
  EXPECT_EQ(right->y, 0);
  packer.clear();
  std::optional<SkylinePacker::Position> again = packer.pack(32, 32);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->x, 0);
}

TEST(GlesAtlas, TilesOfOneKindShareAPageAndCopyTheirBytes) {
  Atlas atlas(4096);
  Size<DevicePixels> glyph = size(10, 12);
  base::Result<AtlasTile> first = atlas.insert(AtlasTextureKind::Monochrome, glyph, bytes(glyph, 1, 9));
  base::Result<AtlasTile> second = atlas.insert(AtlasTextureKind::Monochrome, glyph, bytes(glyph, 1, 3));
  base::Result<AtlasTile> colour = atlas.insert(AtlasTextureKind::Polychrome, glyph, bytes(glyph, 4));
  ASSERT_TRUE(first && second && colour);
  EXPECT_EQ(first->texture_id, (AtlasTextureId{0, AtlasTextureKind::Monochrome}));
  EXPECT_EQ(second->texture_id, first->texture_id);
  EXPECT_EQ(colour->texture_id, (AtlasTextureId{0, AtlasTextureKind::Polychrome}));
  EXPECT_NE(first->tile_id, second->tile_id);
  EXPECT_FALSE(overlap(first->bounds, second->bounds));
  // Tiles keep a gap so that filtering never reads a neighbour.
  EXPECT_GE(second->bounds.origin.x.value(), first->bounds.right().value() + 1);

  Atlas::Page& page = atlas.pages(AtlasTextureKind::Monochrome)[0];
  EXPECT_EQ(page.size(), size(Atlas::k_initial_page_size, Atlas::k_initial_page_size));
  auto at = [&](const AtlasTile& tile, int x, int y) {
    return page.pixels[static_cast<std::size_t>((tile.bounds.origin.y.value() + y) * page.packer.width() +
                                                tile.bounds.origin.x.value() + x)];
  };
  EXPECT_EQ(at(*first, 9, 11), 9);
  EXPECT_EQ(at(*second, 0, 0), 3);
  ASSERT_TRUE(page.dirty);
  EXPECT_TRUE(page.resized);
}

TEST(GlesAtlas, PagesOfSmallTilesGrowToTheLargestTextureThenMultiply) {
  Atlas atlas(512);
  // Each tile (with its gap) fills more than half a starting page a side, so
  // the page holds one, then four once doubled to the largest texture.
  Size<DevicePixels> small = size(200, 200);
  std::vector<AtlasTile> tiles;
  for (int i = 0; i < 5; ++i) {
    base::Result<AtlasTile> tile = atlas.insert(AtlasTextureKind::Polychrome, small, bytes(small, 4));
    ASSERT_TRUE(tile) << tile.error().message;
    tiles.push_back(*tile);
  }
  std::span<Atlas::Page> pages = atlas.pages(AtlasTextureKind::Polychrome);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), size(512, 512));
  EXPECT_EQ(pages[1].size(), size(Atlas::k_initial_page_size, Atlas::k_initial_page_size));
  EXPECT_EQ(pages[0].pixels.size(), 512u * 512u * 4u);
  EXPECT_EQ(tiles[3].texture_id.index, 0u);
  EXPECT_EQ(tiles[4].texture_id.index, 1u);
  EXPECT_NE(pages[0].serial, pages[1].serial);
  // Growing kept what the page held.
  EXPECT_EQ(pages[0].pixels[0], 7);

  // A page whose tiles are all gone starts over, at its size.
  for (int i = 0; i < 4; ++i)
    atlas.remove(tiles[static_cast<std::size_t>(i)]);
  base::Result<AtlasTile> reused = atlas.insert(AtlasTextureKind::Polychrome, small, bytes(small, 4));
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->texture_id.index, 0u);
  EXPECT_EQ(reused->bounds.origin.x.value(), 0);
  EXPECT_EQ(reused->bounds.origin.y.value(), 0);
  EXPECT_EQ(atlas.pages(AtlasTextureKind::Polychrome)[0].size(), size(512, 512));

  atlas.reset();
  EXPECT_TRUE(atlas.pages(AtlasTextureKind::Polychrome).empty());
}

// A picture larger than a starting page gets a page of its own size (not
// the next power of two a side, which for a 2560 × 1440 picture held 4096 ×
// 4096 pixels twice over), which never grows for the tiles after it and
// gives its pixels back once the picture is gone.
TEST(GlesAtlas, ALargeTileGetsAPageOfItsOwnSize) {
  Atlas atlas(8192);
  Size<DevicePixels> small = size(200, 200);
  ASSERT_TRUE(atlas.insert(AtlasTextureKind::Polychrome, small, bytes(small, 4)));
  Size<DevicePixels> picture = size(2560, 1440);
  base::Result<AtlasTile> large = atlas.insert(AtlasTextureKind::Polychrome, picture, bytes(picture, 4, 9));
  ASSERT_TRUE(large) << large.error().message;
  EXPECT_EQ(large->texture_id.index, 1u);
  std::span<Atlas::Page> pages = atlas.pages(AtlasTextureKind::Polychrome);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), size(Atlas::k_initial_page_size, Atlas::k_initial_page_size));
  EXPECT_EQ(pages[1].size(), size(2561, 1441));
  EXPECT_EQ(pages[1].pixels.size(), std::size_t{2561} * 1441 * 4);
  EXPECT_EQ(pages[1].pixels[(std::size_t{1439} * 2561 + 2559) * 4], 9);

  // A second picture of the same size does not double the first one's page.
  base::Result<AtlasTile> second = atlas.insert(AtlasTextureKind::Polychrome, picture, bytes(picture, 4));
  ASSERT_TRUE(second);
  pages = atlas.pages(AtlasTextureKind::Polychrome);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(second->texture_id.index, 2u);
  EXPECT_EQ(pages[1].size(), size(2561, 1441));

  // Small tiles that no longer fit the first page go to a new one of their
  // own kind, not into the pictures' pages.
  Size<DevicePixels> wide = size(255, 200);
  base::Result<AtlasTile> after = atlas.insert(AtlasTextureKind::Polychrome, wide, bytes(wide, 4));
  ASSERT_TRUE(after);
  pages = atlas.pages(AtlasTextureKind::Polychrome);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(after->texture_id.index, 3u);
  EXPECT_EQ(pages[3].size(), size(Atlas::k_initial_page_size, Atlas::k_initial_page_size));

  // The first picture gone, its page holds a starting page's pixels in the
  // same place, as a new page for the renderer to upload.
  const std::uint64_t serial = pages[1].serial;
  atlas.remove(*large);
  pages = atlas.pages(AtlasTextureKind::Polychrome);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[1].size(), size(Atlas::k_initial_page_size, Atlas::k_initial_page_size));
  EXPECT_EQ(pages[1].pixels.size(),
            std::size_t{Atlas::k_initial_page_size} * Atlas::k_initial_page_size * 4);
  EXPECT_NE(pages[1].serial, serial);
  EXPECT_TRUE(pages[1].resized);
  EXPECT_EQ(pages[2].size(), size(2561, 1441));
  // It takes small tiles again.
  base::Result<AtlasTile> refill = atlas.insert(AtlasTextureKind::Polychrome, wide, bytes(wide, 4));
  ASSERT_TRUE(refill);
  EXPECT_EQ(refill->texture_id.index, 1u);
}

TEST(GlesAtlas, RefusesBadTilesWithAReason) {
  Atlas atlas(256);
  struct Case {
    Size<DevicePixels> size;
    std::size_t byte_count;
    const char* message;
  };
  const Case cases[] = {
      {size(0, 5), 0, "a sprite of 0×5 pixels has nothing to store"},
      {size(300, 5), 300 * 5, "a sprite of 300×5 pixels exceeds the largest texture (256 pixels a side)"},
      {size(4, 4), 15, "a sprite of 4×4 pixels came with 15 bytes instead of 16"},
  };
  for (const Case& c : cases) {
    base::Result<AtlasTile> tile =
        atlas.insert(AtlasTextureKind::Monochrome, c.size, std::vector<std::uint8_t>(c.byte_count));
    ASSERT_FALSE(tile) << c.message;
    EXPECT_EQ(tile.error().message, c.message);
  }
  EXPECT_TRUE(atlas.pages(AtlasTextureKind::Monochrome).empty());
}

// Keys are placed once; a key of an emoji goes to a colour page.
TEST(SpriteAtlas, BuildsEachKeyOnceInItsKindsPage) {
  SpriteAtlas atlas(1024);
  int builds = 0;
  Size<DevicePixels> tile_size = size(4, 4);
  auto build = [&]() -> AtlasBuildResult {
    ++builds;
    return std::optional<AtlasPixels>(AtlasPixels::owned(tile_size, bytes(tile_size, 4)));
  };
  RenderGlyphParams emoji;
  emoji.is_emoji = true;
  emoji.subpixel_rendering = true;
  AtlasTileResult first = atlas.get_or_insert_with(AtlasKey(emoji), build);
  AtlasTileResult second = atlas.get_or_insert_with(AtlasKey(emoji), build);
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(**first, **second);
  EXPECT_EQ((*first)->texture_id.kind, AtlasTextureKind::Polychrome);
  atlas.clear();
  EXPECT_EQ(atlas.tile_count(), 0u);
  atlas.with_store([](Atlas& store) { EXPECT_TRUE(store.pages(AtlasTextureKind::Polychrome).empty()); });
}

// A loader that lacks the entry points is reported, not called.
TEST(Renderer, MissingEntryPointsAreAnError) {
  base::Result<std::unique_ptr<Renderer>> none = Renderer::create(nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no GL loader was given");
  base::Result<std::unique_ptr<Renderer>> empty = Renderer::create([](const char*) -> void* { return nullptr; });
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "the GL driver lacks the entry point glActiveTexture");
}

}  // namespace
}  // namespace fendrel::gles
