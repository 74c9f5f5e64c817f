// The find matcher: ASCII-only case folding, non-overlapping matches from
// the left, queries longer than the text and empty ones, the current match
// across rebuilds, and the chunked scan held against a search of the whole
// text on seeded random texts, split at random and at every chunk edge of a
// real rope, and after single edits that the matcher follows locally.
#include "fendrel_base/input/editor/search.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using SearchTestRanges = std::vector<ByteRange>;

std::string search_test_print(const SearchTestRanges& ranges) {
  std::string out;
  for (const ByteRange& r : ranges)
    out += std::to_string(r.start) + ".." + std::to_string(r.end) + " ";
  return out;
}

// The whole-text reference: try every start from the left, and go on after
// the end of each match.
SearchTestRanges search_test_reference(std::string_view text, std::string_view query, CaseFolding folding) {
  const auto fold = [&](char c) {
    return folding == CaseFolding::AsciiFolded && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  SearchTestRanges out;
  if (query.empty())
    return out;
  for (std::size_t at = 0; at + query.size() <= text.size();) {
    std::size_t i = 0;
    while (i < query.size() && fold(text[at + i]) == fold(query[i]))
      ++i;
    if (i == query.size()) {
      out.push_back({at, at + query.size()});
      at += query.size();
    } else {
      ++at;
    }
  }
  return out;
}

SearchTestRanges search_test_matches(std::string_view text, std::string_view query, CaseFolding folding) {
  SearchMatcher matcher;
  matcher.update(Rope(text));
  matcher.update_query(query, folding);
  return *matcher.matches();
}

TEST(SearchMatcher, LiteralMatchesWithAsciiFolding) {
  constexpr CaseFolding fold = CaseFolding::AsciiFolded;
  constexpr CaseFolding exact = CaseFolding::Exact;
  struct Case {
    std::string_view text;
    std::string_view query;
    CaseFolding folding;
    SearchTestRanges expected;
    const char* why;
  };
  const Case cases[] = {
      {"AB ab aB", "ab", fold, {{0, 2}, {3, 5}, {6, 8}}, "folding: every case of the letters"},
      {"AB ab aB", "ab", exact, {{3, 5}}, "exact: only the same bytes"},
      {"AB ab aB", "AB", fold, {{0, 2}, {3, 5}, {6, 8}}, "an upper-case query folds too"},
      {"\xC3\x89 \xC3\xA9", "\xC3\xA9", fold, {{3, 5}}, "é never equals É"},
      {"\xC3\xA9", "\xC3\x89", fold, {}, "É never equals é"},
      {"` @ { [", "@", fold, {{2, 3}}, "@ and ` are no letters"},
      {"` @ { [", "{", fold, {{4, 5}}, "{ and [ are no letters"},
      {"aaaa", "aa", fold, {{0, 2}, {2, 4}}, "matches never overlap"},
      {"aaa", "aa", fold, {{0, 2}}, "the scan goes on after a match"},
      {"abababa", "aba", exact, {{0, 3}, {4, 7}}, "overlapping candidates, the left one wins"},
      {"abc", "abcdef", fold, {}, "a query longer than the text"},
      {"", "a", fold, {}, "the empty text"},
      {"abc", "abc", exact, {{0, 3}}, "the query is the whole text"},
      {"xx\xC3\xA9", "\xC3\xA9", exact, {{2, 4}}, "a match at the very end"},
      {"a\na\r\n", "a\r\n", fold, {{2, 5}}, "line breaks are ordinary bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SearchTestRanges found = search_test_matches(c.text, c.query, c.folding);
    EXPECT_EQ(found, c.expected) << search_test_print(found);
  }
}

TEST(SearchMatcher, AnEmptyQueryHasNoMatches) {
  SearchMatcher matcher;
  matcher.update(Rope("abc"));
  matcher.update_query("b", CaseFolding::Exact);
  matcher.set_current(5);
  EXPECT_EQ(matcher.current(), 0u) << "limited to the only match";
  matcher.update_query("", CaseFolding::Exact);
  EXPECT_FALSE(matcher.has_query());
  EXPECT_TRUE(matcher.matches()->empty());
  EXPECT_EQ(matcher.current(), 0u);
  matcher.set_current(3);
  EXPECT_EQ(matcher.current(), 0u) << "no match to be current";
}

TEST(SearchMatcher, TheCurrentMatchAcrossRebuilds) {
  SearchMatcher matcher;
  matcher.update_query("ab", CaseFolding::Exact);
  matcher.update(Rope("ab ab ab ab ab"));
  ASSERT_EQ(matcher.matches()->size(), 5u);

  matcher.set_current(4);
  matcher.set_keep_current(true);
  matcher.update(Rope("ab ab ab"));
  EXPECT_EQ(matcher.current(), 2u) << "kept, limited to the new last match";
  EXPECT_FALSE(matcher.keep_current()) << "every rebuild clears it";

  matcher.update(Rope("ab ab ab ab ab"));
  matcher.set_current(4);
  matcher.update(Rope("ab ab ab"));
  EXPECT_EQ(matcher.current(), 0u) << "without keep_current, back to the first match";

  // An unchanged text keeps the list itself and the current match, and
  // still clears the flag.
  matcher.set_current(1);
  matcher.set_keep_current(true);
  const auto list = matcher.matches();
  matcher.update(Rope("ab ab ab"));
  EXPECT_EQ(matcher.matches(), list);
  EXPECT_EQ(matcher.current(), 1u);
  EXPECT_FALSE(matcher.keep_current());

  // A reader's list stays as it was after a rebuild.
  matcher.update(Rope("ab"));
  EXPECT_EQ(list->size(), 3u);
  EXPECT_EQ(matcher.matches()->size(), 1u);
  EXPECT_EQ(matcher.current(), 0u);

  // Keeping with no match left gives 0.
  matcher.set_keep_current(true);
  matcher.update(Rope("xy"));
  EXPECT_EQ(matcher.current(), 0u);
}

// Random texts over a small alphabet (ASCII letters of both cases, é and a
// line feed), so that matches are frequent and many of them cut piece edges.
std::string search_test_random_text(std::mt19937& random, std::size_t size) {
  static constexpr std::string_view k_pieces[] = {"a", "b", "A", "B", "\xC3\xA9", "\n"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(k_pieces) - 1);
  std::string out;
  while (out.size() < size)
    out += k_pieces[pick(random)];
  return out;
}

TEST(SearchMatcher, TheScanOverPiecesAgreesWithTheWholeText) {
  std::mt19937 random(31106);
  for (int round = 0; round < 300; ++round) {
    const std::string text = search_test_random_text(random, std::uniform_int_distribution<std::size_t>(0, 300)(random));
    const std::string query = search_test_random_text(random, std::uniform_int_distribution<std::size_t>(1, 6)(random));
    const CaseFolding folding = round % 2 ? CaseFolding::AsciiFolded : CaseFolding::Exact;
    const SearchTestRanges expected = search_test_reference(text, query, folding);
    // Pieces of 1 to 8 bytes, cut anywhere, even inside a character: the
    // scan only counts bytes.
    const SearchQuery compiled(query, folding);
    SearchScan scan(compiled);
    SearchTestRanges found;
    std::uniform_int_distribution<std::size_t> step(0, 8);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = std::min(step(random), text.size() - at);
      scan.feed(std::string_view(text).substr(at, n), found);
      at += n;
    }
    ASSERT_EQ(found, expected) << "round " << round << " query " << query << " text " << text;
  }
}

TEST(SearchMatcher, TheMatchesOfARopeAgreeWithTheWholeTextAcrossChunkEdges) {
  std::mt19937 random(2117);
  std::size_t cut = 0;  // matches that cut a chunk edge
  for (int round = 0; round < 12; ++round) {
    // Built by many inserts, so the chunks are of all sizes.
    Rope rope;
    std::string text;
    while (text.size() < 6000) {
      const std::string piece = search_test_random_text(random, std::uniform_int_distribution<std::size_t>(1, 700)(random));
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
      at = rope.floor_boundary(at);
      rope.insert(at, piece);
      text.insert(at, piece);
    }
    ASSERT_EQ(rope.to_string(), text);
    std::vector<std::size_t> edges;
    std::size_t offset = 0;
    Rope::Chunks chunks = rope.chunks_from(0);
    while (const auto chunk = chunks.next())
      edges.push_back(offset += chunk->size());

    // Every other query is taken from across a chunk edge.
    std::string query = "ab";
    if (round % 2) {
      const std::size_t edge = edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 2)(random)];
      query = text.substr(edge - 1, 2 + round % 4);
    }
    for (const CaseFolding folding : {CaseFolding::Exact, CaseFolding::AsciiFolded}) {
      SearchMatcher matcher;
      matcher.update_query(query, folding);
      matcher.update(rope);
      const SearchTestRanges expected = search_test_reference(text, query, folding);
      ASSERT_EQ(*matcher.matches(), expected) << "round " << round << " query " << query;
      for (const ByteRange& match : expected)
        cut += std::ranges::any_of(edges, [&](std::size_t edge) { return match.start < edge && edge < match.end; });
    }
  }
  EXPECT_GT(cut, 10u) << "the texts must be dense enough in matches that edges get cut";

  // A long query over short chunks: each match spans several edges.
  std::string text;
  Rope rope;
  const std::string query(3000, 'q');
  for (int i = 0; i < 40; ++i) {
    const std::string piece = std::string(97, 'q') + "x";
    rope.insert(0, piece);
    text.insert(0, piece);
  }
  rope.insert(1000, query);
  text.insert(1000, query);
  SearchMatcher matcher;
  matcher.update_query(query, CaseFolding::Exact);
  matcher.update(rope);
  EXPECT_EQ(*matcher.matches(), search_test_reference(text, query, CaseFolding::Exact));
  EXPECT_EQ(matcher.matches()->size(), 1u);
}

// After one edit the matcher makes again only the matches near it; held
// against the whole-text reference on seeded random texts and edits, with
// queries that overlap themselves ("aa", "aba") so that an edit shifts the
// greedy pairing far past it, and edits at both ends of the text.
TEST(SearchMatcher, FollowingOneEditAgreesWithMatchingTheWholeText) {
  std::mt19937 random(8301);
  static constexpr std::string_view k_queries[] = {"a", "aa", "aba", "ab", "b\xC3\xA9", "aaaa"};
  for (int round = 0; round < 600; ++round) {
    std::string text = search_test_random_text(random, std::uniform_int_distribution<std::size_t>(0, 200)(random));
    const std::string_view query = k_queries[static_cast<std::size_t>(round) % std::size(k_queries)];
    const CaseFolding folding = round % 3 ? CaseFolding::AsciiFolded : CaseFolding::Exact;
    Rope rope(text);
    SearchMatcher matcher;
    matcher.update_query(query, folding);
    matcher.update(rope);
    for (int step = 0; step < 6; ++step) {
      std::size_t start = rope.floor_boundary(std::uniform_int_distribution<std::size_t>(0, text.size())(random));
      std::size_t end = rope.floor_boundary(
          std::min(text.size(), start + std::uniform_int_distribution<std::size_t>(0, 8)(random)));
      if (step == 0)
        start = end = 0;  // at the very start
      const std::string inserted =
          search_test_random_text(random, std::uniform_int_distribution<std::size_t>(0, 6)(random));
      const Rope before = rope;
      rope.replace(start, end, inserted);
      text.replace(start, end - start, inserted);
      matcher.update(rope, before, {{start, end}, inserted.size()});
      ASSERT_EQ(*matcher.matches(), search_test_reference(text, query, folding))
          << "round " << round << " step " << step << " query " << query << " text " << text << " edit " << start
          << ".." << end << " = " << inserted << " got " << search_test_print(*matcher.matches());
      ASSERT_EQ(matcher.text().to_string(), text);
    }
  }

  // A snapshot that is not the text last matched, or an edit that does not
  // fit it, makes the whole list again instead of trusting the edit.
  SearchMatcher matcher;
  matcher.update_query("ab", CaseFolding::Exact);
  matcher.update(Rope("ab ab"));
  const Rope other("xx ab ab");
  matcher.update(Rope("ab ab ab"), other, {{0, 2}, 2});
  EXPECT_EQ(*matcher.matches(), (SearchTestRanges{{0, 2}, {3, 5}, {6, 8}}));
  const Rope last = matcher.text();
  matcher.update(Rope("ab"), last, {{0, 1}, 5});
  EXPECT_EQ(*matcher.matches(), (SearchTestRanges{{0, 2}}));
}

// The current match survives a local update as it does a rebuild: kept
// (limited to the list) when asked, else the first.
TEST(SearchMatcher, FollowingOneEditKeepsTheCurrentMatchOnlyWhenAsked) {
  SearchMatcher matcher;
  matcher.update_query("x", CaseFolding::Exact);
  Rope rope("x x x");
  matcher.update(rope);
  matcher.set_current(2);
  matcher.set_keep_current(true);
  Rope before = rope;
  rope.replace(4, 5, "y");
  matcher.update(rope, before, {{4, 5}, 1});
  EXPECT_EQ(matcher.current(), 1u) << "limited to the last match";
  EXPECT_FALSE(matcher.keep_current());
  before = rope;
  rope.replace(0, 0, "x");
  matcher.update(rope, before, {{0, 0}, 1});
  EXPECT_EQ(matcher.current(), 0u);
  EXPECT_EQ(*matcher.matches(), (SearchTestRanges{{0, 1}, {1, 2}, {3, 4}}));
}

TEST(SearchMatcher, TheSessionRecompilesOnlyForANewQueryOrFolding) {
  SearchSession session;
  EXPECT_EQ(session.query(), "");
  EXPECT_EQ(session.folding(), CaseFolding::AsciiFolded) << "a new session folds case";
  EXPECT_FALSE(session.open());
  EXPECT_FALSE(session.active());
  EXPECT_FALSE(session.matcher().has_query());
  EXPECT_TRUE(session.matcher().matches()->empty());

  session.matcher().update(Rope("Ab ab"));
  session.update_query("ab", CaseFolding::AsciiFolded);
  EXPECT_EQ(session.matcher().matches()->size(), 2u);
  const auto list = session.matcher().matches();
  session.update_query("ab", CaseFolding::AsciiFolded);
  EXPECT_EQ(session.matcher().matches(), list) << "the same query is not matched again";
  session.update_query("ab", CaseFolding::Exact);
  EXPECT_EQ(session.matcher().matches()->size(), 1u);
  SearchMatcher::update(session, Rope("ab ab ab"));
  EXPECT_EQ(session.matcher().matches()->size(), 3u) << "the pipeline's call";
}

}  // namespace
}  // namespace fendrel_base::input
