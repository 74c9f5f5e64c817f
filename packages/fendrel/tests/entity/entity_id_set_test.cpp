// The slot-addressed entity id set and the entity-keyed subscriber map: ids
// of one index under two versions (a stale id beside its slot's new entity).
#include "fendrel/entity/entity_id_set.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/entity/subscriber_set.h"

namespace fendrel {
namespace {

// Checks that the version of an id counts as much as its index, both in the id set and in the keys
// of a subscriber set. The set tests insert and erase ids that share an index, then compare
// lookups with the iterated members, so the two views have to agree. The subscriber test puts one
// callback under each of two such keys and walks the keys separately.
TEST(EntityIdSet, IdsSharingAnIndexAreKeptApart) {
  const EntityId old_id{3, 1};
  const EntityId new_id{3, 3};
  const EntityId other{7, 1};
  EntityIdSet set;
  EXPECT_TRUE(set.insert(old_id));
  EXPECT_TRUE(set.insert(new_id)) << "the second version goes to the side";
  EXPECT_FALSE(set.insert(new_id));
  EXPECT_TRUE(set.insert(other));
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.erase(old_id));
  EXPECT_FALSE(set.contains(old_id));
  EXPECT_TRUE(set.contains(new_id));
  EXPECT_TRUE(set.insert(old_id)) << "the index is free again";
  EXPECT_TRUE(set.erase(new_id));
  EXPECT_FALSE(set.erase(new_id));
  // Iteration order is not part of what is checked, so the members are sorted before the
  // comparison.
  std::vector<EntityId> members(set.begin(), set.end());
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<EntityId>{old_id, other}));
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(other));
  EXPECT_TRUE(set.insert(other));
}

TEST(EntityIdSet, ErasingInAnyOrderKeepsTheMembersList) {
  EntityIdSet set{{1, 1}, {2, 1}, {2, 3}, {4, 1}, {5, 1}};
  // Takes a member from the middle, then the last one, then {2, 3}, whose index was shared with
  // the first id erased.
  for (EntityId id : {EntityId{2, 1}, EntityId{5, 1}, EntityId{2, 3}, EntityId{1, 1}}) {
    SCOPED_TRACE(debug_string(id));
    EXPECT_TRUE(set.erase(id));
    for (EntityId member : set)
      EXPECT_TRUE(set.contains(member));
  }
  EXPECT_EQ(set, (EntityIdSet{{4, 1}}));
}

TEST(SubscriberSet, EntityKeysSharingAnIndexHaveTheirOwnLists) {
  SubscriberSet<EntityId, std::function<bool()>> set;
  std::vector<int> calls;
  auto [old_subscription, activate_old] = set.insert({3, 1}, [&] {
    calls.push_back(1);
    return true;
  });
  auto [new_subscription, activate_new] = set.insert({3, 3}, [&] {
    calls.push_back(3);
    return true;
  });
  activate_old();
  activate_new();
  // The newer key is walked first, against registration order, so {3, 1} comes out only if each
  // walk reaches its own key's callback.
  set.retain({3, 3}, [](std::function<bool()>& f) { return f(); });
  set.retain({3, 1}, [](std::function<bool()>& f) { return f(); });
  EXPECT_EQ(calls, (std::vector<int>{3, 1}));
  EXPECT_EQ(set.remove({3, 1}).size(), 1u);
  EXPECT_TRUE(set.contains({3, 3}));
  { Subscription dropped = std::move(new_subscription); }
  EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace fendrel
