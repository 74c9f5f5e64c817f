// Placing diagnostics against the text snapshot, and the two seeks over
// their tree: to the first entry that reaches a query's start, and to the
// place where a new entry belongs.
#include "fendrel_base/input/editor/diagnostics.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "base/saturate.h"

namespace fendrel_base::input {
namespace {

// Seeks to the first entry that a query starting at `start` can meet: the
// first whose range ends at or after it (or, were a start ever past its
// end, starts after it).
struct DiagnosticQueryStart {
  std::uint64_t start = 0;
};

// Seeks past every entry that starts at or before `start`: where a new entry
// starting there goes, after its equals.
struct DiagnosticInsertionPoint {
  std::uint64_t start = 0;
};

}  // namespace
}  // namespace fendrel_base::input

namespace fendrel {

// The seek passes an entry (or subtree) while the target is "at or past" the
// position just after it, and stops at the first one that holds the target.
template <>
struct SeekOrder<fendrel_base::input::DiagnosticQueryStart, fendrel_base::input::DiagnosticSummary> {
  static std::partial_ordering compare(const fendrel_base::input::DiagnosticQueryStart& target,
                                       const fendrel_base::input::DiagnosticSummary& position) {
    const bool stops = target.start < position.start || target.start <= position.end;
    return stops ? std::partial_ordering::less : std::partial_ordering::greater;
  }
};

template <>
struct SeekOrder<fendrel_base::input::DiagnosticInsertionPoint, fendrel_base::input::DiagnosticSummary> {
  static std::partial_ordering compare(const fendrel_base::input::DiagnosticInsertionPoint& target,
                                       const fendrel_base::input::DiagnosticSummary& position) {
    return position.start <= target.start ? std::partial_ordering::greater : std::partial_ordering::less;
  }
};

}  // namespace fendrel

namespace fendrel_base::input {

const DiagnosticEntry* DiagnosticSet::Entries::next() {
  if (m_done)
    return nullptr;
  if (m_started)
    m_cursor.next();
  m_started = true;
  const DiagnosticEntry* entry = m_cursor.item();
  // Only the query's end is tested from here on: the seek already passed
  // every entry that ends before its start.
  if (!entry || entry->range.start >= m_end) {
    m_done = true;
    return nullptr;
  }
  return entry;
}

void DiagnosticSet::reset(Rope text) {
  m_text = std::move(text);
  m_diagnostics = DiagnosticTree();
}

DiagnosticEntry DiagnosticSet::entry_for(Diagnostic diagnostic) const {
  const std::uint64_t start = position_to_offset(m_text, diagnostic.range.start);
  const std::uint64_t end = std::max<std::uint64_t>(start, position_to_offset(m_text, diagnostic.range.end));
  return DiagnosticEntry{std::move(diagnostic), {start, end}};
}

void DiagnosticSet::set_diagnostics(std::vector<Diagnostic> diagnostics) {
  std::vector<DiagnosticEntry> entries;
  entries.reserve(diagnostics.size());
  for (Diagnostic& diagnostic : diagnostics) entries.push_back(entry_for(std::move(diagnostic)));
  std::ranges::stable_sort(entries, [](const DiagnosticEntry& a, const DiagnosticEntry& b) {
    return a.range.start < b.range.start;
  });
  m_diagnostics = DiagnosticTree::from_items(std::move(entries));
}

void DiagnosticSet::insert(Diagnostic diagnostic) {
  DiagnosticEntry entry = entry_for(std::move(diagnostic));
  const DiagnosticInsertionPoint at{entry.range.start};
  std::vector<DiagnosticEntry> one;
  one.push_back(std::move(entry));
  m_diagnostics.splice<DiagnosticSummary>(at, at, DiagnosticTree::from_items(std::move(one)));
}

DiagnosticSet::Entries DiagnosticSet::range(std::uint64_t start, std::uint64_t end) const {
  DiagnosticTree::Cursor<DiagnosticSummary> cursor = m_diagnostics.cursor<DiagnosticSummary>();
  cursor.seek(DiagnosticQueryStart{start}, fendrel::Bias::Right);
  return Entries(std::move(cursor), std::max(start, end));
}

const DiagnosticEntry* DiagnosticSet::for_offset(std::uint64_t offset) const {
  return range(offset, base::saturating_add<std::uint64_t>(offset, 1)).next();
}

}  // namespace fendrel_base::input
