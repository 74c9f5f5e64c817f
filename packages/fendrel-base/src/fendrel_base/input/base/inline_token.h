// Inline tokens: atomic chips embedded in an input's text. A token stands
// for a range of the text (the composer's mention of a file, say); the input
// draws that range as one chip and edits it as one unit. Here are the token
// value, a placed token (span), the per-input store of spans that follows
// every edit, the record of what one edit did to the tokens, and the checks
// a token and its range pass before they are placed.
//
// Offsets are UTF-8 byte offsets into the input's text; ranges are
// half-open, start..end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::SharedString;

// Why a token or a token range was refused. One byte; the values are stable.
enum class InlineTokenError : std::uint8_t {
  RangeOutOfBounds = 0,       // the range is reversed or ends past the text
  NotOnGraphemeBoundary = 1,  // an end splits a character or a grapheme cluster
  InvalidToken = 2,           // the token breaks a rule of InlineToken::validate
};

// A sentence for a person: what was wrong, without the offsets.
std::string_view describe(InlineTokenError error);

// Success, or why a token or its range was refused.
using TokenCheck = std::expected<void, InlineTokenError>;

// An immutable token value: its identity, the text that stands for it in the
// input, and the label its chip shows. The three strings are shared, so a
// copy never copies text. Tokens are the keys of the chip widths, so equal
// tokens placed twice share one measured width.
//
// Thread-compatible plain value.
class InlineToken {
 public:
  // A token whose label is a copy of `text`. Checks nothing; see validate.
  InlineToken(SharedString id, SharedString text)
      : m_id(std::move(id)), m_text(text), m_label(std::move(text)), m_hash(compute_hash()) {}
  InlineToken(std::string_view id, std::string_view text) : InlineToken(SharedString(id), SharedString(text)) {}

  // The same token showing `label` on its chip. Checks nothing.
  [[nodiscard]] InlineToken with_label(SharedString label) const& {
    InlineToken out = *this;
    out.m_label = std::move(label);
    out.m_hash = out.compute_hash();
    return out;
  }
  [[nodiscard]] InlineToken with_label(SharedString label) && {
    m_label = std::move(label);
    m_hash = compute_hash();
    return std::move(*this);
  }
  [[nodiscard]] InlineToken with_label(std::string_view label) const& { return with_label(SharedString(label)); }
  [[nodiscard]] InlineToken with_label(std::string_view label) && {
    return std::move(*this).with_label(SharedString(label));
  }

  // Chosen by whoever creates the token (the composer: a kind prefix and a
  // path). It may hold control characters.
  const SharedString& id() const { return m_id; }
  // What placing the token puts into the text, exactly.
  const SharedString& text() const { return m_text; }
  const SharedString& label() const { return m_label; }

  // InvalidToken when the id is blank (Unicode White_Space only), or when
  // the text or the label is empty, is not UTF-8, or holds a control
  // character (U+0000..U+001F, U+007F..U+009F: tab, CR and LF too), U+2028
  // or U+2029; a token's text and label are one line of text. Checks in
  // that order and changes nothing.
  [[nodiscard]] TokenCheck validate() const;

  // Over the id, the text and the label, in that order; worked out once,
  // since tokens are looked up by value on every layout pass.
  std::size_t hash() const { return m_hash; }

  friend bool operator==(const InlineToken& a, const InlineToken& b) {
    return a.m_hash == b.m_hash && same(a.m_id, b.m_id) && same(a.m_text, b.m_text) && same(a.m_label, b.m_label);
  }

 private:
  std::size_t compute_hash() const;
  // Copies of one token share their strings, so the bytes are compared only
  // when the storage differs.
  static bool same(const SharedString& a, const SharedString& b) {
    return (a.data() == b.data() && a.size() == b.size()) || a == b;
  }

  SharedString m_id;
  SharedString m_text;
  SharedString m_label;
  std::size_t m_hash = 0;
};

// A placed token. In the store the range is absolute; in the spans handed to
// InlineTokenStore::replace and in a TokenDelta it counts from the start of
// the edited range. Plain value.
struct InlineTokenSpan {
  InlineToken token;
  ByteRange range;

  friend bool operator==(const InlineTokenSpan&, const InlineTokenSpan&) = default;
};

// What one edit did to the tokens, ranges relative to the edit's start.
// Undoing the edit places `removed` again, redoing it places `inserted`,
// both through InlineTokenStore::replace. Plain value.
struct TokenDelta {
  // The spans the edit took out of the store, in store order.
  std::vector<InlineTokenSpan> removed;
  // The spans the edit placed, exactly as its caller gave them.
  std::vector<InlineTokenSpan> inserted;

  friend bool operator==(const TokenDelta&, const TokenDelta&) = default;
};

// An input's value together with its tokens (absolute ranges over `text`).
// Plain value.
struct InputContent {
  SharedString text;
  std::vector<InlineTokenSpan> tokens;

  friend bool operator==(const InputContent&, const InputContent&) = default;
};

// The spans of one input, ascending by start. The store relies on what its
// owner keeps and checks none of it: ranges are non-empty and do not
// overlap, every range lies inside the text, and the text in a range is
// still the token's text (an edit that touches the inside of a token takes
// the token out, see replace). Offset lookups are binary searches; replace
// moves only the spans after the edit.
//
// Thread-compatible; the input owns it on the interface thread.
class InlineTokenStore {
 public:
  InlineTokenStore() = default;
  // The given spans, sorted by start (stable: equal starts keep their order).
  explicit InlineTokenStore(std::vector<InlineTokenSpan> spans);

  std::span<const InlineTokenSpan> spans() const { return m_spans; }
  std::size_t size() const { return m_spans.size(); }
  bool empty() const { return m_spans.empty(); }

  // The index of the first span whose end lies after `offset` (size() when
  // none does): the token at or after the offset. A caret strictly inside a
  // token, or a range end inside one, finds that token.
  std::size_t first_ending_after(std::size_t offset) const;

  // Changes whenever the set of tokens may have changed (a token taken out
  // or placed), not when spans only move; unique across stores, so a cache
  // can tell in one comparison that it has seen exactly these tokens.
  std::uint64_t generation() const { return m_generation; }

  // Follows one edit that replaced `edited` (a range of the old text,
  // already widened so that neither end lies strictly inside a token) with
  // `new_length` bytes, and places `inserted` (ranges relative to the edit's
  // start) inside the new text:
  // - a span starting at or after the edit's end moves by the change in
  //   length (so an insertion exactly at a token's start moves it);
  // - a span ending at or before the edit's start stays (an insertion
  //   exactly at its end leaves it);
  // - any other span is taken out and recorded in the delta's `removed`.
  // A range whose end lies before its start counts as empty for the shift.
  // Answers nothing when no span was removed or inserted.
  //
  // A span that overlaps the edit but starts before it, or an offset that
  // would fall below 0 or past the largest offset, is a broken invariant:
  // the program stops with "valid token start" or "valid token end" and the
  // store is left as it was.
  [[nodiscard]] std::unique_ptr<TokenDelta> replace(ByteRange edited, std::size_t new_length,
                                                    std::span<const InlineTokenSpan> inserted);

 private:
  static std::uint64_t next_generation();

  std::vector<InlineTokenSpan> m_spans;
  std::uint64_t m_generation = next_generation();
};

// Success, RangeOutOfBounds when start > end or end is past the text, or
// NotOnGraphemeBoundary when either end is not a grapheme boundary of
// `text` (see is_grapheme_boundary). Changes nothing.
[[nodiscard]] TokenCheck validate_range(std::string_view text, ByteRange range);

// True when `offset` is the text's length or an extended grapheme cluster
// of the whole text begins there; false inside a multi-byte character,
// between a letter and a combining mark that follows it, and past the end.
// The answer depends on the text on both sides of the offset.
bool is_grapheme_boundary(std::string_view text, std::size_t offset);

}  // namespace fendrel_base::input

// Hashes the id, the text and the label, in that order.
template <>
struct std::hash<fendrel_base::input::InlineToken> {
  std::size_t operator()(const fendrel_base::input::InlineToken& token) const noexcept { return token.hash(); }
};
