// The token checks and the store's edit following. The store finds the spans
// an edit touches by binary search (starts and ends both ascend, since spans
// never overlap), so an edit costs a search plus one pass over the spans
// after it; it checks every offset it will compute before it changes
// anything, so a broken invariant stops the program with the store intact.
#include "fendrel_base/input/base/inline_token.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "base/text.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/hash_combine.h"

namespace fendrel_base::input {

namespace {

struct TokenBreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

struct TokenTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

}  // namespace

std::string_view describe(InlineTokenError error) {
  switch (error) {
    case InlineTokenError::RangeOutOfBounds:
      return "The token's place lies outside the text.";
    case InlineTokenError::NotOnGraphemeBoundary:
      return "The token's place would split a character.";
    case InlineTokenError::InvalidToken:
      return "A token needs an id and a one-line text and label.";
  }
  fendrel::fatal("describe: unknown InlineTokenError");
}

// ---------------------------------------------------------------------------
// Checks

static bool token_is_control(std::uint32_t code) { return code <= 0x1F || (code >= 0x7F && code <= 0x9F); }

// Non-empty UTF-8 without control characters or line and paragraph
// separators: the input inserts a token's text as it is, so text that is
// not UTF-8 is refused here rather than stopping the input later.
static bool token_is_one_line_text(std::string_view text) {
  if (text.empty())
    return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<base::unicode::CodePoint> character = base::unicode::decode(text, at);
    if (!character)
      return false;
    const std::uint32_t code = character->value;
    if (token_is_control(code) || code == 0x2028 || code == 0x2029)
      return false;
    at += character->length;
  }
  return true;
}

TokenCheck InlineToken::validate() const {
  if (base::unicode::is_blank(m_id.view()))
    return std::unexpected(InlineTokenError::InvalidToken);
  if (!token_is_one_line_text(m_text.view()))
    return std::unexpected(InlineTokenError::InvalidToken);
  if (!token_is_one_line_text(m_label.view()))
    return std::unexpected(InlineTokenError::InvalidToken);
  return {};
}

static bool token_is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

bool is_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset == text.size())
    return true;
  if (offset > text.size() || token_is_continuation_byte(text[offset]))
    return false;
  if (offset == 0)
    return true;
  // A cluster always ends after a line feed, and nothing before one bears on
  // the clusters after it, so the clusters around the offset are those of
  // its own line: the walk starts after the last line feed before the offset
  // and stops after the first one at or past it.
  const std::size_t before = text.rfind('\n', offset - 1);
  const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
  if (from == offset)
    return true;
  const std::size_t after = text.find('\n', offset);
  const std::size_t to = after == std::string_view::npos ? text.size() : after + 1;
  // The break iterator counts in 32 bits; a longer line is refused.
  if (to - from > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  const std::string_view line = text.substr(from, to - from);
  const auto target = static_cast<std::int32_t>(offset - from);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TokenTextCloser> utf8(
      utext_openUTF8(nullptr, line.data(), static_cast<std::int64_t>(line.size()), &status));
  std::unique_ptr<UBreakIterator, TokenBreakIteratorCloser> clusters(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  if (U_FAILURE(status))
    return false;
  ubrk_setUText(clusters.get(), utf8.get(), &status);
  if (U_FAILURE(status))
    return false;
  for (std::int32_t at = ubrk_first(clusters.get()); at != UBRK_DONE; at = ubrk_next(clusters.get())) {
    if (at >= target)
      return at == target;
  }
  return false;
}

TokenCheck validate_range(std::string_view text, ByteRange range) {
  if (range.start > range.end || range.end > text.size())
    return std::unexpected(InlineTokenError::RangeOutOfBounds);
  if (!is_grapheme_boundary(text, range.start) || !is_grapheme_boundary(text, range.end))
    return std::unexpected(InlineTokenError::NotOnGraphemeBoundary);
  return {};
}

// ---------------------------------------------------------------------------
// The store

static bool token_starts_before(const InlineTokenSpan& a, const InlineTokenSpan& b) {
  return a.range.start < b.range.start;
}

std::uint64_t InlineTokenStore::next_generation() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

InlineTokenStore::InlineTokenStore(std::vector<InlineTokenSpan> spans) : m_spans(std::move(spans)) {
  std::ranges::stable_sort(m_spans, token_starts_before);
}

std::size_t InlineTokenStore::first_ending_after(std::size_t offset) const {
  const auto found =
      std::ranges::partition_point(m_spans, [offset](const InlineTokenSpan& span) { return span.range.end <= offset; });
  return static_cast<std::size_t>(found - m_spans.begin());
}

static constexpr std::size_t k_token_max_offset = std::numeric_limits<std::size_t>::max();

std::unique_ptr<TokenDelta> InlineTokenStore::replace(ByteRange edited, std::size_t new_length,
                                                      std::span<const InlineTokenSpan> inserted) {
  const std::size_t s = edited.start;
  const std::size_t e = edited.end;
  // The shift is new_length − old_length, held as a direction and a size so
  // that no length needs a signed type.
  const std::size_t old_length = e < s ? 0 : e - s;
  const bool grows = new_length >= old_length;
  const std::size_t amount = grows ? new_length - old_length : old_length - new_length;

  // Spans starting at or after the edit's end move; of those before them,
  // the ones ending at or before the edit's start stay and the rest go.
  const auto begin = m_spans.begin();
  const auto moved =
      std::ranges::partition_point(m_spans, [e](const InlineTokenSpan& span) { return span.range.start < e; });
  const auto removed =
      std::partition_point(begin, moved, [s](const InlineTokenSpan& span) { return span.range.end <= s; });

  // Every offset is checked before anything changes.
  if (removed != moved && removed->range.start < s)
    fendrel::fatal("valid token start");
  if (moved != m_spans.end()) {
    if (grows) {
      if (m_spans.back().range.start > k_token_max_offset - amount)
        fendrel::fatal("valid token start");
      if (m_spans.back().range.end > k_token_max_offset - amount)
        fendrel::fatal("valid token end");
    } else {
      if (moved->range.start < amount)
        fendrel::fatal("valid token start");
      if (moved->range.end < amount)
        fendrel::fatal("valid token end");
    }
  }
  for (const InlineTokenSpan& span : inserted) {
    if (span.range.start > k_token_max_offset - s)
      fendrel::fatal("valid token start");
    if (span.range.end > k_token_max_offset - s)
      fendrel::fatal("valid token end");
  }

  if (removed == moved && inserted.empty()) {
    for (auto span = moved; span != m_spans.end(); ++span)
      span->range = grows ? ByteRange{span->range.start + amount, span->range.end + amount}
                          : ByteRange{span->range.start - amount, span->range.end - amount};
    return nullptr;
  }

  m_generation = next_generation();
  auto delta = std::make_unique<TokenDelta>();
  const auto first_removed = static_cast<std::size_t>(removed - begin);
  const auto first_moved = static_cast<std::size_t>(moved - begin);
  delta->removed.reserve(first_moved - first_removed);
  for (auto span = removed; span != moved; ++span)
    delta->removed.push_back({span->token, {span->range.start - s, span->range.end - s}});
  delta->inserted.assign(inserted.begin(), inserted.end());

  for (auto span = moved; span != m_spans.end(); ++span)
    span->range = grows ? ByteRange{span->range.start + amount, span->range.end + amount}
                        : ByteRange{span->range.start - amount, span->range.end - amount};

  // The placed spans take the removed ones' slots, so the spans after them
  // move in the array at most once.
  const std::size_t slots = first_moved - first_removed;
  const std::size_t reused = std::min(slots, inserted.size());
  for (std::size_t i = 0; i < reused; ++i)
    m_spans[first_removed + i] = {inserted[i].token, {s + inserted[i].range.start, s + inserted[i].range.end}};
  if (slots > inserted.size()) {
    m_spans.erase(m_spans.begin() + static_cast<std::ptrdiff_t>(first_removed + reused),
                  m_spans.begin() + static_cast<std::ptrdiff_t>(first_moved));
  } else if (inserted.size() > slots) {
    std::vector<InlineTokenSpan> rest;
    rest.reserve(inserted.size() - reused);
    for (std::size_t i = reused; i < inserted.size(); ++i)
      rest.push_back({inserted[i].token, {s + inserted[i].range.start, s + inserted[i].range.end}});
    m_spans.insert(m_spans.begin() + static_cast<std::ptrdiff_t>(first_removed + reused),
                   std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  }

  // Placed where they were put, the new spans are already in order when
  // they are in order among themselves and fit between their neighbours.
  // Otherwise the order is the one of appending them after every other span
  // and sorting stably by start: a tie with a span before the edit puts that
  // span first, and so does a tie with a moved span.
  if (!inserted.empty() && m_spans.size() >= 2) {
    const auto placed = m_spans.begin() + static_cast<std::ptrdiff_t>(first_removed);
    const auto placed_end = placed + static_cast<std::ptrdiff_t>(inserted.size());
    const bool in_order = std::is_sorted(placed, placed_end, token_starts_before) &&
                          (placed == m_spans.begin() || !token_starts_before(*placed, *(placed - 1))) &&
                          (placed_end == m_spans.end() || token_starts_before(*(placed_end - 1), *placed_end));
    if (!in_order) {
      std::rotate(placed, placed_end, m_spans.end());
      std::ranges::stable_sort(m_spans, token_starts_before);
    }
  }
  return delta;
}

}  // namespace fendrel_base::input

std::size_t fendrel_base::input::InlineToken::compute_hash() const {
  const std::hash<fendrel::SharedString> text_hash;
  std::size_t seed = text_hash(m_id);
  seed = fendrel::hash_combine(seed, text_hash(m_text));
  return fendrel::hash_combine(seed, text_hash(m_label));
}
