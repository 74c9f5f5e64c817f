// Mending a streamed markdown tail: code spans and fences, emphasis and
// strikethrough, brackets and cut-off link destinations, the guard on a
// pending heading underline, Unicode character classes, and bytes that are
// not UTF-8 or are very many.
#include "fendrel_base/text/mend.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace fendrel_base::text::mend_test {
namespace {

using namespace std::string_view_literals;
using mend::close_hanging;

// One row of a table: `why` is printed when the row fails, `tail` goes in and `mended` must come
// out. The views point into string literals, so a row owns nothing. A plain literal converted to a
// view ends at its first NUL, so rows with a NUL need the `sv` suffix on both strings.
struct MendCase {
  const char* why;
  std::string_view tail;
  // Nothing: the tail needs no mending.
  std::optional<std::string_view> mended;
};

// Runs each row through `close_hanging` on its own, so no state passes between rows even where a
// `why` reads on from the row above. The checks are EXPECT, so one failing row doesn't hide the
// rest of its table.
void expect_mended(std::span<const MendCase> cases) {
  for (const MendCase& c : cases) {
    const std::optional<std::string> got = close_hanging(c.tail);
    // "No mending" is an empty optional, not a copy of the tail. Such a row has to leave the loop
    // here, because `*c.mended` on an empty optional is undefined.
    if (!c.mended) {
      EXPECT_EQ(got, std::nullopt) << c.why << "\n  tail: " << c.tail;
      continue;
    }
    // Comparing two optionals makes an unexpected "no mending" answer an ordinary failure; reading
    // `*got` would be undefined in that case.
    EXPECT_EQ(got, std::optional<std::string>(*c.mended)) << c.why << "\n  tail: " << c.tail;
  }
}

// The closer repeats the length of the run that opened the span, so "``a`b" ends in two backticks
// and the single one inside counts as code. A fence gets its closer on the last line of code,
// before a final line feed, not on a line of its own.
TEST(MendTest, ClosesCodeSpansAndFences) {
  const MendCase cases[] = {
      {"an empty text", "", std::nullopt},
      {"a lone backtick has nothing to close", "`", std::nullopt},
      {"an open code span gets its backtick", "`code", "`code`"},
      {"a two-backtick span gets two", "``co de", "``co de``"},
      {"a fence closes on its last line, right after the code", "```sh\ncode", "```sh\ncode```"},
      {"and before a trailing line feed", "```sh\ncode\n", "```sh\ncode```\n"},
      {"a shorter backtick run inside the span is code", "``a`b", "``a`b``"},
      {"so is emphasis", "`*a", "`*a`"},
      {"and so are brackets and backslashes", "`[a\\", "`[a\\`"},
      {"a closed span leaves what follows to be read", "a `b` **c", "a `b` **c**"},
      {"a span opened after emphasis closes first", "**a `code", "**a `code`**"},
      {"a span opened after the last text is left alone", "abc `", std::nullopt},
      {"an escaped backtick opens nothing", "\\`a", std::nullopt},
  };
  expect_mended(cases);
}

// Openers behave like a stack that closing runs draw from. In "*a **b* c" the single asterisk
// after b takes one of the two on top, leaving one there and one below, so the end gets "**". In
// "**a *b***" the three closing asterisks pay for one and then two, and nothing is left to add.
TEST(MendTest, ClosesEmphasisAndStrikethrough) {
  const MendCase cases[] = {
      {"the inner opener closes first", "**bold *it", "**bold *it***"},
      {"a run followed by nothing cannot open", "foo **", std::nullopt},
      {"the closer goes before trailing space", "text **bold ", "text **bold** "},
      {"and before a trailing line feed", "*a\n", "*a*\n"},
      {"an underscore inside a word is text", "snake_case_name", std::nullopt},
      {"one asterisk between digits is text", "2*3*4", std::nullopt},
      {"two asterisks inside a word open", "foo**bar", "foo**bar**"},
      {"finished emphasis needs nothing", "**bold** and __this__", std::nullopt},
      {"underscores at a word's ends pair up", "__init__", std::nullopt},
      {"and open before one", "a __init", "a __init__"},
      {"two tildes strike", "~~strike", "~~strike~~"},
      {"after a finished strike", "~~a~~ ~~b", "~~a~~ ~~b~~"},
      {"one tilde is text", "~single", std::nullopt},
      {"three tildes are text", "~~~", std::nullopt},
      {"a single asterisk takes one from the double opener, which stays open above the first", "*a **b* c",
       "*a **b* c**"},
      {"one asterisk leaves a double opener with one open", "**a*", "**a**"},
      {"a closing underscore finds its opener under an asterisk's and drops it", "_a *b_ c", std::nullopt},
      {"a closing run closes every opener it has characters for", "**a *b***", std::nullopt},
      {"an escaped asterisk is text", "\\*", std::nullopt},
      {"and the run after it may open", "a\\**b", "a\\**b*"},
      {"a lone trailing backslash is nothing", "a\\", std::nullopt},
  };
  expect_mended(cases);
}

// A destination still open at the end is removed whole: in "[docs](a_(b)" the depth goes 1, 2, 1
// and never reaches 0, so only "[docs]()" remains. With emphasis still open, order matters:
// "**[bold link" closes the asterisks inside the link text, while "**see [docs](par" closes them
// after the link.
TEST(MendTest, ClosesBracketsAndCutsPartialDestinations) {
  const MendCase cases[] = {
      {"open link text gets an empty destination", "[link text", "[link text]()"},
      {"a bracket alone has nothing to close", "[", std::nullopt},
      {"nor does one before white space", "[ ", std::nullopt},
      {"only the innermost bracket closes", "[[a", "[[a]()"},
      {"a bracket without an opener is text", "]", std::nullopt},
      {"and starts no destination", "a](x", std::nullopt},
      {"a partial destination is dropped", "[text](partial/pa", "[text]()"},
      {"as is one right after its parenthesis", "[text](", "[text]()"},
      {"a destination's own parentheses must balance", "see [docs](a_(b)", "see [docs]()"},
      {"and when they do, the scan goes on after it", "[a](u_(b)) **c", "[a](u_(b)) **c**"},
      {"emphasis outside the link closes after it", "**see [docs](par", "**see [docs]()**"},
      {"a run that ends right before the bracket is dropped with it", "**[docs](par", "**[docs]()"},
      {"as is emphasis opened inside finished link text", "[*a](u) b", std::nullopt},
      {"emphasis and bracket at one place: the emphasis closes first", "**[bold link", "**[bold link**]()"},
      {"a label after a closed bracket", "[a][b", "[a][b]()"},
  };
  expect_mended(cases);
}

// A lone "-" under a paragraph already reads as a heading underline in CommonMark, though the next
// byte may turn it into a list item. The zero-width space after the sign keeps the line from
// matching. Closers then belong to the line above: "**Title \n=" gets "**" before the space on the
// first line and the guard at the end of the second.
TEST(MendTest, GuardsAPendingHeadingUnderline) {
  const MendCase cases[] = {
      {"one dash under text", "Title\n-", "Title\n-\u200B"},
      {"two dashes", "Title\n--", "Title\n--\u200B"},
      {"an equals sign after leading spaces", "Title\n  =", "Title\n  =\u200B"},
      {"three dashes are a finished underline", "Title\n---", std::nullopt},
      {"a dash and a space start a list item", "Title\n- ", std::nullopt},
      {"mixed signs are text", "Title\n-=", std::nullopt},
      {"no line above", "-", std::nullopt},
      {"an empty line above", "\n-", std::nullopt},
      {"a blank line above", "  \n-", std::nullopt},
      {"one blank line between is passed over", "foo\n\n-", "foo\n\n-\u200B"},
      {"two are not", "foo\n\n\n-", std::nullopt},
      {"emphasis above closes on its own line", "**Title\n-", "**Title**\n-\u200B"},
      {"before that line's trailing space", "**Title \n=", "**Title** \n=\u200B"},
      {"and before the carriage return of a CRLF", "**Title\r\n-", "**Title**\r\n-\u200B"},
      {"a CRLF above an underline", "Title\r\n-", "Title\r\n-\u200B"},
      {"a cut link's closer goes on the line above", "[a\n-](x", "[a]()\n-\u200B"},
  };
  expect_mended(cases);
}

// Classes are decided per character, but the closer is placed by byte offset, so it must fall
// between whole characters: before both bytes of a trailing no-break space, and after all seven
// bytes of "`日本".
TEST(MendTest, ReadsUnicodeCharacterClasses) {
  const MendCase cases[] = {
      {"a no-break space is white space", "**bold\u00A0", "**bold**\u00A0"},
      {"so is an ideographic space", "**bold\u3000", "**bold**\u3000"},
      {"a run before one cannot open", "**\u2003bold", std::nullopt},
      {"an underscore inside a Cyrillic word is text", "снейк_кейс", std::nullopt},
      {"one asterisk between Arabic-Indic digits is text", "٣*٤", std::nullopt},
      {"or between Han characters", "日本*語", std::nullopt},
      {"an accented letter after a run lets it open", "*é", "*é*"},
      {"the closer lands after a multi-byte character", "`日本", "`日本`"},
  };
  expect_mended(cases);
}

// A malformed byte counts as neither white space nor a letter, so a closer goes after it, whereas
// a valid trailing C2 A0 has the closer put before it. When adding rows, note that a `\x` escape
// takes in every hex digit that follows; split the literal if the next character is one.
TEST(MendTest, KeepsBytesThatAreNotUtf8) {
  const MendCase cases[] = {
      {"a malformed byte is text and is kept", "**a\xff"sv, "**a\xff**"sv},
      {"a run before one may open", "**\xff"sv, "**\xff**"sv},
      {"it is not part of a word", "\xff_x_\xff"sv, std::nullopt},
      {"a sequence cut short at the end", "**a\xE2\x80"sv, "**a\xE2\x80**"sv},
      {"an encoded surrogate", "**a\xED\xA0\x80"sv, "**a\xED\xA0\x80**"sv},
      {"an overlong no-break space is not white space", "**a\xC0\xA0"sv, "**a\xC0\xA0**"sv},
      {"nor is an overlong space", "**a\xE0\x80\xA0"sv, "**a\xE0\x80\xA0**"sv},
      {"while the real one is", "**a\xC2\xA0"sv, "**a**\xC2\xA0"sv},
      {"a NUL is text", "**a\0"sv, "**a\0**"sv},
      {"inside a code span too", "`\0"sv, "`\0`"sv},
      {"a NUL before the run lets it close", "*a\0*"sv, std::nullopt},
  };
  expect_mended(cases);
}

TEST(MendTest, LongRunsAndDeepNesting) {
  const std::string stars(100'000, '*');
  EXPECT_EQ(close_hanging(stars), std::nullopt) << "a run with nothing on either side";

  const std::string line = "**" + std::string(1'000'000, 'a');
  EXPECT_EQ(close_hanging(line), line + "**");

  // A hundred thousand openers, each closed, innermost first.
  std::string openers;
  // Each asterisk has white space or the start before it and a letter after it, so it can open but
  // never close an earlier one. Two rounds, "*a *a ", would give "*a *a** ".
  for (int i = 0; i < 100'000; ++i)
    openers += "*a ";
  EXPECT_EQ(close_hanging(openers), openers.substr(0, openers.size() - 1) + std::string(100'000, '*') + " ");

  // Underscore openers under asterisk runs that find no opener of their own.
  std::string mixed;
  // These underscores can only open, and all 50,000 must still be open at the end.
  for (int i = 0; i < 50'000; ++i)
    mixed += "_x ";
  // An asterisk between a letter and a space can only close. If each one walked past every
  // underscore below it, that would be 50,000 times 50,000, or 2.5 billion steps.
  for (int i = 0; i < 50'000; ++i)
    mixed += "x* ";
  EXPECT_EQ(close_hanging(mixed), mixed.substr(0, mixed.size() - 1) + std::string(50'000, '_') + " ");

  // Only the innermost of the 100,000 brackets is closed, so the answer is just three bytes
  // longer.
  const std::string brackets = std::string(100'000, '[') + "a";
  EXPECT_EQ(close_hanging(brackets), brackets + "]()");

  const std::string fence = "```\n" + std::string(1'000'000, 'x');
  EXPECT_EQ(close_hanging(fence), fence + "```");
}

// Without `]` and line feeds nothing is cut or guarded: a mended tail is the
// tail with one run of closing delimiters before its trailing spaces, and
// no byte lost.
TEST(MendTest, InsertsOnlyClosersIntoRandomTails) {
  // No piece begins with a UTF-8 continuation byte, so the cut-off "\xE2\x80" stays malformed
  // whatever follows it. The NUL needs `sv`, or it would add nothing.
  const std::string_view alphabet[] = {"a", "b", " ", "*", "**", "_", "~", "~~", "`", "\\", "[", "(", ")",
                                       "é", "\xff", "\xE2\x80", "\0"sv, "\u00A0"};
  // The seed is fixed, so every run builds the same tails and a failure can be repeated.
  std::mt19937 random(71);
  for (int round = 0; round < 2'000; ++round) {
    std::string tail;
    // From 0 to 23 pieces; 0 leaves the empty tail.
    const std::size_t pieces = random() % 24;
    for (std::size_t i = 0; i < pieces; ++i)
      tail += alphabet[random() % std::size(alphabet)];
    const std::optional<std::string> mended = close_hanging(tail);
    if (!mended)
      continue;
    // `end` becomes the offset just past the last byte that isn't trailing white space, which is
    // where the closers must start. For "**a " it is 3.
    std::size_t end = tail.size();
    while (end > 0 && tail[end - 1] == ' ')
      --end;
    // A trailing no-break space counts as white space too.
    while (end >= 2 && tail.compare(end - 2, 2, "\u00A0") == 0) {
      // Spaces and no-break spaces can alternate, so spaces are stripped again after each one:
      // "a", space, no-break space, space goes from 5 to 4, 2 and then 1.
      end -= 2;
      while (end > 0 && tail[end - 1] == ' ')
        --end;
    }
    // An engaged result must be longer than the tail. ASSERT leaves the test here, so the unsigned
    // subtraction below can't wrap around.
    ASSERT_GT(mended->size(), tail.size()) << tail;
    const std::size_t inserted = mended->size() - tail.size();
    EXPECT_EQ(mended->substr(0, end), tail.substr(0, end)) << tail;
    // `end + inserted` can't exceed the mended size, since `end` is at most the tail's size, so
    // `substr` doesn't throw.
    EXPECT_EQ(mended->substr(end + inserted), tail.substr(end)) << tail;
    const std::string closers = mended->substr(end, inserted);
    // Checks only which characters were inserted, not their order or number; the tables above pin
    // those down.
    EXPECT_EQ(closers.find_first_not_of("*_~`]()"), std::string::npos) << tail << " -> " << *mended;
  }
}

// Checks only that a call returns, and that a mended result isn't empty, for 64 inputs of 4,096 to
// 8,191 bytes in which any byte value may occur, line feeds and `]` included.
TEST(MendTest, AnyBytesGiveAnAnswer) {
  std::mt19937 random(7105);
  for (int round = 0; round < 64; ++round) {
    std::string bytes(4'096 + random() % 4'096, '\0');
    for (char& byte : bytes)
      byte = static_cast<char>(random() & 0xFFu);
    const std::optional<std::string> mended = close_hanging(bytes);
    if (mended) {
      EXPECT_FALSE(mended->empty());
    }
  }
}

}  // namespace
}  // namespace fendrel_base::text::mend_test
