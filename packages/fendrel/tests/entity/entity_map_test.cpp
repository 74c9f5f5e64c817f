// The entity map: ids and their forms, reservation and reuse, leases, the
// release queue, render tracking, and handles that outlive the map.
#include "fendrel/entity/entity_map.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {
namespace {

// Takes an EntityMap through the life of an entity on one thread: reserve a slot, insert a state,
// read or lease it, drop the handles, flush with take_dropped. Strong handles are counted in
// ref_counts, and a count that reaches 0 only queues the entity; its state leaves the map at the
// flush. Handles sit in a std::optional where a test has to drop them at a chosen point.
struct Number {
  int value = 0;
};

TEST(EntityMap, TheFirstEntityIsIndexOneVersionOneWithItsTextAndDebugForms) {
  EntityMap map;
  Entity<Number> entity = map.insert(map.reserve<Number>(), Number{7});
  EXPECT_EQ(entity.entity_id(), (EntityId{1, 1}));
  // One field of the id fills the upper 32 bits and the other the lower: 1 * 2^32 + 1 =
  // 4294967297.
  EXPECT_EQ(to_string(entity.entity_id()), "4294967297");
  EXPECT_EQ(debug_string(entity.entity_id()), "EntityId(1v1)");
  EXPECT_EQ(entity.any().debug_string(), "AnyEntity { entity_id: 4294967297 }");
  EXPECT_EQ(map.read(entity).value, 7);
}

TEST(EntityMap, AReleasedSlotIsReusedLastInFirstOutUnderANewVersion) {
  EntityMap map;
  std::optional<Entity<Number>> first = map.insert(map.reserve<Number>(), Number{});
  std::optional<Entity<Number>> second = map.insert(map.reserve<Number>(), Number{});
  const WeakEntity<Number> weak_first = first->downgrade();
  // The ids are copied out now because the optionals are empty after the resets below.
  const EntityId first_id = first->entity_id();
  const EntityId second_id = second->entity_id();
  first.reset();
  second.reset();
  EXPECT_FALSE(weak_first.upgrade()) << "a count of 0 is never raised again, even before the release";
  EXPECT_TRUE(map.read_inner(first_id)) << "the state stays until the flush takes it";

  auto released = map.take_dropped();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].first, first_id) << "in the order the counts reached 0";
  EXPECT_EQ(released[1].first, second_id);

  Entity<Number> reused = map.insert(map.reserve<Number>(), Number{});
  // The second entity was released last, so its index is handed out first. One release and reuse
  // moves the version from 1 to 3.
  EXPECT_EQ(reused.entity_id(), (EntityId{second_id.index, 3})) << "the index queued last comes back first";
  Entity<Number> next = map.insert(map.reserve<Number>(), Number{});
  EXPECT_EQ(next.entity_id(), (EntityId{first_id.index, 3}));
  EXPECT_FALSE(weak_first.upgrade());
  EXPECT_NE(weak_first.entity_id(), next.entity_id());
}

TEST(EntityMap, ASlotDroppedBeforeItsStateIsFreedWithoutAState) {
  EntityMap map;
  EntityId id;
  {
    Slot<Number> slot = map.reserve<Number>();
    id = slot.entity_id();
  }
  // The flush returns only entities that had a state, so an empty result does not mean that
  // nothing was released.
  EXPECT_TRUE(map.take_dropped().empty());
  EXPECT_FALSE(map.ref_counts()->count(id)) << "its count slot is freed all the same";
}

TEST(EntityMap, ALeaseTakesTheStateOutAndReadsAndLeasesMeanwhileFail) {
  EntityMap map;
  Entity<Number> entity = map.insert(map.reserve<Number>(), Number{1});
  LeaseInner lease = map.lease_inner(entity.entity_id());
  ASSERT_TRUE(lease);
  // A second lease reports failure through an empty lease, while a read in the same situation is
  // fatal.
  EXPECT_FALSE(map.lease_inner(entity.entity_id()));
  EXPECT_FATAL(static_cast<void>(map.read(entity)),
               "cannot read " + type_name<Number>() + " while it is already being updated");
  lease.state().downcast<Number>()->value = 2;
  // Moving the lease back in restores the state and also spares the lease the fatal error it
  // raises when dropped unended.
  map.end_lease_inner(entity.entity_id(), std::move(lease));
  EXPECT_EQ(map.read(entity).value, 2);
}

TEST(EntityMap, ALeaseDroppedWithoutBeingEndedIsFatal) {
  EntityMap map;
  Entity<Number> entity = map.insert(map.reserve<Number>(), Number{});
  // The braces end the lease's life inside the checked statement, so its destructor runs where the
  // fatal error is expected.
  EXPECT_FATAL({ LeaseInner lease = map.lease_inner(entity.entity_id()); },
               "Leases must be ended with EntityMap::end_lease");
}

TEST(EntityMap, ReadsLeasesAndInsertsAreRecordedAsAccessedEvenWhenTheyFindNothing) {
  EntityMap map;
  Entity<Number> entity = map.insert(map.reserve<Number>(), Number{});
  // Clears what the insert recorded, so the checks below see only later accesses.
  map.reset_accessed_ids();
  const EntityId missing{9, 1};
  EXPECT_EQ(map.read_inner(missing), nullptr);
  EXPECT_TRUE(map.accessed_ids().contains(missing));
  map.end_lease_inner(entity.entity_id(), map.lease_inner(entity.entity_id()));
  EXPECT_TRUE(map.accessed_ids().contains(entity.entity_id()));
  map.reset_accessed_ids();
  EXPECT_TRUE(map.accessed_ids().empty());
  map.add_accessed_ids({missing});
  EXPECT_EQ(map.accessed_ids(), EntityMap::IdSet{missing});
}

TEST(EntityMap, AReleasedIdLeavesTheAccessedSet) {
  EntityMap map;
  std::optional<Entity<Number>> entity = map.insert(map.reserve<Number>(), Number{});
  const EntityId id = entity->entity_id();
  entity.reset();
  // The flush is run for its effect on the accessed set, where the insert had recorded the id; the
  // returned state is thrown away.
  static_cast<void>(map.take_dropped());
  EXPECT_FALSE(map.accessed_ids().contains(id));
}

TEST(EntityMap, HandlesAreInertOnceTheMapIsGone) {
  // Both handles are declared outside the inner scope so that they are still alive when the map is
  // destroyed.
  std::optional<Entity<Number>> entity;
  std::optional<WeakEntity<Number>> weak;
  {
    EntityMap map;
    entity = map.insert(map.reserve<Number>(), Number{});
    weak = entity->downgrade();
  }
  Entity<Number> copy = *entity;  // counts nothing
  // `copy` is still alive here, so the upgrade below fails because the map is gone and not for
  // want of a strong handle.
  entity.reset();
  EXPECT_FALSE(weak->upgrade());
}

TEST(EntityMap, CloneAndDropOfOneHandleKeepTheCount) {
  EntityMap map;
  Entity<Number> entity = map.insert(map.reserve<Number>(), Number{});
  EXPECT_EQ(map.ref_counts()->count(entity.entity_id()), 1u);
  {
    Entity<Number> copy = entity;
    AnyEntity any = copy.any();
    // Three handles count: `entity`, `copy` and the untyped `any`.
    EXPECT_EQ(map.ref_counts()->count(entity.entity_id()), 3u);
    Entity<Number> moved = std::move(copy);
    EXPECT_EQ(map.ref_counts()->count(entity.entity_id()), 3u) << "a move counts nothing";
  }
  EXPECT_EQ(map.ref_counts()->count(entity.entity_id()), 1u);
  // The temporary weak handle adds nothing to the count; the upgrade adds one, so 1 becomes 2.
  std::optional<Entity<Number>> upgraded = entity.downgrade().upgrade();
  EXPECT_EQ(map.ref_counts()->count(entity.entity_id()), 2u);
}

}  // namespace
}  // namespace fendrel
