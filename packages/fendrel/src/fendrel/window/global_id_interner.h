// The window's table of the global element ids of its last frame, so that an
// element identified in every frame gets its path's shared block back instead
// of a fresh allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendrel/element/global_element_id.h"
#include "fendrel/window/element_id.h"

namespace fendrel {

// An open-addressing table keyed by a cheap hash of a path (not its node id,
// whose keyed hash would cost more than the lookup saves). A path asked for again
// gets the id handed out for it before (equal paths give equal ids, so
// sharing one block changes nothing a caller can see); ids not asked for
// during a frame are let go when it ends. Both tables keep their storage, so
// a steady frame allocates nothing here.
//
// Threading: main-thread-only (the ids it hands out may be released
// anywhere).
class GlobalIdInterner {
 public:
  // The key of the empty path, and of a path one id longer than a path of
  // key `prefix`: a caller that keeps its path as a stack keeps its
  // prefixes' keys and hashes only the ids pushed since.
  static constexpr std::uint64_t k_empty_key = 0;
  static std::uint64_t extend_key(std::uint64_t prefix, const ElementId& id);

  // The id of `path` (outermost first); the empty id for an empty path.
  GlobalElementId intern(std::span<const ElementId> path);
  // The same, with the key of `path` known. A key that is not the path's
  // own costs only the sharing: equal paths are still equal ids.
  GlobalElementId intern(std::span<const ElementId> path, std::uint64_t key);
  // The same, with the path given by the ids' addresses.
  GlobalElementId intern(std::span<const ElementId* const> path, std::uint64_t key);
  // The same, borrowed from the table (`GlobalElementId::borrowed`): it
  // stays valid until the end of the next frame that does not ask for the
  // path, so at least until this frame ends.
  GlobalElementId intern_borrowed(std::span<const ElementId* const> path, std::uint64_t key);

  // Ends a frame: ids not asked for since the previous call are dropped.
  void end_frame();

  // Diagnostics: ids held.
  std::size_t size() const { return m_count; }

 private:
  struct Slot {
    GlobalElementId id;  // empty: a free slot
    std::uint64_t key = 0;
    bool used = false;  // asked for during the current frame
  };

  static constexpr std::uint32_t k_no_slot = UINT32_MAX;

  // Places `id` under `key` into `table` (a power-of-two size with a free
  // slot); its position.
  static std::size_t place(std::vector<Slot>& table, GlobalElementId id, std::uint64_t key);
  // Whether `slot` holds the id of `path`, whose key is `key`.
  template <class Path>
  static bool holds(const Slot& slot, Path path, std::uint64_t key);
  // The table's id of `path`, recorded as asked for in this frame: valid
  // until the table next changes.
  template <class Path>
  const GlobalElementId& intern_path(Path path, std::uint64_t key);
  // The id at `at`, recorded as asked for in this frame.
  const GlobalElementId& hand_out(std::size_t at);
  // Moves the used ids (every id when `keep_all`) into a table of `capacity`
  // slots, dropping the rest.
  void rebuild(std::size_t capacity, bool keep_all);

  std::vector<Slot> m_table;
  // The other table, empty between rebuilds, kept for its storage.
  std::vector<Slot> m_spare;
  std::size_t m_count = 0;
  std::size_t m_used = 0;
  // The positions of the ids handed out, in the order asked for, in the
  // last frame and in this one: a frame asks for its paths in about the
  // same order as the one before, so the next position in the last
  // frame's order is tried before the table is probed, and the table is
  // read nearly in order instead of at random.
  std::vector<std::uint32_t> m_order;
  std::vector<std::uint32_t> m_next_order;
  std::size_t m_cursor = 0;
  // Scratch of `rebuild`: where each slot moved.
  std::vector<std::uint32_t> m_moved;
};

}  // namespace fendrel
