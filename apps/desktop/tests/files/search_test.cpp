// Text search: the expression's options, the snippets of a line, the cap in
// index order and agreement with ripgrep.
#include "desktop/files/fs/search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "files/files_support.h"

namespace desktop::files::fs {
namespace {

namespace stdfs = std::filesystem;
using test::make_tree;

// Unwraps the result, so it is for patterns that are expected to compile; a pattern meant to fail
// goes to TextExpression::compile directly, as in InvalidExpressions. The error is read only when
// the check fails, since gtest evaluates the streamed part only then.
TextExpression compiled(const TextQuery& query) {
  auto expression = TextExpression::compile(query);
  EXPECT_TRUE(expression) << expression.error().message;
  return std::move(*expression);
}

// The lines of `text` that match, as their snippets.
std::vector<std::string> matching(std::string_view text, const TextQuery& query) {
  std::vector<std::string> out;
  // The cap of 100 lies far above the number of lines in the tables that come through here, so a
  // missing line means no match and not a cut.
  for (const TextMatch& match : match_lines(text, compiled(query), 100)) out.push_back(match.text);
  return out;
}

// Covers the three switches of a query one by one and together with characters outside ASCII. It
// compares snippets, so a row says which lines match but not where in the line.
TEST(TextQueryTest, CaseWordAndLiteralOptions) {
  struct Case {
    // Braced as pattern, case sensitive, whole word, regular expression.
    TextQuery query;
    const char* text;
    std::vector<std::string> expected;
    const char* why;
  };
  // In the first whole-word row "foobar" fails at its right end, "xfoo" at its left and "foo_x"
  // because "_" counts as part of a word, which leaves the first and last lines. An end of the
  // pattern that is not a word character is not bounded: "foo(" matches "a foo(x" although x
  // follows, while "xfoo(x" still fails on the left. The digit row expects its line without the
  // leading space, as snippets drop white space at the start and keep it at the end.
  const Case cases[] = {
      {{"Main", false, false, false}, "MAIN\nmain\nMain\nmane", {"MAIN", "main", "Main"}, "case off folds"},
      {{"Main", true, false, false}, "MAIN\nmain\nMain", {"Main"}, "case on"},
      {{"\xc3\x84rger", false, false, false}, "\xc3\xa4rger", {"\xc3\xa4rger"}, "non-ASCII case folding"},
      {{"foo", false, true, false}, "a foo b\nfoobar\nxfoo\nfoo_x\nfoo", {"a foo b", "foo"}, "whole word, both ends"},
      {{"foo(", false, true, false}, "a foo(x\nxfoo(x", {"a foo(x"}, "only the left end is bounded"},
      {{"foo", false, true, false}, "\xc3\xa9" "foo\nfoo\xc3\xa9\n\xc3\xa9 foo", {"\xc3\xa9 foo"},
       "letters that are not ASCII are word characters"},
      {{"foo", false, true, false}, "foofoo foo", {"foofoo foo"}, "a match inside a word is passed over"},
      {{"\xd9\xa3", false, true, false}, "1\xd9\xa3\n \xd9\xa3 ", {"\xd9\xa3 "}, "numbers of any script"},
      {{"a.b", false, false, false}, "axb\na.b", {"a.b"}, "a literal dot"},
      {{"a.b", false, false, true}, "axb\na.b", {"axb", "a.b"}, "a regular expression dot"},
      {{" x ", false, false, false}, "a x b\nx", {"a x b"}, "spaces are kept"},
      {{"(", false, false, false}, "f(x)", {"f(x)"}, "a literal parenthesis"},
      {{"^", false, false, true}, "abc\n\n", {}, "a pattern that only matches empty text"},
      {{"^b", false, false, true}, "ab\nb", {"b"}, "anchors refer to the line"},
      {{"x$", false, false, true}, "x\r\nyx", {"x", "yx"}, "a carriage return is not part of the line"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    EXPECT_EQ(matching(test.text, test.query), test.expected);
  }
}

// Whole word takes every whole-word match the pattern can make: where the
// first alternative found at a start runs on into a word, another one at
// that start that ends a word is taken; the same word rule (Unicode
// letters and numbers, "_") holds at the ends whatever the alternative.
TEST(TextQueryTest, WholeWordTriesEveryAlternativeAtAStart) {
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  // The ranges are half-open byte offsets into the line. In the row with "caf" twice, the accented
  // letter takes two bytes, so the first word is {0, 5}, the space sits at 5 and the second word
  // is {6, 9}.
  struct Case {
    TextQuery query;
    const char* line;
    Ranges expected;
    const char* why;
  };
  // Take "a|ab" over "a ab abc". At 0 the first alternative ends at a space and gives {0, 1}. At 2
  // it would run on into b, so the second is tried and gives {2, 4}. At 5 both run on into a
  // letter, so the third word yields nothing. In "aaa aa a" the starts at 1 and 2 fail on the
  // left, because a letter stands before them. The rows marked unchanged hold literals, where a
  // start has just one possible end.
  const Case cases[] = {
      {{"a|ab", false, true, true}, "ab", {{0, 2}}, "the longer alternative is the whole word"},
      {{"a|ab", false, true, true}, "a ab abc", {{0, 1}, {2, 4}}, "each word by the alternative that fits it"},
      {{"ab|a", false, true, true}, "ab a", {{0, 2}, {3, 4}}, "the first alternative kept where it fits"},
      {{"foo|foobar", true, true, true}, "foobar foo foobarx", {{0, 6}, {7, 10}}, "a word longer than both"},
      {{"x|xy|xyz", false, true, true}, "xyz xy x", {{0, 3}, {4, 6}, {7, 8}}, "three alternatives, one start"},
      {{"a|aa", false, true, true}, "aaa aa a", {{4, 6}, {7, 8}}, "overlapping candidates inside a word"},
      {{"ab|b", false, true, true}, "ab b", {{0, 2}, {3, 4}}, "a start inside the word found is passed over"},
      {{"a+|a+b", false, true, true}, "aab aaa", {{0, 3}, {4, 7}}, "repetition then an alternative"},
      {{"caf|caf\xc3\xa9", false, true, true}, "caf\xc3\xa9 caf", {{0, 5}, {6, 9}}, "a letter that is not ASCII ends it"},
      {{"ab|abc", false, true, true}, "abc\xc3\xa9", {}, "\xc3\xa9 continues the word"},
      {{"ab|abc", false, true, true}, "abc\xd0\xb6 ab\xd9\xa3", {}, "Cyrillic letters and Arabic digits continue it"},
      {{"ab|abc", false, true, true}, "abc\xc2\xb7" "ab\xe2\x80\x94", {{0, 3}, {5, 7}}, "a middle dot and a dash end it"},
      {{"ab|abc", false, true, true}, "abc_ ab\xe2\x85\xab", {}, "an underscore and a Roman numeral continue it"},
      {{"\xc3\xa9|\xc3\xa9t\xc3\xa9", false, true, true}, "\xc3\x89T\xc3\x89", {{0, 5}}, "case folded, not ASCII"},
      {{"a|ab", false, false, true}, "ab", {{0, 1}}, "without whole word the first alternative"},
      {{"a|ab", false, true, false}, "a|ab a|abc ab", {{0, 4}}, "a literal has one length: unchanged"},
      {{"ab", false, true, false}, "ab abc xab ab\xc3\xa9", {{0, 2}}, "a literal word: unchanged"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    Ranges found;
    // Asks the expression itself and not match_lines, so the offsets refer to the raw line, before
    // a snippet trims or cuts it.
    compiled(test.query).matches(test.line, found);
    EXPECT_EQ(found, test.expected);
  }
  // The file search finds the line too, through the whole-text scan.
  EXPECT_EQ(matching("x\nab\nabc", {"a|ab", false, true, true}), std::vector<std::string>{"ab"});
}

// compile() reports a bad pattern as an error value with text for the user. The exact wording is
// compared, prefix included, so a change in the wording of the regular expression library shows up
// here too.
TEST(TextQueryTest, InvalidExpressions) {
  auto unclosed = TextExpression::compile({"(", false, false, true});
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().message, "Invalid regular expression: missing ): (");
  // This pattern is well formed. It fails because two counted repeats of 1,000 letters each need a
  // program larger than the limit of 4 x 1,024 x 1,024 = 4,194,304 bytes.
  auto huge = TextExpression::compile({"\\pL{1000}\\pL{1000}", false, false, true});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "Invalid regular expression: Compiled regex exceeds size limit of 4194304 bytes.");
  // A long literal query compiles and finds itself.
  const std::string long_query(10'000, 'q');
  // The line holds the query once, at byte 1, and the x before it belongs to the same word, so
  // whole word turns it down. The check after this one drops the x and the word option and gets
  // its line.
  EXPECT_EQ(matching("x" + long_query, {long_query, false, true, false}), std::vector<std::string>{});
  EXPECT_EQ(match_lines(long_query, compiled({long_query, true, false, false}), 1).size(), 1u);
}

// Pins how a snippet is cut: it starts at most 60 bytes before the first match, opens with "…"
// when text was left out there, and holds up to 300 bytes of the line. The ranges are byte offsets
// into the snippet, while column and length describe the match in the line and count characters.
TEST(MatchLinesTest, Snippets) {
  const TextExpression needle = compiled({"needle", true, false, false});
  // One byte too far for the window: 61 - 60 = 1, so the first byte is cut and "…" takes its
  // place.
  const std::string at61 = std::string(61, 'a') + "needle";
  // Here the match starts at byte 60 and the window reaches the start of the line. Nothing is cut,
  // so no "…" appears; only the four leading spaces go.
  const std::string at60 = "    " + std::string(56, 'a') + "needle";
  auto first = match_lines(at61, needle, 10);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "…" + at61.substr(1));
  // "…" takes three bytes in UTF-8 and 60 bytes of the line stand before the match, so it starts
  // at 3 + 60 = 63 and ends six bytes later. Highlighting with offsets of the line would miss by
  // two here.
  EXPECT_EQ(first[0].ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{63, 69}}));
  // The column is still that of the line, whatever the snippet left out.
  EXPECT_EQ(first[0].column, 61u);
  EXPECT_EQ(first[0].length, 6u);
  auto second = match_lines(at60, needle, 10);
  EXPECT_EQ(second[0].text, at60.substr(4));

  // A line of 1,000 bytes with a match at 900: "…" and bytes 840 to the end.
  std::string long_line(1000, 'b');
  long_line.replace(900, 6, "needle");
  auto far = match_lines(long_line, needle, 10);
  EXPECT_EQ(far[0].text, "…" + long_line.substr(840));
  // Matches at 10 and 500: only the first lies in the snippet.
  std::string two(600, 'c');
  two.replace(10, 6, "needle");
  two.replace(500, 6, "needle");
  auto pair = match_lines(two, needle, 10);
  // The snippet covers bytes 0 to 299, so the match at 500 has no place in it and must not leave a
  // range that points past the text.
  EXPECT_EQ(pair[0].ranges.size(), 1u);
  EXPECT_EQ(pair[0].column, 10u);
  EXPECT_EQ(pair[0].text.size(), 300u);
  // Cuts inside a character move to its edges; columns count characters.
  const std::string wide = std::string(59, 'd') + "\xc3\xa9\xc3\xa9" "needle" + std::string(300, 'e') + "\xe2\x82\xac";
  auto cut = match_lines(wide, needle, 10);
  // 59 letters and two accented ones make 61 characters, although the match starts at byte 59 + 2
  // x 2 = 63.
  EXPECT_EQ(cut[0].column, 61u);
  EXPECT_TRUE(cut[0].text.starts_with("…"));
  EXPECT_EQ(match_lines("x\nneedle\nneedle\n", needle, 1).size(), 1u);
  // Lines are counted from zero: the second line is number 1. The comparison with ripgrep adds one
  // for that reason.
  EXPECT_EQ(match_lines("x\nneedle\n", needle, 5)[0].line, 1u);
}

// Counts the characters of valid UTF-8 by leaving out continuation bytes, whose top two bits are
// 10. For the bytes C3 A9, C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so the result is
// 1.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The whole-text scan finds the lines that matching each line alone finds,
// with the same ranges, however the matches of the scan run over line
// ends, are empty or fall inside words.
TEST(MatchLinesTest, TheWholeTextScanFindsWhatEachLineFinds) {
  // The texts vary what a scan over line ends can trip on: a last line with and without a line
  // feed, blank lines at the start, middle and end, lines of white space, carriage returns, and a
  // first line of more than 5,000 bytes followed by a run of blank ones.
  const std::string texts[] = {
      "alpha needle\nneedle\n\nno\nxneedlex needle\n",
      "needle",
      "\n\nneedle\n\n",
      "  foo\n\tfoo bar\nfoobar foo\nbar foo\n",
      "aaa\nbbb\n  \n a\nba\n",
      "x y\n\n  y\nzzz\nyy",
      "NEEDLE Needle\nstra\xc3\x9f" "e STRASSE\n\xe2\x84\xaa" "elvin kelvin\n",
      "win\r\nline\r\nend",
      std::string(5000, 'q') + "needle\n" + std::string(100, '\n') + "needle",
  };
  // Several patterns behave differently on a whole text than on one line. "\\s+foo" can start in
  // the line before, "[^x]*y" can run over many lines, "^" and "a*" can match empty text, and
  // "\\A" means the start of the text in a scan but the start of each line when lines are matched
  // alone. The result has to be the one for lines alone.
  const TextQuery queries[] = {
      {"needle", true, false, false},   {"needle", false, false, false}, {"NEEDLE", true, false, false},
      {"foo", false, true, false},      {"foo", true, true, false},      {"\\s+foo", false, false, true},
      {"[^x]*y", false, false, true},   {"^", false, false, true},       {"a*", false, false, true},
      {"\\bfoo\\b", true, false, true}, {"e$", false, false, true},     {"^b", false, false, true},
      {"(?i)kelvin", true, false, true}, {"stra\xc3\x9f" "e", false, false, false},
      {"e\\s*\\n?l", false, false, true}, {" ", true, false, false},      {"\\Ane", false, false, true},
      {"fo|foo", false, true, true},    {"a|aa", true, true, true},
  };
  for (const TextQuery& query : queries) {
    const TextExpression expression = compiled(query);
    for (const std::string& text : texts) {
      // The text is cut to 40 bytes to keep the message readable, since the last text is thousands
      // of bytes long.
      SCOPED_TRACE(query.pattern + " in " + text.substr(0, 40));
      // Line, column and length of each line's first match, from the
      // expression's own matches of the line alone.
      std::vector<std::array<std::size_t, 3>> expected;
      const auto lines = base::unicode::lines(text);
      for (std::size_t number = 0; number < lines.size(); ++number) {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        expression.matches(lines[number], found);
        if (found.empty()) continue;
        // match_lines describes a line by its first match, so the later ones are left aside. These
        // offsets are bytes and are turned into characters below to compare with column and
        // length.
        const auto [start, end] = found.front();
        expected.push_back({number, characters(lines[number].substr(0, start)),
                            characters(lines[number].substr(start, end - start))});
      }
      std::vector<std::array<std::size_t, 3>> ours;
      for (const TextMatch& match : match_lines(text, expression, 100)) ours.push_back({match.line, match.column, match.length});
      EXPECT_EQ(ours, expected);
      // With a cap of 1 the scan may stop early, and it still has to return the first matching
      // line and not just one of them.
      const auto first = match_lines(text, expression, 1);
      EXPECT_EQ(first.size(), std::min<std::size_t>(expected.size(), 1));
      if (!first.empty()) {
        EXPECT_EQ(first[0].line, expected[0][0]);
      }
    }
  }
}

// Indexes the folder with a cancel flag that stays false and returns a copy of the list. The
// position of a file in this list is what TextFile::index refers to, so results must be read
// against the same list that was searched.
std::vector<SearchFile> files_in(const stdfs::path& root) {
  return *index(root, std::make_shared<std::atomic<bool>>(false)).files;
}

// With several threads, files finish in varying order. The test takes the run on one thread as the
// reference and asks for the same hits, the same files and the same truncated flag from the
// others.
TEST(SearchTextTest, TheCapKeepsTheFirstLinesInIndexOrder) {
  engine::test::TempFolder temp;
  // 60 files of 100 matching lines: 6,000 lines, so the cap cuts.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "hit " + std::to_string(i) + "\n";
  std::vector<std::string> tree;
  // Counting from 100 keeps the names at three digits, f100 to f159, so order by name is also
  // order by number.
  for (int f = 0; f < 60; ++f) tree.push_back("f" + std::to_string(100 + f) + "=" + hundred);
  make_tree(temp.path(), tree);
  const auto files = files_in(temp.path());
  std::atomic<bool> cancel{false};
  const TextQuery query{"hit", false, false, false};
  auto one = search_text(temp.path(), files, query, cancel, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->hits, k_hit_cap);
  EXPECT_TRUE(one->truncated);
  // 5,000 hits at 100 lines a file fill 50 files, and the last of them has index 49.
  ASSERT_EQ(one->files.size(), 50u);
  EXPECT_EQ(one->files.back().index, 49u);
  // Repeated because the threads interleave differently from run to run; one equal result could be
  // luck.
  for (int run = 0; run < 5; ++run) {
    auto eight = search_text(temp.path(), files, query, cancel, 8);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->hits, one->hits);
    EXPECT_EQ(eight->truncated, one->truncated);
    EXPECT_EQ(eight->files, one->files);
  }
  // Exactly 5,000 matching lines in all: not truncated.
  for (int f = 50; f < 60; ++f) stdfs::remove(temp / ("f" + std::to_string(100 + f)));
  // Indexed again, because the old list still names the removed files. Now 50 x 100 lines meet the
  // cap exactly, and truncated must stay false as there is no further line to leave out.
  const auto fewer = files_in(temp.path());
  for (std::size_t threads : {1u, 3u, 8u}) {
    auto exact = search_text(temp.path(), fewer, query, cancel, threads);
    EXPECT_EQ(exact->hits, k_hit_cap);
    EXPECT_FALSE(exact->truncated) << threads;
  }
}

TEST(SearchTextTest, SkipsUnreadableFilesAndStopsWhenCancelled) {
  engine::test::TempFolder temp;
  make_tree(temp.path(), {"a.txt=x needle\n", "b.bin=needle\n", "c.txt=none\n"});
  // The length is given because a string built from the literal alone would stop at the zero byte.
  // That byte makes the file binary, so its "needle" must not be found.
  base::test::write_file(temp / "b.bin", std::string("needle\0", 7));
  // 3 << 20 is 3,145,728 bytes, which puts the file over the size limit; the match at its end must
  // not be reported.
  base::test::write_file(temp / "big.txt", std::string(3 << 20, 'a') + "needle");
  const auto files = files_in(temp.path());
  std::atomic<bool> cancel{false};
  auto found = search_text(temp.path(), files, {"needle", false, false, false}, cancel);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->files.size(), 1u);
  EXPECT_EQ(files[found->files[0].index].display, "a.txt");
  // The list was made before this removal and still names the file. A file that is gone by the
  // time it is read counts as one without matches and does not fail the search.
  stdfs::remove(temp / "a.txt");
  auto vanished = search_text(temp.path(), files, {"needle", false, false, false}, cancel);
  EXPECT_TRUE(vanished->files.empty());

  // From here on the flag stays set. A cancelled search returns a result with no files, not an
  // error, while a pattern that doesn't compile is still an error.
  cancel = true;
  auto cancelled = search_text(temp.path(), files, {"x", false, false, false}, cancel);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->files.empty());
  EXPECT_FALSE(search_text(temp.path(), files, {"(", false, false, true}, cancel));
  auto empty = search_text(temp.path(), {}, {"x", false, false, false}, cancel);
  EXPECT_TRUE(empty && empty->files.empty());
}

// What `command` prints.
std::string output_of(const std::string& command) {
  // Reads what the shell command writes to standard output until the pipe ends. The exit status is
  // not passed on, so a command that fails and one that finds nothing both give an empty string;
  // the callers check for output that is not empty.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

// The same lines as ripgrep over a folder of every kind of file the search
// meets: files ignored by .gitignore, hidden ones, CRLF lines, very long
// lines, many matches on one line, a match in the last line without a line
// feed, letters whose cases differ in length, binary files and a file over
// the size limit. Text that is not UTF-8 is the one difference: ripgrep
// searches it as bytes, the search skips the file.
TEST(SearchTextTest, LinesEqualRipgrep) {
  const stdfs::path rg = test::find_program("rg");
  if (rg.empty()) GTEST_SKIP() << "rg is not installed (scripts/setup installs it)";
  engine::test::TempFolder temp;
  std::string long_line = std::string(200'000, 'w') + " needle " + std::string(100'000, 'w') + "\n";
  std::string many;
  for (int i = 0; i < 2000; ++i) many += (i % 7 == 0 ? "needle needle NEEDLE\n" : "nothing here, only hay\n");
  make_tree(temp.path(), {".gitignore=*.log\n", "a.log=Needle\n", "src/main.c=int needle;\nNEEDLE x\nneedles\n",
                          "src/b.txt=no\r\nneedle here\r\n", "docs/\xc3\xa9.md=\xc3\xa9needle needle\n",
                          "x/.hidden=needle_a needle\n", "last.txt=one\ntwo needle", "case.txt=\xe2\x84\xaa" "elvin\nKELVIN\n",
                          "german.txt=STRASSE stra\xc3\x9f" "e\n"});
  base::test::write_file(temp / "long.txt", long_line + "needle at the end\n");
  base::test::write_file(temp / "many.txt", many);
  base::test::write_file(temp / "binary.bin", std::string("needle\0needle\n", 14));
  base::test::write_file(temp / "latin1.txt", "caf\xe9 needle\n");
  base::test::write_file(temp / "big.txt", std::string(3 << 20, 'a') + "\nneedle\n");
  const auto files = files_in(temp.path());
  struct Case {
    TextQuery query;
    const char* flags;
  };
  // The flags repeat the options of the query: -s for case sensitive, -i for case off and -F for a
  // literal pattern. A row whose flags and options disagree would compare two different searches.
  const Case cases[] = {
      {{"needle", true, false, false}, "-s -F"},
      {{"needle", false, false, false}, "-i -F"},
      {{"ne+dle[s ]", true, false, true}, "-s"},
      {{"kelvin", false, false, false}, "-i -F"},
      {{"^needle", true, false, true}, "-s"},
      {{"needle\\b", false, false, true}, "-i"},
      {{"[a-z]+ needle", true, false, true}, "-s"},
  };
  std::atomic<bool> cancel{false};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.query.pattern);
    // The --no-ignore flags keep ignore rules from outside the folder, such as the user's own,
    // from changing the result, and --no-require-git makes .gitignore count without a repository.
    // The pattern and the paths stand in single quotes, so a new row must not contain one.
    const std::string output =
        output_of("cd '" + temp.path().string() + "' && '" + rg.string() + "' " + test.flags +
                  " --no-heading --line-number --hidden --no-ignore-dot --no-ignore-global --no-ignore-parent "
                  "--no-ignore-exclude --no-require-git --max-filesize 2M -g '!.git' -e '" + test.query.pattern +
                  "'");
    std::vector<std::string> expected;
    std::istringstream lines(output);
    // Each line reads path:number:text and is split at its first two colons, so
    // "src/main.c:2:NEEDLE x" becomes "src/main.c:2". Colons in the text do no harm, but a file
    // name must not contain one.
    for (std::string line; std::getline(lines, line);) {
      const auto first = line.find(':');
      const auto second = line.find(':', first + 1);
      std::string path = line.substr(0, first);
      if (path.starts_with("./")) path = path.substr(2);
      if (path == "latin1.txt") continue;
      expected.push_back(path + ":" + line.substr(first + 1, second - first - 1));
    }
    // ripgrep searches files in parallel and prints them in no fixed order, so both sides are
    // sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    // Without this, a command that failed to run would agree with a search that found nothing.
    EXPECT_FALSE(expected.empty());
    for (std::size_t threads : {1u, 8u}) {
      auto results = search_text(temp.path(), files, test.query, cancel, threads);
      ASSERT_TRUE(results);
      std::vector<std::string> ours;
      for (const TextFile& file : results->files)
        for (const TextMatch& match : file.matches)
          ours.push_back(files[file.index].display + ":" + std::to_string(match.line + 1));
      std::sort(ours.begin(), ours.end());
      EXPECT_EQ(ours, expected) << threads << " threads";
    }
  }
  // ripgrep does find the file that is not UTF-8, which the search skips.
  EXPECT_NE(output_of("cd '" + temp.path().string() + "' && '" + rg.string() + "' -n needle latin1.txt"), "");
}

}  // namespace
}  // namespace desktop::files::fs
