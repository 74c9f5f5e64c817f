// The focus table: counted handles, ids that never come back, weak handles.
#include "fendrel/window/focus.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

TEST(FocusHandle, CountsFollowClonesAndDropsAndAZeroCountIsNeverRaised) {
  auto map = std::make_shared<FocusMap>();
  // An optional, so the test can drop the last counted handle at a chosen moment with reset().
  std::optional<FocusHandle> handle(std::in_place, map);
  const FocusId id = handle->id();
  // The first id of a new map is slot 0 at version 1.
  EXPECT_EQ(id, (FocusId{0, 1}));
  {
    FocusHandle copy = *handle;
    EXPECT_EQ(map->count(id), 2u);
  }
  EXPECT_EQ(map->count(id), 1u);
  // The weak handle adds nothing to the count: once the one strong handle is dropped below, the
  // count is 0.
  const WeakFocusHandle weak = handle->downgrade();
  EXPECT_TRUE(weak.upgrade());
  handle.reset();
  EXPECT_EQ(map->count(id), 0u) << "the slot stays until the application's sweep";
  EXPECT_FALSE(FocusHandle::for_id(id, map));
  EXPECT_FALSE(weak.upgrade());
  EXPECT_EQ(map->unused_ids(), std::vector<FocusId>{id});
  // Only this call frees the slot. Until then the id stays listed as unused.
  EXPECT_TRUE(map->release_if_unused(id));
  FocusHandle reused(map);
  // The slot's index is used again under another version, so the old id, still held by the test,
  // does not find the new handle.
  EXPECT_EQ(reused.id().index, id.index);
  EXPECT_NE(reused.id(), id) << "a new version";
  EXPECT_FALSE(FocusHandle::for_id(id, map));
}

TEST(FocusHandle, ForIdCarriesTheSlotsValuesAndAWeakHandleOutlivingTheMapUpgradesToNothing) {
  // Declared outside the block, so it outlives both the map and the handle it was made from.
  std::optional<WeakFocusHandle> weak;
  {
    auto map = std::make_shared<FocusMap>();
    FocusHandle handle(map);
    std::optional<FocusHandle> found = FocusHandle::for_id(handle.id(), map);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), handle.id());
    EXPECT_EQ(found->tab_index(), 0);
    EXPECT_FALSE(found->tab_stop());
    weak = handle.downgrade();
  }
  EXPECT_FALSE(weak->upgrade());
}

}  // namespace
}  // namespace fendrel
