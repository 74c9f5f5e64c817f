// Global element ids: one shared block per path, and the node id hash.
#include "fendrel/element/global_element_id.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "fendrel/util/fatal.h"
#include "base/siphash.h"

namespace fendrel {

// Builds, shares and frees the one allocation behind an id path: a header, then the ids. The
// path's hash is stored once the ids are in place, and equality uses it to reject early. Counted
// copies keep the block alive until the last one is released. The memory comes from plain operator
// new, so an id may not need stricter alignment than that gives.
static_assert(alignof(ElementId) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

namespace {

template <class Path>
std::uint64_t hash_path(Path path) {
  base::SipHasher13 hasher(0, 0);
  hasher.write_u64(path.size());
  for (std::size_t i = 0; i < path.size(); ++i)
    path_id(path, i).hash_into(hasher);
  return hasher.finish();
}

}  // namespace

template <class Path>
GlobalElementId::Block* GlobalElementId::make_block(Path path) {
  // An empty path gets no block, so its bits are 0 and it is never counted.
  if (path.empty())
    return nullptr;
  // The header keeps the length in 32 bits; a longer path would be cut short there.
  if (path.size() > UINT32_MAX)
    fatal("element id path too long");
  void* memory = ::operator new(Block::bytes_for(path.size()));
  // The count starts at 1 for the id being constructed; the node id stays 0 until the path is
  // hashed below.
  Block* block = ::new (memory) Block{{1}, static_cast<std::uint32_t>(path.size()), 0};
  auto* ids = reinterpret_cast<ElementId*>(static_cast<std::byte*>(memory) + Block::ids_offset);
  std::size_t made = 0;
  try {
    for (; made < path.size(); ++made)
      ::new (static_cast<void*>(ids + made)) ElementId(path_id(path, made));
  } catch (...) {
    // Only finished copies are destroyed: if copying the third id throws, `made` is 2.
    std::destroy_n(ids, made);
    block->~Block();
    ::operator delete(memory, Block::bytes_for(path.size()));
    throw;
  }
  block->node_id = hash_path(path);
  return block;
}

GlobalElementId::GlobalElementId(std::span<const ElementId> path)
    : m_bits(reinterpret_cast<std::uintptr_t>(make_block(path))) {}

GlobalElementId::GlobalElementId(std::span<const ElementId* const> path)
    : m_bits(reinterpret_cast<std::uintptr_t>(make_block(path))) {}

// Dropping the borrow bit makes the copy counted, even when the source only borrows.
GlobalElementId::GlobalElementId(const GlobalElementId& other) noexcept : m_bits(other.m_bits & ~k_borrowed) {
  if (m_bits)
    block()->count.fetch_add(1, std::memory_order_relaxed);
}

GlobalElementId& GlobalElementId::operator=(const GlobalElementId& other) noexcept {
  // The old bits leave with `copy`, whose destructor releases them only if they were counted;
  // self-assignment is harmless.
  GlobalElementId copy(other);
  std::swap(m_bits, copy.m_bits);
  return *this;
}

void GlobalElementId::release() noexcept {
  // Only a counted id gets here.
  Block* block = reinterpret_cast<Block*>(std::exchange(m_bits, 0));
  // `fetch_sub` returns the count before the decrement, so 1 means this was the last share.
  if (!block || block->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  // Read before the header is destroyed, because the sized delete still needs it.
  const std::uint32_t length = block->length;
  std::destroy_n(block->ids(), length);
  block->~Block();
  ::operator delete(static_cast<void*>(block), Block::bytes_for(length));
}

void GlobalElementId::empty_back() {
  fatal("back() of an empty global element id");
}

std::uint64_t GlobalElementId::node_id_of(std::span<const ElementId> path) { return hash_path(path); }

std::uint64_t GlobalElementId::empty_node_id() {
  static const std::uint64_t id = hash_path(std::span<const ElementId>());
  return id;
}

bool operator==(const GlobalElementId& a, const GlobalElementId& b) {
  if (a.block() == b.block())
    return true;
  // Equal paths hash alike: two different hashes settle it without the ids.
  if (a.m_bits && b.m_bits && a.block()->node_id != b.block()->node_id)
    return false;
  // Equal hashes prove nothing, so the ids decide; an empty path against a non-empty one fails
  // here on length.
  const std::span<const ElementId> left = a.path();
  const std::span<const ElementId> right = b.path();
  return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace fendrel
