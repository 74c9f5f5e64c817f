// The fade-in of streamed text: while a reply streams in, each newly arrived
// stretch of a paragraph, heading, table cell or code block starts fully
// transparent and becomes opaque over the view's motion, word by word when a
// stagger is set. The tracker recognises the same leaf of text across
// re-parses by its `TextLeafKey`, looks only at the growing tail of the
// document on each append, and hands renderers one immutable snapshot per
// frame.
//
// The leaves of a block and their keys come from one walk,
// `walk_text_leaves`, which the range-highlight index follows too, so that
// fades, highlights and reveals name the same leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/executor/instant.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/leaf_key.h"

namespace fendrel_base::text {

// ---------------------------------------------------------------------------
// Leaves

// The top-level blocks of one document version as one list made of two
// parts laid end to end. A view that splices appended blocks into its own
// list in place moves the replaced blocks out first; the version before the
// append is then the kept blocks followed by the moved-out ones. Borrows
// both parts; plain value.
struct BlockList {
  std::span<const BlockNode> head;
  std::span<const BlockNode> tail;

  BlockList() = default;
  BlockList(const std::vector<BlockNode>& blocks) : head(blocks) {}  // NOLINT(google-explicit-constructor)
  BlockList(std::span<const BlockNode> first, std::span<const BlockNode> second) : head(first), tail(second) {}

  std::size_t size() const { return head.size() + tail.size(); }
  bool empty() const { return size() == 0; }
  const BlockNode& operator[](std::size_t i) const { return i < head.size() ? head[i] : tail[i - head.size()]; }
  const BlockNode& back() const { return (*this)[size() - 1]; }
};

// The text of one leaf: a paragraph's inline texts laid end to end (walked
// piece by piece, never joined), or one string (a code block's code).
// Borrows the paragraph; plain value.
class TextLeaf {
 public:
  explicit TextLeaf(const Paragraph& paragraph) : m_paragraph(&paragraph) {}
  explicit TextLeaf(fendrel::SharedString text) : m_text(std::move(text)) {}

  // Bytes of the whole text.
  std::size_t size() const;
  // Calls `f` with each piece of the text in order; empty pieces included.
  template <class F>
  void for_each_piece(F&& f) const {
    if (!m_paragraph) {
      f(m_text.view());
      return;
    }
    for (const InlineNode& node : m_paragraph->inlines)
      f(node.text.view());
  }
  // Bytes [start, end) of the text (clamped), copied out of its pieces.
  std::string slice(std::size_t start, std::size_t end) const;

  // How many leading bytes this text shares with `other`, moved back to a
  // character boundary of this text unless the whole text is shared.
  std::size_t common_prefix_len(const TextLeaf& other) const;

 private:
  const Paragraph* m_paragraph = nullptr;
  fendrel::SharedString m_text;
};

using KeyedLeaf = std::pair<TextLeafKey, TextLeaf>;

// The one walk over the text of a block that both the fade and the
// range-highlight index follow. It calls on `visitor`, in document order:
//   `std::size_t open_block()` on entering any block but a list or a list
//   item, and `close_block(mark)` with its answer on leaving it;
//   `paragraph(key, paragraph)` for a paragraph, a heading's content and
//   each table cell, `code(key, code_block)` for a code block;
//   `custom(node)` for a custom block;
//   `cell_gap()` between the cells of a table row and `row_end()` after
//   each row that has cells.
// The key is (the block's span start, 0), or for a table cell (the table's
// span start, the cell's number counted from 1 over all rows, rows without
// cells counting nothing); none when the block has no span.
template <class Visitor>
void walk_text_leaves(const BlockNode& block, Visitor& visitor) {
  auto key_of = [](const std::optional<Span>& span, std::uint64_t index) -> std::optional<TextLeafKey> {
    if (!span)
      return std::nullopt;
    return TextLeafKey{span->start, index};
  };
  const BlockNode::Kind kind = block.kind();
  if (kind == BlockNode::Kind::List || kind == BlockNode::Kind::ListItem) {
    for (const BlockNode& child : *block.children())
      walk_text_leaves(child, visitor);
    return;
  }
  const std::size_t mark = visitor.open_block();
  switch (kind) {
    case BlockNode::Kind::Group:
    case BlockNode::Kind::Blockquote:
      for (const BlockNode& child : *block.children())
        walk_text_leaves(child, visitor);
      break;
    case BlockNode::Kind::Paragraph: {
      const Paragraph& paragraph = *block.get_if<Paragraph>();
      visitor.paragraph(key_of(paragraph.span, 0), paragraph);
      break;
    }
    case BlockNode::Kind::Heading: {
      const BlockNode::Heading& heading = *block.get_if<BlockNode::Heading>();
      visitor.paragraph(key_of(heading.span, 0), heading.content);
      break;
    }
    case BlockNode::Kind::CodeBlock: {
      const CodeBlock& code = *block.get_if<CodeBlock>();
      visitor.code(key_of(code.span, 0), code);
      break;
    }
    case BlockNode::Kind::Custom:
      visitor.custom(*block.get_if<MarkdownNode>());
      break;
    case BlockNode::Kind::Table: {
      const Table& table = *block.get_if<Table>();
      std::uint64_t ordinal = 0;
      for (const TableRow& row : table.rows) {
        if (row.cells.empty())
          continue;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
          if (i > 0)
            visitor.cell_gap();
          ++ordinal;
          visitor.paragraph(key_of(table.span, ordinal), row.cells[i].content);
        }
        visitor.row_end();
      }
      break;
    }
    case BlockNode::Kind::List:
    case BlockNode::Kind::ListItem:
    case BlockNode::Kind::Break:
    case BlockNode::Kind::ThematicBreak:
    case BlockNode::Kind::Definition:
    case BlockNode::Kind::Unsupported:
      break;
  }
  visitor.close_block(mark);
}

// Appends the leaves of `block` that have a key, in document order.
void text_leaves(const BlockNode& block, std::vector<KeyedLeaf>& out);

// ---------------------------------------------------------------------------
// The tracker

// The fade settings a text view is given. The default (zero duration) does
// not fade. Plain value.
struct TextViewMotion {
  motion::Easing easing;
  // From a stretch's start until it is opaque; zero (or less) is off.
  fendrel::Duration duration{};
  // Between the starts of consecutive words of one stretch; zero fades the
  // stretch as one.
  fendrel::Duration stagger{};
};

// What happened to the source since the last `record`. Plain value.
struct FadeChange {
  enum class Kind : std::uint8_t { None, Appended, Replaced };
  Kind kind = Kind::None;
  // For `Appended`: the source's length before the first append since the
  // last record; everything before it was already shown.
  std::size_t offset = 0;

  friend bool operator==(const FadeChange&, const FadeChange&) = default;
};

// One stretch of a leaf that is fading in. Plain value.
struct FadeSegment {
  fendrel::ByteRange range;
  // May lie ahead (a later word of a staggered stretch).
  fendrel::Instant starts_at;

  friend bool operator==(const FadeSegment&, const FadeSegment&) = default;
};

using LeafFades = std::vector<std::pair<fendrel::ByteRange, float>>;

// One frame's fades: per leaf that still fades, its unfinished stretches
// with how transparent each is (1 fully, 0 opaque). Immutable once built;
// shared by count between the view and that frame's renderers.
struct StreamFadeFrame {
  std::vector<std::pair<TextLeafKey, LeafFades>> leaves;

  // The fades of `key`'s leaf, or null when it does not fade.
  const LeafFades* find(const TextLeafKey& key) const;
};

// Owned by a text view's state.
//
// Threading: main-thread-only.
class StreamFadeTracker {
 public:
  using TrackedLeaf = std::pair<TextLeafKey, std::vector<FadeSegment>>;

  // Zero duration: forgets every tracked leaf and the pending change first.
  // A negative duration or stagger counts as zero.
  void set_motion(TextViewMotion motion);
  const TextViewMotion& motion() const { return m_motion; }
  // A fade runs at all: only then does the view mark changes.
  bool active() const { return m_motion.duration > fendrel::Duration::zero(); }

  const FadeChange& pending() const { return m_pending; }
  // Text was appended to a source of `offset` bytes: an earlier pending
  // append keeps the smaller offset, a pending replacement stays.
  void merge_appended(std::size_t offset);
  // The source was replaced by text that does not extend it.
  void mark_replaced() { m_pending = {FadeChange::Kind::Replaced, 0}; }
  // Forgets the pending change without recording it (a text that could not
  // be read).
  void drop_pending() { m_pending = {}; }

  // Takes the pending change and fades in what is new in `now_blocks`
  // against `old_blocks`, stamped at `now`. Only the tail is walked: the new
  // blocks down to the first that ended at or before the append point, the
  // old ones down to the first that ended before the earliest new leaf. A
  // replacement (or no fade) forgets every tracked leaf: the text shows at
  // once.
  void record(BlockList old_blocks, BlockList now_blocks, fendrel::Instant now);

  // Advances the fades to `now`, dropping stretches that are done, and
  // returns the frame's snapshot, or null when nothing fades. Reduced motion
  // (or no fade) forgets every tracked leaf at once.
  std::shared_ptr<const StreamFadeFrame> frame(fendrel::Instant now, bool reduce_motion);

  // The leaves that still fade, in the order they were first tracked.
  const std::vector<TrackedLeaf>& leaves() const { return m_leaves; }

 private:
  FadeChange m_pending;
  std::vector<TrackedLeaf> m_leaves;
  TextViewMotion m_motion;
};

// The stretches of `text` from byte `from` on that fade in one after the
// other: a word with the white space after it (white space that opens the
// stretch joins the first word), every CJK character alone, and white space
// alone as one. `from` must lie on a character boundary; bytes that are not
// UTF-8 count as one letter each.
std::vector<fendrel::ByteRange> fade_word_chunks(const TextLeaf& text, std::size_t from);

// `highlights` with `fades` laid over them: each fading range is restyled
// with its fade amount, and a background under a fade loses as much of its
// alpha. No fades gives `highlights` back untouched.
std::vector<HighlightEntry> fade_highlights(std::vector<HighlightEntry> highlights, const LeafFades& fades);

}  // namespace fendrel_base::text
