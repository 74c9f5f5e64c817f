// Used values and per-node caches.
#include "fendrel/layout/layout_state.h"

namespace fendrel::layout {

// Bits of Key::flags. The one-bit modes are stored as their enumerator
// values, so packing needs no branches.
static_assert(static_cast<int>(RunMode::ComputeSize) == 1 && static_cast<int>(SizingMode::ContentSize) == 1 &&
              static_cast<int>(MarginCollapse::No) == 1 && static_cast<int>(BaselineRequest::Want) == 1);
// Bits 0 to 7 hold one yes-or-no fact each and bits 8 to 11 the two space kinds, so twelve of the
// sixteen bits are used. A ComputeSize request with InherentSize, MarginCollapse::No, no baseline
// and only a known width sets 1 + 4 + 16 = 21, plus the kind bits.
enum KeyFlag : std::uint16_t {
  key_compute_size = 1 << 0,
  key_sizing_shift = 1,
  key_collapse_shift = 2,
  key_baseline_shift = 3,
  key_known_width_shift = 4,
  key_known_height_shift = 5,
  key_parent_width_shift = 6,
  key_parent_height_shift = 7,
  // Two bits of AvailableSpace::Kind per axis.
  key_available_width_shift = 8,
  // Width fills bits 8 and 9. A kind with a value above 3 would spill from there into the height's
  // bits and make different requests look equal.
  key_available_height_shift = 10,
};

// Bits of Value::flags.
enum ValueFlag : std::uint8_t {
  value_baseline = 1 << 0,
  value_collapses_through = 1 << 1,
};

LayoutCache::Key LayoutCache::Key::pack(const LayoutInput& input) {
  Key key;
  key.flags = static_cast<std::uint16_t>(
      static_cast<unsigned>(input.run_mode) | (static_cast<unsigned>(input.sizing_mode) << key_sizing_shift) |
      (static_cast<unsigned>(input.margin_collapse) << key_collapse_shift) |
      (static_cast<unsigned>(input.baseline) << key_baseline_shift) |
      (static_cast<unsigned>(input.known.width.has_value()) << key_known_width_shift) |
      (static_cast<unsigned>(input.known.height.has_value()) << key_known_height_shift) |
      (static_cast<unsigned>(input.parent_size.width.has_value()) << key_parent_width_shift) |
      (static_cast<unsigned>(input.parent_size.height.has_value()) << key_parent_height_shift) |
      (static_cast<unsigned>(input.available.width.kind()) << key_available_width_shift) |
      (static_cast<unsigned>(input.available.height.kind()) << key_available_height_shift));
  // A known width of 0 and an absent one both store 0 here; only the presence bit in the flags
  // tells them apart.
  key.amounts = {input.known.width.value_or(0),       input.known.height.value_or(0),
                 input.parent_size.width.value_or(0), input.parent_size.height.value_or(0),
                 input.available.width.amount_or(0),  input.available.height.amount_or(0)};
  return key;
}

// As floats compare, -0 matches 0, while a NaN amount matches nothing, so a request holding one
// misses every time.
bool LayoutCache::Key::operator==(const Key& other) const {
  // Float equality, as the optionals compared: an absent amount is zero on
  // both sides once the flags agree.
  return flags == other.flags && amounts[0] == other.amounts[0] && amounts[1] == other.amounts[1] &&
         amounts[2] == other.amounts[2] && amounts[3] == other.amounts[3] && amounts[4] == other.amounts[4] &&
         amounts[5] == other.amounts[5];
}

LayoutCache::Value LayoutCache::Value::pack(const LayoutOutput& output) {
  Value value;
  value.flags = static_cast<std::uint8_t>((output.first_baseline ? value_baseline : 0) |
                                          (output.collapses_through ? value_collapses_through : 0));
  value.amounts = {output.size.width,         output.size.height,          output.first_baseline.value_or(0),
                   output.top_margin.positive, output.top_margin.negative, output.bottom_margin.positive,
                   output.bottom_margin.negative};
  return value;
}

LayoutOutput LayoutCache::Value::unpack() const {
  LayoutOutput output;
  output.size = {amounts[0], amounts[1]};
  // A stored 0 may be a real baseline at the top edge, so the bit decides, not the amount.
  if (flags & value_baseline)
    output.first_baseline = amounts[2];
  output.top_margin = {amounts[3], amounts[4]};
  output.bottom_margin = {amounts[5], amounts[6]};
  output.collapses_through = (flags & value_collapses_through) != 0;
  return output;
}

std::optional<LayoutOutput> LayoutCache::find(const Key& key, std::uint32_t epoch) const {
  if (m_epoch != epoch)
    return std::nullopt;
  // A layout request is answered only by a remembered full layout: a size run placed no children,
  // so its answer cannot stand in for one.
  if (!(key.flags & key_compute_size)) {
    if (m_has_layout && m_layout.key == key)
      return m_layout.value.unpack();
    return std::nullopt;
  }
  for (std::size_t i = 0; i < m_size_count; ++i)
    if (m_sizes[i].key == key)
      return m_sizes[i].value.unpack();
  // A full layout for the same request answers a size question too.
  if (m_has_layout) {
    // Clearing the run bit turns the size key into the key its full layout would have, for example
    // 21 into 20.
    Key as_layout = key;
    as_layout.flags &= static_cast<std::uint16_t>(~key_compute_size);
    if (m_layout.key == as_layout)
      return m_layout.value.unpack();
  }
  return std::nullopt;
}

void LayoutCache::store(const Key& key, const LayoutOutput& output, std::uint32_t epoch) {
  // Old entries must go before the new epoch is stamped, or they would count as current answers.
  if (m_epoch != epoch) {
    clear();
    m_epoch = epoch;
  }
  Entry entry{key, Value::pack(output)};
  if (!(key.flags & key_compute_size)) {
    m_layout = entry;
    m_has_layout = true;
    return;
  }
  // The slots form a ring: sizes go to 0, 1, 2, 3 and then 0 again, so the fifth replaces the
  // oldest. The count stops at four, and find reads only slots below it.
  m_sizes[m_next] = entry;
  m_next = static_cast<std::uint8_t>((m_next + 1) % size_entries);
  if (m_size_count < size_entries)
    ++m_size_count;
}

// Entries keep their bytes but become unreachable through the count and the flag. The epoch stamp
// stays as it was.
void LayoutCache::clear() {
  m_size_count = 0;
  m_next = 0;
  m_has_layout = false;
}

void LayoutState::sync(const NodeTree& tree) {
  // Read before the vectors grow, since it marks where the new records begin.
  std::size_t old_size = m_layouts.size();
  m_layouts.ensure_size(tree.size());
  m_caches.ensure_size(tree.size());
  // Caches left by an earlier tree belong to an earlier epoch: only the
  // layouts need resetting.
  for (std::size_t i = old_size; i < tree.size(); ++i)
    m_layouts[i] = NodeLayout{};
}

// Syncs first so that a node added since the last layout has a cache to clear, then walks up to
// the root, because an ancestor's answers may rest on this node's size.
void LayoutState::mark_dirty(const NodeTree& tree, NodeIndex index) {
  sync(tree);
  for (NodeIndex at = index; at != no_node; at = tree.parent(at))
    m_caches[at].clear();
}

// Starts at the parent, so the node's own cache survives, and the ancestors keep their size
// answers. It does not sync; compute_layout does so beforehand.
void LayoutState::forget_ancestor_layouts(const NodeTree& tree, NodeIndex index) {
  for (NodeIndex at = tree.parent(index); at != no_node; at = tree.parent(at))
    m_caches[at].forget_layout();
}

void LayoutState::clear() {
  m_layouts.clear();
  m_caches.clear();
  if (++m_epoch == 0) {
    // After four billion trees the stamps could repeat: empty every cache
    // once and start again.
    m_caches.ensure_size(m_caches.capacity());
    // Growing to full capacity first brings slots left by larger, earlier trees into reach of this
    // loop.
    for (std::size_t i = 0; i < m_caches.size(); ++i)
      m_caches[i].clear();
    m_caches.clear();
    // Restarts at 1 because an unused cache is stamped 0 and must not match.
    m_epoch = 1;
  }
}

}  // namespace fendrel::layout
