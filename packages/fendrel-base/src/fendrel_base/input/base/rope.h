// The text of every input: UTF-8 held in chunks of at most 1 KiB in the
// framework's sum tree, each chunk's counts (bytes, characters, UTF-16 units,
// line feeds) cached in the nodes above it, so that every place in the text
// is found by byte, character, UTF-16 unit or line in O(log n), and an edit
// rebuilds only the nodes along one path. Copies share nodes: a snapshot for
// the history, the search or the highlighter costs one reference count.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fendrel/util/sum_tree.h"

namespace fendrel_base::input {

// The counts of a run of text. Lines are counted by their line feeds only;
// a carriage return is an ordinary character. Plain value.
struct TextSummary {
  std::size_t bytes = 0;
  std::size_t chars = 0;
  std::size_t utf16 = 0;
  std::size_t line_feeds = 0;

  void add_summary(const TextSummary& other) {
    bytes += other.bytes;
    chars += other.chars;
    utf16 += other.utf16;
    line_feeds += other.line_feeds;
  }

  static TextSummary of(std::string_view text);

  friend bool operator==(const TextSummary&, const TextSummary&) = default;
};

// Seek targets along one count of a `TextSummary`.
struct ByteTarget {
  std::size_t value;
};
struct CharTarget {
  std::size_t value;
};
struct Utf16Target {
  std::size_t value;
};
struct LineFeedTarget {
  std::size_t value;
};

// One piece of the text: whole characters only, at most `k_max_bytes`.
// Plain value; its counts are worked out once, when it is made. The text is
// shared, so the tree copies a chunk (as it does whenever it rebuilds a
// node) for the price of a reference count, not of its bytes.
class RopeChunk {
 public:
  static constexpr std::size_t k_max_bytes = 1024;

  explicit RopeChunk(std::string text) : RopeChunk(std::move(text), TextSummary{}) {
    m_summary = TextSummary::of(*m_text);
  }
  // With counts the caller already knows to be those of `text`.
  RopeChunk(std::string text, const TextSummary& summary)
      : m_summary(summary), m_text(std::make_shared<const std::string>(std::move(text))) {}

  const std::string& text() const { return *m_text; }
  const TextSummary& summary() const { return m_summary; }

 private:
  TextSummary m_summary;
  std::shared_ptr<const std::string> m_text;
};

using RopeTree = fendrel::SumTree<RopeChunk, TextSummary, 8>;

// A UTF-8 text. Offsets are bytes; an edit or a slice must start and end on
// character boundaries within the text, and inserted text must be valid
// UTF-8: anything else is a broken invariant (callers clip and repair first).
//
// Threading: plain value. Copies share immutable nodes, so copies may be
// read on different threads.
//
// Every rope that an edit or a construction made carries a fresh stamp,
// which its copies keep: two ropes with one stamp hold the same text, so
// comparing a text with a snapshot of it costs nothing. Ropes with
// different stamps are compared by their bytes.
class Rope {
 public:
  // Walks the chunks in order from a byte offset, forwards or backwards. The
  // piece of the first chunk before (or after) the offset is left out.
  class Chunks;
  // Walks the characters from a byte offset: forwards from the character
  // that starts there, backwards from the one that ends there.
  class Chars;

  Rope() = default;
  explicit Rope(std::string_view text);
  Rope(const Rope&) = default;
  Rope& operator=(const Rope&) = default;
  // The moved-from rope is empty, and stamped as the empty rope is.
  Rope(Rope&& other) noexcept
      : m_tree(std::move(other.m_tree)), m_stamp(std::exchange(other.m_stamp, 0)) {}
  Rope& operator=(Rope&& other) noexcept {
    m_tree = std::move(other.m_tree);
    m_stamp = std::exchange(other.m_stamp, 0);
    return *this;
  }

  // ---------------------------------------------------------------------------
  // Counts

  std::size_t len() const { return m_tree.summary().bytes; }
  bool is_empty() const { return len() == 0; }
  std::size_t char_count() const { return m_tree.summary().chars; }
  std::size_t utf16_len() const { return m_tree.summary().utf16; }
  // The line feeds plus one: the empty text has one line.
  std::size_t line_count() const { return m_tree.summary().line_feeds + 1; }
  TextSummary summary() const { return m_tree.summary(); }

  // ---------------------------------------------------------------------------
  // Reading

  std::string to_string() const;
  // The text of `start..end` (on boundaries, within the text).
  std::string text_in(std::size_t start, std::size_t end) const;
  // The same as a rope that shares the untouched chunks.
  Rope slice(std::size_t start, std::size_t end) const;

  // True at 0, at len and between two characters; false past len.
  bool is_char_boundary(std::size_t offset) const;
  // The character that starts at `offset`; none at len or inside a character.
  std::optional<char32_t> char_at(std::size_t offset) const;
  // The start of the character that holds `offset` (offset itself on a
  // boundary); len past the end.
  std::size_t floor_boundary(std::size_t offset) const;
  // The boundary at or after `offset`; len past the end.
  std::size_t ceil_boundary(std::size_t offset) const;

  Chunks chunks_from(std::size_t offset) const;
  Chunks reversed_chunks_to(std::size_t offset) const;
  Chars chars_from(std::size_t offset) const;
  Chars reversed_chars_to(std::size_t offset) const;

  // The counts of the text before `offset` (a boundary, at most len).
  TextSummary summary_to(std::size_t offset) const;

  // ---------------------------------------------------------------------------
  // Finding places, each in O(log n); arguments past the end give len.

  // The line index of `offset`: the line feeds before it.
  std::size_t line_of_offset(std::size_t offset) const;
  // Where line `row` starts; len for a row past the last line.
  std::size_t line_start(std::size_t row) const;
  // The offset after `index` characters; len when there are fewer.
  std::size_t char_index_to_offset(std::size_t index) const;
  // The characters before `offset`; one inside a character counts it.
  std::size_t offset_to_char_index(std::size_t offset) const;
  // The UTF-16 units before `offset`; an offset inside a character counts
  // from that character's start, one past the end gives the UTF-16 length.
  std::size_t offset_to_utf16(std::size_t offset) const;
  // The start of the character that holds UTF-16 unit `index` (so an index
  // between the halves of a surrogate pair gives that character's start);
  // len at or past the end.
  std::size_t utf16_to_offset(std::size_t index) const;

  // ---------------------------------------------------------------------------
  // Editing, each in O(log n + the new text)

  void replace(std::size_t start, std::size_t end, std::string_view text);
  void insert(std::size_t offset, std::string_view text) { replace(offset, offset, text); }
  void remove(std::size_t start, std::size_t end) { replace(start, end, {}); }

  // The tree's first broken rule or a chunk over its size or cut inside a
  // character; empty when all hold. For tests.
  std::string invariant_violation() const;

  // True when both are snapshots of one edit or construction (so hold the
  // same text), found without reading a byte.
  bool same_snapshot(const Rope& other) const noexcept { return m_stamp == other.m_stamp; }

  friend bool operator==(const Rope& a, const Rope& b);

 private:
  // The chunk that holds the byte at `offset` (the last one at len) and the
  // counts before it; no chunk for an empty rope.
  fendrel::SumTreeSeek<RopeChunk, TextSummary> chunk_at(std::size_t offset) const;
  void check_range(std::size_t start, std::size_t end, const char* operation) const;

  // A stamp no other rope has had; 0 is the empty rope's.
  static std::uint64_t fresh_stamp();

  RopeTree m_tree;
  std::uint64_t m_stamp = 0;
};

class Rope::Chunks {
 public:
  // The next piece, or none at the end of the walk.
  std::optional<std::string_view> next();

 private:
  friend class Rope;
  Chunks(const RopeTree& tree, std::size_t offset, bool reversed);

  RopeTree::Cursor<TextSummary> m_cursor;
  std::size_t m_skip = 0;  // bytes of the first chunk left out
  bool m_reversed = false;
  bool m_first = true;
  bool m_done = false;
};

class Rope::Chars {
 public:
  // The next character, or none at the end of the walk.
  std::optional<char32_t> next();
  // The byte offset the walk is at: after the last character given going
  // forwards, before it going backwards.
  std::size_t offset() const { return m_offset; }

 private:
  friend class Rope;
  Chars(const RopeTree& tree, std::size_t offset, bool reversed);

  RopeTree::Cursor<TextSummary> m_cursor;
  std::string_view m_chunk;
  std::size_t m_in_chunk = 0;  // bytes of m_chunk before the walk's place
  std::size_t m_offset = 0;
  bool m_reversed = false;
};

// UTF-8 helpers for whole valid texts.
namespace utf8 {
// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool is_valid(std::string_view text);
// The length of the sequence that starts with `lead` (1 for a stray
// continuation byte).
std::size_t sequence_length(unsigned char lead);
bool is_continuation(unsigned char byte);
// The character that starts at text[at] (valid UTF-8).
char32_t decode(std::string_view text, std::size_t at);
}  // namespace utf8

}  // namespace fendrel_base::input

template <>
struct fendrel::SeekOrder<fendrel_base::input::ByteTarget, fendrel_base::input::TextSummary> {
  static std::partial_ordering compare(fendrel_base::input::ByteTarget target,
                                       const fendrel_base::input::TextSummary& position) {
    return target.value <=> position.bytes;
  }
};
template <>
struct fendrel::SeekOrder<fendrel_base::input::CharTarget, fendrel_base::input::TextSummary> {
  static std::partial_ordering compare(fendrel_base::input::CharTarget target,
                                       const fendrel_base::input::TextSummary& position) {
    return target.value <=> position.chars;
  }
};
template <>
struct fendrel::SeekOrder<fendrel_base::input::Utf16Target, fendrel_base::input::TextSummary> {
  static std::partial_ordering compare(fendrel_base::input::Utf16Target target,
                                       const fendrel_base::input::TextSummary& position) {
    return target.value <=> position.utf16;
  }
};
template <>
struct fendrel::SeekOrder<fendrel_base::input::LineFeedTarget, fendrel_base::input::TextSummary> {
  static std::partial_ordering compare(fendrel_base::input::LineFeedTarget target,
                                       const fendrel_base::input::TextSummary& position) {
    return target.value <=> position.line_feeds;
  }
};
