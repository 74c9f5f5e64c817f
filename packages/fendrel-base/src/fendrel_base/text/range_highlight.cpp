/*
 * Turns highlights given as byte ranges of a document's flat rendered text into ranges local to
 * each text leaf, and carries them over when the document changes. The index is built by one walk
 * over the blocks, resolving cuts a flat range into leaf pieces, and a frame groups those pieces
 * by leaf key. For a changed document, a remap compares old and new source and leaves, and the
 * frame moves, clips or drops its ranges without going through the flat text again. Leaves of the
 * index are ordered by position in the flat text, while frames and remaps are sorted by key, and
 * the binary searches rely on that.
 */
#include "fendrel_base/text/range_highlight.h"

#include <algorithm>
#include <string>

namespace fendrel_base::text {

using fendrel::ByteRange;

// ---------------------------------------------------------------------------
// The index

namespace {

// Writes the flat text along the shared leaf walk.
struct RangeHighlightIndexBuilder {
  std::string text;
  std::vector<LeafSpan> leaves;

  std::size_t open_block() { return text.size(); }
  // A block that wrote anything ends in a line feed.
  void close_block(std::size_t start) {
    if (text.size() > start)
      text += '\n';
  }
  void paragraph(const std::optional<TextLeafKey>& key, const Paragraph& paragraph) {
    const std::size_t start = text.size();
    std::vector<ByteRange> excluded;
    for (const InlineNode& node : paragraph.inlines) {
      // Offsets of excluded parts count from the leaf's start, unlike the leaf's own range, which
      // counts from the start of the flat text.
      const std::size_t at = text.size() - start;
      text += node.text.view();
      // Text of a custom inline node stays in the flat text, so offsets after it still count it,
      // but no highlight piece will cover it.
      if (node.custom && !node.text.empty())
        excluded.push_back({at, at + node.text.size()});
    }
    push_leaf(key, start, std::move(excluded));
  }
  void code(const std::optional<TextLeafKey>& key, const CodeBlock& code) {
    const std::size_t start = text.size();
    text += code.code().view();
    push_leaf(key, start, {});
  }
  // Adds text without a leaf: a range over it still resolves, but yields no piece there. The same
  // holds for the gaps and line feeds between leaves.
  void custom(const MarkdownNode& node) { text += node.text.view(); }
  void cell_gap() { text += ' '; }
  void row_end() { text += '\n'; }

  void push_leaf(const std::optional<TextLeafKey>& key, std::size_t start, std::vector<ByteRange> excluded) {
    // Leaves are never empty and are added in text order, so their ends strictly increase, which
    // the search in `resolve` depends on.
    if (key && text.size() > start)
      leaves.push_back({*key, ByteRange{start, text.size()}, std::move(excluded)});
  }
};

// False only inside a UTF-8 sequence, where the byte has the form 10xxxxxx; both ends of the text
// count as boundaries.
bool range_highlight_is_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

RenderedIndex RenderedIndex::build(std::span<const BlockNode> blocks) {
  RangeHighlightIndexBuilder builder;
  RenderedIndex index;
  index.block_ranges.reserve(blocks.size());
  for (const BlockNode& block : blocks) {
    const std::size_t before = builder.text.size();
    walk_text_leaves(block, builder);
    // Pushed even for a block that wrote nothing, so entry i always belongs to block i.
    index.block_ranges.push_back({before, builder.text.size()});
  }
  index.leaves = std::move(builder.leaves);
  index.text = fendrel::SharedString(std::move(builder.text));
  return index;
}

// Null for a reversed range, one past the end of the text, or one that splits a character. A valid
// range that touches no leaf text, such as an empty one, gives an empty list instead.
std::optional<std::vector<LeafPiece>> RenderedIndex::resolve(ByteRange range) const {
  const std::string_view flat = text.view();
  if (range.start > range.end || range.end > flat.size() || !range_highlight_is_boundary(flat, range.start) ||
      !range_highlight_is_boundary(flat, range.end))
    return std::nullopt;
  std::vector<LeafPiece> pieces;
  // The first leaf that ends after the range starts; a leaf ending exactly at the start shares no
  // byte with it.
  auto leaf = std::ranges::upper_bound(leaves, range.start, {}, [](const LeafSpan& l) { return l.rendered.end; });
  for (; leaf != leaves.end() && leaf->rendered.start < range.end; ++leaf) {
    const std::size_t rs = leaf->rendered.start;
    const std::size_t local_start = range.start >= rs ? range.start - rs : 0;
    const std::size_t local_end = std::min(range.end, leaf->rendered.end) - rs;
    // The cursor steps over the excluded parts, which are in ascending order. With a leaf at 10 to
    // 20, an excluded part 3 to 5 and a range 8 to 18, the local range is 0 to 8 and the pieces
    // are 0 to 3 and 5 to 8.
    std::size_t cursor = local_start;
    for (const ByteRange& excluded : leaf->excluded) {
      if (excluded.start >= local_end)
        break;
      if (excluded.end <= cursor)
        continue;
      if (excluded.start > cursor)
        pieces.push_back({leaf->key, ByteRange{cursor, excluded.start}});
      cursor = excluded.end;
    }
    if (cursor < local_end)
      pieces.push_back({leaf->key, ByteRange{cursor, local_end}});
  }
  return pieces;
}

const RenderedIndex& RenderedIndexCell::get_or_build(std::span<const BlockNode> blocks) const {
  // The first call that completes fixes the index; later calls return it whatever blocks they
  // pass. If building throws, the next call tries again.
  std::call_once(m_once, [&] {
    m_index = RenderedIndex::build(blocks);
    // Stored after the index is assigned, so a thread that reads true with acquire ordering also
    // sees the finished index.
    m_built.store(true, std::memory_order_release);
  });
  return m_index;
}

// ---------------------------------------------------------------------------
// Frames

std::expected<std::shared_ptr<const RangeHighlightFrame>, UnresolvedHighlight> RangeHighlightFrame::make(
    const RenderedText& text, std::span<const RangeHighlight> highlights) {
  struct Entry {
    TextLeafKey key;
    ByteRange range;
    fendrel::Hsla color;
  };
  std::vector<Entry> entries;
  if (!highlights.empty()) {
    const RenderedIndex& index = text.rendered_index();
    for (std::size_t i = 0; i < highlights.size(); ++i) {
      std::optional<std::vector<LeafPiece>> pieces = index.resolve(highlights[i].range);
      // One highlight that can't be resolved fails the whole frame, and the error carries its
      // position in the input.
      if (!pieces)
        return std::unexpected(UnresolvedHighlight{i});
      for (const LeafPiece& piece : *pieces)
        entries.push_back({piece.key, piece.range, highlights[i].color});
    }
  }
  // Stable, so within a leaf the ranges keep the order of the highlights given, not their order in
  // the text. Equal keys become neighbours, which the grouping below needs.
  std::ranges::stable_sort(entries, {}, &Entry::key);
  auto frame = std::make_shared<RangeHighlightFrame>();
  for (const Entry& entry : entries) {
    if (frame->leaves.empty() || frame->leaves.back().first != entry.key)
      frame->leaves.emplace_back(entry.key, LeafHighlights{});
    frame->leaves.back().second.emplace_back(entry.range, entry.color);
  }
  // Null is a success here: there were no highlights, or none of them covered leaf text.
  if (frame->leaves.empty())
    return nullptr;
  return frame;
}

const LeafHighlights* RangeHighlightFrame::find(const TextLeafKey& key) const {
  auto it = std::ranges::lower_bound(leaves, key, {}, &std::pair<TextLeafKey, LeafHighlights>::first);
  if (it == leaves.end() || it->first != key)
    return nullptr;
  return &it->second;
}

std::shared_ptr<const RangeHighlightFrame> RangeHighlightFrame::remap(const LeafRemap& remap) const {
  auto frame = std::make_shared<RangeHighlightFrame>();
  for (const auto& [key, ranges] : leaves) {
    const std::optional<std::pair<TextLeafKey, std::size_t>> moved = remap.leaf(key);
    if (!moved)
      continue;
    const std::size_t keep = moved->second;
    LeafHighlights kept;
    for (const auto& [range, color] : ranges) {
      // Only the part within the text both leaves share survives. With 7 bytes kept, a range 4 to
      // 10 becomes 4 to 7 and a range 7 to 9 is dropped.
      if (range.start < keep)
        kept.emplace_back(ByteRange{range.start, std::min(range.end, keep)}, color);
    }
    if (!kept.empty())
      frame->leaves.emplace_back(moved->first, std::move(kept));
  }
  std::ranges::stable_sort(frame->leaves, {}, &std::pair<TextLeafKey, LeafHighlights>::first);
  if (frame->leaves.empty())
    return nullptr;
  return frame;
}

// ---------------------------------------------------------------------------
// Remapping

namespace {

void range_highlight_row_ends(const BlockNode& block, std::vector<TableRowEnd>& out) {
  if (const std::vector<BlockNode>* children = block.children()) {
    for (const BlockNode& child : *children)
      range_highlight_row_ends(child, out);
    return;
  }
  const Table* table = block.get_if<Table>();
  if (!table || !table->span)
    return;
  std::uint64_t count = 0;
  for (const TableRow& row : table->rows) {
    if (row.cells.empty())
      continue;
    // Counts cells through the end of this row, so rows of 2 and 3 cells get the keys 2 and 5. A
    // lower-bound search for index 1 or 2 then finds the first row, and for 3 to 5 the second.
    count += row.cells.size();
    // Stays empty when nothing in the row has a source position; `LeafRemap::leaf` then can't
    // prove the row unchanged and drops its cells.
    std::optional<std::uint64_t> end;
    auto consider = [&](std::uint64_t value) { end = end ? std::max(*end, value) : value; };
    for (const TableCell& cell : row.cells) {
      for (const InlineNode& node : cell.content.inlines) {
        if (node.custom && node.custom->range)
          consider(node.custom->range->end);
        for (const SourceSegment& segment : node.segments)
          consider(segment.source.end);
      }
    }
    out.push_back({TextLeafKey{table->span->start, count}, end});
  }
}

// Every leaf of `blocks`, or with `appended` those of the trailing blocks
// that start at or after `boundary`; sorted by key.
std::vector<KeyedLeaf> range_highlight_leaves_from(BlockList blocks, bool appended, std::uint64_t boundary) {
  std::vector<KeyedLeaf> out;
  if (!appended) {
    for (std::size_t i = 0; i < blocks.size(); ++i)
      text_leaves(blocks[i], out);
  } else {
    // Going backwards lets an append look only at the trailing blocks. It collects blocks last to
    // first, so the sort below is needed here.
    for (std::size_t i = blocks.size(); i-- > 0;) {
      const std::optional<Span> span = blocks[i].span();
      if (!span || span->start < boundary)
        break;
      text_leaves(blocks[i], out);
    }
  }
  std::ranges::stable_sort(out, {}, &KeyedLeaf::first);
  return out;
}

const TextLeaf* range_highlight_find_leaf(const std::vector<KeyedLeaf>& leaves, const TextLeafKey& key) {
  auto it = std::ranges::lower_bound(leaves, key, {}, &KeyedLeaf::first);
  if (it == leaves.end() || it->first != key)
    return nullptr;
  return &it->second;
}

}  // namespace

void table_row_source_ends(BlockList blocks, std::vector<TableRowEnd>& out) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    range_highlight_row_ends(blocks[i], out);
}

LeafRemap::LeafRemap(std::string_view old_source, BlockList old_blocks, std::string_view new_source,
                     BlockList new_blocks, bool appended)
    : m_appended(appended), m_old_len(old_source.size()), m_new_len(new_source.size()) {
  if (appended) {
    m_boundary = m_old_len;
    if (!old_blocks.empty()) {
      // An append may change the last old block, so only blocks before its start count as
      // untouched.
      if (const std::optional<Span> span = old_blocks.back().span())
        m_boundary = span->start;
    }
    m_prefix = m_old_len;
    m_suffix = 0;
  } else {
    const std::size_t m = std::min(m_old_len, m_new_len);
    const auto first_difference = std::ranges::mismatch(old_source.substr(0, m), new_source.substr(0, m));
    m_prefix = static_cast<std::size_t>(first_difference.in1 - old_source.begin());
    if (m_prefix < m) {
      std::size_t suffix = 0;
      while (suffix < m && old_source[m_old_len - 1 - suffix] == new_source[m_new_len - 1 - suffix])
        ++suffix;
      m_suffix = std::min(suffix, m);
      // Prefix and suffix may overlap in repeated text, and the suffix wins. From "aab" to "aaab"
      // the prefix is 2 and the suffix 3, so the prefix shrinks to 0 and a block at 0 moves to 1.
      m_prefix = std::min(m_prefix, m - m_suffix);
    }
    // Needed only for replacements; the append path never looks at row ends.
    table_row_source_ends(old_blocks, m_row_ends);
    std::ranges::stable_sort(m_row_ends, {}, &TableRowEnd::key);
  }
  m_old_leaves = range_highlight_leaves_from(old_blocks, appended, m_boundary);
  m_new_leaves = range_highlight_leaves_from(new_blocks, appended, m_boundary);
}

// Gives the leaf's new key and how many leading bytes of its text still match, or null when it
// can't be followed.
std::optional<std::pair<TextLeafKey, std::size_t>> LeafRemap::leaf(const TextLeafKey& key) const {
  if (m_appended && key.block_start < m_boundary)
    return std::pair{key, k_unchanged};
  std::uint64_t new_start = key.block_start;
  if (key.block_start >= m_prefix) {
    // Blocks that start in the changed middle are dropped. With lengths 100 and 110, prefix 30 and
    // suffix 40, a start of 20 stays, 40 is dropped and 70 becomes 80.
    if (key.block_start < m_old_len - m_suffix)
      return std::nullopt;
    // The subtraction may wrap below zero, but it is unsigned, so adding the new length gives the
    // right start.
    new_start = key.block_start - m_old_len + m_new_len;
  }
  const TextLeaf* old_leaf = range_highlight_find_leaf(m_old_leaves, key);
  if (!old_leaf)
    return std::nullopt;
  // Leaves with a nonzero index in a block that starts in the common prefix are kept only if their
  // whole row ends there too. An edit further up the table could shift cell indices, so the same
  // key might name another cell.
  if (!m_appended && key.block_start < m_prefix && key.index != 0) {
    auto row = std::ranges::lower_bound(m_row_ends, key, {}, &TableRowEnd::key);
    // The search can land on the first row of a later table, hence the check that the block start
    // is the same.
    if (row == m_row_ends.end() || row->key.block_start != key.block_start || !row->end || *row->end > m_prefix)
      return std::nullopt;
  }
  const TextLeafKey new_key{new_start, key.index};
  const TextLeaf* new_leaf = range_highlight_find_leaf(m_new_leaves, new_key);
  if (!new_leaf)
    return std::nullopt;
  // The same key doesn't mean the same text, since a block can start in the unchanged part and be
  // edited further on, so the texts are compared.
  return std::pair{new_key, new_leaf->common_prefix_len(*old_leaf)};
}

}  // namespace fendrel_base::text
