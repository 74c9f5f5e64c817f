// The shared and tracked lists: identity before entries, the cache that
// every mutable access drops, prepending, and the plain-array JSON form.
#include "desktop/ai/storage/shared.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace desktop::ai::storage {
namespace {

TEST(SharedListTest, CopiesShareAndEqualityFallsBackToEntries) {
  Shared<int> a(std::vector<int>{1, 2, 3});
  Shared<int> copy = a;
  EXPECT_TRUE(copy.same(a));
  EXPECT_EQ(&copy.get(), &a.get());

  Shared<int> equal(std::vector<int>{1, 2, 3});
  EXPECT_FALSE(equal.same(a));
  EXPECT_EQ(equal, a);
  EXPECT_NE(Shared<int>(std::vector<int>{1, 2}), a);
  EXPECT_EQ(Shared<int>(), Shared<int>(std::vector<int>{}));
}

TEST(SharedListTest, PrependMakesANewListAndLeavesTheCurrentOne) {
  Shared<int> current(std::vector<int>{3, 4});
  std::vector<int> older{1, 2};
  Shared<int> joined = prepend<int>(older, current);
  EXPECT_EQ(joined.get(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(current.get(), (std::vector<int>{3, 4}));

  Shared<int> nothing_older = prepend<int>({}, current);
  EXPECT_EQ(nothing_older, current);
  EXPECT_FALSE(nothing_older.same(current));
}

TEST(SharedListTest, JsonIsThePlainArray) {
  Shared<std::string> list(std::vector<std::string>{"a", "b"});
  EXPECT_EQ(base::json::encode(list).value(), R"(["a","b"])");
  auto read = base::json::decode<Shared<std::string>>(R"(["x"])");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->get(), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(base::json::decode<Shared<std::string>>(R"({"x":1})").has_value());
}

TEST(TrackedListTest, SavedFormIsCachedUntilAnyMutableAccess) {
  int conversions = 0;
  auto convert = [&](const std::vector<int>& live) {
    ++conversions;
    return std::vector<std::string>(live.size(), "n");
  };
  Tracked<std::vector<int>, std::string> tracked(std::vector<int>{1, 2});
  EXPECT_FALSE(tracked.has_saved());
  Shared<std::string> first = tracked.saved(convert);
  Shared<std::string> again = tracked.saved(convert);
  EXPECT_TRUE(first.same(again));
  EXPECT_EQ(conversions, 1);

  // Reading keeps the cache.
  EXPECT_EQ(tracked->size(), 2u);
  EXPECT_TRUE(tracked.saved(convert).same(first));

  // A mutable access that changes nothing still drops it: the next saved
  // form is a new list, equal to the old one.
  (void)tracked.mut();
  EXPECT_FALSE(tracked.has_saved());
  Shared<std::string> after = tracked.saved(convert);
  EXPECT_EQ(conversions, 2);
  EXPECT_FALSE(after.same(first));
  EXPECT_EQ(after, first);

  tracked.mut().push_back(3);
  EXPECT_EQ(tracked.saved(convert)->size(), 3u);
}

TEST(TrackedListTest, RebuiltFromSavedDataKeepsTheVeryList) {
  Shared<int> loaded(std::vector<int>{7, 8});
  Tracked<std::vector<int>> tracked(std::vector<int>(loaded->begin(), loaded->end()), loaded);
  EXPECT_TRUE(tracked.saved().same(loaded));
  tracked.mut().clear();
  EXPECT_TRUE(tracked.saved()->empty());
  // The loaded list itself never changes.
  EXPECT_EQ(loaded.get(), (std::vector<int>{7, 8}));
}

}  // namespace
}  // namespace desktop::ai::storage
