// Cursor boundaries: the double-click classes and their capped walks over a
// string and over the rope, the triple-click line of a string, one-character
// steps over CR LF, characters and
// tokens, the word motions against a segmentation of the whole remaining
// text, line and wrapped-row edges, where the last paint drew an offset, and
// the next stop past a fold.
#include "fendrel_base/input/base/selection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel_base/input/base/inline_token.h"
#include "fendrel_base/input/base/last_layout.h"
#include "fendrel_base/text/selection.h"
#include "fendrel_base/input/editor/display_map/display_map.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"
#include "fendrel_base/text_boundary.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using text_boundary::CharType;

// The wrapping display maps and the shaped rows below both take this same font description, so
// their widths come from one face at one weight.
fendrel::Font selection_mono() {
  return fendrel::Font{fendrel::SharedString("Test Mono"), fendrel::FontFeatures{}, fendrel::FontFallbacks{},
                       fendrel::FontWeight{400}, fendrel::FontStyle::Normal};
}

// A rope built by appending short pieces, so that its chunks split where
// the tree's growth puts them rather than where a whole-text load would.
Rope selection_appended_rope(const std::string& text, std::uint32_t seed) {
  // The pieces go in one after another from a seeded generator, so the same text and seed give the
  // same sequence of inserts on each run, and a failure can be replayed from its seed.
  Rope rope;
  std::mt19937 random(seed);
  std::size_t at = 0;
  while (at < text.size()) {
    // A piece is 1 to 7 bytes, cut to what is left, so `at` ends exactly on text.size() and the
    // loop stops. With 3 bytes left and a draw of 6, `take` is 3.
    std::size_t take = std::min<std::size_t>(1 + random() % 7, text.size() - at);
    // The cut moves right until it stands before a leading byte, so no insert ends inside a
    // character. A draw of 2 at the start of a 4-byte emoji grows to 4. Without this the rope
    // would be handed broken UTF-8 between two inserts.
    while (at + take < text.size() && utf8::is_continuation(static_cast<unsigned char>(text[at + take])))
      ++take;
    rope.insert(rope.len(), std::string_view(text).substr(at, take));
    at += take;
  }
  return rope;
}

// ---------------------------------------------------------------------------
// Double-click classes

TEST(SelectionCharType, ClassesAtTheEdgesOfTheirRanges) {
  // The code point is a plain char32_t, so the table can also hold values that are not characters,
  // such as a lone surrogate or 0xFFFFFFFF. `why` is printed when a row fails and is the only
  // thing that identifies the row.
  struct Case {
    char32_t c;
    CharType::Value expected;
    const char* why;
  };
  // Most ranges are pinned from both sides: the last value outside, the first inside, the last
  // inside and the first outside. For Cyrillic that is 0x3FF Other, 0x400 Word, 0x4FF Word and
  // 0x500 Other, so a bound that moves by one breaks a row.
  const Case cases[] = {
      {U'_', CharType::Word, "low line"},
      {U'0', CharType::Word, "first digit"},
      {U'9', CharType::Word, "last digit"},
      {U'/', CharType::Other, "before the digits"},
      {U':', CharType::Other, "after the digits"},
      {U'A', CharType::Word, "first capital"},
      {U'Z', CharType::Word, "last capital"},
      {U'@', CharType::Other, "before the capitals"},
      {U'[', CharType::Other, "after the capitals"},
      {U'a', CharType::Word, "first small letter"},
      {U'z', CharType::Word, "last small letter"},
      {U'`', CharType::Other, "before the small letters"},
      {U'{', CharType::Other, "after the small letters"},
      {0xBF, CharType::Other, "inverted question mark, before Latin-1 letters"},
      {0xC0, CharType::Word, "first of U+00C0..U+024F"},
      {0xD7, CharType::Word, "the multiplication sign lies inside the Latin range"},
      {0x24F, CharType::Word, "last of U+00C0..U+024F"},
      {0x250, CharType::Other, "IPA, after the Latin range"},
      {0x2FF, CharType::Other, "before the combining marks"},
      {0x300, CharType::Word, "first combining mark"},
      {0x36F, CharType::Word, "last combining mark"},
      {0x370, CharType::Other, "Greek"},
      {0x3FF, CharType::Other, "before Cyrillic"},
      {0x400, CharType::Word, "first Cyrillic"},
      {0x4FF, CharType::Word, "last Cyrillic"},
      {0x500, CharType::Other, "Cyrillic supplement"},
      {0x1DFF, CharType::Other, "before Latin Extended Additional"},
      {0x1E00, CharType::Word, "first of Latin Extended Additional"},
      {0x1EFF, CharType::Word, "last of Latin Extended Additional"},
      {0x1F00, CharType::Other, "Greek Extended"},
      {U'\n', CharType::Newline, "line feed"},
      {U'\r', CharType::Newline, "carriage return"},
      {U'\t', CharType::Whitespace, "tab"},
      {0x0B, CharType::Whitespace, "vertical tab"},
      {0x0C, CharType::Whitespace, "form feed"},
      {0x0E, CharType::Other, "a control character that is not white space"},
      {U' ', CharType::Whitespace, "space"},
      {0x85, CharType::Whitespace, "next line"},
      {0x84, CharType::Other, "a C1 control before it"},
      {0xA0, CharType::Whitespace, "no-break space"},
      {0x1680, CharType::Whitespace, "Ogham space mark"},
      {0x2000, CharType::Whitespace, "first of U+2000..U+200A"},
      {0x200A, CharType::Whitespace, "last of U+2000..U+200A"},
      {0x200B, CharType::Other, "zero-width space is not White_Space"},
      {0x2028, CharType::Whitespace, "line separator"},
      {0x2029, CharType::Whitespace, "paragraph separator"},
      {0x202F, CharType::Whitespace, "narrow no-break space"},
      {0x205F, CharType::Whitespace, "medium mathematical space"},
      {0x3000, CharType::Whitespace, "ideographic space"},
      {0x4E2D, CharType::Other, "an ideograph"},
      {0x1F600, CharType::Other, "an emoji"},
      {0xD800, CharType::Other, "a lone surrogate"},
      {0x110000, CharType::Other, "past the last scalar value"},
      {0xFFFFFFFF, CharType::Other, "the largest char32_t"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharType::from(c.c), c.expected) << c.why;
}

// The whitespace class is the White_Space property less LF and CR, at every
// code point.
TEST(SelectionCharType, WhitespaceIsWhiteSpaceLessTheLineBreaks) {
  // The upper bound is inclusive and the surrogates are not skipped. The checks are ASSERTs so
  // that a wrong range stops at its first code point instead of printing a failure for each of its
  // members.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const CharType type = CharType::from(c);
    // LF and CR do have the White_Space property, so the comparison below would fail for them:
    // `white` is true while the class is Newline. They are checked on their own and left out of
    // the rest.
    if (c == U'\n' || c == U'\r') {
      ASSERT_EQ(type, CharType::Newline);
      continue;
    }
    // ICU's u_isUWhiteSpace reads the White_Space property itself. The similarly named
    // u_isWhitespace leaves out the no-break spaces, so with it U+00A0 and U+202F would disagree
    // with the class.
    const bool white = u_isUWhiteSpace(static_cast<UChar32>(c));
    // Comparing two booleans checks both directions: a white space code point missing from the
    // class fails, and so does a code point in the class that lacks the property.
    ASSERT_EQ(type == CharType::Whitespace, white) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

// ---------------------------------------------------------------------------
// The double-click word

struct SelectionWordCase {
  // Offsets and ranges in these cases count bytes, not characters, and a range leaves out its end.
  // An empty optional means that nothing is selected, which differs from an empty range.
  std::string text;
  std::size_t offset;
  std::optional<ByteRange> expected;
  const char* why;
};

std::vector<SelectionWordCase> selection_word_cases() {
  // One-byte letters make characters and bytes coincide, so the cap can be read off the offsets. A
  // press on letter 150 reaches back to 150 - 128 = 22 and on to 151 + 128 = 279, which is 257
  // letters: the pressed one and 128 on each side.
  const std::string letters(300, 'a');
  return {
      {"naïve_x1 z", 3, ByteRange{0, 9}, "letters, a Latin-1 letter, the low line and a digit"},
      {"a×b", 0, ByteRange{0, 4}, "× lies in the Latin range"},
      {"αβγ", 2, ByteRange{2, 4}, "a Greek letter alone"},
      {"a, b", 1, ByteRange{1, 2}, "a comma alone"},
      {"x\n\ny", 2, ByteRange{2, 3}, "the line feed of an empty line alone"},
      {"a\r\nb", 1, ByteRange{1, 2}, "a carriage return alone"},
      {"foo \t\u00a0bar", 4, ByteRange{3, 7}, "a run of blanks of several kinds"},
      {"foo  bar", 6, ByteRange{5, 8}, "the word after the blanks"},
      {"中文字", 3, ByteRange{3, 6}, "an ideograph alone"},
      {"a😀b", 2, ByteRange{1, 5}, "an offset inside a 4-byte character takes that character"},
      {"a😀b", 5, ByteRange{5, 6}, "the letter after it"},
      {"", 0, std::nullopt, "the empty text"},
      {"", 5, std::nullopt, "the empty text, past its end"},
      {letters, 150, ByteRange{150 - 128, 151 + 128}, "128 characters on each side at most"},
      {letters, 10, ByteRange{0, 11 + 128}, "capped after, short of the cap before"},
      {letters, 290, ByteRange{290 - 128, 300}, "capped before, short of the cap after"},
      {std::string(200, ' ') + "x", 100, ByteRange{0, 200}, "a blank run, short of the cap on both sides"},
  };
}

// Each case is asked three times: of a rope loaded whole, of a plain string, and of a rope grown
// from small inserts. One table gives the answer for all three, so a walk that depends on chunk
// edges shows up as a failure of the last check alone.
TEST(SelectionWordRange, DoubleClickWordInARopeAndInAString) {
  for (const SelectionWordCase& c : selection_word_cases()) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TextSelector::word_range(Rope(c.text), c.offset), c.expected);
    EXPECT_EQ(text_boundary::word_range_at(c.text, c.offset), c.expected);
    EXPECT_EQ(TextSelector::word_range(selection_appended_rope(c.text, 7), c.offset), c.expected)
        << "a rope of short chunks";
  }
  // Past the last character an input's caret and a plain string both select
  // nothing; rich text takes the last character's run.
  for (std::size_t offset : {std::size_t{7}, std::size_t{99}}) {
    // The text has 7 bytes, so 7 is its end and 99 lies far past it. The rich text call answers
    // from the last character instead: the r at 6 belongs to the run 4 to 7.
    EXPECT_EQ(TextSelector::word_range(Rope("foo bar"), offset), std::nullopt) << offset;
    EXPECT_EQ(text_boundary::word_range_at("foo bar", offset), std::nullopt) << offset;
    EXPECT_EQ(fendrel_base::text::word_range_at("foo bar", offset), (ByteRange{4, 7})) << offset;
  }
  // With the second argument true the word classes play no part: offset 1 lies in "foo", yet the
  // range runs over the space to 7. An empty masked text gives the empty range at 0, where an
  // unmasked word lookup gives no range.
  EXPECT_EQ(double_click_range(Rope("foo bar"), true, 1), (ByteRange{0, 7})) << "masked: the whole text";
  EXPECT_EQ(double_click_range(Rope(""), true, 0), (ByteRange{0, 0}));
  EXPECT_EQ(double_click_range(Rope("foo bar"), false, 5), (ByteRange{4, 7}));
}

// A string and a rope of the same text pick the same word at every offset
// inside the text, across chunk edges and in the middle of characters; at
// and past the end the string picks the last character's run.
TEST(SelectionWordRange, StringAndRopeAgreeEverywhere) {
  // The pieces mix the classes with characters of one to four bytes, and the fixed seed 11 makes
  // the joined text the same on each run.
  std::string text;
  const char* pieces[] = {"word", " ", "naïve", "\r\n", "αβ", "😀", "\t\u3000", "x_1", ",", "中文"};
  std::mt19937 random(11);
  while (text.size() < 3000)
    text += pieces[random() % std::size(pieces)];
  // The tail of 400 letters is longer than a capped walk can cover (128 + 1 + 128 = 257), so
  // inside it the rope and the string must also agree on where the cap cuts, not just on where a
  // class changes.
  text += std::string(400, 'q');
  const Rope rope = selection_appended_rope(text, 3);
  // The loop steps by bytes, so it also presses on continuation bytes, where both walks first have
  // to move back to the start of the character.
  for (std::size_t offset = 0; offset < text.size(); ++offset)
    ASSERT_EQ(TextSelector::word_range(rope, offset), text_boundary::word_range_at(text, offset)) << offset;
  // The rope and the plain string select nothing from the end on. Rich text starts from the last q
  // at size - 1 and takes 128 more before it, hence the start at size - 129; the tail of 400 is
  // long enough for the cap to decide this.
  for (std::size_t offset : {text.size(), text.size() + 1}) {
    EXPECT_EQ(TextSelector::word_range(rope, offset), std::nullopt) << offset;
    EXPECT_EQ(text_boundary::word_range_at(text, offset), std::nullopt) << offset;
    EXPECT_EQ(fendrel_base::text::word_range_at(text, offset), (ByteRange{text.size() - 129, text.size()})) << offset;
  }
}

TEST(SelectionWordRange, StringsOfAnyBytesWalk) {
  // Ill-formed sequences count one replacement character (class other) per
  // byte; nothing reads past the string.
  const std::string bad = "ab\xC3\xff\xE2\x82z\xF0\x9F";
  // The results are dropped on purpose: this pass only runs the walk from each byte and from the
  // end. The bytes are a and b at 0 and 1, stray bytes at 2 to 5, z at 6, and a cut-off sequence
  // at 7 and 8.
  for (std::size_t offset = 0; offset <= bad.size(); ++offset)
    text_boundary::word_range_at(bad, offset);
  // The word ends at 2 because the lead byte there is not followed by a continuation byte, so it
  // counts as a character of class other.
  EXPECT_EQ(text_boundary::word_range_at(bad, 0), (ByteRange{0, 2}));
  EXPECT_EQ(text_boundary::word_range_at(bad, 2), (ByteRange{2, 3}));
  // The z stands alone because its neighbours at 5 and 7 are both stray bytes, which do not join a
  // word.
  EXPECT_EQ(text_boundary::word_range_at(bad, 6), (ByteRange{6, 7}));
  // Byte 8 looks like a continuation byte, but the sequence begun at 7 is incomplete. The press
  // therefore stays on byte 8 and does not move back to 7, as it would inside a whole character.
  EXPECT_EQ(text_boundary::word_range_at(bad, 8), (ByteRange{8, 9}));
  EXPECT_EQ(text_boundary::word_range_at(bad, bad.size()), std::nullopt) << "past the end";
  EXPECT_EQ(fendrel_base::text::word_range_at(bad, bad.size()), (ByteRange{8, 9})) << "rich text: the last stray byte";
  // The string holds no line feed, so its line is the whole string wherever the press falls, one
  // position past the end included. Ill-formed bytes do not end a line.
  for (std::size_t offset = 0; offset <= bad.size() + 1; ++offset) {
    const ByteRange line = text_boundary::line_range_at(bad, offset);
    EXPECT_EQ(line, (ByteRange{0, bad.size()})) << offset;
  }
}

// The word that a double press selects in a run of static text; a press at
// or past the end selects nothing there, while rich text takes the last
// character's run.
TEST(SelectionWordRange, WordOfAStringUnderAPress) {
  const std::string letters(300, 'a');
  const std::string cyrillic = "жук";  // two bytes each
  // `expected` holds the rich text answer. The plain string's answer is derived from it in the
  // loop, so a press past the end needs no second column.
  struct Case {
    std::string text;
    std::size_t offset;
    std::optional<ByteRange> expected;
    const char* why;
  };
  // Worked example for the cap at the end of a text: with 300 letters and offset 300 the walk
  // starts at letter 299, goes back 128 to 171, and has nothing after it, which gives 171 to 300.
  const Case cases[] = {
      {"foo_bar.baz", 4, ByteRange{0, 7}, "the b of bar: the low line joins the word"},
      {"foo_bar.baz", 0, ByteRange{0, 7}, "the first letter"},
      {"foo_bar.baz", 7, ByteRange{7, 8}, "the full stop alone"},
      {"foo_bar.baz", 8, ByteRange{8, 11}, "the word after the full stop"},
      {"a   b", 1, ByteRange{1, 4}, "the first of three spaces takes all three"},
      {"a   b", 2, ByteRange{1, 4}, "the middle one"},
      {"a   b", 3, ByteRange{1, 4}, "the last one"},
      {"hello world", 0, ByteRange{0, 5}, "a word up to the space"},
      {"hello world", 5, ByteRange{5, 6}, "a single space"},
      {"a \nb", 1, ByteRange{1, 2}, "a line feed stops a run of spaces"},
      {letters, 150, ByteRange{22, 279}, "letters 22 to 278: 128 on each side of letter 150"},
      {letters, 0, ByteRange{0, 129}, "the first letter and 128 after"},
      {"中文字", 3, ByteRange{3, 6}, "an ideograph alone"},
      {"中文字", 7, ByteRange{6, 9}, "inside the last ideograph: that ideograph"},
      {"😀😀", 4, ByteRange{4, 8}, "an emoji alone"},
      {"😀😀", 2, ByteRange{0, 4}, "inside an emoji: that emoji"},
      {"ab😀cd", 3, ByteRange{2, 6}, "an emoji between letters stands alone"},
      {"αβγ", 2, ByteRange{2, 4}, "a Greek letter alone"},
      {"café au", 0, ByteRange{0, 5}, "é belongs to the word"},
      {cyrillic, 0, ByteRange{0, 6}, "ж belongs to a word"},
      {cyrillic, 3, ByteRange{0, 6}, "inside у: moved back to its first byte, the whole word"},
      {"xṻy", 0, ByteRange{0, 5}, "ṻ belongs to the word"},
      {"2×3=6", 0, ByteRange{0, 4}, "× is a word character"},
      {"8÷2 ", 2, ByteRange{0, 4}, "÷ is a word character, pressed on its second byte"},
      {"x\r\ny", 1, ByteRange{1, 2}, "a carriage return alone"},
      {"x\r\ny", 2, ByteRange{2, 3}, "a line feed alone"},
      // A press at or past the end: these are rich text's answers; a plain
      // string gives none.
      {"hello", 5, ByteRange{0, 5}, "the end of a word"},
      {"hello world", 11, ByteRange{6, 11}, "the end of the last word"},
      {"hello world", 1000, ByteRange{6, 11}, "far past the end"},
      {"end.", 4, ByteRange{3, 4}, "the end after punctuation: the mark alone"},
      {"ab  ", 4, ByteRange{2, 4}, "the end after spaces: the spaces"},
      {"ab\n", 3, ByteRange{2, 3}, "the end after a line feed: the line feed"},
      {"ab😀", 6, ByteRange{2, 6}, "the end after an emoji: the emoji"},
      {"жук", 6, ByteRange{0, 6}, "the end of a Cyrillic word"},
      {letters, 300, ByteRange{171, 300}, "the end of a long word: the last letter and 128 before"},
      {"", 0, std::nullopt, "the empty text"},
      {"", 3, std::nullopt, "the empty text, past its end"},
  };
  for (const Case& c : cases) {
    // An offset equal to the size already counts as past the end, so the plain string must give
    // nothing there. For the empty text each offset is past the end, and rich text has no last
    // character to fall back on either.
    const bool past_end = c.offset >= c.text.size();
    EXPECT_EQ(text_boundary::word_range_at(c.text, c.offset), past_end ? std::nullopt : c.expected) << c.why;
    EXPECT_EQ(fendrel_base::text::word_range_at(c.text, c.offset), c.expected) << "rich text: " << c.why;
  }
}

// Every range from any offset is non-empty, lies on character boundaries,
// holds the pressed character and is one class throughout.
TEST(SelectionWordRange, StringRangesHoldThePressedCharacter) {
  const std::string text = "word naïve\r\n αβ😀\t\u3000x_1,中文 ×÷ end";
  // The end of the text counts as a boundary and is tested first, so the byte lookup is only made
  // for positions before the end when the range lies within the text.
  const auto boundary = [&](std::size_t at) {
    return at == text.size() || !utf8::is_continuation(static_cast<unsigned char>(text[at]));
  };
  // The bound goes two positions past the end, so the loop covers presses inside the text, exactly
  // at its end, and beyond it.
  for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) {
    SCOPED_TRACE(offset);
    // Rich text answers at every offset; a plain string only before the end,
    // and then the same.
    const std::optional<ByteRange> range = fendrel_base::text::word_range_at(text, offset);
    EXPECT_EQ(text_boundary::word_range_at(text, offset), offset < text.size() ? range : std::nullopt);
    // The text is not empty, so rich text must answer at each of these offsets. The ASSERT has to
    // come before the range is dereferenced below.
    ASSERT_TRUE(range);
    ASSERT_LT(range->start, range->end);
    ASSERT_TRUE(boundary(range->start) && boundary(range->end));
    // A press at or past the end counts as one on the last byte, the d of "end". The two checks
    // that follow use the half-open form: the start may equal the pressed byte, the end may not.
    const std::size_t pressed = std::min(offset, text.size() - 1);
    ASSERT_LE(range->start, pressed);
    ASSERT_LT(pressed, range->end);
    // The class of the first character is the yardstick for the others. The loop advances by whole
    // sequences, so each decode starts on a leading byte; that relies on the boundary check on
    // range->start above.
    const CharType type = CharType::from(utf8::decode(text, range->start));
    for (std::size_t at = range->start; at < range->end;
         at += utf8::sequence_length(static_cast<unsigned char>(text[at])))
      ASSERT_EQ(CharType::from(utf8::decode(text, at)), type) << at;
  }
}

// The expected value is a plain range, not an optional: even an empty text has one line, the empty
// range at 0. A line feed belongs to the line it ends but is not part of the returned range.
TEST(SelectionLineRange, LineOfAStringUnderAPress) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    ByteRange expected;
    const char* why;
  };
  // In "one\r\ntwo\r\n" the CR sits at 3 and the LF at 4, so the first line is 0 to 4 with its CR.
  // The second runs from 5 to 9, and offset 10 is the empty line after the last LF.
  const Case cases[] = {
      {"one\ntwo\nthree", 0, {0, 3}, "the first line"},
      {"one\ntwo\nthree", 5, {4, 7}, "the middle line"},
      {"one\ntwo\nthree", 4, {4, 7}, "the start of the middle line"},
      {"one\ntwo\nthree", 3, {0, 3}, "on a line feed: the line it ends"},
      {"one\ntwo\nthree", 7, {4, 7}, "on the second line feed"},
      {"one\ntwo\nthree", 10, {8, 13}, "the last line, without a line ending"},
      {"one\ntwo\nthree", 13, {8, 13}, "the end of the text"},
      {"one\ntwo\nthree", 99, {8, 13}, "past the end: clamped"},
      {"one\r\ntwo\r\n", 1, {0, 4}, "CR LF: the line keeps its carriage return"},
      {"one\r\ntwo\r\n", 3, {0, 4}, "on the carriage return"},
      {"one\r\ntwo\r\n", 6, {5, 9}, "the second CR LF line keeps its CR too"},
      {"one\r\ntwo\r\n", 10, {10, 10}, "after the last line feed: the empty last line"},
      {"a\rb", 1, {0, 3}, "a carriage return alone does not end a line"},
      {"solo", 2, {0, 4}, "no line ending at all"},
      {"a\n\nb", 2, {2, 2}, "an empty line between two"},
      {"a\n\nb", 1, {0, 1}, "the line feed that ends the first line"},
      {"\n", 0, {0, 0}, "a lone line feed ends an empty first line"},
      {"\n", 1, {1, 1}, "and an empty last line follows it"},
      {"\n\n\n", 1, {1, 1}, "empty lines only"},
      {"жж\nжук", 6, {5, 11}, "inside a two-byte character: its line"},
      {"жж\nжук", 3, {0, 4}, "inside the first line's second character"},
      {"", 0, {0, 0}, "the empty text: the empty range at 0"},
      {"", 7, {0, 0}, "the empty text, past its end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_boundary::line_range_at(c.text, c.offset), c.expected) << c.why;
}

// ---------------------------------------------------------------------------
// One-character steps

InlineTokenStore selection_tokens(std::vector<ByteRange> ranges) {
  // All spans get the same token, since these tests look only at the ranges. The text under a
  // range need not read "@file": the fold test at the end lays a token over a letter, a CR and an
  // LF.
  std::vector<InlineTokenSpan> spans;
  for (ByteRange range : ranges)
    spans.push_back(InlineTokenSpan{InlineToken("file:x", "@file"), range});
  return InlineTokenStore(std::move(spans));
}

TEST(SelectionCursorBoundary, CrLfCharactersAndTokensAreOneStep) {
  // In "a @file b" the @ is at 2 and the second space at 7, so the token covers bytes 2 to 7 and
  // both of its ends are valid cursor stops.
  const InlineTokenStore tokens = selection_tokens({{2, 7}});
  // `bias` picks the side to which an offset inside an indivisible unit is moved. An offset that
  // is already a valid stop comes back unchanged with either bias, as the rows marked "stays" show
  // for single cases.
  struct Case {
    std::string text;
    bool with_tokens;
    std::size_t offset;
    Bias bias;
    std::size_t expected;
    const char* why;
  };
  const Case cases[] = {
      {"a\r\nb", false, 2, Bias::Right, 3, "between CR and LF, right: after the LF"},
      {"a\r\nb", false, 2, Bias::Left, 1, "between CR and LF, left: before the CR"},
      {"a\r\nb", false, 1, Bias::Left, 1, "before the CR stays"},
      {"a\r\nb", false, 3, Bias::Right, 3, "after the LF stays"},
      {"\r\n", false, 1, Bias::Left, 0, "a pair at the start"},
      {"a\rb", false, 2, Bias::Left, 2, "a lone CR is an ordinary character"},
      {"a\n\rb", false, 2, Bias::Right, 2, "LF then CR is no pair"},
      {"😀", false, 2, Bias::Left, 0, "inside a 4-byte character, left"},
      {"😀", false, 2, Bias::Right, 4, "inside a 4-byte character, right"},
      {"😀", false, 1, Bias::Right, 4, "after its first byte"},
      {"a @file b", true, 4, Bias::Left, 2, "inside a token, left: its start"},
      {"a @file b", true, 4, Bias::Right, 7, "inside a token, right: its end"},
      {"a @file b", true, 2, Bias::Right, 2, "at a token's start it stays"},
      {"a @file b", true, 7, Bias::Left, 7, "at a token's end it stays"},
      {"a @file b", false, 4, Bias::Right, 4, "without a token store nothing is a token"},
      {"ab", false, 99, Bias::Right, 2, "past the end: the end"},
      {"", false, 5, Bias::Left, 0, "the empty text"},
  };
  // A null store stands for a text without tokens, so the same text can be asked both with its
  // token and without it.
  for (const Case& c : cases) {
    EXPECT_EQ(cursor_boundary(Rope(c.text), c.with_tokens ? &tokens : nullptr, c.offset, c.bias), c.expected)
        << c.why;
  }

  // The callers' one-character steps pass a whole pair.
  const Rope crlf("a\r\nb");
  // A step is the caret plus or minus one byte, then rounded in the direction of travel. From 1
  // the sum 2 falls between CR and LF and rounds right to 3. Rounded left it would return to 1,
  // and the caret could not get past the pair.
  EXPECT_EQ(cursor_boundary(crlf, nullptr, 1 + 1, Bias::Right), 3u) << "a step right from before the CR";
  EXPECT_EQ(cursor_boundary(crlf, nullptr, 3 - 1, Bias::Left), 1u) << "a step left from after the LF";
}

// ---------------------------------------------------------------------------
// Word motions

// A text, an offset in it, and the two edges an operation pair finds from
// there.
struct SelectionEdgesCase {
  // Two tests share this type and give the edges different meanings. For word motions `first` is
  // the edge ahead and `second` the one behind; for lines `first` is the start and `second` the
  // end.
  std::string text;
  std::size_t offset;
  std::size_t first;
  std::size_t second;
  const char* why;
};

// `first` is the next word end, `second` the previous word start.
TEST(SelectionWordMotion, NextAndPreviousWordEdges) {
  // Each motion sees only the text on its side of the offset. "foo.bar" is one word from 0, but
  // from 3 the rest is ".bar", where the full stop is a word by itself and ends at 4.
  const SelectionEdgesCase cases[] = {
      {"foo  bar", 3, 8, 0, "the blank run is skipped"},
      {"foo  bar", 8, 8, 5, "from the last word end: the end"},
      {"foo\n\n  bar baz", 3, 10, 0, "past the line breaks to the first word on a later line"},
      {"foo, bar", 0, 3, 0, "a word"},
      {"foo, bar", 3, 4, 0, "the comma is a word by itself"},
      {"foo.bar", 0, 7, 0, "foo.bar is one word"},
      {"foo.bar", 3, 4, 0, "the text from the stop on starts with a word of its own"},
      {"foo bar ", 8, 8, 4, "back over the trailing blank"},
      {"foo bar ", 0, 3, 0, "from 0 back: 0"},
      {"a, b", 3, 4, 1, "back from before b: the comma"},
      {"中文 ab", 0, 6, 0, "ideographs segment into words"},
      {"😀 ab", 2, 4, 0, "an offset inside a character starts at that character"},
      {"   ", 1, 3, 0, "only blanks: the ends"},
      {"", 0, 0, 0, "the empty text"},
      {"ab cd", 99, 5, 3, "past the end is the end"},
  };
  for (const SelectionEdgesCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Rope rope(c.text);
    // Both motions get the same offset, so a case fixes what lies on each side of one caret. Null
    // means no tokens, and false means that the text is not masked.
    EXPECT_EQ(next_end_of_word_at(rope, nullptr, false, c.offset), c.first);
    EXPECT_EQ(previous_start_of_word_at(rope, nullptr, false, c.offset), c.second);
  }

  // Masked text is crossed in one move: 0 goes to 11 and 11 goes to 0. Unmasked, the stops would
  // be 3 and 8, the edges of "foo" and "baz".
  const Rope text("foo bar baz");
  EXPECT_EQ(next_end_of_word_at(text, nullptr, true, 0), 11u) << "masked: the end";
  EXPECT_EQ(previous_start_of_word_at(text, nullptr, true, 11), 0u) << "masked: the start";

  // A token that holds a space is one unit: a word edge inside it moves to
  // its nearer outside edge in the direction of travel.
  const InlineTokenStore tokens = selection_tokens({{3, 11}});
  // The token covers "@my file", bytes 3 to 11. From 3 the @ alone would end at 4, inside the
  // token, so the stop moves to 11. From 11 backwards "file" starts at 7, also inside, so it moves
  // to 3. From 11 forwards the end of "now" at 15 lies outside and stands.
  const Rope with_token("go @my file now");
  EXPECT_EQ(next_end_of_word_at(with_token, &tokens, false, 3), 11u);
  EXPECT_EQ(previous_start_of_word_at(with_token, &tokens, false, 11), 3u);
  EXPECT_EQ(next_end_of_word_at(with_token, &tokens, false, 11), 15u);
}

// The word motions as written out plainly: the text after (or before) the
// offset copied into one string and segmented whole.
std::size_t selection_reference_word(const std::string& text, std::size_t offset, bool forwards) {
  // The offset is first cut to the text and then moved back to the start of its character. At p ==
  // text.size() there is no byte to look at, so the end is kept as it is.
  std::size_t p = std::min(offset, text.size());
  while (p > 0 && p < text.size() && utf8::is_continuation(static_cast<unsigned char>(text[p])))
    --p;
  // The cut comes before the segmentation, so the segmenter has no knowledge of the characters on
  // the other side of the offset. This is the rule that the chunked motions are held to.
  const std::string part = forwards ? text.substr(p) : text.substr(0, p);
  UErrorCode status = U_ZERO_ERROR;
  // The UText refers to the bytes of `part` without copying them, so `part` must stay unchanged
  // until the handles are closed at the end of the function.
  UText* ut = utext_openUTF8(nullptr, part.data(), static_cast<std::int64_t>(part.size()), &status);
  UBreakIterator* breaks = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  // Positions in a UTF-8 UText are byte offsets, so the boundaries found below can index `part`
  // directly and need no conversion from UTF-16.
  ubrk_setUText(breaks, ut, &status);
  // ICU functions do nothing once the status they are given holds an error, so this one check
  // covers all three calls. It is an EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  EXPECT_TRUE(U_SUCCESS(status));
  // A segment is blank when it consists of White_Space characters only. Line breaks count as blank
  // here, which lets a motion run over empty lines to a word on a later line.
  const auto blank = [&](std::size_t a, std::size_t b) {
    for (std::size_t at = a; at < b; at += utf8::sequence_length(static_cast<unsigned char>(part[at])))
      if (!u_isUWhiteSpace(static_cast<UChar32>(utf8::decode(part, at))))
        return false;
    return true;
  };
  // This is the answer when there is no segment other than blanks in that direction: the end of
  // the text going forwards, its start going back.
  std::size_t result = forwards ? text.size() : 0;
  if (forwards) {
    std::size_t start = 0;
    // Segments are taken from the left until one is not blank. For "foo  bar" from 3 the part is "
    // bar": the blanks are passed, "bar" ends at 5 in the part, and 3 + 5 = 8. An empty part
    // yields UBRK_DONE at once and keeps the default.
    for (std::int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks)) {
      if (!blank(start, static_cast<std::size_t>(end))) {
        result = p + static_cast<std::size_t>(end);
        break;
      }
      start = static_cast<std::size_t>(end);
    }
  } else {
    // Going back, the walk starts at the end of the part and takes segments from the right. The
    // part begins at byte 0 of the text, so a segment's start is already the result and p is not
    // added.
    std::size_t end = static_cast<std::size_t>(ubrk_last(breaks));
    for (std::int32_t start = ubrk_previous(breaks); start != UBRK_DONE; start = ubrk_previous(breaks)) {
      if (!blank(static_cast<std::size_t>(start), end)) {
        result = static_cast<std::size_t>(start);
        break;
      }
      end = static_cast<std::size_t>(start);
    }
  }
  // Both loops leave by `break` and not by `return`, so these two calls are reached on each path
  // and neither handle leaks over the many calls of the seeded test.
  ubrk_close(breaks);
  utext_close(ut);
  return result;
}

// The word motions read the rope a chunk at a time instead of copying the
// rest of the text; on seeded texts of words, blanks, punctuation, scripts
// with and without dictionaries, emoji and CR LF they answer exactly as the
// plain segmentation does, from offsets all along the text, over a rope
// loaded whole and one built by appending.
TEST(SelectionWordMotion, AgreesWithSegmentingTheWholeRest) {
  // Joined at random, the pieces also form words that none of them holds alone: "foo", "." and
  // "word" in a row segment as one word. Such a word can lie across the edge of a chunk, where
  // reading piece by piece could split it.
  const char* pieces[] = {"word", "foo", " ", "   ", ",", ".", "'", "can't", "3.14", "中文", "日本語です",
                          "ไทย",  "😀", "👍🏽", "👨‍👩‍👧", "\r\n", "\n", "\t", "é", "naïve", "—", "a_b"};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    std::string text;
    // Seeds 1, 3 and 5 give texts of at least 2600 bytes, seeds 2, 4 and 6 of at least 300. The
    // reference segments the rest of the text again at each offset, so its cost grows with the
    // square of the size.
    const std::size_t size = seed % 2 ? 2600 : 300;
    while (text.size() < size)
      text += pieces[random() % std::size(pieces)];
    const Rope whole(text);
    const Rope appended = selection_appended_rope(text, seed);
    // If the appended rope did not hold the same bytes, the mismatches below would come from the
    // builder and not from the motions, so this is settled first.
    ASSERT_EQ(appended.to_string(), text);
    // Steps of 1 to 5 bytes make some offsets land inside characters and inside joined emoji,
    // where the motion first has to find the start of the character.
    for (std::size_t offset = 0; offset <= text.size(); offset += 1 + random() % 5) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " offset " << offset);
      const std::size_t next = selection_reference_word(text, offset, true);
      const std::size_t previous = selection_reference_word(text, offset, false);
      ASSERT_EQ(next_end_of_word_at(whole, nullptr, false, offset), next);
      ASSERT_EQ(next_end_of_word_at(appended, nullptr, false, offset), next);
      ASSERT_EQ(previous_start_of_word_at(whole, nullptr, false, offset), previous);
      ASSERT_EQ(previous_start_of_word_at(appended, nullptr, false, offset), previous);
    }
  }
}

// ---------------------------------------------------------------------------
// Lines and wrapped rows

// `first` is the line's start, `second` its end.
TEST(SelectionLines, BufferLineEdgesAndTheTripleClickLine) {
  const SelectionEdgesCase cases[] = {
      {"ab\r\ncd", 1, 0, 3, "the end is after the CR, before the LF"},
      {"ab\r\ncd", 5, 4, 6, "the last line"},
      {"ab\r\ncd", 4, 4, 6, "just after the LF: the next line"},
      {"ab\n", 3, 3, 3, "the empty last line"},
      {"ab\ncd", 99, 3, 5, "past the end: the last line"},
      {"a😀b", 2, 0, 6, "an offset inside a character"},
      {"", 0, 0, 0, "the empty text"},
  };
  for (const SelectionEdgesCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Rope rope(c.text);
    EXPECT_EQ(start_of_line_at(rope, nullptr, c.offset, false), c.first);
    EXPECT_EQ(end_of_line_at(rope, nullptr, c.offset, true), c.second);
    // With no wrapper there are no rows, so Home, End and the triple click must all agree on the
    // edges of the buffer line.
    EXPECT_EQ(TextSelector::line_range(rope, c.offset), (ByteRange{c.first, c.second}));
  }
}

class SelectionWrapped : public ::testing::Test {
 protected:
  // The members are initialized before this body runs, so `rope` already holds its text while
  // `map` is still empty and is built here.
  SelectionWrapped() {
    // Glyphs of the test text system are 10 px wide: rows of five
    // characters at most.
    map.emplace(selection_mono(), px(55), px(16));
    // The replaced range {0, 0} with the whole rope as the new text reports the first load as one
    // insertion at the start. Laying it out needs an App, so the call is made inside the test
    // context.
    context.with_app([&](fendrel::App& app) { map->on_text_changed(rope, {0, 0}, rope, app); });
  }

  // The pointer leads into `map` and stays good only as long as the map is neither reset nor
  // emplaced again.
  const TextWrapper* wrapper() const { return &map->wrapper(); }

  fendrel::testing::TestAppContext context;
  Rope rope{"xy\naaaa bbbb cccc"};
  std::optional<DisplayMap> map;
};

TEST_F(SelectionWrapped, HomeAndEndGoToTheRowThenToTheLine) {
  // Each pass overwrites `rows`, so after the loop it holds the ranges of the last line. They
  // count from the start of that line: {5, 10} is 8 to 13 in the text.
  std::vector<ByteRange> rows;
  for (const LineItem& item : map->wrapper().line_tree())
    rows = item.wrap_ranges.to_vector();
  // The numbers below all follow from these three rows, so the test stops here if the text wraps
  // in another way.
  ASSERT_EQ(rows, (std::vector<ByteRange>{{0, 5}, {5, 10}, {10, 14}})) << "the second line wraps into three rows";

  // Line 1 starts at 3; its rows start at 3, 8 and 13.
  EXPECT_EQ(start_of_line_at(rope, wrapper(), 10, false), 8u) << "the middle of the second row";
  // Home has two stages. Inside a row it goes to the row's start, and from there it goes on to the
  // line's start, so a second press at 8 gives 3 and not 8 again.
  EXPECT_EQ(start_of_line_at(rope, wrapper(), 8, false), 3u) << "Home again from the row's start";
  EXPECT_EQ(start_of_line_at(rope, wrapper(), 8, true), 3u) << "the wrap point ending the first row";
  EXPECT_EQ(start_of_line_at(rope, wrapper(), 3, false), 3u) << "at the line's start it stays";
  EXPECT_EQ(end_of_line_at(rope, wrapper(), 10, false), 13u) << "the end of the second row";
  // The last argument settles which row a wrap point belongs to: true means the end of the upper
  // row, false the start of the lower one. At 13 both give 17, but true does so because the upper
  // row's end is already reached, false because 17 ends the lower row.
  EXPECT_EQ(end_of_line_at(rope, wrapper(), 13, true), 17u) << "End again, at the row's end: the line's end";
  EXPECT_EQ(end_of_line_at(rope, wrapper(), 13, false), 17u) << "the start of the last row: its end is the line's";
  // Here the two readings differ. As the start of the second row, offset 8 goes to that row's end
  // at 13; as the end of the first row it has nowhere left to go in the row and takes the line's
  // end at 17.
  EXPECT_EQ(end_of_line_at(rope, wrapper(), 8, false), 13u) << "the wrap point starting the second row";
  EXPECT_EQ(end_of_line_at(rope, wrapper(), 8, true), 17u)
      << "the wrap point ending the first row: at that row's end already, so the line's end";

  // Without the wrapper (soft wrap off, or a text area) the buffer line.
  EXPECT_EQ(start_of_line_at(rope, nullptr, 10, false), 3u);
  EXPECT_EQ(end_of_line_at(rope, nullptr, 10, false), 17u);

  // A wrapper that has not seen the text holds no rows for its lines.
  const TextWrapper empty;
  // The lookup must cope with a line for which the wrapper has no entry and fall back to the
  // buffer line, 3 to 17, instead of reading a row that does not exist.
  EXPECT_EQ(start_of_line_at(rope, &empty, 10, false), 3u);
  EXPECT_EQ(end_of_line_at(rope, &empty, 10, false), 17u);
}

// ---------------------------------------------------------------------------
// The last paint

class SelectionLayout : public ::testing::Test {
 protected:
  // "ab\ncdef" painted as the line "ab" and the line "cdef" wrapped after
  // "cd", 20 px rows, the text 4 px right and 6 px down in the input.
  SelectionLayout() {
    // These values fix the expected y positions: the first line is at 6, the second at 6 + 20 =
    // 26, and the second row of that line at 46.
    layout->line_height = px(20);
    layout->space_width = px(10);
    layout->alignment_width = px(200);
    layout->first_line_top = px(6);
    layout->text_left = px(4);
    // The second start is 3 because the LF at 2 lies between the lines and is drawn in neither of
    // them.
    paint({{"ab"}, {"cd", "ef"}}, {0, 3});
  }

  void paint(std::vector<std::vector<std::string_view>> lines, std::vector<std::size_t> starts) {
    // The outer list holds buffer lines and the inner one the wrapped rows of each. `lines` and
    // `starts` must have the same length, since line_starts gives the byte offset at which the
    // painted line of the same index begins.
    auto laid = std::make_shared<std::vector<LineLayout>>();
    for (const auto& rows : lines)
      laid->push_back(LineLayout{}.with_lines(shaped(rows)));
    layout->lines = std::move(laid);
    layout->line_starts = std::move(starts);
  }

  std::vector<fendrel::ShapedLine> shaped(const std::vector<std::string_view>& rows) {
    std::vector<fendrel::ShapedLine> out;
    for (std::string_view row : rows) {
      // One run covers the whole row, so its length is the row's size in bytes. The span below
      // points at this local, which lives until the shaping call has returned.
      const fendrel::TextRun run{row.size(), selection_mono(), fendrel::Hsla::black(), std::nullopt, std::nullopt,
                                 std::nullopt};
      out.push_back(window_text.shape_line(fendrel::SharedString(row), px(16), std::span(&run, 1), std::nullopt));
    }
    return out;
  }

  // The width is measured from a shaped glyph, so the expected x positions follow the test text
  // system and hold no fixed number.
  float glyph() { return shaped({"a"})[0].width().value(); }

  std::optional<LaidOutPosition> at(std::size_t offset) { return line_and_position_for_offset(layout, offset); }
  // `line` counts painted lines from the top of the view, not lines of the buffer. Once the view
  // is scrolled, the buffer's second line has index 0.
  static LaidOutPosition place(std::size_t line, std::size_t row, float x, float y) {
    return {line, row, Point<Pixels>{px(x), px(y)}};
  }

  // The order of these members matters: the text system is created from `platform` and the window
  // text system from `text_system`, and the constructor body shapes its rows with the last of
  // them. Members are initialized in the order of their declaration.
  std::shared_ptr<fendrel::testing::TestTextSystem> platform = std::make_shared<fendrel::testing::TestTextSystem>();
  std::shared_ptr<fendrel::TextSystem> text_system = fendrel::TextSystem::create(platform);
  fendrel::WindowTextSystem window_text{text_system};
  std::optional<LastLayout> layout{LastLayout{}};
};

TEST_F(SelectionLayout, OffsetsMapToTheirLineRowAndPoint) {
  // x is 4 plus one width per character before the offset in its row. Offset 6 is the f: line
  // start 3, row start 5, one glyph in, so 4 + w on the row at 46.
  const float w = glyph();
  EXPECT_EQ(at(0), place(0, 0, 4, 6));
  EXPECT_EQ(at(1), place(0, 0, 4 + w, 6));
  EXPECT_EQ(at(2), place(0, 0, 4 + 2 * w, 6)) << "the end of the first line";
  EXPECT_EQ(at(3), place(1, 0, 4, 26)) << "the second line";
  EXPECT_EQ(at(5), place(1, 1, 4, 46)) << "the wrap point starts the lower row";
  EXPECT_EQ(at(6), place(1, 1, 4 + w, 46));
  EXPECT_EQ(at(99), std::nullopt) << "below the visible lines";

  // Scrolled so that only the second line shows.
  paint({{"cd", "ef"}}, {3});
  // Offset 0 lies before the first painted start, 3, and is pinned to it. The y of 6 shows that
  // positions count from the first painted line, wherever it stands in the buffer.
  EXPECT_EQ(at(0), place(0, 0, 4, 6)) << "above the view: the start of the first visible line";
  EXPECT_EQ(at(4), place(0, 0, 4 + w, 6));

  EXPECT_EQ(line_and_position_for_offset(std::nullopt, 0), std::nullopt) << "before the first paint";
  // From here on the test damages the shared layout and does not restore it, so checks that need a
  // proper layout have to stand above this line.
  layout->line_height = px(0);
  ASSERT_TRUE(at(4));
  EXPECT_EQ(at(4)->row, 0u) << "a zero row height counts every row as the first";
  layout->lines = nullptr;
  EXPECT_EQ(at(0), std::nullopt) << "a layout without lines";
}

// ---------------------------------------------------------------------------
// The next stop past a fold

TEST(SelectionNextBoundary, StepsRightAndOverFoldedLines) {
  fendrel::testing::TestAppContext context;
  // The lines start at 0, 2, 5, 8 and 11. The last line break is a CR at 9 and an LF at 10, and
  // the text ends at 12.
  const Rope rope("a\nbb\ncc\nd\r\ne");
  DisplayMap map(selection_mono(), std::nullopt, px(16));
  // The map is told of the text before the first question, and the folds are added only later, so
  // the first two checks show the plain step on the same map.
  context.with_app([&](fendrel::App& app) { map.on_text_changed(rope, {0, 0}, rope, app); });
  EXPECT_EQ(next_boundary(rope, nullptr, map, 0), 1u) << "no folds: one step";
  EXPECT_EQ(next_boundary(rope, nullptr, map, 1), 2u);

  // Lines 1 and 2 hidden inside the fold of lines 0 to 3.
  map.fold_map().set_candidates({FoldRange::make(0, 3)});
  map.fold_map().set_folded(0, true);
  map.refresh_folds();
  EXPECT_EQ(next_boundary(rope, nullptr, map, 1), 8u) << "into a hidden line: the start of the fold's last line";
  EXPECT_EQ(next_boundary(rope, nullptr, map, 0), 1u) << "a visible line: one step";
  // The step from 9 gives 10, between CR and LF, and rounding to the right moves it to 11.
  EXPECT_EQ(next_boundary(rope, nullptr, map, 9), 11u) << "over CR LF";
  EXPECT_EQ(next_boundary(rope, nullptr, map, 12), 12u) << "at the end: the end";
  // Adding 1 to the largest offset would wrap round to 0 and throw the caret to the start. The
  // expected 12 requires that the offset be cut to the text before the step is taken.
  EXPECT_EQ(next_boundary(rope, nullptr, map, static_cast<std::size_t>(-1)), 12u) << "the largest offset";

  // The token covers the d, the CR and the LF, 8 to 11. One step from 8 gives 9, inside the token,
  // so the stop is its end at 11; without the token it would be 9.
  const InlineTokenStore tokens = selection_tokens({{8, 11}});
  EXPECT_EQ(next_boundary(rope, &tokens, map, 8), 11u) << "over a token";
}

}  // namespace
}  // namespace fendrel_base::input
