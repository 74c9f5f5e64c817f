// The identifier of one node of a window's layout engine.
#pragma once

#include <cstdint>
#include <functional>

#include "fendrel/layout/node_tree.h"

namespace fendrel {

// A node of the current frame's layout tree; valid until the engine is
// cleared. The engine's node id, converted both ways without change. Plain
// value; copyable, comparable, hashable.
class LayoutId {
 public:
  constexpr LayoutId() = default;
  constexpr explicit LayoutId(layout::NodeId node) : m_value(node.value()) {}
  static constexpr LayoutId from_raw(std::uint64_t value) { return LayoutId(layout::NodeId::from_raw(value)); }

  constexpr std::uint64_t value() const { return m_value; }
  constexpr layout::NodeId node() const { return layout::NodeId::from_raw(m_value); }

  friend constexpr bool operator==(LayoutId, LayoutId) = default;

 private:
  std::uint64_t m_value = 0;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::LayoutId> {
  std::size_t operator()(fendrel::LayoutId id) const noexcept {
    // One multiply mixes the id's bits well enough for table lookups.
    return static_cast<std::size_t>((id.value() * 0x9E3779B97F4A7C15ull) >> 16);
  }
};
