/*
 * Cuts overlapping highlights into ordered pieces, then turns those pieces into text runs and size
 * ranges by walking them once with a byte cursor that fills the gaps in the base style. The
 * geometry half maps bytes to row spans and points to selected characters, comparing pixels
 * through a total order. The last part parks shaped layouts per thread: taking an entry removes it
 * and inserting appends it, so the list order is the order of use, and the index and the list must
 * change together.
 */
#include "fendrel_base/text/inline_runs.h"

#include <algorithm>

#include "fendrel_base/text/selection.h"
#include "fendrel_base/text_boundary.h"

namespace fendrel_base::text {

using fendrel::ByteRange;
using fendrel::Pixels;

// ---------------------------------------------------------------------------
// Highlights and runs

std::vector<HighlightEntry> combine_highlights(std::span<const HighlightEntry> a, std::span<const HighlightEntry> b) {
  // One edge of a highlight in a left-to-right sweep; `id` indexes `kept`. With [0,5) and [3,8)
  // the edges sort to 0, 3, 5, 8 and the sweep emits [0,3) with the first, [3,5) with both and
  // [5,8) with the second.
  struct Endpoint {
    std::size_t pos = 0;
    std::size_t id = 0;
    bool start = false;
  };
  // Points into the callers' lists, which must outlive this call but are not copied.
  std::vector<const InlineHighlight*> kept;
  std::vector<Endpoint> endpoints;
  kept.reserve(a.size() + b.size());
  endpoints.reserve(2 * (a.size() + b.size()));
  for (std::span<const HighlightEntry> list : {a, b}) {
    for (const auto& [range, highlight] : list) {
      // An inverted range would sort its end before its start: the erase would find nothing and
      // the highlight would stay active to the last edge.
      if (range.start >= range.end)
        continue;
      const std::size_t id = kept.size();
      endpoints.push_back({range.start, id, true});
      endpoints.push_back({range.end, id, false});
      kept.push_back(&highlight);
    }
  }
  // By position, then by insertion order: highlights starting at one place
  // become active in the order given, so the fold below never depends on
  // the sort.
  std::ranges::stable_sort(endpoints, {}, &Endpoint::pos);

  std::vector<std::size_t> active;
  std::size_t ix = 0;
  std::vector<HighlightEntry> out;
  for (const Endpoint& endpoint : endpoints) {
    // Edges sharing a position give no piece between them, and a stretch with nothing active is
    // left out of the result.
    if (endpoint.pos > ix && !active.empty()) {
      InlineHighlight merged;
      for (std::size_t id : active) {
        const InlineHighlight& h = *kept[id];
        merged.style = merged.style.highlight(h.style);
        // The highlight that became active last wins for the font family and the size factor.
        if (h.font_family)
          merged.font_family = h.font_family;
        if (h.size_scale)
          merged.size_scale = h.size_scale;
      }
      out.emplace_back(ByteRange{ix, endpoint.pos}, std::move(merged));
    }
    ix = endpoint.pos;
    if (endpoint.start)
      active.push_back(endpoint.id);
    else
      std::erase(active, endpoint.id);
  }
  return out;
}

std::vector<fendrel::TextRun> text_runs(std::size_t length, const fendrel::TextStyle& style,
                                        std::span<const HighlightEntry> highlights) {
  std::vector<fendrel::TextRun> runs;
  // At most one plain run before each highlight, the highlight's own run, and one tail.
  runs.reserve(2 * highlights.size() + 1);
  std::size_t cursor = 0;
  for (const auto& [range, highlight] : highlights) {
    if (range.start > cursor)
      runs.push_back(fendrel::text_run_for(style, range.start - cursor));
    fendrel::TextStyle restyled = style;
    restyled.highlight(highlight.style);
    if (highlight.font_family)
      restyled.font_family = *highlight.font_family;
    // The lengths are unsigned, so an inverted range is given length 0 instead of wrapping around.
    runs.push_back(fendrel::text_run_for(restyled, range.end > range.start ? range.end - range.start : 0));
    cursor = range.end;
  }
  if (length > cursor)
    runs.push_back(fendrel::text_run_for(style, length - cursor));
  return runs;
}

std::vector<std::pair<ByteRange, float>> text_size_ranges(std::size_t length,
                                                          std::span<const HighlightEntry> highlights) {
  std::vector<std::pair<ByteRange, float>> out;
  // Joins only ranges that touch and have the same factor. For 10 bytes with [2,5) highlighted at
  // no set size, the three pieces become [0,10) at 1; with a factor of 1.5 they stay [0,2), [2,5)
  // and [5,10).
  auto add = [&out](ByteRange range, float scale) {
    if (!out.empty() && out.back().second == scale && out.back().first.end == range.start) {
      out.back().first.end = range.end;
      return;
    }
    out.emplace_back(range, scale);
  };
  std::size_t cursor = 0;
  for (const auto& [range, highlight] : highlights) {
    if (range.start > cursor)
      add({cursor, range.start}, 1.0f);
    if (range.end > range.start)
      add(range, highlight.size_scale.value_or(1.0f));
    cursor = range.end;
  }
  if (length > cursor)
    add({cursor, length}, 1.0f);
  return out;
}

// ---------------------------------------------------------------------------
// Geometry

std::vector<RowSpan> range_boxes(std::span<const GlyphBox> boxes, std::size_t start, std::size_t end) {
  std::vector<RowSpan> spans;
  append_range_boxes(boxes, start, end, spans);
  return spans;
}

void append_range_boxes(std::span<const GlyphBox> boxes, std::size_t start, std::size_t end, std::vector<RowSpan>& out) {
  const std::size_t base = out.size();
  // The binary search needs boxes in ascending byte order. A box that the range only partly covers
  // is taken whole, so the spans never cut through a box.
  const auto first = std::ranges::partition_point(boxes, [start](const GlyphBox& box) { return box.end <= start; });
  for (auto it = first; it != boxes.end() && it->start < end; ++it)
    out.push_back({it->line, it->left, it->right});
  // Taken after the appends, since growing the vector invalidates iterators; sorting from here
  // leaves the caller's earlier spans alone.
  const auto ours = out.begin() + static_cast<std::ptrdiff_t>(base);
  std::sort(ours, out.end(), [](const RowSpan& x, const RowSpan& y) {
    if (x.row != y.row)
      return x.row < y.row;
    return fendrel::total_cmp(x.left, y.left) < 0;
  });
  // Joined in place: `kept` is one past the last span kept.
  std::size_t kept = base;
  for (std::size_t i = base; i < out.size(); ++i) {
    const RowSpan span = out[i];
    // On one row, spans 0 to 10, 10 to 18 and 25 to 30 become 0 to 18 and 25 to 30. A span lying
    // inside the previous one adds nothing.
    if (kept > base && out[kept - 1].row == span.row && fendrel::total_cmp(out[kept - 1].right, span.left) >= 0) {
      if (fendrel::total_cmp(span.right, out[kept - 1].right) > 0)
        out[kept - 1].right = span.right;
      continue;
    }
    out[kept++] = span;
  }
  out.resize(kept);
}

bool point_in_text_selection(Pixels x, Pixels row_top, Pixels char_width, fendrel::Point<Pixels> a,
                             fendrel::Point<Pixels> b, Pixels row_height) {
  auto less = [](Pixels p, Pixels q) { return fendrel::total_cmp(p, q) < 0; };
  auto min = [&](Pixels p, Pixels q) { return less(q, p) ? q : p; };
  auto max = [&](Pixels p, Pixels q) { return less(p, q) ? q : p; };
  const Pixels row_bottom = row_top + row_height;
  const Pixels top_y = min(a.y, b.y);
  const Pixels bottom_y = max(a.y, b.y);
  if (!less(top_y, row_bottom) || less(bottom_y, row_top))
    return false;
  const Pixels cx = x + char_width * 0.5f;
  auto on_row = [&](Pixels y) { return !less(y, row_top) && less(y, row_bottom); };
  if (on_row(a.y) && on_row(b.y))
    return !less(cx, min(a.x, b.x)) && !less(max(a.x, b.x), cx);
  // Here the points are on different rows, so `p` is the upper and `q` the lower whatever the drag
  // direction. With rows 20 high, p (30, 5) and q (12, 45), the row at 0 takes middles from 30 on,
  // the row at 20 takes everything, and the row at 40 takes middles up to 12.
  const fendrel::Point<Pixels> p = less(a.y, b.y) ? a : b;
  const fendrel::Point<Pixels> q = less(a.y, b.y) ? b : a;
  if (less(p.y, row_top)) {
    if (!less(q.y, row_bottom))
      return true;
    return !less(q.x, cx);
  }
  return !less(cx, p.x);
}

std::optional<ByteRange> selection_for_multi_click(std::string_view text, const fendrel::TextLayout& layout,
                                                   fendrel::Bounds<Pixels> bounds, fendrel::Point<Pixels> point,
                                                   int mode) {
  const bool inside = bounds.origin.x <= point.x && point.x < bounds.origin.x + bounds.size.width &&
                      bounds.origin.y <= point.y && point.y < bounds.origin.y + bounds.size.height;
  if (!inside)
    return std::nullopt;
  const std::expected<std::size_t, std::size_t> ix = layout.index_for_position(point);
  if (!ix)
    return std::nullopt;
  if (mode == 0)
    return fendrel_base::text::word_range_at(text, *ix);
  if (text.empty())
    return std::nullopt;
  return ByteRange{0, text.size()};
}

// ---------------------------------------------------------------------------
// Retained layouts

std::optional<RetainedLayout> RetainedLayoutMap::take(const SharedInlineState& state) {
  const auto found = m_index.find(key_of(state));
  if (found == m_index.end())
    return std::nullopt;
  RetainedLayout entry = std::move(found->second->second);
  m_entries.erase(found->second);
  m_index.erase(found);
  // A new state can be allocated at the address of one that ended, so a matching key is not
  // enough: the owner must still be this state. The entry has left the map either way.
  const std::shared_ptr<const Locked<InlineState>> owner = entry.owner.lock();
  if (owner != state)
    return std::nullopt;
  return entry;
}

void RetainedLayoutMap::make_room() {
  if (m_index.size() < k_capacity)
    return;
  const std::uint64_t gone = inline_states_gone();
  if (m_swept_at != gone) {
    m_swept_at = gone;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (it->second.owner.expired()) {
        // The index goes first because its key is read from the list node that the next line
        // destroys.
        m_index.erase(it->first);
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  while (m_index.size() >= k_capacity) {
    m_index.erase(m_entries.front().first);
    m_entries.pop_front();
  }
}

void RetainedLayoutMap::insert(std::uintptr_t key, RetainedLayout entry) {
  // Removing the old entry before making room frees its slot, so replacing a layout in a full map
  // evicts no other one.
  if (const auto found = m_index.find(key); found != m_index.end()) {
    m_entries.erase(found->second);
    m_index.erase(found);
  }
  make_room();
  m_entries.emplace_back(key, std::move(entry));
  // List iterators stay valid while other nodes come and go, which lets the index hold them.
  m_index.emplace(key, std::prev(m_entries.end()));
}

std::vector<std::uintptr_t> RetainedLayoutMap::keys_by_use() const {
  std::vector<std::uintptr_t> keys;
  keys.reserve(m_entries.size());
  for (const auto& [key, entry] : m_entries)
    keys.push_back(key);
  return keys;
}

std::size_t RetainedLayoutMap::held_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [key, entry] : m_entries)
    bytes += sizeof(entry) + entry.text.size() + entry.runs.size() * sizeof(fendrel::TextRun);
  return bytes;
}

void RetainedLayoutMap::clear() {
  m_index.clear();
  m_entries.clear();
  // Without a mark, the next insertion into a full map sweeps again.
  m_swept_at.reset();
}

RetainedLayoutMap& RETAINED_LAYOUTS() {
  thread_local RetainedLayoutMap map;
  return map;
}

std::optional<RetainedLayout> take_retained_layout(const SharedInlineState& state) {
  return RETAINED_LAYOUTS().take(state);
}

}  // namespace fendrel_base::text
