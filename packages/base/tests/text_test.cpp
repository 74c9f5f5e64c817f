// Character-level helpers for UTF-8 text.
#include "base/text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace base::unicode {
namespace {

// Each test keeps a table of inputs with the results expected, and runs one text helper over every
// row, so a new edge case is one more row. The helpers turn text into a single printable line,
// mark invisible characters, cut text by characters or into lines, and escape markup. SCOPED_TRACE
// or the streamed text names the row that failed, since the EXPECT macros carry on after a
// failure. Malformed UTF-8 stands beside valid text in the first three tables.
TEST(EscapeControls, MakesOneSafeLineOfAnyText) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
    const char* why;
  };
  using namespace std::string_view_literals;
  // The NUL row needs its sv suffix: made from a plain literal, the view would end at the zero
  // byte and test only "nul". The separators row splits its literal because the letter b after
  // \xa8 would be read as one more hex digit.
  const Case cases[] = {
      {"missing field `thread` at line 1 column 20", "missing field `thread` at line 1 column 20",
       "ordinary text is kept"},
      {"", "", "empty"},
      {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td", "line breaks and tabs by their short escapes"},
      {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m", "a terminal escape never reaches the terminal"},
      {"nul\0here"sv, "nul\\u0000here", "a NUL byte"},
      {"del\x7f", "del\\u007f", "DEL"},
      {"c1\xc2\x9b", "c1\\u009b", "a C1 control (CSI)"},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029", "the line and paragraph separators"},
      {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x99\x82",
       "other characters are kept, however long"},
      {"bad\xff\xfe", "bad\\xff\\xfe", "bytes that are not UTF-8, one by one"},
      {"cut\xe2\x9c", "cut\\xe2\\x9c", "a sequence cut short"},
      {"C:\\path\\n", "C:\\path\\n", "backslashes are kept as they are"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(escape_controls(c.text), c.escaped);
    // Guards the table itself: an expected value written by mistake with a raw line feed could
    // pass the comparison above, but not this.
    EXPECT_EQ(escape_controls(c.text).find('\n'), std::string::npos);
  }
}

TEST(ShowHidden, MarksEveryCharacterThatWouldLetANamePassForAnother) {
  struct Case {
    std::string_view name;
    std::string_view shown;
    const char* why;
  };
  using namespace std::string_view_literals;
  // Marks have at least four upper-case hex digits, so a line feed is padded to U+000A while
  // U+E0041 takes five. A malformed byte gets no mark: it becomes the replacement character,
  // written here as its bytes EF BF BD, where escape_controls would spell out \xff.
  const Case cases[] = {
      {"evil\u202Etxt.exe", "evil<U+202E>txt.exe", "a right-to-left override"},
      {"a\u200Bb", "a<U+200B>b", "a zero width space"},
      {"\u2066x\u2069\u200E\u200F\u061C", "<U+2066>x<U+2069><U+200E><U+200F><U+061C>", "isolates and direction marks"},
      {"\u202A\u202B\u202C\u202D", "<U+202A><U+202B><U+202C><U+202D>", "embeddings and the other override"},
      {"z\u200C\u200D\u2060\uFEFF\u00AD", "z<U+200C><U+200D><U+2060><U+FEFF><U+00AD>", "joiners, the word joiner, BOM, soft hyphen"},
      {"\u3164\uFFA0\u115F", "<U+3164><U+FFA0><U+115F>", "fillers that draw as blanks"},
      {"tag\U000E0041\U000E007F", "tag<U+E0041><U+E007F>", "tag characters"},
      {"nl\nesc\x1b" "del\x7f" "nul\0"sv, "nl<U+000A>esc<U+001B>del<U+007F>nul<U+0000>", "control characters"},
      {"bad\xff", "bad\xEF\xBF\xBD", "a byte that is not UTF-8"},
      {"caf\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F642 a b.txt", "caf\u00e9 \u05e9\u05dc\u05d5\u05dd \U0001F642 a b.txt",
       "ordinary names, right-to-left letters and spaces included, are kept"},
      {"", "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(show_hidden(c.name), c.shown);
  }
  // The predicate is also checked alone, at the edge of a range: U+E007F is marked in the table,
  // and the next code point must not be.
  EXPECT_FALSE(is_hidden(' '));
  EXPECT_FALSE(is_hidden(0xE0080)) << "past the tag characters";
  EXPECT_TRUE(is_hidden(0x1D173));
}

// The count is in characters, not bytes: four characters of "cafés" keep five bytes, since the é
// takes two. In the row with \xff\xfe, each stray byte uses up one of the three, which leaves one
// for the a.
TEST(FirstCharacters, NeverSplitsACharacter) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string_view kept;
    const char* why;
  } cases[] = {
      {"hello", 3, "hel", "ASCII"},
      {"hi", 5, "hi", "shorter than the count"},
      {"", 2, "", "empty"},
      {"caf\xc3\xa9s", 4, "caf\xc3\xa9", "a two-byte character counts once"},
      {"\xf0\x9f\x99\x82\xf0\x9f\x99\x82", 1, "\xf0\x9f\x99\x82", "a four-byte character is kept whole"},
      {"\xff\xfe" "ab", 3, "\xff\xfe" "a", "a byte that is not UTF-8 counts as one"},
      {"abc", 0, "", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(first_characters(c.text, c.count), c.kept);
  }
}

TEST(Lines, CutAtLineFeedsWithTheirCarriageReturnsDropped) {
  using Lines = std::vector<std::string_view>;
  // A line feed ends a line and does not open another, so "a\n" gives one line and "\n" one empty
  // line, while empty text gives none. A carriage return at the very end is dropped even with no
  // line feed after it.
  const std::pair<std::string_view, Lines> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r", {"a"}},
      {"\n", {""}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(lines(text), expected) << text;
}

TEST(EscapeMarkup, WritesTheFiveMarkupCharactersAsEntities) {
  // Text that is already escaped is escaped again, as the "&amp;" row shows, so callers must apply
  // the helper once only.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Noto Color Emoji", "Noto Color Emoji"},
      {"a < b && c > \"d\" 'e'", "a &lt; b &amp;&amp; c &gt; &quot;d&quot; &apos;e&apos;"},
      {"&amp;", "&amp;amp;"},
      {"caf\u00e9 \u2615", "caf\u00e9 \u2615"},
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(escape_markup(text), escaped) << text;
}

}  // namespace
}  // namespace base::unicode
