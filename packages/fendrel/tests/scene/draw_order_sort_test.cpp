// Sorting through a spare list, the record of where each record moved, and
// paint operations that keep naming their records across `finish`.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/scene/draw_order_sort.h"
#include "fendrel/scene/scene.h"
#include "support/scene_builders.h"

namespace fendrel {
namespace {

// Orders in paint order for one list, by a repeating pattern or a formula.
struct OrderPattern {
  std::vector<DrawOrder> repeat;  // repeated until `count` records
  std::size_t count;
  std::uint32_t tiles;  // sprites' tile ids cycle through 1..tiles
  const char* why;
};

std::vector<DrawOrder> orders_of_pattern(const OrderPattern& pattern) {
  std::vector<DrawOrder> orders;
  for (std::size_t i = 0; i < pattern.count; ++i)
    orders.push_back(pattern.repeat[i % pattern.repeat.size()]);
  return orders;
}

const OrderPattern k_sort_patterns[] = {
    {{1, 2, 2, 2, 2}, 1000, 3, "a fill then four border bands per cell"},
    {{1, 1, 2, 3}, 999, 1, "already in order within each repeat"},
    {{1, 2, 3, 4, 5, 6}, 6, 2, "already in order"},
    {{9, 8, 7, 6, 5, 4, 3, 2, 1}, 40, 4, "descending runs"},
    {{4}, 300, 5, "one order, tiles only"},
    {{3, 4000000000u, 1, 4000000001u}, 200, 3, "orders past the counting bound"},
    {{2, 1}, 1, 2, "a single record"},
    {{1}, 0, 1, "empty"},
    {{5, 1, 5, 2, 5, 3}, 2000, 7, "a high order between growing ones (the spare grows)"},
};

// Records that carry their paint position, sorted with one spare and one
// buffer across all patterns, against a stable sort; `moved` must send each
// old position to where its record now lies.
TEST(DrawOrderSortTest, SpareSortMatchesStableSort) {
  DrawOrderSortBuffer buffer;
  std::vector<Quad> spare_quads;
  std::vector<MonochromeSprite> spare_sprites;
  std::vector<std::uint32_t> moved;
  for (const OrderPattern& pattern : k_sort_patterns) {
    SCOPED_TRACE(pattern.why);
    const std::vector<DrawOrder> orders = orders_of_pattern(pattern);
    std::vector<Quad> quads;
    std::vector<MonochromeSprite> sprites;
    for (std::size_t i = 0; i < orders.size(); ++i) {
      Quad q = testing::quad(testing::rect(0, 0, 1, 1));
      q.order = orders[i];
      q.border_style = static_cast<std::uint32_t>(i);
      quads.push_back(q);
      MonochromeSprite sprite =
          testing::monochrome(testing::rect(0, 0, 1, 1), testing::tile(1, 1 + static_cast<std::uint32_t>(i * 7) % pattern.tiles));
      sprite.order = orders[i];
      sprite.pad = static_cast<std::uint32_t>(i);
      sprites.push_back(sprite);
    }
    std::vector<Quad> expected_quads = quads;
    std::stable_sort(expected_quads.begin(), expected_quads.end(),
                     [](const Quad& a, const Quad& b) { return a.order < b.order; });
    std::vector<MonochromeSprite> expected_sprites = sprites;
    std::stable_sort(expected_sprites.begin(), expected_sprites.end(),
                     [](const auto& a, const auto& b) { return draw_order_key(a) < draw_order_key(b); });
    const bool quads_in_order = std::ranges::equal(quads, expected_quads, {}, &Quad::border_style, &Quad::border_style);
    const bool sprites_in_order =
        std::ranges::equal(sprites, expected_sprites, {}, &MonochromeSprite::pad, &MonochromeSprite::pad);

    // Twice: the second sort of the sorted list must change nothing.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first sort" : "sorted again");
      moved.assign(3, 77);
      const bool quads_moved = sort_by_draw_order(quads, spare_quads, buffer, &moved);
      EXPECT_EQ(quads_moved, round == 0 && !quads_in_order);
      ASSERT_EQ(quads.size(), expected_quads.size());
      for (std::size_t i = 0; i < quads.size(); ++i)
        ASSERT_EQ(quads[i].border_style, expected_quads[i].border_style) << "quad at " << i;
      if (quads_moved) {
        ASSERT_EQ(moved.size(), quads.size());
        for (std::uint32_t old = 0; old < moved.size(); ++old)
          ASSERT_EQ(quads[moved[old]].border_style, old) << "quad painted at " << old;
      } else {
        EXPECT_EQ(moved, (std::vector<std::uint32_t>{77, 77, 77})) << "an ordered list reports no moves";
      }

      const bool sprites_moved = sort_by_draw_order(sprites, spare_sprites, buffer, &moved);
      EXPECT_EQ(sprites_moved, round == 0 && !sprites_in_order);
      ASSERT_EQ(sprites.size(), expected_sprites.size());
      for (std::size_t i = 0; i < sprites.size(); ++i)
        ASSERT_EQ(sprites[i].pad, expected_sprites[i].pad) << "sprite at " << i;
      if (sprites_moved) {
        ASSERT_EQ(moved.size(), sprites.size());
        for (std::uint32_t old = 0; old < moved.size(); ++old)
          ASSERT_EQ(sprites[moved[old]].pad, old) << "sprite painted at " << old;
      }
    }
  }
}

// The in-place sort, for records that own storage, reports its moves the same way.
TEST(DrawOrderSortTest, InPlaceSortReportsMoves) {
  DrawOrderSortBuffer buffer;
  std::vector<std::uint32_t> moved;
  for (const OrderPattern& pattern : k_sort_patterns) {
    SCOPED_TRACE(pattern.why);
    const std::vector<DrawOrder> orders = orders_of_pattern(pattern);
    std::vector<Path<ScaledPixels>> paths;
    for (std::size_t i = 0; i < orders.size(); ++i) {
      Path<ScaledPixels> path = testing::triangle(testing::rect(0, 0, 1, 1));
      path.order = orders[i];
      path.id = i;
      paths.push_back(path);
    }
    std::vector<Path<ScaledPixels>> expected = paths;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    moved.clear();
    const bool any = sort_by_draw_order(paths, buffer, &moved);
    ASSERT_EQ(paths.size(), expected.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      ASSERT_EQ(paths[i].id, expected[i].id) << "path at " << i;
      ASSERT_EQ(paths[i].vertices.size(), 3u) << "path at " << i << " kept its vertices";
    }
    if (any) {
      ASSERT_EQ(moved.size(), paths.size());
      for (std::size_t old = 0; old < moved.size(); ++old)
        ASSERT_EQ(paths[moved[old]].id, old) << "path painted at " << old;
    } else {
      EXPECT_TRUE(moved.empty());
    }
  }
}

// What each paint operation recorded, read back as (kind, marker, order).
struct RecordedPaint {
  PaintOperation::Kind kind;
  std::size_t primitive_index;  // the kind's alternative, for primitives
  std::uint64_t marker;
  DrawOrder order;

  friend bool operator==(const RecordedPaint&, const RecordedPaint&) = default;
};

std::vector<RecordedPaint> recorded_paints(const Scene& scene) {
  std::vector<RecordedPaint> out;
  for (const PaintOperation& operation : scene.paint_operations()) {
    std::optional<Primitive> primitive = scene.recorded_primitive(operation);
    if (!primitive) {
      out.push_back({operation.kind, 0, 0, 0});
      continue;
    }
    RecordedPaint paint{operation.kind, primitive->index(), 0, 0};
    std::visit(
        [&](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          paint.order = p.order;
          if constexpr (std::is_same_v<P, Quad>)
            paint.marker = p.border_style;
          else if constexpr (std::is_same_v<P, MonochromeSprite>)
            paint.marker = p.pad;
          else if constexpr (std::is_same_v<P, Path<ScaledPixels>>)
            paint.marker = p.id * 1000 + p.vertices.size();
          else if constexpr (std::is_same_v<P, Shadow>)
            paint.marker = p.pad;
        },
        *primitive);
    out.push_back(paint);
  }
  return out;
}

// Paints a grid of cells, each a shadow under a fill, four bands over it, a
// glyph on top and a path beside it, so that several lists are reordered.
void paint_sorting_grid(Scene& scene, int cells, std::uint32_t first_marker) {
  for (int cell = 0; cell < cells; ++cell) {
    const float x = static_cast<float>(cell % 10) * 20;
    const float y = static_cast<float>(cell / 10) * 10;
    std::uint32_t marker = first_marker + static_cast<std::uint32_t>(cell) * 10;
    Shadow under = testing::shadow(testing::rect(x, y, 20, 10));
    under.pad = marker++;
    scene.insert_primitive(under);
    Quad fill = testing::quad(testing::rect(x, y, 20, 10));
    fill.border_style = marker++;
    scene.insert_primitive(fill);
    const Bounds<ScaledPixels> bands[] = {testing::rect(x, y, 20, 2), testing::rect(x, y + 8, 20, 2),
                                          testing::rect(x, y, 2, 10), testing::rect(x + 18, y, 2, 10)};
    for (const Bounds<ScaledPixels>& band : bands) {
      Quad border = testing::quad(testing::rect(x, y, 20, 10), {band});
      border.border_style = marker++;
      scene.insert_primitive(border);
    }
    MonochromeSprite glyph = testing::monochrome(testing::rect(x + 5, y + 2, 5, 5),
                                                 testing::tile(1, 1 + static_cast<std::uint32_t>(cell) % 3));
    glyph.pad = marker++;
    scene.insert_primitive(glyph);
    if (cell % 3 == 0)
      scene.push_layer(testing::rect(x, y, 20, 10));
    scene.insert_primitive(testing::triangle(testing::rect(x + 2, y + 2, 4, 4)));
    if (cell % 3 == 0)
      scene.pop_layer();
  }
}

TEST(DrawOrderSortTest, PaintOperationsFollowTheirRecordsThroughFinish) {
  Scene scene;
  paint_sorting_grid(scene, 37, 0);
  const std::vector<RecordedPaint> before = recorded_paints(scene);
  scene.finish();
  EXPECT_EQ(recorded_paints(scene), before) << "finish leaves what each operation recorded alone";
  ASSERT_FALSE(std::ranges::is_sorted(before, {}, &RecordedPaint::order)) << "the grid must reorder its lists";

  // Painting goes on after a finish (and the scene is finished again): the
  // operations recorded before and after both still name their records.
  paint_sorting_grid(scene, 13, 100000);
  const std::vector<RecordedPaint> more = recorded_paints(scene);
  scene.finish();
  EXPECT_EQ(recorded_paints(scene), more);

  // Replaying everything paints the same records in the same order.
  Scene next;
  next.replay(0, scene.paint_operations().size(), scene);
  EXPECT_EQ(recorded_paints(next), more);
  next.finish();
  EXPECT_EQ(recorded_paints(next), more);

  // After a clear the storage is reused and nothing old shows through.
  scene.clear();
  paint_sorting_grid(scene, 5, 500000);
  const std::vector<RecordedPaint> small = recorded_paints(scene);
  scene.finish();
  EXPECT_EQ(recorded_paints(scene), small);
  EXPECT_EQ(scene.quads().size(), 25u);
}

}  // namespace
}  // namespace fendrel
