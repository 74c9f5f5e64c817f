// Global element ids reused from frame to frame.
#include "fendrel/window/global_id_interner.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <variant>
#include <utility>

namespace fendrel {

namespace {

constexpr std::size_t k_first_capacity = 16;

std::uint64_t mix(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ull;
  value ^= value >> 33;
  return value;
}

// Equal ids give equal hashes; the common forms (numbers, views, focus
// handles, names, and named children of those) are hashed without the
// keyed hash.
std::uint64_t quick_hash(const ElementId& id) {
  const ElementId::Value& value = id.value();
  std::uint64_t hash = 0;
  switch (id.kind()) {
    case ElementIdKind::View:
      hash = std::get<0>(value).as_u64();
      break;
    case ElementIdKind::Integer:
      hash = std::get<1>(value);
      break;
    case ElementIdKind::Name:
      hash = std::hash<std::string_view>{}(std::get<2>(value).view());
      break;
    case ElementIdKind::FocusHandle:
      hash = std::get<4>(value).as_u64();
      break;
    case ElementIdKind::NamedInteger: {
      const ElementId::NamedInteger& named = std::get<5>(value);
      hash = std::hash<std::string_view>{}(named.name.view()) ^ mix(named.number);
      break;
    }
    case ElementIdKind::NamedChild: {
      // Equal children have equal parents and names: a parent's own quick
      // hash stands for it, so a key nested per call (a motion's state
      // under an element and a name) costs no keyed hash of its chain.
      const ElementId::NamedChild& child = std::get<8>(value);
      hash = mix(quick_hash(*child.parent)) ^ std::hash<std::string_view>{}(child.name.view());
      break;
    }
    default:
      hash = id.hash();
      break;
  }
  return mix(hash + static_cast<std::uint64_t>(id.kind()) * 0x9e3779b97f4a7c15ull);
}

// Equal ids, with the common plain forms compared in place (most paths are
// numbers under a view), the rest by the full comparison.
bool same_id(const ElementId& a, const ElementId& b) {
  const ElementId::Value& left = a.value();
  const ElementId::Value& right = b.value();
  if (left.index() != right.index())
    return false;
  if (const std::uint64_t* number = std::get_if<1>(&left))
    return *number == *std::get_if<1>(&right);
  if (const EntityId* view = std::get_if<0>(&left))
    return *view == *std::get_if<0>(&right);
  return a == b;
}

}  // namespace

std::uint64_t GlobalIdInterner::extend_key(std::uint64_t prefix, const ElementId& id) {
  return mix(prefix ^ quick_hash(id)) + 0x9e3779b97f4a7c15ull;
}

std::size_t GlobalIdInterner::place(std::vector<Slot>& table, GlobalElementId id, std::uint64_t key) {
  const std::size_t mask = table.size() - 1;
  std::size_t at = static_cast<std::size_t>(key) & mask;
  while (!table[at].id.empty())
    at = (at + 1) & mask;
  table[at].id = std::move(id);
  table[at].key = key;
  return at;
}

GlobalElementId GlobalIdInterner::intern(std::span<const ElementId> path) {
  std::uint64_t key = k_empty_key;
  for (const ElementId& id : path)
    key = extend_key(key, id);
  return intern(path, key);
}

template <class Path>
bool GlobalIdInterner::holds(const Slot& slot, Path path, std::uint64_t key) {
  if (slot.key != key || slot.id.empty())
    return false;
  const std::span<const ElementId> held = slot.id.path();
  if (held.size() != path.size())
    return false;
  // Compared innermost first: that is where sibling paths differ.
  for (std::size_t i = held.size(); i-- > 0;) {
    if (!same_id(held[i], path_id(path, i)))
      return false;
  }
  return true;
}

const GlobalElementId& GlobalIdInterner::hand_out(std::size_t at) {
  Slot& slot = m_table[at];
  if (!slot.used) {
    slot.used = true;
    ++m_used;
  }
  m_next_order.push_back(static_cast<std::uint32_t>(at));
  return slot.id;
}

GlobalElementId GlobalIdInterner::intern(std::span<const ElementId> path, std::uint64_t key) {
  return intern_path(path, key);
}

GlobalElementId GlobalIdInterner::intern(std::span<const ElementId* const> path, std::uint64_t key) {
  return intern_path(path, key);
}

GlobalElementId GlobalIdInterner::intern_borrowed(std::span<const ElementId* const> path, std::uint64_t key) {
  return GlobalElementId::borrowed(intern_path(path, key));
}

template <class Path>
const GlobalElementId& GlobalIdInterner::intern_path(Path path, std::uint64_t key) {
  static const GlobalElementId empty;
  if (path.empty())
    return empty;
  // The path asked for after the last one in the previous frame, or the one
  // after that (an element gone from between them).
  for (std::size_t ahead = 0; ahead < 2 && m_cursor + ahead < m_order.size(); ++ahead) {
    const std::uint32_t at = m_order[m_cursor + ahead];
    if (at != k_no_slot && holds(m_table[at], path, key)) {
      m_cursor += ahead + 1;
      // The next paths asked for are most likely the next ones of the last
      // frame: the next one's block and the slot of the one after it are
      // fetched while this element does its work (that slot's line, asked
      // for one path ahead, tells where the block is without a wait).
      if (m_cursor < m_order.size() && m_order[m_cursor] != k_no_slot)
        m_table[m_order[m_cursor]].id.prefetch();
      if (m_cursor + 1 < m_order.size() && m_order[m_cursor + 1] != k_no_slot)
        __builtin_prefetch(&m_table[m_order[m_cursor + 1]]);
      return hand_out(at);
    }
  }
  if (!m_table.empty()) {
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(key) & mask; !m_table[at].id.empty(); at = (at + 1) & mask) {
      if (holds(m_table[at], path, key))
        return hand_out(at);
    }
  }
  // At most three quarters full, so every probe meets a free slot.
  if ((m_count + 1) * 4 > m_table.size() * 3)
    rebuild(std::max(k_first_capacity, m_table.size() * 2), true);
  ++m_count;
  return hand_out(place(m_table, GlobalElementId(path), key));
}

void GlobalIdInterner::end_frame() {
  if (m_used != m_count)
    rebuild(m_table.size(), false);
  for (Slot& slot : m_table)
    slot.used = false;
  m_used = 0;
  std::swap(m_order, m_next_order);
  m_next_order.clear();
  m_cursor = 0;
}

void GlobalIdInterner::rebuild(std::size_t capacity, bool keep_all) {
  m_spare.resize(capacity);
  // Where each slot went, for the frames' orders.
  m_moved.assign(m_table.size(), k_no_slot);
  std::size_t kept = 0;
  std::size_t kept_used = 0;
  for (std::size_t from = 0; from < m_table.size(); ++from) {
    Slot& slot = m_table[from];
    if (slot.id.empty())
      continue;
    if (keep_all || slot.used) {
      const bool used = slot.used;
      const std::size_t to = place(m_spare, std::move(slot.id), slot.key);
      m_spare[to].used = used;
      m_moved[from] = static_cast<std::uint32_t>(to);
      ++kept;
      kept_used += used ? 1 : 0;
    }
    slot.id = GlobalElementId();
    slot.used = false;
  }
  std::swap(m_table, m_spare);
  m_count = kept;
  m_used = kept_used;
  for (std::vector<std::uint32_t>* order : {&m_order, &m_next_order}) {
    for (std::uint32_t& at : *order)
      at = at == k_no_slot ? k_no_slot : m_moved[at];
  }
}

}  // namespace fendrel
