// The identity of an element within its window: the path of element ids
// from the outermost identified element to the element itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "fendrel/window/element_id.h"

namespace fendrel {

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

  GlobalElementId(const GlobalElementId& other) noexcept;
  GlobalElementId(GlobalElementId&& other) noexcept;
  GlobalElementId& operator=(const GlobalElementId& other) noexcept;
  GlobalElementId& operator=(GlobalElementId&& other) noexcept;
  // Most ids a frame drops are moved-from: those cost no call.
  ~GlobalElementId() {
    if (m_block)
      release();
  }

  std::span<const ElementId> path() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept { return m_block == nullptr; }
  const ElementId& back() const;

  // The accessibility node id: SipHash-1-3 with zero keys over the path's
  // length (64-bit) and each id's tag and payload bytes. The same path gives
  // the same node id in every frame and every run; paths that differ only
  // by doubled separators or "." components in a `Path` id give one node id.
  std::uint64_t a11y_node_id() const;
  // The node id a global id of `path` would have, without making one.
  static std::uint64_t node_id_of(std::span<const ElementId> path);

  friend bool operator==(const GlobalElementId& a, const GlobalElementId& b);

 private:
  struct Block;

  void release() noexcept;

  Block* m_block = nullptr;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::GlobalElementId> {
  std::size_t operator()(const fendrel::GlobalElementId& id) const noexcept { return id.a11y_node_id(); }
};
