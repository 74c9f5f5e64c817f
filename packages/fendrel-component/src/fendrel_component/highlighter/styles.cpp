// Styled byte ranges: the captures of the main tree and of the injection
// layers (and, for diffs, whole lines), clipped to character boundaries,
// resolved to styles and merged into contiguous segments.
#include <algorithm>
#include <string_view>

#include "base/saturate.h"
#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::highlighter {

namespace {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;

// Turns syntax captures, or the lines of a diff, into styled segments that cover a requested byte
// range without gaps. SyntaxHighlighter::styles collects named items, the main tree's first and
// the injection layers' after them; in diff mode diff_styles makes at most one item per line
// instead. styles_entries then clips the items and looks up their styles, and unique_styles sweeps
// over the result to overlay and join them. Item order matters throughout, because of two items
// starting at the same offset the later one is laid on top. Items hold only views of their names,
// which must stay alive until the styles are looked up.
struct StylesItem {
  std::string_view name;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Every field the top style sets replaces the merged one.
void styles_lay_over(HighlightStyle& merged, const HighlightStyle& top) {
  if (top.color)
    merged.color = top.color;
  if (top.font_weight)
    merged.font_weight = top.font_weight;
  if (top.font_style)
    merged.font_style = top.font_style;
  if (top.background_color)
    merged.background_color = top.background_color;
  if (top.underline)
    merged.underline = top.underline;
  if (top.strikethrough)
    merged.strikethrough = top.strikethrough;
  if (top.fade_out)
    merged.fade_out = top.fade_out;
}

// The entries of the items, clipped to `range` and the text's character
// boundaries, each resolved once.
std::vector<HighlightedRange> styles_entries(std::span<const StylesItem> items, ByteRange range, const Rope& text,
                                             const HighlightStyleResolver& resolver) {
  std::vector<HighlightedRange> entries;
  entries.reserve(items.size());
  for (const StylesItem& item : items) {
    const std::size_t raised = std::max(item.start, range.start);
    const std::size_t start = fendrel_base::input::clip_offset(text, raised, fendrel::Bias::Left);
    // The end is never let below the raised start, so an item wholly outside the range collapses
    // to an empty one and is dropped below. For range 4..20, item 2..6 gives 4..6, while item 2..3
    // gives 4..4.
    const std::size_t lowered = std::max(std::min(item.end, range.end), raised);
    const std::size_t end = fendrel_base::input::clip_offset(text, lowered, fendrel::Bias::Right);
    if (start >= end)
      continue;
    // A name without a style still makes an entry with nothing set: it changes no look, but its
    // end still splits segments in unique_styles.
    entries.push_back({{start, end}, resolver.style(item.name).value_or(HighlightStyle{})});
  }
  return entries;
}

std::vector<HighlightedRange> styles_whole(ByteRange range) { return {{range, HighlightStyle{}}}; }

}  // namespace

// Sweeps over the start and end offsets in order, keeping the entries open at each point, and
// emits one segment for each stretch between two differing offsets.
std::vector<HighlightedRange> unique_styles(ByteRange range, std::span<const HighlightedRange> entries) {
  struct Event {
    std::size_t offset;
    bool start;
    // entries.size() for the two sentinels.
    std::size_t index;
  };
  // One past the last entry, so it must never index entries. The sentinel pair makes the sweep
  // begin and end at the range's own ends, which gives unstyled stretches a segment too.
  const std::size_t sentinel = entries.size();
  std::vector<Event> events;
  events.reserve(entries.size() * 2 + 2);
  std::vector<std::size_t> boundaries;
  boundaries.reserve(entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // Entries are kept within the requested range, so the result covers
    // exactly it.
    const std::size_t start = std::max(entries[index].range.start, range.start);
    const std::size_t end = std::min(entries[index].range.end, range.end);
    if (start >= end)
      continue;
    events.push_back({start, true, index});
    events.push_back({end, false, index});
    // Only ends are recorded: an entry's start alone does not keep two equally styled segments
    // apart.
    boundaries.push_back(end);
  }
  events.push_back({range.start, true, sentinel});
  events.push_back({range.end, false, sentinel});
  // Stability is needed: entries starting at the same offset stay in input order, and that order
  // decides which is laid over which.
  std::ranges::stable_sort(events, [](const Event& a, const Event& b) {
    if (a.offset != b.offset)
      return a.offset < b.offset;
    return !a.start && b.start;
  });
  std::ranges::sort(boundaries);
  const auto is_boundary = [&boundaries](std::size_t offset) {
    return std::ranges::binary_search(boundaries, offset);
  };

  std::vector<HighlightedRange> out;
  // Open entries in the order they started, so a nested entry that starts later overrides the one
  // around it field by field.
  std::vector<std::size_t> active;
  std::size_t previous = range.start;
  const auto emit = [&](std::size_t end) {
    HighlightStyle merged;
    for (const std::size_t index : active)
      styles_lay_over(merged, entries[index].style);
    // Joins equal neighbours unless an entry ended between them. With red 0..6 around red 2..4,
    // the stretch 2..4 extends 0..2 to 0..4, but 4..6 becomes a segment of its own because 4 is an
    // end. Adjacent tokens of one style thus stay separate.
    if (!out.empty() && out.back().range.end == previous && out.back().style == merged && !is_boundary(previous)) {
      out.back().range.end = end;
      return;
    }
    out.push_back({{previous, end}, std::move(merged)});
  };
  for (const Event& event : events) {
    // The stretch up to this event belongs to the entries open before it, so it is emitted before
    // the active list changes.
    if (event.offset > previous)
      emit(event.offset);
    // With a reversed range the end sentinel sorts first; the maximum keeps the position from
    // moving back.
    previous = std::max(previous, event.offset);
    if (event.index == sentinel)
      continue;
    if (event.start)
      active.push_back(event.index);
    else
      std::erase(active, event.index);
  }
  // Only reached for an empty requested range: one empty segment.
  if (out.empty())
    out.push_back({range, HighlightStyle{}});
  return out;
}

std::vector<HighlightedRange> SyntaxHighlighter::styles(ByteRange range, const HighlightStyleResolver& resolver) const {
  // A reversed range is read as the empty range at its start; ends inside
  // a character move out to its boundaries, so every segment lies on them.
  range.end = std::max(range.end, range.start);
  // Offsets at or past the text's end are left as given, so the segments still cover the range the
  // caller asked for.
  if (range.start < m_text.len())
    range.start = fendrel_base::input::clip_offset(m_text, range.start, fendrel::Bias::Left);
  if (range.end < m_text.len())
    range.end = fendrel_base::input::clip_offset(m_text, range.end, fendrel::Bias::Right);
  if (m_line_kinds == LineKinds::Diff)
    return diff_styles(range, resolver);
  if (!m_tree || !m_query)
    return styles_whole(range);
  const TextProvider provider(m_text);
  const std::pair<std::size_t, std::size_t> bytes{range.start, range.end};

  std::vector<StylesItem> injection_items;
  for (const InjectionLayer& layer : m_layers) {
    if (layer.end_byte <= range.start)
      continue;
    // Stopping here relies on the layers being ordered by start_byte; a layer out of order would
    // be missed.
    if (layer.start_byte >= range.end)
      break;
    if (!layer.query || !layer.tree)
      continue;
    // Restarts for each layer and carries over from match to match. After a capture 0..5, one at
    // 3..8 is dropped and one at 5..9 is kept. Patterns with the overlap property neither obey
    // this limit nor move it.
    std::size_t last_end = 0;
    for_each_query_match(*layer.query, ts_tree_root_node(layer.tree.get()), bytes, provider,
                         [&](const TSQueryMatch& match) {
                           const bool overlap =
                               layer.query->property(match.pattern_index, "highlight.allow-overlap") != nullptr;
                           for (std::uint16_t i = 0; i < match.capture_count; ++i) {
                             const TSQueryCapture& capture = match.captures[i];
                             const std::size_t start = ts_node_start_byte(capture.node);
                             const std::size_t end = ts_node_end_byte(capture.node);
                             if (!overlap) {
                               if (start < last_end)
                                 continue;
                               last_end = end;
                             }
                             injection_items.push_back(
                                 {layer.query->shared_capture_name(capture.index).view(), start, end});
                           }
                         });
  }

  std::vector<StylesItem> items;
  for_each_query_match(*m_query, ts_tree_root_node(m_tree.get()), bytes, provider, [&](const TSQueryMatch& match) {
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
      const TSQueryCapture& capture = match.captures[i];
      // Only the item just before is compared, and by span, so a parent and child of equal extent
      // count as one node too. The repeat is still added, under the first name, where laying the
      // same style twice changes nothing.
      StylesItem item{m_query->shared_capture_name(capture.index).view(), ts_node_start_byte(capture.node),
                      ts_node_end_byte(capture.node)};
      // The capture found first names a node captured twice.
      if (!items.empty() && items.back().start == item.start && items.back().end == item.end)
        item.name = items.back().name;
      items.push_back(item);
    }
  });
  // Added last so that an injected capture lies over a main-tree capture starting at the same
  // offset.
  items.insert(items.end(), injection_items.begin(), injection_items.end());
  const std::vector<HighlightedRange> entries = styles_entries(items, range, m_text, resolver);
  if (entries.empty())
    return styles_whole(range);
  return unique_styles(range, entries);
}

std::vector<HighlightedRange> SyntaxHighlighter::diff_styles(ByteRange range,
                                                             const HighlightStyleResolver& resolver) const {
  std::vector<StylesItem> items;
  const std::size_t length = m_text.len();
  const std::size_t first = m_text.line_of_offset(std::min(range.start, length));
  const std::size_t last = m_text.line_of_offset(std::min(range.end, length));
  std::string head;
  // Lines are classified from their own start even when the range begins inside one: for a "+"
  // line at 8..20 and range 10..12, the prefix is read at 8 and styles_entries cuts the item to
  // 10..12.
  for (std::size_t row = first; row <= last; ++row) {
    const std::size_t start = m_text.line_start(row);
    // Reached for an empty text or for the empty row after a final newline.
    if (start >= length)
      break;
    std::size_t end = fendrel_base::input::line_end_offset(m_text, row);
    // The carriage return of a CRLF line end is no part of the line.
    if (end > start) {
      ByteChunks last_byte(m_text, end - 1, end);
      if (last_byte.next() == std::optional<std::string_view>("\r"))
        --end;
    }
    head.clear();
    // Five bytes are enough for the longest prefix tested, "index". They may arrive in several
    // pieces, hence the joining in head.
    ByteChunks chunks(m_text, start, std::min(end, start + 5));
    while (const std::optional<std::string_view> piece = chunks.next())
      head.append(*piece);
    const std::string_view line = head;
    std::string_view name;
    // The three-character file headers must be tested before the single "+" and "-", which would
    // otherwise claim them.
    if (line.starts_with("diff") || line.starts_with("index") || line.starts_with("---") || line.starts_with("+++"))
      name = "title";
    else if (line.starts_with("@@"))
      name = "comment";
    else if (line.starts_with("+"))
      name = "string";
    else if (line.starts_with("-"))
      name = "keyword";
    // A line with no known prefix, such as a context line, adds no item and comes out unstyled.
    if (!name.empty() && start < end)
      items.push_back({name, start, end});
  }
  const std::vector<HighlightedRange> entries = styles_entries(items, range, m_text, resolver);
  if (entries.empty())
    return styles_whole(range);
  return unique_styles(range, entries);
}

}  // namespace fendrel_component::highlighter
