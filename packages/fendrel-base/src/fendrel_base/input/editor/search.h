// Find in an input: a literal query, optionally blind to the case of ASCII
// letters, matched left to right without overlaps over the input's text, and
// the session the find panel drives (query, current match, replace mode).
// Every edit made while the session is active re-runs the match, so the scan
// walks the rope's chunks in place instead of copying the text each time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/style/highlight.h"
#include "fendrel_base/input/base/rope.h"

namespace fendrel_base::input {

// Whether a search request opens the panel for finding only or for
// replacing too.
enum class SearchRequest : std::uint8_t { Find, Replace };

// Whether a query tells the case of ASCII letters apart.
enum class CaseFolding : std::uint8_t { Exact, AsciiFolded };

class SearchSession;

// One replacement made in a text: the byte range it covered and the length
// of what took its place. Plain value.
struct SearchEdit {
  fendrel::ByteRange range;
  std::size_t inserted = 0;
};

// A compiled literal query. With `AsciiFolded`, A to Z equal a to z and every
// other byte (the bytes of accented letters too) must match exactly, so a
// match never splits a character of valid UTF-8. Plain value; the pattern is
// never empty.
class SearchQuery {
 public:
  // `pattern` must not be empty (an empty query has no matcher at all).
  SearchQuery(std::string_view pattern, CaseFolding folding);

  std::size_t size() const { return m_pattern.size(); }
  CaseFolding folding() const { return m_folding; }

  // The first match in `haystack` that starts at or after `from` and at or
  // before `last_start`; none when there is no such match.
  std::optional<std::size_t> find(std::string_view haystack, std::size_t from, std::size_t last_start) const;

 private:
  template <bool Folded>
  std::optional<std::size_t> find_impl(std::string_view haystack, std::size_t from, std::size_t last_start) const;

  // The pattern, folded when the query folds.
  std::string m_pattern;
  // Horspool's shift for each byte of the text at the window's last place;
  // both cases of a letter shift alike when the query folds.
  std::array<std::size_t, 256> m_shift{};
  CaseFolding m_folding;
};

// The matches of a query over a text fed piece by piece, as the rope's
// chunks come: a match may cut any number of piece edges. Only the last
// query-length − 1 bytes before the current piece are kept across an edge
// (fewer when a match already covers them). Plain value, one per scan.
class SearchScan {
 public:
  explicit SearchScan(const SearchQuery& query) : m_query(&query) {}

  // Appends to `out` every match that the text fed so far completes, as byte
  // ranges counted from the start of the first piece.
  void feed(std::string_view piece, std::vector<fendrel::ByteRange>& out);

 private:
  const SearchQuery* m_query;
  // The tail of the text before the next piece that a match may still start
  // in, and where it starts.
  std::string m_carry;
  std::size_t m_carry_start = 0;
  // Where the next piece starts, and where the next match may start (the
  // end of the last one).
  std::size_t m_offset = 0;
  std::size_t m_next = 0;
  // The carry joined with the head of a piece; kept to reuse its storage.
  std::string m_junction;
};

// The matches of one query over one text snapshot, with the current match.
// Plain value; the match list is shared and never changed once made, so a
// reader that took it keeps a consistent list across later rebuilds.
class SearchMatcher {
 public:
  using Matches = std::vector<fendrel::ByteRange>;

  // No query, an empty text and an empty list.
  SearchMatcher();

  // Compiles the query (an empty one matches nothing) and rebuilds the list.
  void update_query(std::string_view query, CaseFolding folding);
  // Takes a new snapshot; rebuilds the list only when its content differs.
  // An unchanged text keeps the list and the current match, and clears
  // `keep_current`.
  void update(const Rope& text);
  // The edit pipeline's call: brings the session's matches up to date with
  // the input's new text.
  static void update(SearchSession& session, const Rope& text);
  // The same after one replacement: when `before` is the text last matched
  // and `text` is `before` with `edit` applied, only the matches around the
  // edit are made again (until the scan meets the old matches beyond it)
  // and the rest are moved along, so one edit costs the size of the edit,
  // not of the text. Anything else makes the whole list again.
  void update(const Rope& text, const Rope& before, SearchEdit edit);
  static void update(SearchSession& session, const Rope& text, const Rope& before, SearchEdit edit);

  const Rope& text() const { return m_text; }
  bool has_query() const { return m_query.has_value(); }
  // Ascending, never overlapping byte ranges into `text()`.
  const std::shared_ptr<const Matches>& matches() const { return m_matches; }
  // 0 when there are no matches.
  std::size_t current() const { return m_current; }
  // Limited to the last match (0 without matches).
  void set_current(std::size_t index);
  // When set, the next rebuild keeps `current` (limited to the new list)
  // instead of going back to the first match; every rebuild clears it.
  bool keep_current() const { return m_keep_current; }
  void set_keep_current(bool on) { m_keep_current = on; }

 private:
  void update_matches();
  // Makes `list` the matches, keeping the current index when asked to.
  void take_matches(std::shared_ptr<const Matches> list);

  Rope m_text;
  std::optional<SearchQuery> m_query;
  std::shared_ptr<const Matches> m_matches;
  std::size_t m_current = 0;
  bool m_keep_current = false;
};

// The find-and-replace session of an input, driven by the find panel. A new
// session has an empty query that folds ASCII case, an empty snapshot and no
// matches, and is closed and inactive. Plain value.
class SearchSession {
 public:
  // Recompiles only when the query or the folding changed.
  void update_query(std::string_view query, CaseFolding folding);

  const SearchMatcher& matcher() const { return m_matcher; }
  SearchMatcher& matcher() { return m_matcher; }
  const std::string& query() const { return m_query; }
  CaseFolding folding() const { return m_folding; }
  // The panel is shown.
  bool open() const { return m_open; }
  void set_open(bool on) { m_open = on; }
  bool replace_mode() const { return m_replace_mode; }
  void set_replace_mode(bool on) { m_replace_mode = on; }
  // While active every edit of the text re-runs the match.
  bool active() const { return m_active; }
  void set_active(bool on) { m_active = on; }
  // Where the last new query began looking for its current match: the first
  // visible byte; none when the query stayed or nothing was laid out.
  const std::optional<std::size_t>& match_anchor() const { return m_match_anchor; }
  void set_match_anchor(std::optional<std::size_t> offset) { m_match_anchor = offset; }

 private:
  SearchMatcher m_matcher;
  std::string m_query;
  CaseFolding m_folding = CaseFolding::AsciiFolded;
  std::optional<std::size_t> m_match_anchor;
  bool m_open = false;
  bool m_replace_mode = false;
  bool m_active = false;
};

}  // namespace fendrel_base::input
