// Highlights over ranges of a document's flat text. Find in a conversation
// and marked words work on one plain text of the whole document, while the
// view draws it as many separate leaves (paragraphs, headings, code blocks,
// table cells). The index maps a range of the flat text onto the leaves that
// draw it; a frame holds the coloured ranges per leaf that renderers look up
// by key; a remap carries a frame (and a pending reveal) over a document
// update, dropping whatever the update touched.
//
// The flat text: each paragraph, heading and code block is its text and one
// line feed; a table is each row's cells joined by spaces, each row ending in
// a line feed, then one more; a group and a quote add one line feed after
// their children; lists and list items add none; a custom block is its plain
// text and a line feed, with no leaf. Empty blocks add nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/leaf_key.h"
#include "fendrel_base/text/stream_fade.h"

namespace fendrel_base::text {

// One leaf of the flat text. Plain value.
struct LeafSpan {
  TextLeafKey key;
  // Where the leaf's text lies in the flat text.
  fendrel::ByteRange rendered;
  // Ranges of the leaf's text, from its start, that are never highlighted
  // (the text of custom inline nodes); ascending and disjoint.
  std::vector<fendrel::ByteRange> excluded;

  friend bool operator==(const LeafSpan&, const LeafSpan&) = default;
};

// A range of one leaf's text. Plain value.
struct LeafPiece {
  TextLeafKey key;
  fendrel::ByteRange range;

  friend bool operator==(const LeafPiece&, const LeafPiece&) = default;
};

// The flat text of a document version and its leaves. Immutable once built.
struct RenderedIndex {
  // In flat-text order, disjoint; empty leaves and keyless ones are left out.
  std::vector<LeafSpan> leaves;
  // One range of the flat text per top-level block; a block that wrote
  // nothing has an empty range where the text stood.
  std::vector<fendrel::ByteRange> block_ranges;
  fendrel::SharedString text;

  static RenderedIndex build(std::span<const BlockNode> blocks);

  // The pieces of the leaves that `range` of the flat text covers, in
  // order, around excluded text; empty when it covers no leaf text. None
  // when the range is reversed, runs past the text or splits a character.
  std::optional<std::vector<LeafPiece>> resolve(fendrel::ByteRange range) const;
};

// A once-built index, shared by every copy of one document version.
//
// Threading: thread-safe; concurrent first calls build it once.
class RenderedIndexCell {
 public:
  const RenderedIndex& get_or_build(std::span<const BlockNode> blocks) const;
  bool built() const { return m_built.load(std::memory_order_acquire); }

 private:
  mutable std::once_flag m_once;
  mutable RenderedIndex m_index;
  mutable std::atomic<bool> m_built{false};
};

// One document version as the view hands it to highlighting: its source,
// its blocks and its index cell. Copies share all three. Plain value.
struct RenderedText {
  fendrel::SharedString source;
  std::shared_ptr<const std::vector<BlockNode>> blocks = std::make_shared<const std::vector<BlockNode>>();
  std::shared_ptr<const RenderedIndexCell> index = std::make_shared<const RenderedIndexCell>();

  // The version's index, built on first use.
  const RenderedIndex& rendered_index() const { return index->get_or_build(*blocks); }
};

// A highlight asked for over the flat text. Plain value.
struct RangeHighlight {
  fendrel::ByteRange range;
  fendrel::Hsla color;
};

using LeafHighlights = std::vector<std::pair<fendrel::ByteRange, fendrel::Hsla>>;

// Why no frame was made: the position, among the highlights asked for, of
// the first whose range did not resolve. Plain value.
struct UnresolvedHighlight {
  std::size_t position = 0;

  friend bool operator==(UnresolvedHighlight, UnresolvedHighlight) = default;
};

class LeafRemap;

// The coloured ranges of one frame per leaf, sorted by key; a renderer finds
// its leaf's entry by binary search. Never empty: no ranges is no frame.
// Immutable once shared.
struct RangeHighlightFrame {
  std::vector<std::pair<TextLeafKey, LeafHighlights>> leaves;

  // The frame of `highlights` over `text`, or null when none of them
  // covers any leaf text. Nothing is kept when one does not resolve.
  static std::expected<std::shared_ptr<const RangeHighlightFrame>, UnresolvedHighlight> make(
      const RenderedText& text, std::span<const RangeHighlight> highlights);

  // The ranges of `key`'s leaf, or null.
  const LeafHighlights* find(const TextLeafKey& key) const;

  // This frame carried over an update: leaves that vanished, moved into or
  // began inside the changed part are dropped, and each range is cut at the
  // leaf's first changed byte. Null when nothing is left.
  std::shared_ptr<const RangeHighlightFrame> remap(const LeafRemap& remap) const;
};

// Where a table row's markdown ends in the source, keyed by the row's last
// cell. Plain value.
struct TableRowEnd {
  TextLeafKey key;
  // None when no inline node of the row carries a source position.
  std::optional<std::uint64_t> end;

  friend bool operator==(const TableRowEnd&, const TableRowEnd&) = default;
};

// Appends the row ends of every table with a span among `blocks`, at any
// depth, in document order.
void table_row_source_ends(BlockList blocks, std::vector<TableRowEnd>& out);

// From the leaves of one document version to those of the next, built for
// one update and dropped after it. Borrows the blocks of both versions.
class LeafRemap {
 public:
  // Largest machine word: the whole leaf is unchanged.
  static constexpr std::size_t k_unchanged = static_cast<std::size_t>(-1);

  // `appended`: the new version only added text at the end, so every leaf
  // before the old version's last block is unchanged and no text is
  // compared. Otherwise the changed part is what lies between the sources'
  // common head and common tail.
  LeafRemap(std::string_view old_source, BlockList old_blocks, std::string_view new_source, BlockList new_blocks,
            bool appended);
  LeafRemap(const RenderedText& old_text, const RenderedText& new_text, bool appended)
      : LeafRemap(old_text.source.view(), *old_text.blocks, new_text.source.view(), *new_text.blocks, appended) {}

  // The leaf's key in the new version and how many of its leading bytes
  // are unchanged (`k_unchanged` for all), or none when it is gone or
  // changed at its start.
  std::optional<std::pair<TextLeafKey, std::size_t>> leaf(const TextLeafKey& key) const;

 private:
  bool m_appended = false;
  std::uint64_t m_boundary = 0;
  std::size_t m_old_len = 0;
  std::size_t m_new_len = 0;
  std::size_t m_prefix = 0;
  std::size_t m_suffix = 0;
  std::vector<TableRowEnd> m_row_ends;
  std::vector<KeyedLeaf> m_old_leaves;
  std::vector<KeyedLeaf> m_new_leaves;
};

}  // namespace fendrel_base::text
