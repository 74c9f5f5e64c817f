// The window's reuse of global element ids from frame to frame: equal paths
// share one id, different paths never do, and ids a frame did not ask for
// are let go when it ends.
#include "fendrel/window/global_id_interner.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

std::vector<ElementId> interner_path(std::initializer_list<std::uint64_t> numbers) {
  std::vector<ElementId> path;
  for (std::uint64_t number : numbers)
    path.push_back(ElementId::integer(number));
  return path;
}

// `number`, then `name`, then `inner`, each a named child of the one before,
// with strings of their own.
ElementId nested_child(std::uint64_t number, const char* name, const char* inner) {
  return ElementId::named_child(
      ElementId::named_child(ElementId::integer(number), SharedString(std::string(name))),
      SharedString(std::string(inner)));
}

TEST(GlobalIdInterner, EqualPathsShareOneIdAndDifferentPathsNever) {
  struct InternedPair {
    const char* name;
    std::vector<ElementId> first;
    std::vector<ElementId> second;
    bool shared;
  };
  const InternedPair cases[] = {
      {"one id", interner_path({1}), interner_path({1}), true},
      {"a nested path", interner_path({1, 2, 3}), interner_path({1, 2, 3}), true},
      {"a prefix", interner_path({1, 2}), interner_path({1, 2, 3}), false},
      {"a longer path", interner_path({1, 2, 3}), interner_path({1, 2}), false},
      {"the same ids in another order", interner_path({1, 2}), interner_path({2, 1}), false},
      {"an integer and a name",
       {ElementId::integer(1)},
       {ElementId::name(SharedString(std::string("1")))},
       false},
      {"equal names", {ElementId::name(SharedString(std::string("row")))},
       {ElementId::name(SharedString(std::string("row")))}, true},
      {"equal named children made apart", {nested_child(7, "left", "state")}, {nested_child(7, "left", "state")},
       true},
      {"named children of other parents", {nested_child(7, "left", "state")}, {nested_child(8, "left", "state")},
       false},
      {"named children with other names", {nested_child(7, "left", "state")}, {nested_child(7, "top", "state")},
       false},
      {"a named child and its parent", {nested_child(7, "left", "state")},
       {ElementId::named_child(ElementId::integer(7), SharedString(std::string("left")))}, false},
  };
  for (const InternedPair& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalIdInterner interner;
    const GlobalElementId first = interner.intern(c.first);
    // The second path is given by the ids' addresses, as the window's stack
    // gives it, with its key built id by id.
    std::vector<const ElementId*> addresses;
    std::uint64_t key = GlobalIdInterner::k_empty_key;
    for (const ElementId& id : c.second) {
      addresses.push_back(&id);
      key = GlobalIdInterner::extend_key(key, id);
    }
    const GlobalElementId second = interner.intern(std::span<const ElementId* const>(addresses), key);
    EXPECT_EQ(first.path().data() == second.path().data(), c.shared);
    EXPECT_EQ(first == second, c.shared);
    EXPECT_EQ(first, GlobalElementId(c.first)) << "the id of its own path";
    EXPECT_EQ(second, GlobalElementId(c.second));
    EXPECT_EQ(second.a11y_node_id(), GlobalElementId(c.second).a11y_node_id());
    EXPECT_EQ(interner.size(), c.shared ? 1u : 2u);
  }
  GlobalIdInterner interner;
  EXPECT_TRUE(interner.intern({}).empty());
  EXPECT_EQ(interner.size(), 0u);
}

// Many paths, so the table grows several times while a frame runs; the next
// frame gets every one back, and a frame that asks for only some lets the
// others go while ids still held elsewhere keep their paths.
TEST(GlobalIdInterner, IdsLiveFromFrameToFrameWhileAskedFor) {
  GlobalIdInterner interner;
  constexpr std::uint64_t k_paths = 1000;
  std::vector<GlobalElementId> held;
  for (std::uint64_t i = 0; i < k_paths; ++i)
    held.push_back(interner.intern(interner_path({i / 10, i % 10})));
  EXPECT_EQ(interner.size(), k_paths);
  interner.end_frame();
  EXPECT_EQ(interner.size(), k_paths);

  for (std::uint64_t i = 0; i < k_paths; ++i) {
    const GlobalElementId again = interner.intern(interner_path({i / 10, i % 10}));
    ASSERT_EQ(again.path().data(), held[i].path().data()) << "path " << i;
  }
  interner.end_frame();

  // A frame that asks for every third path only.
  for (std::uint64_t i = 0; i < k_paths; i += 3)
    static_cast<void>(interner.intern(interner_path({i / 10, i % 10})));
  interner.end_frame();
  EXPECT_EQ(interner.size(), (k_paths + 2) / 3);
  for (std::uint64_t i = 0; i < k_paths; ++i) {
    const GlobalElementId again = interner.intern(interner_path({i / 10, i % 10}));
    EXPECT_EQ(again, held[i]) << "path " << i;
    EXPECT_EQ(again.path().data() == held[i].path().data(), i % 3 == 0) << "path " << i;
  }
  EXPECT_EQ(interner.size(), k_paths);

  // A frame that asks for nothing empties the table; held ids keep their
  // paths.
  interner.end_frame();
  interner.end_frame();
  EXPECT_EQ(interner.size(), 0u);
  EXPECT_EQ(held[7].path().size(), 2u);
  EXPECT_EQ(held[7].path()[1], ElementId::integer(7));
}

// Frames ask for paths in about the same order as the frame before, which
// the interner tries first; any other order (reversed, paths dropped or
// added between others, one path twice) still gives each path its own id.
TEST(GlobalIdInterner, EachPathGetsItsOwnIdWhateverTheOrder) {
  GlobalIdInterner interner;
  constexpr std::uint64_t k_paths = 300;
  std::vector<GlobalElementId> held;
  for (std::uint64_t i = 0; i < k_paths; ++i)
    held.push_back(interner.intern(interner_path({1, i})));
  interner.end_frame();
  struct Order {
    const char* name;
    std::vector<std::uint64_t> paths;
  };
  std::vector<Order> orders;
  Order same{"the same order", {}};
  Order reversed{"reversed", {}};
  Order gaps{"every fifth path dropped, a new path after each seventh", {}};
  Order twice{"each path twice", {}};
  for (std::uint64_t i = 0; i < k_paths; ++i) {
    same.paths.push_back(i);
    reversed.paths.push_back(k_paths - 1 - i);
    if (i % 5 != 0)
      gaps.paths.push_back(i);
    if (i % 7 == 0)
      gaps.paths.push_back(1000 + i);
    twice.paths.push_back(i);
    twice.paths.push_back(i);
  }
  // Each order twice: the second time, the order to follow is its own.
  for (const Order* order : {&same, &same, &reversed, &reversed, &gaps, &gaps, &twice, &same}) {
    SCOPED_TRACE(order->name);
    for (std::uint64_t i : order->paths) {
      const std::vector<ElementId> path = interner_path({1, i});
      const GlobalElementId id = interner.intern(path);
      ASSERT_EQ(id, GlobalElementId(path)) << "path " << i;
      if (i < k_paths && i % 5 != 0) {
        EXPECT_EQ(id.path().data(), held[i].path().data()) << "path " << i;
      }
    }
    interner.end_frame();
  }
}

// A borrowed id lasts as long as the table keeps its path: through the end
// of the frame that asked for it, and until the end of a frame that did not.
// A copy taken meanwhile keeps the path after that.
TEST(GlobalIdInterner, ABorrowedIdLastsUntilAFrameWithoutItsPathEnds) {
  GlobalIdInterner interner;
  const std::vector<ElementId> path = interner_path({4, 2});
  std::vector<const ElementId*> addresses;
  std::uint64_t key = GlobalIdInterner::k_empty_key;
  for (const ElementId& id : path) {
    addresses.push_back(&id);
    key = GlobalIdInterner::extend_key(key, id);
  }
  const GlobalElementId borrowed = interner.intern_borrowed(std::span<const ElementId* const>(addresses), key);
  EXPECT_EQ(borrowed, GlobalElementId(path));
  EXPECT_TRUE(borrowed.same_block(interner.intern(path))) << "the table's own id, lent";
  interner.end_frame();
  EXPECT_EQ(borrowed.back(), ElementId::integer(2)) << "kept through the end of its frame";

  const GlobalElementId kept = borrowed;
  interner.end_frame();
  EXPECT_EQ(interner.size(), 0u);
  EXPECT_EQ(kept, GlobalElementId(path)) << "a copy outlives the table's hold";
  EXPECT_TRUE(interner.intern_borrowed({}, GlobalIdInterner::k_empty_key).empty());
}

}  // namespace
}  // namespace fendrel
