// Versioned keys of the slot map: a removed value's key never finds a later one.
#include "fendrel/util/slot_map.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Exercises the map through a plain index and version pair, with the expected keys written out by
// hand. New slots are numbered up from 0 and start at version 1, while a freed slot comes back
// under a higher version. A lookup needs both fields to match, which is why an old key misses once
// its slot holds another value.
struct Key {
  std::uint32_t index;
  std::uint32_t version;
  bool operator==(const Key&) const = default;
};

}  // namespace

TEST(SlotMap, StaleKeysMissAfterRemovalAndReuse) {
  SlotMap<Key, std::string> map;
  const Key a = map.insert("a");
  const Key b = map.insert("b");
  EXPECT_EQ(a, (Key{0, 1}));
  EXPECT_EQ(b, (Key{1, 1}));

  EXPECT_EQ(map.remove(a), "a");
  EXPECT_EQ(map.get(a), nullptr);
  EXPECT_FALSE(map.remove(a)) << "removing twice finds nothing";

  const Key c = map.insert("c");
  EXPECT_EQ(c.index, a.index) << "the freed slot is reused";
  EXPECT_EQ(c.version, 3u) << "versions are odd while a slot is in use";
  EXPECT_EQ(map.get(a), nullptr) << "the old key does not reach the new value";
  EXPECT_FALSE(map.remove(a));
  ASSERT_NE(map.get(c), nullptr);
  EXPECT_EQ(*map.get(c), "c");
  EXPECT_EQ(*map.get(b), "b");

  EXPECT_EQ(map.get(Key{7, 1}), nullptr) << "an index never handed out";
  // Slot 1 is at version 1 and this key asks for 3, so a version that is merely different must
  // miss, whether older or newer.
  EXPECT_EQ(map.get(Key{b.index, b.version + 2}), nullptr) << "a version from the future";
  EXPECT_EQ(map.size(), 2u);
}

TEST(SlotMap, FreedSlotsAreReusedLastFreedFirst) {
  SlotMap<Key, int> map;
  std::vector<Key> keys;
  for (int i = 0; i < 4; ++i)
    keys.push_back(map.insert(i));
  map.remove(keys[1]);
  map.remove(keys[3]);
  // Slot 1 was freed before slot 3, so 3 is handed out first and 1 second.
  EXPECT_EQ(map.insert(10).index, 3u);
  EXPECT_EQ(map.insert(11).index, 1u);
  EXPECT_EQ(map.insert(12).index, 4u) << "with no free slot the map grows";

  std::vector<std::pair<std::uint32_t, int>> seen;
  map.for_each([&](Key key, int value) { seen.emplace_back(key.index, value); });
  // The visit follows slot indices, not insertion: 11 went in after 10 but sits in slot 1, ahead
  // of slot 3.
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, int>>{{0, 0}, {1, 11}, {2, 2}, {3, 10}, {4, 12}}));
  EXPECT_EQ(map.keys().size(), 5u);
}

TEST(SlotMap, ValuesMayKnowTheirKeyAndNeedNotBeCopyable) {
  struct Window {
    Key id;
  };
  SlotMap<Key, std::unique_ptr<Window>> map;
  map.insert(std::make_unique<Window>());
  map.remove(Key{0, 1});
  // The slot was used and freed just above, so the callable must receive the key of the reuse, not
  // the first key of that slot.
  const Key key = map.insert_with_key([](Key id) { return std::make_unique<Window>(Window{id}); });
  ASSERT_NE(map.get(key), nullptr);
  EXPECT_EQ((*map.get(key))->id, key);
  std::optional<std::unique_ptr<Window>> taken = map.remove(key);
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)->id, key) << "remove hands the value back";
  EXPECT_TRUE(map.empty());
}

}  // namespace fendrel
