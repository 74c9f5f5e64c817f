// Inserting primitives into a scene: clipping, draw orders, layers, backdrops,
// path ids, the sort of `finish` and replaying recorded paint operations.
#include "fendrel/scene/scene.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/scene/draw_order_sort.h"
#include "fendrel/testing/expect_fatal.h"
#include "support/scene_builders.h"

namespace fendrel {
namespace {

using testing::backdrop;
using testing::monochrome;
using testing::quad;
using testing::rect;
using testing::tile;
using testing::triangle;

// Reads the orders by position in the quad list. The tests that call it before `finish` therefore
// see paint order, and those that call it afterwards see sorted order.
std::vector<DrawOrder> quad_orders(const Scene& scene) {
  std::vector<DrawOrder> orders;
  for (const Quad& q : scene.quads())
    orders.push_back(q.order);
  return orders;
}

TEST(SceneTest, ClipsAgainstTheContentMask) {
  struct Case {
    Bounds<ScaledPixels> bounds;
    Bounds<ScaledPixels> mask;
    bool kept;
    const char* why;
  };
  // Negative zero compares equal to zero but differs in its sign bit. A quad of that width has no
  // area and must be dropped like one of width 0.
  const float negative_zero = -0.0f;
  const Case cases[] = {
      {rect(0, 0, 10, 10), rect(0, 0, 100, 100), true, "wholly inside"},
      {rect(90, 90, 20, 20), rect(0, 0, 100, 100), true, "partly inside"},
      {rect(200, 0, 10, 10), rect(0, 0, 100, 100), false, "wholly outside"},
      {rect(100, 0, 10, 10), rect(0, 0, 100, 100), false, "touching the mask's edge: a line is left"},
      {rect(0, 100, 10, 10), rect(0, 0, 100, 100), false, "touching the mask's bottom edge"},
      {rect(5, 5, 0, 10), rect(0, 0, 100, 100), false, "zero width"},
      {rect(5, 5, negative_zero, 10), rect(0, 0, 100, 100), false, "negative zero width"},
      {rect(5, 5, 10, -3), rect(0, 0, 100, 100), false, "negative height"},
      {rect(0, 0, 10, 10), rect(0, 0, 0, 0), false, "empty mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scene scene;
    scene.insert_primitive(quad(c.bounds, {c.mask}));
    EXPECT_EQ(scene.quads().size(), c.kept ? 1u : 0u);
    // A dropped quad must leave no paint operation either, or a later replay would find an
    // operation with nothing drawn behind it.
    EXPECT_EQ(scene.paint_operations().size(), c.kept ? 1u : 0u);
    if (c.kept) {  // the mask is kept as given; clipping only decides and orders
      EXPECT_EQ(scene.quads()[0].content_mask.bounds, c.mask);
    }
  }
}

// A primitive's order is one more than the highest order among the earlier areas it overlaps, or 1
// if it overlaps none. Both sides of that comparison are clipped areas: in the fourth case the
// second quad starts at 0 but is masked to start at 20, past the first quad's edge at 10, so it
// gets order 1.
TEST(SceneTest, OrdersFromClippedBounds) {
  struct Case {
    std::vector<Quad> quads;
    std::vector<DrawOrder> orders;  // in paint order
    const char* why;
  };
  const Case cases[] = {
      {{quad(rect(0, 0, 10, 10))}, {1}, "the first primitive of a frame"},
      {{quad(rect(0, 0, 10, 10)), quad(rect(10, 0, 10, 10))}, {1, 1}, "touching only at an edge"},
      {{quad(rect(0, 0, 10, 10)), quad(rect(200, 0, 10, 10), {rect(0, 0, 100, 100)}), quad(rect(5, 5, 10, 10))},
       {1, 2},
       "a dropped primitive takes no order"},
      {{quad(rect(0, 0, 10, 10)), quad(rect(0, 0, 50, 50), {rect(20, 20, 30, 30)})},
       {1, 1},
       "orders come from the clipped bounds"},
      {{quad(rect(0, 0, 10, 10)), quad(rect(0, 0, 10, 10)), quad(rect(0, 0, 10, 10)), quad(rect(50, 0, 10, 10)),
        quad(rect(50, 0, 10, 10)), quad(rect(50, 0, 10, 10)), quad(rect(50, 0, 10, 10)), quad(rect(50, 0, 10, 10)),
        quad(rect(5, 0, 50, 5))},
       {1, 2, 3, 1, 2, 3, 4, 5, 6},
       "overlapping orders 3 and 5 gives 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scene scene;
    for (const Quad& q : c.quads)
      scene.insert_primitive(q);
    // `finish` is deliberately not called before this: it would sort the list, and the orders
    // could no longer be matched to the quads in paint order.
    EXPECT_EQ(quad_orders(scene), c.orders);
  }
}

// Inside a layer a primitive takes the layer's order whatever it overlaps, and the layer's own
// order is worked out from its bounds when it is pushed. The first layer covers the quad of order
// 1 and gets 2. The inner one overlaps both of them and gets 3. After a pop, the order of the
// layer outside applies again.
TEST(SceneTest, LayersLendTheirOrder) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));  // 1
  scene.push_layer(rect(0, 0, 100, 100));           // 2
  scene.insert_primitive(quad(rect(500, 500, 10, 10)));  // overlaps nothing, still the layer's
  scene.push_layer(rect(5, 5, 10, 10));                  // a fresh order from the tree: 3
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  EXPECT_EQ(scene.layer_stack().size(), 2u);
  scene.pop_layer();
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  scene.pop_layer();
  scene.pop_layer();  // nothing open: only recorded
  scene.insert_primitive(quad(rect(600, 600, 10, 10)));

  // The fourth quad lies under areas of order 1, 2 and 3 but is painted after the inner pop, so it
  // takes 2 from the outer layer. The last is painted with no layer open and overlaps nothing, so
  // it is back at 1.
  EXPECT_EQ(quad_orders(scene), (std::vector<DrawOrder>{1, 2, 3, 2, 1}));
  EXPECT_TRUE(scene.layer_stack().empty());
  std::vector<std::size_t> kinds;
  for (const PaintOperation& operation : scene.paint_operations())
    kinds.push_back(static_cast<std::size_t>(operation.kind));
  // primitive 0, start 1, end 2
  EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 1, 0, 1, 0, 2, 0, 2, 2, 0}));
  // Operation 3 is the inner push. Its bounds are recorded with it, so the layer can be given an
  // order again in another scene.
  EXPECT_EQ(scene.paint_operations()[3].bounds, rect(5, 5, 10, 10));
}

// In mode 0 a backdrop is ordered by its bounds grown on each side by 3 × blur + spread + 1. With
// blur 1 the growth is 4: a backdrop at x = 13 reaches back to 9 and overlaps the quad that ends
// at 10, while one at x = 14 reaches exactly 10 and only touches it. A spread of 1 takes the
// latter to 9, and so to order 2.
TEST(SceneTest, BackdropOrderBounds) {
  struct Case {
    Backdrop backdrop;
    DrawOrder order;
    const char* why;
  };
  // Takes the backdrop by value, so the changes go to a copy that is then returned into the table.
  auto with = [](Backdrop b, float blur, float spread) {
    b.blur_radius = ScaledPixels(blur);
    b.spread = ScaledPixels(spread);
    return b;
  };
  // A quad at (0, 0, 10, 10) of order 1 is painted first in each case.
  const Case cases[] = {
      {backdrop(rect(10, 0, 10, 10), 0), 2, "mode 0 grows by 1 even without blur or spread"},
      {backdrop(rect(10, 0, 10, 10), 3), 1, "a non-zero mode uses its plain bounds"},
      {with(backdrop(rect(13, 0, 10, 10), 0), 1, 0), 2, "3 × blur + 1 reaches the quad"},
      {with(backdrop(rect(14, 0, 10, 10), 0), 1, 0), 1, "3 × blur + 1 stops at its edge"},
      {with(backdrop(rect(14, 0, 10, 10), 0), 1, 1), 2, "the spread adds"},
      {backdrop(rect(5, 0, 10, 10), 0, {rect(12, 0, 100, 100)}), 2, "partly outside its mask: whole bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scene scene;
    scene.insert_primitive(quad(rect(0, 0, 10, 10)));
    scene.insert_primitive(c.backdrop);
    ASSERT_EQ(scene.backdrops().size(), 1u);
    // In the masked case the visible part starts at x = 12 and, grown by 1, would still miss the
    // quad ending at 10. Order 2 shows that the unclipped bounds, starting at 5, were used.
    EXPECT_EQ(scene.backdrops()[0].order, c.order);
  }
}

// An id is given when a path is stored, so a path that is clipped away uses none up and the ids
// match positions in the unsorted path list.
TEST(SceneTest, PathIdsCountStoredPaths) {
  Scene scene;
  scene.insert_primitive(triangle(rect(0, 0, 10, 10)));
  scene.insert_primitive(triangle(rect(500, 0, 10, 10), {rect(0, 0, 100, 100)}));  // clipped away
  scene.insert_primitive(triangle(rect(20, 0, 10, 10)));
  ASSERT_EQ(scene.paths().size(), 2u);
  EXPECT_EQ(scene.paths()[0].id, 0u);
  EXPECT_EQ(scene.paths()[1].id, 1u);
  EXPECT_EQ(scene.paths()[1].vertices.size(), 3u);
  // Operation 1 is the third path painted, since the clipped one recorded nothing. The result is
  // optional because layer operations name no primitive. It is held in a local so that the
  // reference taken from it below stays valid.
  const std::optional<Primitive> recorded_path = scene.recorded_primitive(scene.paint_operations()[1]);
  ASSERT_TRUE(recorded_path.has_value());
  const auto& recorded = std::get<Path<ScaledPixels>>(*recorded_path);
  EXPECT_EQ(recorded.id, 1u);
  EXPECT_EQ(recorded.vertices, scene.paths()[1].vertices);
}

TEST(SceneTest, SortByDrawOrder) {
  // The paint position is carried through the sort in a field that is not part of the sort key:
  // `pad` for sprites and `border_style` for quads. Reading it back afterwards shows where each
  // record ended up, even among records with equal keys.
  struct Item {
    DrawOrder order;
    TileId tile_id;
    int painted;  // position in paint order
  };
  struct Case {
    std::vector<Item> items;
    std::vector<int> expected;  // painted positions after the sort
    const char* why;
  };
  // This is 2 to the 31st power, the first value that would turn negative if read as a signed
  // 32-bit number. A signed comparison would put it before 7 instead of last.
  constexpr DrawOrder high = 2147483648u;
  const Case cases[] = {
      {{}, {}, "empty list"},
      {{{5, 1, 0}}, {0}, "one element"},
      {{{3, 9, 0}, {4, 1, 1}}, {0, 1}, "order before tile id"},
      {{{4, 7, 0}, {4, 2, 1}}, {1, 0}, "equal orders go by tile id"},
      {{{2, 5, 0}, {1, 5, 1}, {2, 5, 2}, {1, 5, 3}}, {1, 3, 0, 2}, "equal keys keep paint order"},
      {{{high, 0, 0}, {high - 1, 0, 1}, {7, 0, 2}}, {2, 1, 0}, "unsigned comparison"},
      {{{1, 1, 0}, {1, 2, 1}, {2, 1, 2}}, {0, 1, 2}, "already in order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<MonochromeSprite> sprites;
    std::vector<Quad> quads;
    for (const Item& item : c.items) {
      MonochromeSprite sprite = monochrome(rect(0, 0, 1, 1), tile(1, item.tile_id));
      sprite.order = item.order;
      sprite.pad = static_cast<std::uint32_t>(item.painted);
      sprites.push_back(sprite);
      Quad q = quad(rect(0, 0, 1, 1));
      q.order = item.order;
      q.border_style = static_cast<std::uint32_t>(item.painted);
      quads.push_back(q);
    }
    // One buffer serves both the sprites and the quads below, so what one record type leaves in it
    // must not affect the sort of the other.
    DrawOrderSortBuffer buffer;
    sort_by_draw_order(sprites, buffer);
    std::vector<int> sprite_result;
    for (const auto& sprite : sprites)
      sprite_result.push_back(static_cast<int>(sprite.pad));
    EXPECT_EQ(sprite_result, c.expected);

    // Quads ignore tiles: only the order counts, ties in paint order.
    sort_by_draw_order(quads, buffer);
    // Starting at 1 and looking back keeps the empty and one-element lists out of the loop. An
    // upper limit of `size() - 1` would wrap around for an empty list.
    for (std::size_t i = 1; i < quads.size(); ++i) {
      EXPECT_LE(quads[i - 1].order, quads[i].order);
      if (quads[i - 1].order == quads[i].order) {
        // The comparison is strict because each quad has its own marker, and among equal orders
        // the earlier painted one must come first.
        EXPECT_LT(quads[i - 1].border_style, quads[i].border_style);
      }
    }
  }
}

// Lists of many records whose orders are small (placed by counting) or
// spread far beyond the list's length (compared), against a stable sort.
TEST(SceneTest, SortByDrawOrderMatchesStableSort) {
  struct SortShape {
    std::size_t count;
    std::uint32_t max_order;
    std::uint32_t tiles;
    const char* why;
  };
  // The two rows of 500 records differ by one in their largest order, 3024 against 3025, so that
  // both sides of the counting limit 4 × count + 1024 are tried. If that limit changes in the
  // sort, these rows must follow it.
  const SortShape shapes[] = {
      {1000, 3, 1, "few orders, one tile"},
      {1000, 40, 5, "orders and tiles mixed"},
      {500, 4 * 500 + 1024, 3, "largest order still counted"},
      {500, 4 * 500 + 1025, 3, "orders past the counting bound"},
      {300, 4000000000u, 7, "orders near the top of the range"},
  };
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  // A small linear congruential generator with a fixed seed, so a failing list comes back on the
  // next run. The unsigned multiplication may wrap, which is well defined. The low bits of such a
  // generator repeat quickly, hence the shift. `below` must not be 0, as it is the divisor of the
  // remainder.
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((seed >> 33) % below);
  };
  for (const SortShape& shape : shapes) {
    SCOPED_TRACE(shape.why);
    std::vector<MonochromeSprite> sprites;
    std::vector<Quad> quads;
    for (std::size_t i = 0; i < shape.count; ++i) {
      // The largest order appears at least once.
      const DrawOrder order = i == shape.count / 2 ? shape.max_order : 1 + next(shape.max_order);
      // Tile ids run from 1 to `tiles`. With a single tile the key is decided by the order alone,
      // which makes many ties and so tests that paint order is kept.
      MonochromeSprite sprite = monochrome(rect(0, 0, 1, 1), tile(1, 1 + next(shape.tiles)));
      sprite.order = order;
      sprite.pad = static_cast<std::uint32_t>(i);
      sprites.push_back(sprite);
      Quad q = quad(rect(0, 0, 1, 1));
      q.order = order;
      q.border_style = static_cast<std::uint32_t>(i);
      quads.push_back(q);
    }
    std::vector<MonochromeSprite> expected_sprites = sprites;
    // The standard stable sort over the same key serves as the reference. Because ties keep paint
    // order, there is exactly one right sequence, and the markers can be compared position by
    // position.
    std::stable_sort(expected_sprites.begin(), expected_sprites.end(), [](const auto& a, const auto& b) {
      return draw_order_key(a) < draw_order_key(b);
    });
    std::vector<Quad> expected_quads = quads;
    std::stable_sort(expected_quads.begin(), expected_quads.end(),
                     [](const Quad& a, const Quad& b) { return a.order < b.order; });
    DrawOrderSortBuffer buffer;
    // Twice with one buffer: the second sort starts from what the first left.
    for (int round = 0; round < 2; ++round) {
      // Both rounds sort new copies of the unsorted lists. Sorting the first round's result again
      // would only try input that is already in order.
      std::vector<MonochromeSprite> sorted_sprites = sprites;
      std::vector<Quad> sorted_quads = quads;
      sort_by_draw_order(sorted_sprites, buffer);
      sort_by_draw_order(sorted_quads, buffer);
      ASSERT_EQ(sorted_sprites.size(), expected_sprites.size());
      for (std::size_t i = 0; i < sorted_sprites.size(); ++i) {
        ASSERT_EQ(sorted_sprites[i].pad, expected_sprites[i].pad) << "sprite at " << i;
        ASSERT_EQ(sorted_quads[i].border_style, expected_quads[i].border_style) << "quad at " << i;
      }
    }
  }
}

// `finish` reorders the lists, which moves records to new positions, yet each paint operation must
// go on naming the record it painted. Replay depends on that.
TEST(SceneTest, FinishSortsListsNotOperations) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));   // 1
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));   // 2
  scene.insert_primitive(quad(rect(50, 0, 10, 10)));  // 1
  scene.insert_primitive(monochrome(rect(0, 0, 5, 5), tile(1, 9)));   // 3
  scene.insert_primitive(monochrome(rect(60, 0, 5, 5), tile(1, 7)));  // 2
  scene.insert_primitive(monochrome(rect(100, 0, 5, 5), tile(1, 2)));  // 1
  scene.finish();
  EXPECT_EQ(quad_orders(scene), (std::vector<DrawOrder>{1, 1, 2}));
  // The quads painted first and third both have order 1 and keep their paint order, so the one at
  // x = 50 moves up from position 2 to position 1.
  EXPECT_EQ(scene.quads()[1].bounds, rect(50, 0, 10, 10));
  std::vector<TileId> tiles;
  for (const auto& sprite : scene.monochrome_sprites())
    tiles.push_back(sprite.tile.tile_id);
  // The sprite at x = 60 only touches the quad that ends there, so it has order 1, like the sprite
  // at x = 100. Their tile ids break the tie, 2 before 7. Tile 9 lies over both stacked quads, has
  // order 3 and comes last.
  EXPECT_EQ(tiles, (std::vector<TileId>{2, 7, 9}));
  // The second quad has moved to position 2 in the list. Reading position 1 through the operation
  // would return the quad at x = 50, with order 1.
  EXPECT_EQ(std::get<Quad>(scene.recorded_primitive(scene.paint_operations()[1]).value()).order, 2u);

  // Finishing a finished scene must change neither the order of the list nor which records stand
  // in it.
  std::vector<DrawOrder> before = quad_orders(scene);
  scene.finish();
  EXPECT_EQ(quad_orders(scene), before);
  EXPECT_EQ(scene.quads()[1].bounds, rect(50, 0, 10, 10));
}

TEST(SceneTest, ClearStartsANewFrame) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  // The layer is left open on purpose, so that `clear` has to close it.
  scene.push_layer(rect(0, 0, 10, 10));
  scene.clear();
  EXPECT_EQ(scene.primitive_count(), 0u);
  EXPECT_TRUE(scene.paint_operations().empty());
  EXPECT_TRUE(scene.layer_stack().empty());
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  // Order 1 shows that both the earlier areas and the open layer are gone. The layer lies over
  // orders 1 and 2 and so has order 3: had it stayed open the quad would take 3, and had only the
  // areas stayed it would get 4.
  EXPECT_EQ(quad_orders(scene), (std::vector<DrawOrder>{1}));
}

// Replaying paints a half-open range of another scene's operations into this one as if they were
// new. Orders are worked out again from what the receiving scene already holds, not copied.
TEST(SceneTest, Replay) {
  Scene last;
  last.insert_primitive(quad(rect(0, 0, 10, 10)));   // op 0: order 1
  last.insert_primitive(quad(rect(0, 0, 10, 10)));   // op 1: order 2
  last.push_layer(rect(0, 0, 100, 100));             // op 2
  last.insert_primitive(quad(rect(200, 0, 10, 10)));  // op 3
  last.insert_primitive(triangle(rect(300, 0, 10, 10)));  // op 4
  last.pop_layer();                                       // op 5
  // The source is finished before it is replayed, so the operations have to find their records in
  // sorted lists.
  last.finish();

  {
    SCOPED_TRACE("a layer start, two primitives and the layer end");
    Scene next;
    next.insert_primitive(quad(rect(0, 0, 10, 10)));
    // In the source the layer lies over orders 1 and 2 and has order 3. Here there is a single
    // quad of order 1 beneath it, so the layer, and with it the quad and the path inside, gets 2.
    // One operation of its own and four replayed ones make five.
    next.replay(2, 6, last);
    EXPECT_EQ(quad_orders(next), (std::vector<DrawOrder>{1, 2}));
    ASSERT_EQ(next.paths().size(), 1u);
    EXPECT_EQ(next.paths()[0].order, 2u);
    EXPECT_EQ(next.paint_operations().size(), 5u);
    EXPECT_TRUE(next.layer_stack().empty());
  }
  {
    SCOPED_TRACE("a primitive overlapping nothing now gets order 1");
    Scene next;
    // This quad had order 2 in the source because it was painted over another one. Alone in a new
    // scene it starts again at 1.
    next.replay(1, 2, last);
    EXPECT_EQ(quad_orders(next), (std::vector<DrawOrder>{1}));
  }
  {
    SCOPED_TRACE("an empty range changes nothing");
    Scene next;
    next.replay(3, 3, last);
    EXPECT_TRUE(next.paint_operations().empty());
  }
  {
    SCOPED_TRACE("replayed output can be replayed again");
    Scene next;
    next.replay(0, 6, last);
    Scene after;
    after.replay(0, next.paint_operations().size(), next);
    EXPECT_EQ(quad_orders(after), quad_orders(next));
  }
  Scene next;
  // The end is exclusive, so 6 is the largest one allowed for six operations. The next line tries
  // a range whose start lies after its end. The texts are part of what is tested and must change
  // together with the message in `replay`.
  EXPECT_FATAL(next.replay(4, 7, last), "replay range 4..7 outside the 6 paint operations of the last scene");
  EXPECT_FATAL(next.replay(3, 2, last), "replay range 3..2 outside the 6 paint operations of the last scene");
}

// Random frames of overlapping quads, shadows, underlines and glyphs, some
// inside layers, some clipped away: after `finish` every list must be the
// stable sort of what was painted, and every paint operation must still
// name the record it painted. Frames of different sizes follow one another
// in one scene, so counts kept from a larger frame must not leak into a
// smaller one.
// One scene painted frame after frame finishes each frame as a fresh scene
// would: a frame like the one before, one with a quad fewer or more, one
// whose quads take other orders, and an empty one.
TEST(SceneTest, EachFrameFinishesAsAFreshSceneWouldWhateverTheFrameBefore) {
  using Frame = std::vector<std::array<float, 4>>;  // x, y, width, height
  // Cells painted in reading order: a fill, a band over its top and a mark
  // inside, so that orders interleave as a grid of bordered cells' do.
  Frame grid;
  // Fills of neighbouring cells share only an edge, so they all have order 1. The band and the
  // mark both lie on their fill but not on each other, the band ending at y = 2 and the mark
  // starting at y = 4, so both have order 2. The eighteen quads thus go 1, 2, 2 over and over.
  for (int cell = 0; cell < 6; ++cell) {
    const float x = 20.0f * static_cast<float>(cell);
    grid.push_back({x, 0, 20, 10});
    grid.push_back({x, 0, 20, 2});
    grid.push_back({x + 5, 4, 3, 3});
  }
  Frame fewer(grid.begin(), grid.end() - 2);
  Frame more = grid;
  // A quad across the whole grid overlaps the bands and marks of order 2, so it gets order 3 and
  // adds an order the plain grid does not have.
  more.push_back({0, 0, 120, 10});
  Frame reordered = grid;
  // With the band painted before the fill in the first cell, the orders there become 1, 2, 3, as
  // the mark lies on the fill. The next line moves the second cell's band across into the first
  // cell, where it overlaps that fill and also gets 3. The number of quads stays that of the plain
  // grid while the orders differ.
  std::swap(reordered[0], reordered[1]);
  reordered[4] = {10, 1, 20, 10};
  // The plain grid comes back between the variants, so a frame is met after an equal, a smaller, a
  // larger, a reordered and an empty one.
  const std::vector<Frame> frames = {grid,      grid, grid, fewer, grid, more, more,
                                     reordered, grid, Frame{}, grid, grid};

  // Lists marker and order by following the paint operations, while `listed` below follows the
  // sorted list. Both views are needed: the list could be right while an operation names the wrong
  // record in it. `std::get` throws for any other kind, so this works only for scenes made of
  // quads.
  auto named = [](const Scene& scene) {
    std::vector<std::pair<std::uint32_t, DrawOrder>> marks;
    for (const PaintOperation& operation : scene.paint_operations())
      if (std::optional<Primitive> primitive = scene.recorded_primitive(operation))
        marks.emplace_back(std::get<Quad>(*primitive).border_style, std::get<Quad>(*primitive).order);
    return marks;
  };
  auto listed = [](const Scene& scene) {
    std::vector<std::pair<std::uint32_t, DrawOrder>> marks;
    for (const Quad& q : scene.quads())
      marks.emplace_back(q.border_style, q.order);
    return marks;
  };
  Scene reused;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    Scene fresh;
    // Only the reused scene needs clearing, as the other one is built anew for each frame.
    reused.clear();
    for (Scene* scene : {&reused, &fresh}) {
      // Markers start again for each scene, so the same quad carries the same marker in both and
      // the two results can be compared directly.
      std::uint32_t marker = 0;
      for (const auto& [x, y, width, height] : frames[i]) {
        Quad q = quad(rect(x, y, width, height), testing::no_clip());
        q.border_style = ++marker;
        scene->insert_primitive(q);
      }
      scene->finish();
    }
    EXPECT_EQ(listed(reused), listed(fresh));
    EXPECT_EQ(named(reused), named(fresh));
  }
}

TEST(SceneTest, FinishedListsAreTheStableSortOfWhatWasPainted) {
  std::uint64_t seed = 0x2545f4914f6cdd1dull;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((seed >> 33) % below);
  };
  Scene scene;
  // The sizes go up and down on purpose: 25 paints follow 3000, and an empty frame stands between
  // a single paint and 900.
  for (const std::size_t paints : {400u, 3000u, 25u, 1u, 0u, 900u}) {
    SCOPED_TRACE(paints);
    scene.clear();
    // One counter serves all four kinds. The first marker is 1, which leaves 0 free to stand for
    // an operation without a primitive. Clipped primitives use up a marker too, so gaps in the
    // numbers are normal.
    std::uint32_t marker = 0;
    std::size_t open_layers = 0;
    for (std::size_t i = 0; i < paints; ++i) {
      // Origins run from 0 to 299, so nothing can reach the mask below, which ends at -40. C++
      // leaves the order in which arguments are evaluated open, so compilers may draw different
      // rectangles from one seed. The checks hold regardless, as they take their expectations from
      // what was painted.
      const Bounds<ScaledPixels> bounds =
          rect(static_cast<float>(next(300)), static_cast<float>(next(300)), static_cast<float>(1 + next(60)),
               static_cast<float>(1 + next(40)));
      // One in sixteen is clipped away entirely and leaves no trace.
      const ContentMask<ScaledPixels> mask = next(16) == 0 ? ContentMask<ScaledPixels>{rect(-50, -50, 10, 10)}
                                                            : testing::no_clip();
      // Values 4 to 7 fall to the default, so about half of the steps paint quads.
      switch (next(8)) {
        case 0: {
          Shadow s = testing::shadow(bounds, mask);
          s.pad = ++marker;
          scene.insert_primitive(s);
          break;
        }
        case 1: {
          Underline u = testing::underline(bounds, mask);
          u.pad = ++marker;
          scene.insert_primitive(u);
          break;
        }
        case 2: {
          MonochromeSprite g = monochrome(bounds, tile(1, 1 + next(4)), mask);
          g.pad = ++marker;
          scene.insert_primitive(g);
          break;
        }
        case 3:
          // At most three layers are open at a time, and a pop is made only when one is. If none
          // is open and the draw goes against a push, the step does nothing. Layers may still be
          // open when the frame is finished; `clear` closes them before the next one, which is why
          // the count starts at 0 again.
          if (open_layers < 3 && next(2) == 0) {
            scene.push_layer(bounds);
            ++open_layers;
          } else if (open_layers > 0) {
            scene.pop_layer();
            --open_layers;
          }
          break;
        default: {
          Quad q = quad(bounds, mask);
          q.border_style = ++marker;
          scene.insert_primitive(q);
          break;
        }
      }
    }
    // Painted order, and what each operation names, before the sort. The
    // operations give it: before `finish`, a list may already hold records
    // where the sort will put them.
    std::vector<Quad> quads;
    std::vector<Shadow> shadows;
    std::vector<Underline> underlines;
    std::vector<MonochromeSprite> glyphs;
    // Following the operations gives the records in paint order, which the reference sorts need as
    // their starting point: they keep ties in the order they are given.
    for (const PaintOperation& operation : scene.paint_operations()) {
      if (std::optional<Primitive> primitive = scene.recorded_primitive(operation)) {
        std::visit(
            [&](const auto& p) {
              using P = std::decay_t<decltype(p)>;
              // The kind is chosen at compile time, since a record can be added only to the vector
              // of its own type. Kinds without a branch are passed over; a new kind painted above
              // needs a branch here and a comparison below.
              if constexpr (std::is_same_v<P, Quad>)
                quads.push_back(p);
              else if constexpr (std::is_same_v<P, Shadow>)
                shadows.push_back(p);
              else if constexpr (std::is_same_v<P, Underline>)
                underlines.push_back(p);
              else if constexpr (std::is_same_v<P, MonochromeSprite>)
                glyphs.push_back(p);
            },
            *primitive);
      }
    }
    auto markers_named = [](const Scene& finished) {
      std::vector<std::uint64_t> named;
      for (const PaintOperation& operation : finished.paint_operations()) {
        std::optional<Primitive> primitive = finished.recorded_primitive(operation);
        if (!primitive) {
          // Layer operations get a 0, so positions in the result still match positions in the
          // operation list. No primitive can produce this value, since its marker is at least 1.
          named.push_back(0);
          continue;
        }
        std::visit(
            [&](const auto& p) {
              using P = std::decay_t<decltype(p)>;
              std::uint64_t mark = 0;
              if constexpr (std::is_same_v<P, Quad>)
                mark = p.border_style;
              else if constexpr (requires { p.pad; })
                mark = p.pad;
              // Packs both into one number, with the marker in the upper 32 bits and the order in
              // the lower ones. One comparison thus notices a wrong record as well as a changed
              // order.
              named.push_back((mark << 32) | p.order);
            },
            *primitive);
      }
      return named;
    };
    // Must be taken before `finish`, as it is what the operations are held against once the lists
    // have been sorted.
    const std::vector<std::uint64_t> named_before = markers_named(scene);

    auto by_key = [](const auto& a, const auto& b) { return draw_order_key(a) < draw_order_key(b); };
    std::stable_sort(quads.begin(), quads.end(), by_key);
    std::stable_sort(shadows.begin(), shadows.end(), by_key);
    std::stable_sort(underlines.begin(), underlines.end(), by_key);
    std::stable_sort(glyphs.begin(), glyphs.end(), by_key);
    scene.finish();

    // A failed `ASSERT` leaves just this lambda, so the other kinds are still compared. `mark`
    // reads the marker, which quads keep in a different field from the other kinds.
    auto expect_same = [](const auto& expected, const auto& actual, auto mark, const char* kind) {
      ASSERT_EQ(actual.size(), expected.size()) << kind;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(mark(actual[i]), mark(expected[i])) << kind << " at " << i;
        ASSERT_EQ(actual[i].order, expected[i].order) << kind << " at " << i;
      }
    };
    expect_same(quads, scene.quads(), [](const Quad& q) { return q.border_style; }, "quad");
    expect_same(shadows, scene.shadows(), [](const Shadow& s) { return s.pad; }, "shadow");
    expect_same(underlines, scene.underlines(), [](const Underline& u) { return u.pad; }, "underline");
    expect_same(glyphs, scene.monochrome_sprites(), [](const MonochromeSprite& g) { return g.pad; }, "glyph");
    // The lists may have been rearranged, but each operation must still lead to the same marker
    // and order as before.
    EXPECT_EQ(markers_named(scene), named_before);

    // A second finish changes nothing.
    scene.finish();
    expect_same(quads, scene.quads(), [](const Quad& q) { return q.border_style; }, "quad, finished twice");
    EXPECT_EQ(markers_named(scene), named_before);
  }
}

// Quads with hostile coordinates (signed zeros, halves, huge values,
// infinities, NaN) under masks of the same kind: which are dropped and
// the orders of the rest must match a quadratic reference that clips with
// `Bounds::intersect` and compares every earlier kept rectangle.
TEST(SceneTest, DropsAndOrdersMatchAQuadraticReference) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float origins[] = {0.0f, -0.0f, 0.5f, 1.0f, 3.0f, 7.25f, 10.0f, -3.0f, 40.0f, 1e30f, -1e30f, inf, -inf, nan};
  const float sizes[] = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, 6.0f, 12.0f, 50.0f, -4.0f, 1e30f, inf, -inf, nan};
  std::uint64_t seed = 0x5851f42d4c957f2dull;
  auto pick = [&seed](std::size_t below) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((seed >> 33) % below);
  };
  auto any_origin = [&] { return origins[pick(std::size(origins))]; };
  auto any_size = [&] { return sizes[pick(std::size(sizes))]; };
  // Written out on plain floats, apart from the scene's own test. The comparisons are strict, so
  // touching edges do not overlap. A comparison with NaN is false, so a rectangle with a NaN
  // coordinate, or with an edge that becomes NaN as in -inf + inf, overlaps nothing.
  auto overlapping = [](const Bounds<ScaledPixels>& a, const Bounds<ScaledPixels>& b) {
    return a.origin.x.value() < b.origin.x.value() + b.size.width.value() &&
           b.origin.x.value() < a.origin.x.value() + a.size.width.value() &&
           a.origin.y.value() < b.origin.y.value() + b.size.height.value() &&
           b.origin.y.value() < a.origin.y.value() + a.size.height.value();
  };

  // This scene is never finished, so its quads stay in paint order and position k lines up with
  // the k-th kept rectangle.
  Scene scene;
  std::vector<Bounds<ScaledPixels>> kept;
  std::vector<DrawOrder> expected_orders;
  std::vector<std::uint32_t> expected_markers;
  for (std::uint32_t i = 0; i < 1500; ++i) {
    const Bounds<ScaledPixels> bounds = rect(any_origin(), any_origin(), any_size(), any_size());
    const ContentMask<ScaledPixels> mask = pick(2) == 0 ? testing::no_clip()
                                                        : ContentMask<ScaledPixels>{
                                                              rect(any_origin(), any_origin(), any_size(), any_size())};
    Quad q = quad(bounds, mask);
    // The loop index is the marker. The list of markers therefore shows which quads were dropped,
    // not merely how many.
    q.border_style = i;
    scene.insert_primitive(q);

    const Bounds<ScaledPixels> clipped = bounds.intersect(mask.bounds);
    if (clipped.is_empty())
      continue;
    // Starting from 0 gives order 1 to a quad that overlaps nothing. One that overlaps orders 1
    // and 3 ends with 3 here and gets 4.
    DrawOrder below = 0;
    for (std::size_t j = 0; j < kept.size(); ++j)
      if (overlapping(clipped, kept[j]))
        below = std::max(below, expected_orders[j]);
    // The clipped rectangle is kept, not the given bounds, because later quads are ordered against
    // the visible part. The vectors grow together, so index j means the same quad in both `kept`
    // and `expected_orders`.
    kept.push_back(clipped);
    expected_orders.push_back(below + 1);
    expected_markers.push_back(i);
  }
  // Checked first and fatally, as the loop below indexes the scene's list by the length of the
  // expected one.
  ASSERT_EQ(scene.quads().size(), expected_markers.size());
  ASSERT_GT(expected_markers.size(), 100u) << "too few quads kept to show anything";
  for (std::size_t k = 0; k < expected_markers.size(); ++k) {
    ASSERT_EQ(scene.quads()[k].border_style, expected_markers[k]) << "kept quad " << k;
    ASSERT_EQ(scene.quads()[k].order, expected_orders[k]) << "order of quad " << expected_markers[k];
  }
}

}  // namespace
}  // namespace fendrel
