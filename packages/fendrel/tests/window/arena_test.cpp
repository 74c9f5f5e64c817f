// Arenas: placement, chunks, clears, scopes, handles after a clear, and the
// thread's current element arena.
#include "fendrel/window/arena.h"
#include "fendrel/window/arena_ptr.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {
namespace {

// Records its destruction in a shared log.
struct Logged {
  // Null in a moved-from object, whose destructor then writes nothing. One value therefore logs
  // once, however often it is moved.
  std::vector<std::string>* log;
  std::string name;
  Logged(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  // Without the exchange, a source object moved into the arena would log its name when it died,
  // and the order and count checks would see extra entries.
  Logged(Logged&& other) noexcept : log(std::exchange(other.log, nullptr)), name(std::move(other.name)) {}
  ~Logged() {
    if (log)
      log->push_back(name);
  }
};

// A class with no data members is the nearest C++ has to a zero-size value; its sizeof is still 1.
struct Empty {};

TEST(Arena, ChunkSizeZeroFailsAndOneKibibyteMakesOneChunk) {
  EXPECT_FATAL(Arena(0), "an arena's chunk size must not be 0");
  Arena arena(1024);
  // The first chunk is there before anything is allocated.
  EXPECT_EQ(arena.chunk_count(), 1u);
  EXPECT_EQ(arena.chunk_size(), 1024u);
}

TEST(Arena, ValuesThatDoNotFitGoToTheNextChunkAndChunksAreReusedAfterAClear) {
  Arena arena(1024);
  // 600 + 600 = 1200 is more than 1024, so the second array cannot follow the first and starts
  // chunk 1. The rest of chunk 0 stays unused.
  ArenaBox<std::array<char, 600>> first = arena.alloc([] { return std::array<char, 600>{}; });
  ArenaBox<std::array<char, 600>> second = arena.alloc([] { return std::array<char, 600>{}; });
  EXPECT_EQ(arena.chunk_count(), 2u);
  EXPECT_EQ(arena.current_chunk_index(), 1u);
  // Plain addresses are saved because the handles become invalid at the clear and can't be asked
  // for them later.
  const void* first_address = first.pointer();
  const void* second_address = second.pointer();
  arena.force_clear();
  EXPECT_EQ(arena.current_chunk_index(), 0u);
  // The clear went back to chunk 0 and kept both chunks. The same sizes in the same order
  // therefore land at the same two addresses.
  ArenaBox<std::array<char, 600>> again = arena.alloc([] { return std::array<char, 600>{}; });
  ArenaBox<std::array<char, 600>> again_second = arena.alloc([] { return std::array<char, 600>{}; });
  EXPECT_EQ(again.pointer(), first_address);
  EXPECT_EQ(again_second.pointer(), second_address);
  EXPECT_EQ(arena.chunk_count(), 2u) << "no new chunk";
}

TEST(Arena, AValueLargerThanAChunkIsFatalNamingBothSizes) {
  Arena arena(1024);
  // 2000 bytes would not fit an empty chunk of 1024 either, so going on to a new chunk can't help
  // and the allocation stops.
  EXPECT_FATAL(static_cast<void>(arena.alloc([] { return std::array<char, 2000>{}; })),
               "Arena chunk_size of 1024 is too small to allocate 2000 bytes");
}

TEST(Arena, AlignmentPadsToTheNextMultiple) {
  Arena arena(1024);
  // This single byte leaves the next free position one past an aligned one, so the 64-bit value
  // needs padding in front of it.
  static_cast<void>(arena.alloc([] { return char{1}; }));
  ArenaBox<std::uint64_t> aligned = arena.alloc([] { return std::uint64_t{2}; });
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.pointer()) % alignof(std::uint64_t), 0u);
  EXPECT_EQ(*aligned, 2u);
}

TEST(Arena, ReleasesRunInAllocationOrderOncePerClearZeroSizeValuesIncluded) {
  std::vector<std::string> log;
  Arena arena(1024);
  static_cast<void>(arena.alloc([&] { return Logged(&log, "a"); }));
  static_cast<void>(arena.alloc([] { return Empty{}; }));
  static_cast<void>(arena.alloc([&] { return Logged(&log, "b"); }));
  // The empty value is counted although it logs nothing: three values, but two log entries after
  // the clear.
  EXPECT_EQ(arena.value_count(), 3u);
  arena.force_clear();
  // Allocation order, the reverse of how C++ destroys local variables.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  arena.force_clear();
  EXPECT_EQ(log.size(), 2u) << "each value is released once";
}

TEST(Arena, AClearWaitsWhileAScopeIsOpenAndADestroyedArenaReleasesAll) {
  std::vector<std::string> log;
  {
    Arena arena(1024);
    ArenaBox<Logged> box = arena.alloc([&] { return Logged(&log, "kept"); });
    arena.begin_scope();
    // The open scope turns this clear into a no-op: the value isn't destroyed and its handle stays
    // valid. The same call after end_scope() does release it.
    arena.clear();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(box.is_valid());
    arena.end_scope();
    // The refused call must leave the scope count at zero, since the clear that follows has to go
    // through.
    EXPECT_FATAL(arena.end_scope(), "Arena::end_scope called without a matching begin_scope");
    arena.clear();
    EXPECT_EQ(log, std::vector<std::string>{"kept"});
    EXPECT_FATAL(static_cast<void>(box->name), "attempted to dereference an ArenaRef after its Arena was cleared");
    ArenaBox<Logged> fresh = arena.alloc([&] { return Logged(&log, "open"); });
    EXPECT_TRUE(fresh.is_valid()) << "a handle taken after the clear works";
    // The handles are declared after the arena and so are destroyed before it. The entry \"open\"
    // therefore comes from the arena's destructor, not from a handle going away.
    arena.begin_scope();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"kept", "open"})) << "destroyed with a scope open, still released";
}

// The flag of a cleared generation is reused once no handle shares it: a
// handle kept from any earlier generation must stay invalid however many
// clears follow, while each new generation's handles are valid until their
// own clear.
TEST(Arena, HandlesKeptAcrossClearsStayInvalidWhileTheFlagsAreReused) {
  struct KeptAcrossClears {
    const char* name;
    int generations;
    // The generations whose handle is kept to the end (the others are
    // dropped before the next clear).
    std::vector<int> kept;
  };
  const KeptAcrossClears cases[] = {
      {"none kept", 5, {}},
      {"the first kept", 5, {0}},
      {"every other kept", 6, {0, 2, 4}},
      {"two neighbours kept", 5, {1, 2}},
      {"the last kept", 4, {3}},
  };
  for (const KeptAcrossClears& c : cases) {
    SCOPED_TRACE(c.name);
    Arena arena(1024);
    // One slot per generation. A slot is emptied when its handle is dropped, so the checks after
    // each clear see just the handles still kept.
    std::vector<std::optional<ArenaBox<int>>> boxes(static_cast<std::size_t>(c.generations));
    for (int generation = 0; generation < c.generations; ++generation) {
      auto& box = boxes[static_cast<std::size_t>(generation)];
      box = arena.alloc([generation] { return generation; });
      EXPECT_TRUE(box->is_valid()) << "generation " << generation;
      EXPECT_EQ(**box, generation);
      EXPECT_TRUE(arena.has_outstanding_handles());
      const bool kept = std::find(c.kept.begin(), c.kept.end(), generation) != c.kept.end();
      if (!kept)
        box.reset();
      // The answer concerns the current generation alone. With {0, 2, 4} kept, generation 1 drops
      // its handle and the result is false, although the handle of generation 0 is still held.
      EXPECT_EQ(arena.has_outstanding_handles(), kept);
      arena.force_clear();
      EXPECT_FALSE(arena.has_outstanding_handles());
      // All kept handles are checked again after each clear, because a flag reused too early would
      // make an old handle look valid in a later generation. With {0} kept, generations 1 to 4 can
      // pass a flag along, but not the one that handle 0 still shares.
      for (int earlier = 0; earlier <= generation; ++earlier) {
        if (const auto& old = boxes[static_cast<std::size_t>(earlier)]) {
          EXPECT_FALSE(old->is_valid()) << "generation " << earlier << " after clear " << generation;
        }
      }
    }
    ArenaBox<int> fresh = arena.alloc([] { return 99; });
    EXPECT_TRUE(fresh.is_valid());
    for (const auto& old : boxes) {
      if (old) {
        EXPECT_FATAL(static_cast<void>(old->get()), "attempted to dereference an ArenaRef after its Arena was cleared");
      }
    }
  }
}

TEST(ElementArena, OutsideAnyScopeTheThreadsFallbackArenaServesAndInsideAScopeTheGivenOne) {
  // A fresh thread has its own thread-local storage, so the null check holds whatever other tests
  // did on the main thread.
  std::thread([] {
    EXPECT_EQ(fallback_element_arena(), nullptr) << "made on first use";
    auto app_arena = std::make_shared<ElementArenaCell>(std::in_place, 1024);
    // The borrow ends with this statement and just the address is kept. A borrow held longer would
    // collide with the use of the same arena inside the scope.
    const Arena* app_arena_address = &app_arena->borrow().get();
    const Arena* used = with_element_arena([](Arena& arena) { return &arena; });
    EXPECT_EQ(used, fallback_element_arena());
    {
      ElementArenaScope scope(app_arena);
      EXPECT_EQ(with_element_arena([](Arena& arena) { return &arena; }), app_arena_address);
      // The returned token is dropped, as nothing is cleared here; the check after the block shows
      // that the fallback arena is current again.
      ArenaClearNeeded token = scope.exit(app_arena);
      static_cast<void>(token);
    }
    EXPECT_EQ(with_element_arena([](Arena& arena) { return &arena; }), fallback_element_arena());
  }).join();
}

// Made on a thread before its fallback arena, so destroyed after it: what
// it does on the way out finds the thread's storage torn down.
struct LastToGo {
  bool armed = false;
  ~LastToGo() {
    if (armed)
      with_element_arena([](Arena&) { return 0; });
  }
};

TEST(ElementArenaDeathTest, MakingAnElementWhileTheThreadsStorageIsTornDownStops) {
  // The threadsafe style runs the test binary anew for the child process instead of going on from
  // a plain fork, which suits a statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread([] {
          // Constructed when control reaches this line, before the call below makes the fallback
          // arena. Thread-local objects are destroyed in reverse order, so with the two swapped
          // the destructor would still find the arena and the thread would end normally.
          thread_local LastToGo last;
          last.armed = true;
          with_element_arena([](Arena&) { return 0; });
        }).join();
      },
      "cannot access a Thread Local Storage value during or after destruction");
}

TEST(ElementArena, ANestedUseOfTheBorrowedArenaIsFatal) {
  // The outer call holds its borrow while its callback runs, so the inner call asks for an arena
  // already in use.
  EXPECT_FATAL(with_element_arena([](Arena&) { return with_element_arena([](Arena&) { return 1; }); }),
               "already borrowed");
}

TEST(ElementArena, ExitWithAnotherArenaIsFatal) {
  auto entered = std::make_shared<ElementArenaCell>(std::in_place, 1024);
  auto other = std::make_shared<ElementArenaCell>(std::in_place, 1024);
  ElementArenaScope scope(entered);
  // The refused exit must leave the scope entered, as the exit with the right arena below still
  // has to succeed.
  EXPECT_FATAL(static_cast<void>(scope.exit(other)),
               "ElementArenaScope::exit called with a different arena than was entered");
  static_cast<void>(scope.exit(entered));
}

TEST(ElementArena, TheFallbackArenaIsClearedOnlyWhenNoHandleOfItsValuesIsHeld) {
  std::thread([] {
    std::vector<std::string> log;
    // No scope is entered, so the value goes to the thread's fallback arena. The handle is
    // returned out of the callback and outlives the borrow.
    std::optional<ArenaBox<Logged>> held =
        with_element_arena([&](Arena& arena) { return arena.alloc([&] { return Logged(&log, "made outside"); }); });
    clear_fallback_element_arena_if_unused();
    EXPECT_TRUE(log.empty()) << "a handle is still held";
    EXPECT_TRUE(held->is_valid());
    held.reset();
    clear_fallback_element_arena_if_unused();
    EXPECT_EQ(log, std::vector<std::string>{"made outside"});
    // The arena object itself remains after the clear, emptied and ready for further use.
    EXPECT_EQ(fallback_element_arena()->value_count(), 0u);
  }).join();
}

// An element's optional parts (state styles, listeners) live in the arena
// current when they were made: dropping or moving the handle keeps them, the
// arena's clear destroys them, and a handle used after the clear stops.
TEST(ElementArena, AnArenaPtrsValueLivesUntilItsArenasClear) {
  auto cell = std::make_shared<ElementArenaCell>(std::in_place, 1024);
  std::vector<std::string> log;
  // An empty handle needs no current arena, so it can be made before the scope is entered.
  ArenaPtr<Logged> none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), nullptr);

  ElementArenaScope scope(cell);
  // make() takes no arena argument and allocates in the current one, so the scope has to be open
  // by now.
  ArenaPtr<Logged> made = ArenaPtr<Logged>::make(&log, "hover style");
  ArenaPtr<Logged> kept = std::move(made);
  EXPECT_FALSE(made);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, "hover style");
  ArenaPtr<Logged> dropped = ArenaPtr<Logged>::make(&log, "dropped");
  dropped.reset();
  EXPECT_TRUE(log.empty()) << "handles do not own their values";
  static_cast<void>(scope.exit(cell));

  // Leaving the scope released nothing by itself. This explicit clear destroys both values in
  // allocation order, including the one whose handle was reset earlier.
  cell->borrow_mut()->force_clear();
  EXPECT_EQ(log, (std::vector<std::string>{"hover style", "dropped"}));
  EXPECT_FATAL(static_cast<void>(kept->name), "attempted to dereference an ArenaRef after its Arena was cleared");
}

}  // namespace
}  // namespace fendrel
