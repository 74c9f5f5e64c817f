// One frame's table of element states: whatever order states are stored and
// taken in, each key finds its own box, and a table every state was taken
// out of finds nothing.
#include "fendrel/window/element_state_map.h"

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

ElementStateKey state_key(std::uint64_t number, bool wide) {
  const std::vector<ElementId> path{ElementId::integer(number / 7), ElementId::integer(number)};
  return {GlobalElementId(path), wide ? TypeId::of<long>() : TypeId::of<int>()};
}

// The number a box holds, whichever of the two types it has.
long held(ElementStateBox& box) {
  if (std::optional<int>* narrow = box.slot<int>())
    return **narrow;
  return **box.slot<long>();
}

ElementStateBox box_of(long value, bool wide) {
  return wide ? ElementStateBox::make<long>(value) : ElementStateBox::make<int>(static_cast<int>(value));
}

// Random stores, replacements and takes (present and absent keys) on a
// table that grows from its smallest size and is cleared now and then,
// checked against an ordered map; the same id under two types is two keys.
TEST(ElementStateMap, EveryKeyFindsItsOwnBoxThroughStoresAndTakes) {
  std::mt19937_64 random(7);
  for (const std::uint64_t key_count : {3u, 40u, 600u}) {
    SCOPED_TRACE(key_count);
    ElementStateMap table;
    std::map<std::pair<std::uint64_t, bool>, long> expected;
    for (int step = 0; step < 20000; ++step) {
      if (step % 7000 == 6999) {
        table.clear();
        expected.clear();
      }
      const std::uint64_t number = random() % key_count;
      const bool wide = random() % 2 == 0;
      const auto reference = expected.find({number, wide});
      if (random() % 3 != 0) {
        const long value = static_cast<long>(random() % 100000);
        table.put(state_key(number, wide), box_of(value, wide));
        expected[{number, wide}] = value;
      } else {
        std::optional<ElementStateMap::Entry> taken = table.take(state_key(number, wide));
        ASSERT_EQ(taken.has_value(), reference != expected.end()) << "key " << number;
        if (taken) {
          EXPECT_EQ(held(taken->box), reference->second);
          EXPECT_EQ(taken->key, state_key(number, wide));
          expected.erase(reference);
        }
      }
      ASSERT_EQ(table.size(), expected.size());
    }
    // Taking every state out leaves a table that finds nothing, and it
    // takes new states as before.
    for (const auto& [key, value] : expected) {
      std::optional<ElementStateMap::Entry> taken = table.take(state_key(key.first, key.second));
      ASSERT_TRUE(taken.has_value());
      EXPECT_EQ(held(taken->box), value);
    }
    EXPECT_TRUE(table.empty());
    for (std::uint64_t number = 0; number < key_count; ++number)
      EXPECT_FALSE(table.take(state_key(number, false)).has_value());
    table.put(state_key(1, false), box_of(5, false));
    EXPECT_EQ(held(table.take(state_key(1, false))->box), 5);
  }
}

// A replaced box keeps the key first stored: the one the table holds is the
// one handed back.
TEST(ElementStateMap, AStoredKeyKeepsItsIdWhenItsBoxIsReplaced) {
  ElementStateMap table;
  const ElementStateKey first = state_key(9, false);
  table.put(first, box_of(1, false));
  const ElementStateKey equal = state_key(9, false);
  ASSERT_NE(first.id.path().data(), equal.id.path().data());
  table.put(equal, box_of(2, false));
  EXPECT_EQ(table.size(), 1u);
  std::optional<ElementStateMap::Entry> taken = table.take(equal);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(held(taken->box), 2);
  EXPECT_EQ(taken->key.id.path().data(), first.id.path().data());
}

TEST(ElementStateMap, ClearAndMoveLeaveNothingBehind) {
  ElementStateMap table;
  for (std::uint64_t number = 0; number < 100; ++number)
    table.put(state_key(number, true), box_of(static_cast<long>(number), true));
  ElementStateMap moved = std::move(table);
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_TRUE(table.empty());  // NOLINT(bugprone-use-after-move): a moved-from table is empty
  EXPECT_EQ(held(moved.take(state_key(42, true))->box), 42);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_FALSE(moved.take(state_key(43, true)).has_value());
}

}  // namespace
}  // namespace fendrel
