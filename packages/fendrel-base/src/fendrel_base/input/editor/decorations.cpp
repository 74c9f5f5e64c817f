// The implicit interval index, how records follow an edit, the range query of
// painting and the composition of decoration layers into a line's runs.
#include "fendrel_base/input/editor/decorations.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "base/saturate.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;

static constexpr std::size_t k_dropped_record = std::numeric_limits<std::size_t>::max();

// ---------------------------------------------------------------------------
// The index

template <class Record>
std::uint64_t DecorationIndex<Record>::build(std::span<const Record> entries, std::size_t lo, std::size_t hi) {
  if (lo >= hi)
    return 0;
  const std::size_t mid = lo + (hi - lo) / 2;
  const std::uint64_t own = entries[order[mid]].range.end;
  const std::uint64_t left = build(entries, lo, mid);
  const std::uint64_t right = build(entries, mid + 1, hi);
  max_end[mid] = std::max({own, left, right});
  return max_end[mid];
}

template <class Record>
void DecorationIndex<Record>::query(std::span<const Record> entries, std::size_t lo, std::size_t hi,
                                    std::uint64_t start, std::uint64_t end, std::vector<std::size_t>& out) const {
  if (start >= end)
    return;
  // The left half recurses, the right half loops: the recursion is as deep
  // as the tree, and only one branch of each node is a call.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (max_end[mid] <= start)
      return;
    query(entries, lo, mid, start, end, out);
    const ByteRange range = entries[order[mid]].range;
    if (range.start >= end)
      return;
    if (range.end > start)
      out.push_back(order[mid]);
    lo = mid + 1;
  }
}

template <class Record>
std::string DecorationIndex<Record>::invariant_violation(std::span<const Record> entries) const {
  if (order.size() != entries.size())
    return "order has " + std::to_string(order.size()) + " elements for " + std::to_string(entries.size()) +
           " records";
  if (max_end.size() != entries.size())
    return "max_end has " + std::to_string(max_end.size()) + " elements for " + std::to_string(entries.size()) +
           " records";
  std::vector<bool> seen(entries.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] >= entries.size() || seen[order[i]])
      return "order[" + std::to_string(i) + "] is not a fresh position";
    seen[order[i]] = true;
    if (i > 0 && entries[order[i - 1]].range.start > entries[order[i]].range.start)
      return "order is not sorted by start at " + std::to_string(i);
  }
  DecorationIndex fresh{order, std::vector<std::uint64_t>(order.size(), 0)};
  fresh.build(entries, 0, order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    if (fresh.max_end[i] != max_end[i])
      return "max_end[" + std::to_string(i) + "] is " + std::to_string(max_end[i]) + ", not " +
             std::to_string(fresh.max_end[i]);
  return {};
}

// ---------------------------------------------------------------------------
// Collections

template <class Record>
void DecorationCollections<Record>::set(DecorationCollectionId id, std::vector<Record> records) {
  for (Record& record : records)
    record.range.end = std::max(record.range.start, record.range.end);
  DecorationEntries<Record> collection;
  collection.entries = std::move(records);
  const std::size_t count = collection.entries.size();
  collection.index.order.resize(count);
  for (std::size_t i = 0; i < count; ++i) collection.index.order[i] = i;
  std::ranges::stable_sort(collection.index.order, [&](std::size_t a, std::size_t b) {
    return collection.entries[a].range.start < collection.entries[b].range.start;
  });
  collection.index.max_end.assign(count, 0);
  collection.index.build(collection.entries, 0, count);
  m_collections[id] = std::move(collection);
}

template <class Record>
bool DecorationCollections<Record>::remove(DecorationCollectionId id) {
  return m_collections.erase(id) > 0;
}

template <class Record>
const DecorationEntries<Record>* DecorationCollections<Record>::find(DecorationCollectionId id) const {
  auto found = m_collections.find(id);
  return found != m_collections.end() ? &found->second : nullptr;
}

template <class Record>
std::vector<std::span<const Record>> DecorationCollections<Record>::layers() const {
  std::vector<std::span<const Record>> layers;
  layers.reserve(m_collections.size());
  for (const auto& [id, collection] : m_collections) layers.emplace_back(collection.entries);
  return layers;
}

// ---------------------------------------------------------------------------
// Edits

namespace {

// Where one replacement moves offsets, read the two ways the edit rule needs:
// a start and an end of a record move alike except exactly at the edges of
// the edit.
struct DecorationEdit {
  std::uint64_t start = 0;     // d
  std::uint64_t end = 0;       // e; equal to start for an insertion
  std::uint64_t inserted = 0;  // n

  // s + n − (e − d) for an offset at or past the edit's end, saturating at
  // the top; it cannot pass below d, since the offset is at least e.
  std::uint64_t shifted(std::uint64_t offset) const {
    const std::uint64_t removed = end - start;
    if (inserted >= removed)
      return base::saturating_add(offset, inserted - removed);
    return offset - (removed - inserted);
  }

  std::uint64_t new_start(std::uint64_t s) const {
    if (start == end)
      return s < start ? s : base::saturating_add(s, inserted);
    if (s <= start)
      return s;
    if (s < end)
      return start;
    return shifted(s);
  }

  std::uint64_t new_end(std::uint64_t t) const {
    if (start == end)
      return t <= start ? t : base::saturating_add(t, inserted);
    if (t <= start)
      return t;
    if (t < end)
      return base::saturating_add(start, inserted);
    return shifted(t);
  }
};

}  // namespace

template <class Record>
void DecorationCollections<Record>::adjust_for_edit(ByteRange edit, std::uint64_t inserted_length) {
  // A range given backwards is an insertion at its start.
  const DecorationEdit rule{edit.start, std::max(edit.start, edit.end), inserted_length};
  for (auto& [id, collection] : m_collections) {
    std::vector<Record>& entries = collection.entries;
    DecorationIndex<Record>& index = collection.index;
    if (entries.empty() || rule.start >= index.root_max_end())
      continue;
    // Rewrite each range, drop the ones left empty and map old positions
    // onto new ones in the same pass.
    std::vector<std::size_t> moved_to(entries.size(), k_dropped_record);
    std::size_t kept = 0;
    for (std::size_t old_position = 0; old_position < entries.size(); ++old_position) {
      Record& record = entries[old_position];
      const std::uint64_t start = rule.new_start(record.range.start);
      const std::uint64_t end = rule.new_end(record.range.end);
      if (start >= end)
        continue;
      record.range = {start, end};
      if (kept != old_position)
        entries[kept] = std::move(record);
      moved_to[old_position] = kept++;
    }
    entries.resize(kept);
    // The rule for starts is monotone, so the surviving order stays sorted.
    std::size_t written = 0;
    for (std::size_t old_position : index.order)
      if (moved_to[old_position] != k_dropped_record)
        index.order[written++] = moved_to[old_position];
    index.order.resize(written);
    index.max_end.assign(kept, 0);
    index.build(entries, 0, kept);
  }
}

// ---------------------------------------------------------------------------
// Queries

template <class Record>
std::vector<const Record*> DecorationCollections<Record>::intersecting(std::span<const ByteRange> ranges) const {
  std::vector<const Record*> found;
  if (ranges.empty())
    return found;
  std::vector<std::size_t> positions;
  for (const auto& [id, collection] : m_collections) {
    positions.clear();
    for (const ByteRange& range : ranges)
      collection.index.query(collection.entries, 0, collection.index.order.size(), range.start, range.end,
                             positions);
    std::ranges::sort(positions);
    const auto duplicates = std::ranges::unique(positions);
    positions.erase(duplicates.begin(), duplicates.end());
    for (std::size_t position : positions) found.push_back(&collection.entries[position]);
  }
  return found;
}

template struct DecorationIndex<TextDecoration>;
template struct DecorationIndex<RangeDecoration>;
template class DecorationCollections<TextDecoration>;
template class DecorationCollections<RangeDecoration>;

// ---------------------------------------------------------------------------
// Composition

std::optional<std::vector<HighlightedRange>> compose_decoration_collections(
    std::span<const HighlightedRange> base, std::span<const std::span<const TextDecoration>> layers,
    std::uint64_t line_start, std::uint64_t line_end) {
  std::vector<HighlightedRange> current(base.begin(), base.end());
  std::vector<HighlightedRange> clipped;
  // The last layer goes in first, so that each earlier one is merged over
  // what the later ones left.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    clipped.clear();
    for (const TextDecoration& record : *layer) {
      const std::uint64_t start = std::max<std::uint64_t>(record.range.start, line_start);
      const std::uint64_t end = std::min<std::uint64_t>(record.range.end, line_end);
      if (start < end)
        clipped.push_back({{start, end}, record.style});
    }
    if (clipped.empty())
      continue;
    if (current.empty())
      current.push_back({{line_start, line_end}, HighlightStyle{}});
    current = fendrel::combine_highlights(current, clipped).collect();
  }
  if (current.empty())
    return std::nullopt;
  return current;
}

}  // namespace fendrel_base::input
