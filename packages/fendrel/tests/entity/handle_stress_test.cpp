// Entity handles cloned, dropped and upgraded on eight threads at once: the
// counts come back to exactly what the main thread holds, and every entity
// whose handles all went is queued once. Run also under ThreadSanitizer.
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/entity/entity_map.h"

namespace fendrel {
namespace {

struct State {
  int value = 0;
};

TEST(EntityHandleStress, CloneDropAndUpgradeOnEightThreadsEndWithEveryCountAtZero) {
  constexpr int k_threads = 8;
  constexpr int k_entities = 16;
  constexpr int k_rounds = 2000;
  EntityMap map;
  std::vector<Entity<State>> entities;
  for (int i = 0; i < k_entities; ++i)
    entities.push_back(map.insert(map.reserve<State>(), State{i}));
  std::vector<WeakEntity<State>> weak;
  for (const Entity<State>& entity : entities)
    weak.push_back(entity.downgrade());

  // The threads read `entities` and `weak` only; the main thread drops a
  // second set of handles of its own while they run.
  std::vector<Entity<State>> extra = entities;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load())
        std::this_thread::yield();
      std::vector<Entity<State>> held;
      for (int round = 0; round < k_rounds; ++round) {
        const std::size_t index = static_cast<std::size_t>(round * 7 + t) % k_entities;
        if (round % 3 == 0) {
          if (std::optional<Entity<State>> strong = weak[index].upgrade())
            held.push_back(std::move(*strong));
        } else {
          held.push_back(entities[index]);
        }
        if (held.size() > 8)
          held.erase(held.begin(), held.begin() + 4);
      }
    });
  }
  go.store(true);
  while (!extra.empty())
    extra.pop_back();
  for (std::thread& thread : threads)
    thread.join();

  for (const WeakEntity<State>& handle : weak)
    EXPECT_EQ(map.ref_counts()->count(handle.entity_id()), 1u) << "the threads' clones and upgrades were all dropped";
  EXPECT_TRUE(map.take_dropped().empty());
  entities.clear();
  for (const WeakEntity<State>& handle : weak) {
    EXPECT_EQ(map.ref_counts()->count(handle.entity_id()), 0u);
    EXPECT_FALSE(handle.upgrade());
  }
  EXPECT_EQ(map.take_dropped().size(), static_cast<std::size_t>(k_entities)) << "each queued exactly once";
  for (const WeakEntity<State>& handle : weak)
    EXPECT_FALSE(map.ref_counts()->count(handle.entity_id())) << "released, so its count slot is free";
  EXPECT_EQ(map.ref_counts()->live_count(), 0u);
}

}  // namespace
}  // namespace fendrel
