// Batches of a finished scene: the stated examples, and agreement with a plain
// merge of all lists on random scenes.
#include "fendrel/scene/batch_iterator.h"

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/scene/scene.h"
#include "support/scene_builders.h"

namespace fendrel {
namespace {

using testing::backdrop;
using testing::monochrome;
using testing::polychrome;
using testing::quad;
using testing::rect;
using testing::shadow;
using testing::tile;
using testing::triangle;
using testing::underline;

// Drains a fresh iterator. The scene must already be finished, as both tests ensure, because start
// and end index the lists as they stand when read.
std::vector<PrimitiveBatch> all_batches(const Scene& scene) {
  std::vector<PrimitiveBatch> batches;
  BatchIterator iterator = scene.batches();
  while (auto batch = iterator.next())
    batches.push_back(*batch);
  // One more call past the end shows that exhaustion lasts: a caller that polls again gets an
  // empty optional, not a restart.
  EXPECT_FALSE(iterator.next().has_value()) << "none again after the end";
  return batches;
}

// The range is half open, so start 0 and end 2 cover records 0 and 1 of that kind's own list.
// Kinds without a tile leave the texture empty.
PrimitiveBatch batch(PrimitiveKind kind, std::uint32_t start, std::uint32_t end,
                     std::optional<AtlasTextureId> texture = std::nullopt) {
  return {kind, start, end, texture};
}

TEST(BatchIteratorTest, Examples) {
  struct Case {
    // A plain function pointer, so the painting lambdas cannot capture anything.
    void (*paint)(Scene&);
    std::vector<PrimitiveBatch> batches;
    const char* why;
  };
  constexpr AtlasTextureId first_texture{1, AtlasTextureKind::Monochrome};
  constexpr AtlasTextureId second_texture{2, AtlasTextureKind::Monochrome};
  const Case cases[] = {
      {[](Scene&) {}, {}, "an empty scene"},
      {[](Scene& scene) {
         scene.insert_primitive(quad(rect(0, 0, 10, 10)));    // 1
         scene.insert_primitive(quad(rect(50, 0, 10, 10)));   // 1
         scene.insert_primitive(shadow(rect(0, 0, 10, 10)));  // 2
         scene.insert_primitive(quad(rect(50, 0, 10, 10)));   // 2
       },
       {batch(PrimitiveKind::Quad, 0, 2), batch(PrimitiveKind::Shadow, 0, 1), batch(PrimitiveKind::Quad, 2, 3)},
       "quads 1, 1, 2 and a shadow of order 2: the shadow's kind comes first at order 2"},
      {[](Scene& scene) {
         // No two boxes overlap, so only the kind separates the records. Painting alternates four
         // times, yet each kind forms a single run.
         scene.insert_primitive(quad(rect(0, 0, 10, 10)));
         scene.insert_primitive(triangle(rect(20, 0, 10, 10)));
         scene.insert_primitive(quad(rect(40, 0, 10, 10)));
         scene.insert_primitive(triangle(rect(60, 0, 10, 10)));
       },
       {batch(PrimitiveKind::Quad, 0, 2), batch(PrimitiveKind::Path, 0, 2)},
       "quads and paths all of order 1"},
      {[](Scene& scene) {
         // Within one order the sprites are sorted by tile id, so ids 3, 5, 2, 7 become 2, 3, 5, 7
         // with textures 1, 1, 2, 1. That gives the ranges 0–2, 2–3 and 3–4; paint order would
         // have given 0–1, 1–2 and 2–4.
         scene.insert_primitive(monochrome(rect(0, 0, 5, 5), tile(1, 3)));
         scene.insert_primitive(monochrome(rect(10, 0, 5, 5), tile(2, 5)));
         scene.insert_primitive(monochrome(rect(20, 0, 5, 5), tile(1, 2)));
         scene.insert_primitive(monochrome(rect(30, 0, 5, 5), tile(1, 7)));
       },
       {batch(PrimitiveKind::MonochromeSprite, 0, 2, first_texture),
        batch(PrimitiveKind::MonochromeSprite, 2, 3, second_texture),
        batch(PrimitiveKind::MonochromeSprite, 3, 4, first_texture)},
       "sprites of one order from two textures: a batch at each change of texture"},
      {[](Scene& scene) {
         // Without the backdrop the two quads would be neighbours in the merge and share the range
         // 0–2, although their orders differ.
         scene.insert_primitive(quad(rect(0, 0, 10, 10)));         // 1
         scene.insert_primitive(backdrop(rect(0, 0, 10, 10), 1));  // 2
         scene.insert_primitive(quad(rect(0, 0, 10, 10)));         // 3
       },
       {batch(PrimitiveKind::Quad, 0, 1), batch(PrimitiveKind::Quad, 1, 2)},
       "a backdrop between quads splits them and yields no batch"},
      {[](Scene& scene) { scene.insert_primitive(backdrop(rect(0, 0, 10, 10), 0)); },
       {},
       "backdrops alone yield nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scene scene;
    c.paint(scene);
    scene.finish();
    EXPECT_EQ(all_batches(scene), c.batches);
  }
}

// One record of any kind, flattened for the merge. The index is its position in its own kind's
// finished list, not its paint position.
struct DrawnItem {
  DrawOrder order;
  std::size_t kind;
  std::uint32_t index;
  std::optional<AtlasTextureId> texture;
};

template <class P>
void collect(std::span<const P> items, PrimitiveKind kind, std::vector<DrawnItem>& out) {
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    std::optional<AtlasTextureId> texture;
    // Only record types with a tile member compile the assignment; for the others the texture
    // stays empty, which also compares equal within a run.
    if constexpr (requires { items[i].tile; })
      texture = items[i].tile.texture_id;
    out.push_back({items[i].order, static_cast<std::size_t>(kind), i, texture});
  }
}

// Everything merged by (order, kind); a run ends at any change of kind or
// texture, and at every backdrop.
std::vector<PrimitiveBatch> reference_batches(const Scene& scene) {
  std::vector<DrawnItem> all;
  collect(scene.shadows(), PrimitiveKind::Shadow, all);
  collect(scene.quads(), PrimitiveKind::Quad, all);
  collect(scene.paths(), PrimitiveKind::Path, all);
  collect(scene.underlines(), PrimitiveKind::Underline, all);
  collect(scene.monochrome_sprites(), PrimitiveKind::MonochromeSprite, all);
  collect(scene.polychrome_sprites(), PrimitiveKind::PolychromeSprite, all);
  collect(scene.backdrops(), PrimitiveKind::Backdrop, all);
  // Ties on order fall back to the numeric value of the kind. The sort must be stable: records
  // equal in both keep their list order, so indices within a run stay consecutive.
  std::stable_sort(all.begin(), all.end(), [](const DrawnItem& a, const DrawnItem& b) {
    return a.order != b.order ? a.order < b.order : a.kind < b.kind;
  });
  std::vector<PrimitiveBatch> batches;
  // False until the first batch exists, which keeps back() from being called on an empty vector.
  bool open = false;
  for (const DrawnItem& e : all) {
    auto kind = static_cast<PrimitiveKind>(e.kind);
    if (kind == PrimitiveKind::Backdrop) {
      // Closing the run makes the next record start a new batch even if its kind and texture match
      // the last one.
      open = false;
      continue;
    }
    // Order is deliberately absent here: quads of orders 1 and 2 with nothing between them share
    // one batch.
    if (open && batches.back().kind == kind && batches.back().texture_id == e.texture) {
      batches.back().end = e.index + 1;
      continue;
    }
    batches.push_back({kind, e.index, e.index + 1, e.texture});
    open = true;
  }
  return batches;
}

TEST(BatchIteratorTest, AgreesWithMergedLists) {
  for (unsigned seed : {7u, 8u, 9u, 10u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(0, 200);
    std::uniform_int_distribution<int> choice(0, 9);
    Scene scene;
    // Counts unmatched pushes so that a pop is drawn only when a layer is open. Layers left over
    // at the end stay open through finish.
    int open_layers = 0;
    for (int i = 0; i < 300; ++i) {
      auto r = rect(position(random), position(random), 20, 20);
      switch (choice(random)) {
        case 0: scene.insert_primitive(shadow(r)); break;
        case 1: scene.insert_primitive(quad(r)); break;
        case 2: scene.insert_primitive(triangle(r)); break;
        case 3: scene.insert_primitive(underline(r)); break;
        case 4: scene.insert_primitive(monochrome(r, tile(1 + random() % 3, random() % 5))); break;
        case 5: scene.insert_primitive(polychrome(r, tile(1 + random() % 2, random() % 4))); break;
        case 6: scene.insert_primitive(backdrop(r, static_cast<std::uint8_t>(random() % 2))); break;
        case 7:
          scene.push_layer(r);
          ++open_layers;
          break;
        case 8:
          if (open_layers > 0) {
            scene.pop_layer();
            --open_layers;
          }
          break;
        default: scene.insert_primitive(quad(r)); break;
      }
    }
    scene.finish();
    // Both sides read the same finished lists, so this checks the merging and the cutting into
    // runs, not the orders given on insertion.
    EXPECT_EQ(all_batches(scene), reference_batches(scene));
  }
}

}  // namespace
}  // namespace fendrel
