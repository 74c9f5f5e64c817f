// The identity of an element within its window: the path of element ids
// from the outermost identified element to the element itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>

#include "fendrel/window/element_id.h"

namespace fendrel {

// The id at `i` of a path of ids, given by value or by the ids' addresses
// (as the window's id stack holds them).
inline const ElementId& path_id(std::span<const ElementId> path, std::size_t i) { return path[i]; }
inline const ElementId& path_id(std::span<const ElementId* const> path, std::size_t i) { return *path[i]; }

// An immutable, shared list of element ids, kept in one memory block of
// exactly the path's length behind an atomic count: copying costs one count
// increment. It keys an element's state in its window and names its node in
// the accessibility tree. Two global ids are equal when their paths have the
// same length and pairwise equal ids.
//
// Threading: plain value; copies may be released on any thread.
class GlobalElementId {
 public:
  // The empty path (no element has it; a moved-from id is empty too).
  GlobalElementId() noexcept = default;
  // Copies each id of `path`, outermost first.
  explicit GlobalElementId(std::span<const ElementId> path);
  // The same, with the path given by the ids' addresses.
  explicit GlobalElementId(std::span<const ElementId* const> path);

  // An id of the same path that shares `owner`'s block without counting
  // it: making and dropping it touch neither the block nor its count, so it
  // must not outlive `owner`. A copy of it is an ordinary, counted id;
  // moving it moves the borrow.
  static GlobalElementId borrowed(const GlobalElementId& owner) noexcept {
    GlobalElementId id;
    id.m_bits = owner.m_bits == 0 ? 0 : (owner.m_bits | k_borrowed);
    return id;
  }

  // A copy that borrows when this id borrows, and so is valid exactly as
  // long as this one: for records that last no longer than a frame.
  GlobalElementId copy_for_frame() const noexcept {
    return (m_bits & k_borrowed) != 0 ? borrowed(*this) : GlobalElementId(*this);
  }

  GlobalElementId(const GlobalElementId& other) noexcept;
  // Moves are inline: ids move through every phase of a frame.
  GlobalElementId(GlobalElementId&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
  GlobalElementId& operator=(const GlobalElementId& other) noexcept;
  GlobalElementId& operator=(GlobalElementId&& other) noexcept {
    if (this != &other) {
      if (counted())
        release();
      m_bits = other.m_bits;
      other.m_bits = 0;
    }
    return *this;
  }
  // Most ids a frame drops are moved-from or borrowed: those cost no call.
  ~GlobalElementId() {
    if (counted())
      release();
  }

  std::span<const ElementId> path() const noexcept {
    const Block* b = block();
    if (!b)
      return {};
    return {b->ids(), b->length};
  }
  std::size_t size() const noexcept { return m_bits ? block()->length : 0; }
  bool empty() const noexcept { return m_bits == 0; }
  // Whether both ids share one path block (and so are equal): the cheap
  // part of equality.
  bool same_block(const GlobalElementId& other) const noexcept { return block() == other.block(); }
  // Hints that the path's block is about to be read: a frame meets
  // thousands of ids whose blocks lie apart in memory.
  void prefetch() const noexcept { __builtin_prefetch(block()); }
  const ElementId& back() const {
    const Block* b = block();
    if (!b)
      empty_back();
    return b->ids()[b->length - 1];
  }

  // The accessibility node id: SipHash-1-3 with zero keys over the path's
  // length (64-bit) and each id's tag and payload bytes. The same path gives
  // the same node id in every frame and every run; paths that differ only
  // by doubled separators or "." components in a `Path` id give one node id.
  std::uint64_t a11y_node_id() const { return m_bits ? block()->node_id : empty_node_id(); }
  // The node id a global id of `path` would have, without making one.
  static std::uint64_t node_id_of(std::span<const ElementId> path);

  friend bool operator==(const GlobalElementId& a, const GlobalElementId& b);

 private:
  // The count, the length and the node id (hashed once, since the id keys
  // element state looked up several times a frame), followed in the same
  // allocation by the ids.
  struct Block {
    std::atomic<std::uint32_t> count;
    std::uint32_t length;
    std::uint64_t node_id;

    static constexpr std::size_t ids_offset = (sizeof(std::atomic<std::uint32_t>) + sizeof(std::uint32_t) +
                                               sizeof(std::uint64_t) + alignof(ElementId) - 1) /
                                              alignof(ElementId) * alignof(ElementId);

    static std::size_t bytes_for(std::size_t length) { return ids_offset + length * sizeof(ElementId); }

    ElementId* ids() {
      return std::launder(reinterpret_cast<ElementId*>(reinterpret_cast<std::byte*>(this) + ids_offset));
    }
    const ElementId* ids() const { return const_cast<Block*>(this)->ids(); }
  };
  // The low bit of a block's address, which is always clear, marks a
  // borrowed id.
  static constexpr std::uintptr_t k_borrowed = 1;
  static_assert(alignof(Block) > k_borrowed);

  Block* block() const noexcept { return reinterpret_cast<Block*>(m_bits & ~k_borrowed); }
  // Whether dropping the id counts its block down.
  bool counted() const noexcept { return m_bits != 0 && (m_bits & k_borrowed) == 0; }

  template <class Path>
  static Block* make_block(Path path);
  static std::uint64_t empty_node_id();
  [[noreturn]] static void empty_back();
  void release() noexcept;

  // The block's address, with `k_borrowed` set in a borrowed id; 0 when
  // empty.
  std::uintptr_t m_bits = 0;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::GlobalElementId> {
  std::size_t operator()(const fendrel::GlobalElementId& id) const noexcept { return id.a11y_node_id(); }
};
