// Global element ids reused from frame to frame.
#include "fendrel/window/global_id_interner.h"

#include <algorithm>
#include <utility>

namespace fendrel {

namespace {

constexpr std::size_t k_first_capacity = 16;

}  // namespace

GlobalIdInterner::Slot& GlobalIdInterner::place(std::vector<Slot>& table, GlobalElementId id) {
  const std::size_t mask = table.size() - 1;
  std::size_t at = static_cast<std::size_t>(id.a11y_node_id()) & mask;
  while (!table[at].id.empty())
    at = (at + 1) & mask;
  table[at].id = std::move(id);
  return table[at];
}

GlobalElementId GlobalIdInterner::intern(std::span<const ElementId> path) {
  if (path.empty())
    return GlobalElementId();
  if (!m_table.empty()) {
    const std::uint64_t node_id = GlobalElementId::node_id_of(path);
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(node_id) & mask; !m_table[at].id.empty(); at = (at + 1) & mask) {
      Slot& slot = m_table[at];
      if (slot.id.a11y_node_id() != node_id)
        continue;
      const std::span<const ElementId> held = slot.id.path();
      if (!std::equal(held.begin(), held.end(), path.begin(), path.end()))
        continue;
      if (!slot.used) {
        slot.used = true;
        ++m_used;
      }
      return slot.id;
    }
  }
  // At most three quarters full, so every probe meets a free slot.
  if ((m_count + 1) * 4 > m_table.size() * 3)
    rebuild(std::max(k_first_capacity, m_table.size() * 2), true);
  GlobalElementId id(path);
  Slot& slot = place(m_table, id);
  slot.used = true;
  ++m_count;
  ++m_used;
  return id;
}

void GlobalIdInterner::end_frame() {
  if (m_used != m_count)
    rebuild(m_table.size(), false);
  for (Slot& slot : m_table)
    slot.used = false;
  m_used = 0;
}

void GlobalIdInterner::rebuild(std::size_t capacity, bool keep_all) {
  m_spare.resize(capacity);
  std::size_t kept = 0;
  std::size_t kept_used = 0;
  for (Slot& slot : m_table) {
    if (slot.id.empty())
      continue;
    if (keep_all || slot.used) {
      const bool used = slot.used;
      place(m_spare, std::move(slot.id)).used = used;
      ++kept;
      kept_used += used ? 1 : 0;
    }
    slot.id = GlobalElementId();
    slot.used = false;
  }
  std::swap(m_table, m_spare);
  m_count = kept;
  m_used = kept_used;
}

}  // namespace fendrel
