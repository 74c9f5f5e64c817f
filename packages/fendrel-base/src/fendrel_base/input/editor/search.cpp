// The find matcher (search.h): Horspool's scan with a byte shift table that
// already knows both cases of a letter when the query folds, run over each
// chunk of the rope in place. Only a match that cuts a chunk edge is looked
// for in a small joined buffer of the bytes on both sides of that edge, so a
// rebuild reads every byte once and copies at most 2 × (query length − 1)
// bytes per chunk.
#include "fendrel_base/input/editor/search.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace fendrel_base::input {

using fendrel::ByteRange;

static constexpr unsigned char fold_ascii(unsigned char c) {
  return static_cast<unsigned char>(c - 'A') < 26u ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// ---------------------------------------------------------------------------
// SearchQuery

SearchQuery::SearchQuery(std::string_view pattern, CaseFolding folding) : m_pattern(pattern), m_folding(folding) {
  const std::size_t m = m_pattern.size();
  if (m_folding == CaseFolding::AsciiFolded) {
    for (char& c : m_pattern)
      c = static_cast<char>(fold_ascii(static_cast<unsigned char>(c)));
  }
  m_shift.fill(m);
  // The last byte is left out: a window whose last byte is the pattern's
  // last byte and no other of its bytes moves on by the whole length.
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const auto c = static_cast<unsigned char>(m_pattern[i]);
    m_shift[c] = m - 1 - i;
    if (m_folding == CaseFolding::AsciiFolded && c >= 'a' && c <= 'z')
      m_shift[c - ('a' - 'A')] = m - 1 - i;
  }
}

std::optional<std::size_t> SearchQuery::find(std::string_view haystack, std::size_t from,
                                             std::size_t last_start) const {
  if (m_folding == CaseFolding::AsciiFolded)
    return find_impl<true>(haystack, from, last_start);
  return find_impl<false>(haystack, from, last_start);
}

template <bool Folded>
std::optional<std::size_t> SearchQuery::find_impl(std::string_view haystack, std::size_t from,
                                                  std::size_t last_start) const {
  const std::size_t m = m_pattern.size();
  if (haystack.size() < m)
    return std::nullopt;
  last_start = std::min(last_start, haystack.size() - m);
  const auto* text = reinterpret_cast<const unsigned char*>(haystack.data());
  const auto* pattern = reinterpret_cast<const unsigned char*>(m_pattern.data());
  const unsigned char last = pattern[m - 1];
  // The bytes before the last are compared in place: queries are short, and
  // a call to memcmp per candidate costs more than the comparison.
  const auto same = [](unsigned char a, unsigned char b) { return (Folded ? fold_ascii(a) : a) == b; };
  for (std::size_t at = from; at <= last_start;) {
    const unsigned char c = text[at + m - 1];
    if (same(c, last)) {
      std::size_t i = 0;
      while (i + 1 < m && same(text[at + i], pattern[i]))
        ++i;
      if (i + 1 == m)
        return at;
    }
    at += m_shift[c];
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// SearchScan

void SearchScan::feed(std::string_view piece, std::vector<ByteRange>& out) {
  const SearchQuery& query = *m_query;
  const std::size_t m = query.size();
  const std::size_t base = m_offset;
  if (piece.empty())
    return;
  m_offset += piece.size();

  // Matches that start in the carry and end in this piece: a match that
  // starts in the carry needs at most m − 1 bytes of the piece.
  if (!m_carry.empty()) {
    m_junction.assign(m_carry);
    m_junction.append(piece.substr(0, std::min(m - 1, piece.size())));
    std::size_t from = 0;
    while (const std::optional<std::size_t> at = query.find(m_junction, from, m_carry.size() - 1)) {
      const std::size_t start = m_carry_start + *at;
      out.push_back({start, start + m});
      m_next = start + m;
      from = *at + m;
    }
  }

  // Matches inside the piece, after the last match.
  if (m <= piece.size()) {
    std::size_t from = std::max(m_next, base) - base;
    while (const std::optional<std::size_t> at = query.find(piece, from, piece.size() - m)) {
      const std::size_t start = base + *at;
      out.push_back({start, start + m});
      m_next = start + m;
      from = *at + m;
    }
  }

  // The new carry: the last m − 1 bytes fed, less those a match covers. It
  // never starts before the old one, which held the same rule one piece ago.
  const std::size_t end = m_offset;
  const std::size_t keep_from = std::max(end - std::min(end, m - 1), m_next);
  if (keep_from >= base) {
    m_carry.assign(piece.substr(std::min(keep_from - base, piece.size())));
  } else {
    m_carry.erase(0, keep_from - m_carry_start);
    m_carry.append(piece);
  }
  m_carry_start = keep_from;
}

// ---------------------------------------------------------------------------
// SearchMatcher

SearchMatcher::SearchMatcher() : m_matches(std::make_shared<const Matches>()) {}

void SearchMatcher::update_query(std::string_view query, CaseFolding folding) {
  if (query.empty())
    m_query.reset();
  else
    m_query.emplace(query, folding);
  update_matches();
}

void SearchMatcher::update(const Rope& text) {
  if (text == m_text) {
    m_keep_current = false;
    return;
  }
  m_text = text;
  update_matches();
}

void SearchMatcher::update(SearchSession& session, const Rope& text) { session.matcher().update(text); }

void SearchMatcher::update(SearchSession& session, const Rope& text, const Rope& before, SearchEdit edit) {
  session.matcher().update(text, before, edit);
}

void SearchMatcher::update(const Rope& text, const Rope& before, SearchEdit edit) {
  const fendrel::ByteRange cut = edit.range;
  if (!m_query || cut.start > cut.end || cut.end > before.len() ||
      text.len() + (cut.end - cut.start) != before.len() + edit.inserted || !(before == m_text)) {
    update(text);
    return;
  }
  // A greedy scan from the left decides each match by the text from its
  // start on and by where the last match ended. So the matches that end at
  // or before the edit stand; the scan starts again where a match could
  // first reach into the edit, and stops at the first place past the new
  // text where neither the new scan nor the old one is inside a match: from
  // there on both see the same text from the same state, and the old
  // matches, moved by the edit's change in length, are the new ones.
  const Matches& old = *m_matches;
  const std::size_t m = m_query->size();
  const std::size_t a = cut.start;
  const std::size_t c = cut.start + edit.inserted;
  const auto shift = [&](std::size_t offset) { return offset - cut.end + c; };
  const auto by_end = [](const fendrel::ByteRange& r) { return r.end; };

  auto list = std::make_shared<Matches>();
  list->reserve(old.size() + 1);
  const auto kept = std::ranges::upper_bound(old, a, {}, by_end);
  list->assign(old.begin(), kept);
  std::size_t p = std::max(list->empty() ? 0 : list->back().end, a - std::min(a, m - 1));
  std::string window;
  while (true) {
    // The last start this step looks at: up to the end of the new text, or
    // past it up to the end of the old match the place lies inside.
    std::size_t last = 0;
    if (p >= c) {
      const std::size_t q = p - c + cut.end;
      const auto next = std::ranges::upper_bound(old, q, {}, by_end);
      if (next == old.end() || next->start >= q) {
        // One add per range over a list sized once: the cost left that grows
        // with the number of matches, so it is kept to a plain loop.
        const std::size_t at = list->size();
        list->resize(at + static_cast<std::size_t>(old.end() - next));
        std::transform(next, old.end(), list->begin() + static_cast<std::ptrdiff_t>(at),
                       [&](const fendrel::ByteRange& r) { return fendrel::ByteRange{shift(r.start), shift(r.end)}; });
        break;
      }
      last = shift(next->end) - 1;
    } else {
      last = c - 1;
    }
    if (p + m > text.len())
      break;
    const std::size_t from = text.floor_boundary(p);
    const std::size_t to = text.ceil_boundary(std::min(text.len(), last + m));
    window = text.text_in(from, to);
    const std::optional<std::size_t> at = m_query->find(window, p - from, last - from);
    if (at) {
      list->push_back({from + *at, from + *at + m});
      p = from + *at + m;
    } else {
      p = last + 1;
    }
  }
  m_text = text;
  take_matches(std::move(list));
}

void SearchMatcher::set_current(std::size_t index) {
  m_current = m_matches->empty() ? 0 : std::min(index, m_matches->size() - 1);
}

void SearchMatcher::update_matches() {
  auto list = std::make_shared<Matches>();
  if (m_query) {
    // The last list's size is a good guess after a small edit.
    list->reserve(m_matches->size());
    SearchScan scan(*m_query);
    Rope::Chunks chunks = m_text.chunks_from(0);
    while (const std::optional<std::string_view> piece = chunks.next())
      scan.feed(*piece, *list);
  }
  take_matches(std::move(list));
}

void SearchMatcher::take_matches(std::shared_ptr<const Matches> list) {
  const bool keep = m_keep_current && !list->empty();
  m_matches = std::move(list);
  m_current = keep ? std::min(m_current, m_matches->size() - 1) : 0;
  m_keep_current = false;
}

// ---------------------------------------------------------------------------
// SearchSession

void SearchSession::update_query(std::string_view query, CaseFolding folding) {
  if (query == m_query && folding == m_folding)
    return;
  m_query.assign(query);
  m_folding = folding;
  m_matcher.update_query(m_query, m_folding);
}

}  // namespace fendrel_base::input
