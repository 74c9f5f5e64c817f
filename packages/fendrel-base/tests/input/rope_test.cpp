// The rope and its addressing: the edge cases of lines, clipping, character
// counts and words; the byte and UTF-16 conversions; walks in both
// directions and slices; broken input stopping at the rope's checks; and a
// seeded run of random edits whose ranges cut into characters, checked
// after every step against a plain string and a scan of it.
#include "fendrel_base/input/base/rope.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {
namespace {

// ---------------------------------------------------------------------------
// A scan of a plain string: the answers the rope must give, found the slow
// way.

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Counts the lead byte at `at` plus the continuation bytes after it, stopping at the end of the
// text. The offset must be the start of a character: in "aé" offset 1 gives 2, while offset 2
// would give a meaningless 1.
std::size_t char_length(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() && is_continuation(text[at + length]))
    ++length;
  return length;
}

// Every answer for every offset, worked out by one scan of the string.
struct Model {
  std::string text;
  std::vector<std::size_t> floor;       // per offset 0..len: the boundary at or before it
  std::vector<std::size_t> ceil;        // the boundary at or after it
  std::vector<std::size_t> chars;       // characters that start before it
  std::vector<std::size_t> units;       // UTF-16 units of the characters that start before it
  std::vector<std::size_t> rows;        // line feeds before it
  std::vector<std::size_t> line_starts;
  std::vector<std::size_t> char_starts;  // and len
  std::vector<std::size_t> unit_owner;   // per UTF-16 unit: its character's start

  // The tables are built right away, so a new model can be queried at once.
  explicit Model(std::string value) : text(std::move(value)) { reindex(); }

  // Rebuilds every table from scratch. Nothing does this when text is assigned or edited directly,
  // so code that changes text has to call it before asking the model anything else.
  void reindex() {
    const std::size_t len = text.size();
    floor.assign(len + 1, 0);
    ceil.assign(len + 1, len);
    chars.assign(len + 1, 0);
    units.assign(len + 1, 0);
    rows.assign(len + 1, 0);
    line_starts = {0};
    char_starts.clear();
    unit_owner.clear();
    std::size_t last = 0;
    // Runs one step past the last byte, because the end of the text is itself a valid offset and a
    // boundary and needs an entry in each per-offset table.
    for (std::size_t o = 0; o <= len; ++o) {
      if (o == len || !is_continuation(text[o]))
        last = o;
      floor[o] = last;
      // The running totals for o look at the byte just before it, so a character is counted as
      // soon as its first byte has passed. For "aé" chars becomes 0, 1, 2, 2: the offset inside é
      // already counts é.
      if (o > 0) {
        chars[o] = chars[o - 1] + (is_continuation(text[o - 1]) ? 0 : 1);
        // Only a four-byte character takes two UTF-16 units. For "a", U+1F600, "b" the totals are
        // 0, 1, 3, 3, 3, 3, 4, which is why to_utf16 must clip before it looks one up.
        units[o] = units[o - 1] + (is_continuation(text[o - 1]) ? 0 : char_length(text, o - 1) == 4 ? 2 : 1);
        rows[o] = rows[o - 1] + (text[o - 1] == '\n' ? 1 : 0);
        if (text[o - 1] == '\n')
          line_starts.push_back(o);
      }
      if (o < len && !is_continuation(text[o])) {
        char_starts.push_back(o);
        // Pushes the same start twice for a four-byte character, so both halves of a surrogate
        // pair lead back to its first byte. For "a", U+1F600, "b" the table is 0, 1, 1, 5.
        unit_owner.insert(unit_owner.end(), char_length(text, o) == 4 ? 2 : 1, o);
      }
    }
    // The extra entry lets an index equal to the number of characters resolve to the end of the
    // text; from_position relies on it for a position at the end of the last line.
    char_starts.push_back(len);
    // Goes backwards because a continuation byte takes the answer of the byte to its right, and
    // ceil[len] is already len from the assign above. Testing before the decrement keeps the
    // unsigned counter from wrapping, on empty text too.
    for (std::size_t o = len; o-- > 0;)
      ceil[o] = is_continuation(text[o]) ? ceil[o + 1] : o;
  }

  bool boundary(std::size_t o) const { return o <= text.size() && floor[o] == o; }
  // Offsets at or past the end are clamped before the tables are read, since those have entries
  // only up to len.
  std::size_t clip(std::size_t o, Bias bias) const {
    if (o >= text.size())
      return text.size();
    return bias == Bias::Left ? floor[o] : ceil[o];
  }
  std::size_t lines() const { return line_starts.size(); }
  std::size_t line_start(std::size_t row) const { return row < lines() ? line_starts[row] : text.size(); }
  // Leaves out the line feed but keeps a carriage return before it: in "ab\r\ncd" row 1 starts at
  // 4, so row 0 ends at 3. For a row past the last, line_start and line_end both give the end of
  // the text, making it empty.
  std::size_t line_end(std::size_t row) const { return row + 1 < lines() ? line_starts[row + 1] - 1 : text.size(); }
  std::size_t chars_in(std::size_t from, std::size_t to) const { return chars[to] - chars[from]; }
  // The number of line feeds before p is also the index of its line in line_starts. The column is
  // in bytes, unlike the one in position, which counts characters.
  TextPoint point(std::size_t o) const {
    const std::size_t p = clip(o, Bias::Left);
    return {rows[p], p - line_starts[rows[p]]};
  }
  Position position(std::size_t o) const {
    const std::size_t p = clip(o, Bias::Left);
    return {static_cast<std::uint32_t>(rows[p]), static_cast<std::uint32_t>(chars_in(line_starts[rows[p]], p))};
  }
  std::size_t from_position(Position position) const {
    if (position.line >= lines())
      return text.size();
    const std::size_t start = line_start(position.line);
    // Clamping to the characters of the line keeps a large column from running into the next one.
    // In "ab\r\ncd" position {0, 10} is cut to 3 characters and gives offset 3, just before the
    // line feed.
    const std::size_t n = std::min<std::size_t>(position.character, chars_in(start, line_end(position.line)));
    return char_starts[chars[start] + n];
  }
  std::size_t char_to_offset(std::size_t n) const { return n < char_starts.size() ? char_starts[n] : text.size(); }
  // Clips first because units already includes a character whose start lies behind the offset.
  // Inside the emoji of "a", U+1F600, "b", offset 2 would read 3 instead of the wanted 1.
  std::size_t to_utf16(std::size_t o) const { return units[clip(o, Bias::Left)]; }
  std::size_t from_utf16(std::size_t index) const {
    return index < unit_owner.size() ? unit_owner[index] : text.size();
  }
};

// Takes the walk by value and runs it to its end. A reversed walk gives its characters last to
// first, so callers must turn the result round before comparing it with text.
std::vector<char32_t> chars_of(Rope::Chars chars) {
  std::vector<char32_t> out;
  while (const std::optional<char32_t> c = chars.next())
    out.push_back(*c);
  return out;
}

// Turns a code point from a walk back into UTF-8 so that it can be compared with the plain
// string's bytes. U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
std::string encode(char32_t v) {
  std::string utf8;
  if (v < 0x80) {
    utf8 += static_cast<char>(v);
  } else if (v < 0x800) {
    utf8 += static_cast<char>(0xC0 | (v >> 6));
    utf8 += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (v >> 12));
    utf8 += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (v >> 18));
    utf8 += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (v & 0x3F));
  }
  return utf8;
}

// Expects a walk that hands out chunks from last to first. The bytes within a chunk stay in
// reading order, so putting whole pieces in front of each other restores the text.
std::string joined(Rope::Chunks chunks) {
  std::string out;
  while (const std::optional<std::string_view> piece = chunks.next())
    out.insert(0, *piece);  // used backwards: each piece goes before the last
  return out;
}

// ---------------------------------------------------------------------------
// Lines, clipping, counts and words

TEST(RopeExtTest, EmptyText) {
  // Even an empty rope has one line, and offsets, rows and indexes beyond it are clamped to 0
  // rather than refused.
  const Rope rope;
  EXPECT_EQ(rope.line_count(), 1u);
  EXPECT_EQ(slice_line(rope, 0).to_string(), "");
  EXPECT_EQ(line_end_offset(rope, 0), 0u);
  EXPECT_EQ(clip_offset(rope, 7, Bias::Right), 0u);
  EXPECT_EQ(char_index_to_offset(rope, 3), 0u);
  EXPECT_EQ(position_to_offset(rope, {0, 0}), 0u);
  EXPECT_EQ(position_to_offset(rope, {4, 9}), 0u);
  EXPECT_EQ(offset_to_point(rope, 5), (TextPoint{0, 0}));
  EXPECT_EQ(word_range(rope, 0), std::nullopt);
  EXPECT_EQ(range_to_utf16(rope, {3, 9}), (Utf16Range{0, 0}));
  EXPECT_EQ(range_from_utf16(rope, {3, 9}), (ByteRange{0, 0}));
}

TEST(RopeExtTest, LinesEndAtLineFeedsOnly) {
  // A line feed at the very end opens one more, empty line. Row 9 does not exist and is answered
  // with the end of the text.
  const Rope trailing("ab\n");
  EXPECT_EQ(trailing.line_count(), 2u);
  EXPECT_EQ(offset_to_point(trailing, 3), (TextPoint{1, 0}));
  EXPECT_EQ(slice_line(trailing, 1).to_string(), "");
  EXPECT_EQ(line_end_offset(trailing, 1), 3u);
  EXPECT_EQ(line_end_offset(trailing, 9), 3u);

  const Rope crlf("ab\r\ncd");
  EXPECT_EQ(slice_line(crlf, 0).to_string(), "ab\r");
  EXPECT_EQ(line_end_offset(crlf, 0), 3u);
  EXPECT_EQ(offset_to_point(crlf, 3), (TextPoint{0, 3}));
  EXPECT_EQ(offset_to_point(crlf, 4), (TextPoint{1, 0}));
  // The column is clamped to 3, not 4: the carriage return belongs to the line, but a position
  // never lands beyond its line feed.
  EXPECT_EQ(position_to_offset(crlf, {0, 10}), 3u);
  EXPECT_EQ(position_to_offset(crlf, {2, 0}), 6u);
  EXPECT_EQ(position_to_offset(crlf, {7, 1}), 6u);
  EXPECT_EQ(slice_line(crlf, 2).to_string(), "");
}

TEST(RopeExtTest, ClippingAndCountsInsideCharacters) {
  const Rope accent("a\xC3\xA9");  // a é
  EXPECT_EQ(clip_offset(accent, 2, Bias::Left), 1u);
  EXPECT_EQ(clip_offset(accent, 2, Bias::Right), 3u);
  EXPECT_EQ(clip_offset(accent, 9, Bias::Left), 3u);
  // The index rounds up where the point rounds down. Offset 2 is inside é, so two characters start
  // before it, yet offset_to_point below reports column 1, the start of é.
  EXPECT_EQ(offset_to_char_index(accent, 2), 2u);
  EXPECT_EQ(char_index_to_offset(accent, 2), 3u);
  EXPECT_EQ(char_index_to_offset(accent, 99), 3u);
  EXPECT_EQ(offset_to_point(accent, 2), (TextPoint{0, 1}));

  const Rope emoji("a\xF0\x9F\x98\x80" "b");  // a U+1F600 b
  // Position counts characters, not UTF-16 units: "a" and the emoji before offset 5 make column 2,
  // although they take three units.
  EXPECT_EQ(offset_to_position(emoji, 5), (Position{0, 2}));
  EXPECT_EQ(position_to_offset(emoji, {0, 2}), 5u);
  EXPECT_EQ(offset_to_position(emoji, 3), (Position{0, 1}));
  EXPECT_EQ(emoji.char_count(), 3u);
  EXPECT_EQ(emoji.utf16_len(), 4u);
}

TEST(RopeExtTest, WordRanges) {
  struct Case {
    const char* text;
    std::size_t offset;
    std::optional<ByteRange> expected;
  };
  // In the mixed case, é is bytes 2 to 3, t is 4, é is 5 to 6, "_42" is 7 to 9 and the fraction is
  // 10 to 11, so the word is 2 to 12. An offset at the end yields no word even if one finishes
  // there.
  const Case cases[] = {
      {"foo bar", 3, ByteRange{0, 3}},  // a word ending at the offset
      {"foo bar", 4, ByteRange{4, 7}},  // a word starting at it
      {"foo bar", 7, std::nullopt},     // at the end, after a word
      {"foo.bar", 3, ByteRange{0, 3}},  // punctuation ends a word
      {"foo.bar", 5, ByteRange{4, 7}},
      {"x \xC3\xA9t\xC3\xA9_42\xC2\xBD y", 4, ByteRange{2, 12}},  // letters, low line, digits, a fraction
      {"\xE4\xB8\xAD\xE6\x96\x87", 4, ByteRange{0, 6}},            // CJK, offset inside a character
      {"   ", 1, std::nullopt},                                      // spaces only
      {"a-b", 1, ByteRange{0, 1}},
      {"a-b", 99, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(word_range(Rope(c.text), c.offset), c.expected) << c.text << " at " << c.offset;
}

TEST(RopeExtTest, ReplaceTakesWholeCharacters) {
  struct Case {
    const char* text;
    ByteRange range;
    const char* with;
    const char* expected;
  };
  // The start is clipped left and the end right. In "aé" the empty range 2..2 therefore grows to
  // 1..3 and é is replaced. A reversed range collapses to its start: 2..1 in "abc" inserts at 2.
  const Case cases[] = {
      {"a\xC3\xA9", {2, 2}, "x", "ax"},          // an empty range inside é takes all of é
      {"a\xC3\xA9" "b", {2, 3}, "", "ab"},       // a range inside é
      {"ab", {1, 99}, "Z", "aZ"},                // an end past the text
      {"ab", {5, 9}, "Z", "abZ"},                // both past the text
      {"abc", {2, 1}, "Z", "abZc"},              // reversed: nothing replaced
      {"\xF0\x9F\x98\x80", {1, 3}, "e", "e"},    // inside an emoji
  };
  for (const Case& c : cases) {
    Rope rope(c.text);
    replace(rope, c.range, c.with);
    EXPECT_EQ(rope.to_string(), c.expected) << c.text;
  }
}

TEST(RopeExtTest, InputEditPointsAtBothTexts) {
  const Rope before("ab\ncd");
  Rope after = before;
  // Replaces "b\nc" and gives "ax\n\nyzd". The new end is 1 + 5 = 6, on row 2, which starts at 4,
  // hence column 2. The old end 4 has to be looked up in the old text, where it is row 1, column
  // 1.
  after.replace(1, 4, "x\n\nyz");
  EXPECT_EQ(input_edit(before, after, 1, 4, 6),
            (InputEdit{1, 4, 6, TextPoint{0, 1}, TextPoint{1, 1}, TextPoint{2, 2}}));
}

// ---------------------------------------------------------------------------
// Byte ↔ UTF-16

TEST(RopeConversionTest, ByteAndUtf16Ranges) {
  struct Case {
    const char* text;
    ByteRange bytes;
    Utf16Range utf16;
  };
  const char* emoji = "a\xF0\x9F\x98\x80" "b";
  const Case to_utf16[] = {
      {emoji, {2, 5}, {1, 3}},  // 2 is inside the emoji
      {emoji, {0, 6}, {0, 4}},
      {emoji, {7, 9}, {4, 4}},  // past the end
      {emoji, {5, 1}, {3, 1}},  // reversed stays reversed
      {"\xC3\xA9\xE4\xB8\xAD" "x", {5, 6}, {2, 3}},  // é and a CJK character are one unit each
      {"a\r\nb", {2, 3}, {2, 3}},
  };
  for (const Case& c : to_utf16)
    EXPECT_EQ(range_to_utf16(Rope(c.text), c.bytes), c.utf16) << c.text << " " << c.bytes.start;
  // A table of its own, since the two directions are not inverses. Byte 2 inside the emoji becomes
  // unit 1, which leads back to byte 1, and unit 2 leads there as well.
  const Case from_utf16[] = {
      {emoji, {1, 5}, {2, 3}},  // 2 is the emoji's second unit
      {emoji, {0, 6}, {0, 99}},
      {emoji, {6, 6}, {4, 4}},
      {emoji, {5, 0}, {3, 0}},
      {"\xC3\xA9\xE4\xB8\xAD" "x", {2, 5}, {1, 2}},
      {"a\r\nb", {2, 2}, {2, 2}},  // between CR and LF stays there
  };
  for (const Case& c : from_utf16)
    EXPECT_EQ(range_from_utf16(Rope(c.text), c.utf16), c.bytes) << c.text << " " << c.utf16.start;
}

// ---------------------------------------------------------------------------
// The rope itself

// A text of several chunks mixing one- to four-byte characters, so that
// chunk edges fall next to every kind of character.
std::string mixed_text(std::size_t lines) {
  // The growing line numbers and the extra carriage return on every third line vary the line
  // length, so the wide characters drift against any fixed chunk size. With 1200 lines the text is
  // 23290 bytes, enough for every fixed offset used below.
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += "line " + std::to_string(i) + " \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" + (i % 3 == 0 ? "\r\n" : "\n");
  return text;
}

TEST(RopeTest, ChunksStayWholeAndWalksGoBothWays) {
  const std::string text = mixed_text(1200);
  const Rope rope(text);
  ASSERT_EQ(rope.invariant_violation(), "");
  EXPECT_EQ(rope.to_string(), text);
  EXPECT_EQ(rope.summary(), TextSummary::of(text));

  const Model model(text);
  for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{15001}, text.size()}) {
    // A fixed offset may fall inside a character, so it is moved to a boundary first; both halves
    // are then valid texts that can be compared character by character.
    offset = model.clip(offset, Bias::Left);
    std::string forward;
    Rope::Chunks chunks = rope.chunks_from(offset);
    while (const std::optional<std::string_view> piece = chunks.next())
      forward += *piece;
    EXPECT_EQ(forward, text.substr(offset));
    EXPECT_EQ(joined(rope.reversed_chunks_to(offset)), text.substr(0, offset));

    const std::vector<char32_t> after = chars_of(rope.chars_from(offset));
    const std::vector<char32_t> before = chars_of(rope.reversed_chars_to(offset));
    EXPECT_EQ(after.size(), model.chars_in(offset, text.size()));
    EXPECT_EQ(before.size(), model.chars_in(0, offset));
    std::string backwards;
    // The reversed walk delivered the last character first, so reading it from the back restores
    // the order of the text.
    for (auto c = before.rbegin(); c != before.rend(); ++c)
      backwards += encode(*c);
    EXPECT_EQ(backwards, text.substr(0, offset));
    std::string forwards;
    for (const char32_t c : after)
      forwards += encode(c);
    EXPECT_EQ(forwards, text.substr(offset));
  }

  // This slice does not clip, so both ends must be boundaries. In this text 1000 and 9000 fall on
  // ASCII characters; changing mixed_text can move a wide character onto them and make the slice
  // fatal.
  const Rope middle = rope.slice(1000, 9000);
  EXPECT_EQ(middle.to_string(), text.substr(1000, 8000));
  EXPECT_EQ(middle.invariant_violation(), "");
  EXPECT_EQ(rope.text_in(1000, 9000), text.substr(1000, 8000));
  EXPECT_TRUE(middle == Rope(text.substr(1000, 8000)));
  // Same length and the same number of characters and lines; only the last byte differs, "x" in
  // place of "e", so the comparison has to find the difference in the bytes.
  EXPECT_FALSE(middle == Rope(text.substr(1000, 7999) + "x"));
}

TEST(RopeTest, BrokenTextAndBadRangesAreBrokenInvariants) {
  Rope rope("a\xC3\xA9");
  // A lead byte alone, a continuation byte alone, an overlong form, an encoded surrogate, a value
  // above U+10FFFF, a three-byte character cut short, and a byte that UTF-8 never uses.
  const struct {
    const char* text;
  } broken[] = {{"\xC3"}, {"\x80"}, {"\xC0\xAF"}, {"\xED\xA0\x80"}, {"\xF4\x90\x80\x80"}, {"\xE4\xB8"}, {"\xFF"}};
  for (const auto& b : broken) {
    EXPECT_FATAL(rope.insert(0, b.text), "Rope: text is not valid UTF-8");
    EXPECT_FATAL(Rope{b.text}, "Rope: text is not valid UTF-8");
  }
  // The rope's own edits are strict where the free replace function clips. An insert is reported
  // as the empty replace range 2..2, and a reversed range below counts as outside the text.
  EXPECT_FATAL(rope.insert(2, "x"), "Rope: replace range 2..2 cuts a character");
  EXPECT_FATAL(rope.remove(1, 9), "Rope: replace range 1..9 is outside the text of 3 bytes");
  EXPECT_FATAL(rope.remove(2, 1), "Rope: replace range 2..1 is outside the text of 3 bytes");
  EXPECT_FATAL((void)rope.slice(0, 2), "Rope: slice range 0..2 cuts a character");
  EXPECT_EQ(rope.to_string(), "a\xC3\xA9");  // nothing lost
}

// ---------------------------------------------------------------------------
// Random edits against a plain string

void expect_same_answers(const Rope& rope, const Model& model, std::mt19937& random, const std::string& step) {
  // The whole text is compared before any single offset, so a wrong edit shows up here and not as
  // a puzzling mismatch in a lookup. A failed ASSERT leaves only this function; the caller has to
  // check for it.
  ASSERT_EQ(rope.invariant_violation(), "") << step;
  ASSERT_EQ(rope.to_string(), model.text) << step;
  ASSERT_EQ(rope.summary(), TextSummary::of(model.text)) << step;
  ASSERT_EQ(rope.line_count(), model.lines()) << step;
  const std::size_t len = model.text.size();
  std::uniform_int_distribution<std::size_t> any(0, len + 4);
  // A few characters each way from a boundary, across chunk edges too.
  const std::size_t from = model.clip(any(random), Bias::Left);
  Rope::Chars forwards = rope.chars_from(from);
  Rope::Chars backwards = rope.reversed_chars_to(from);
  std::string ahead;
  std::string behind;
  // Both walks are asked 40 times even when one has already run out at its end of the text, so
  // next must keep returning nothing there.
  for (int i = 0; i < 40; ++i) {
    if (const std::optional<char32_t> c = forwards.next())
      ahead += encode(*c);
    if (const std::optional<char32_t> c = backwards.next())
      behind.insert(0, encode(*c));
  }
  ASSERT_EQ(ahead, model.text.substr(from, forwards.offset() - from)) << step;
  ASSERT_EQ(behind, model.text.substr(backwards.offset(), from - backwards.offset())) << step;
  ASSERT_EQ(forwards.offset(), model.char_to_offset(model.chars[from] + 40)) << step;
  // The test before subtracting keeps the unsigned count from wrapping. With 25 characters before
  // the start, the walk back must stop at offset 0.
  ASSERT_EQ(backwards.offset(), model.char_to_offset(model.chars[from] >= 40 ? model.chars[from] - 40 : 0)) << step;
  for (int i = 0; i < 24; ++i) {
    // The exact end and an offset past it are tried on every call, since random picks in a long
    // text would rarely hit them.
    const std::size_t o = i == 0 ? len : i == 1 ? len + 3 : any(random);
    const std::string at = step + " offset " + std::to_string(o);
    ASSERT_EQ(clip_offset(rope, o, Bias::Left), model.clip(o, Bias::Left)) << at;
    ASSERT_EQ(clip_offset(rope, o, Bias::Right), model.clip(o, Bias::Right)) << at;
    ASSERT_EQ(offset_to_point(rope, o), model.point(o)) << at;
    ASSERT_EQ(offset_to_position(rope, o), model.position(o)) << at;
    ASSERT_EQ(offset_to_char_index(rope, o), model.chars_in(0, model.clip(o, Bias::Right))) << at;
    // The same number serves as a byte offset, a character index and, below, a UTF-16 index. A
    // text has no more characters or units than bytes, so large values also test the clamping of
    // those two.
    ASSERT_EQ(char_index_to_offset(rope, o), model.char_to_offset(o)) << at;
    ASSERT_EQ(rope.offset_to_utf16(o), o > len ? model.to_utf16(len) : model.to_utf16(o)) << at;
    ASSERT_EQ(rope.utf16_to_offset(o), model.from_utf16(o)) << at;
    // The modulus goes two beyond the number of lines, so rows that do not exist come up too.
    const std::size_t row = o % (model.lines() + 2);
    const std::string line = row < model.lines() ? model.text.substr(model.line_start(row),
                                                                     model.line_end(row) - model.line_start(row))
                                                 : std::string();
    ASSERT_EQ(slice_line(rope, row).to_string(), line) << at;
    ASSERT_EQ(line_end_offset(rope, row), model.line_end(row)) << at;
    // Columns 0 to 6 fall inside longer lines and past the end of short ones.
    const Position position{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(o % 7)};
    ASSERT_EQ(position_to_offset(rope, position), model.from_position(position)) << at;
    const auto word = word_range(rope, o);
    if (o >= len) {
      ASSERT_EQ(word, std::nullopt) << at;
    } else if (word) {
      // The word holds the clipped offset and ends at non-word characters:
      // an ASCII letter never sits just outside it.
      const std::size_t p = model.clip(o, Bias::Left);
      // Both ends are inclusive, because a word that ends exactly at the clipped offset counts as
      // well.
      ASSERT_LE(word->start, p) << at;
      ASSERT_GE(word->end, p) << at;
      ASSERT_TRUE(model.boundary(word->start) && model.boundary(word->end)) << at;
      if (word->start > 0) {
        // The cast matters: passing a negative char to std::isalnum is undefined, and the bytes of
        // multi-byte characters are negative where char is signed.
        ASSERT_FALSE(std::isalnum(static_cast<unsigned char>(model.text[word->start - 1]))) << at;
      }
      if (word->end < len) {
        ASSERT_FALSE(std::isalnum(static_cast<unsigned char>(model.text[word->end]))) << at;
      }
    }
  }
}

// Copies share a stamp and compare equal without a look at their bytes;
// every edit, slice and construction takes a new one, and a moved-from
// rope, being empty, must not keep the stamp of the text it gave away.
TEST(RopeTest, EqualityByStampAndByBytes) {
  const Rope a("same text");
  Rope copy = a;
  EXPECT_EQ(copy, a);
  EXPECT_EQ(Rope("same text"), a) << "another stamp, the same bytes";
  copy.replace(0, 4, "SAME");
  EXPECT_NE(copy, a) << "an edit takes a new stamp";
  // Changing the text back does not bring the old stamp back, so this equality has to come from
  // the bytes.
  copy.replace(0, 4, "same");
  EXPECT_EQ(copy, a);
  copy = a;
  Rope moved = std::move(copy);
  EXPECT_EQ(moved, a);
  EXPECT_TRUE(copy.is_empty());
  EXPECT_NE(copy, a) << "the moved-from rope is empty";
  EXPECT_EQ(copy, Rope());
  Rope assigned;
  // Move assignment is checked apart from the move construction above, since each has to leave its
  // source empty with a stamp that no longer matches.
  assigned = std::move(moved);
  EXPECT_EQ(assigned, a);
  EXPECT_NE(moved, a);
  EXPECT_EQ(a.slice(0, 4), Rope("same"));
  EXPECT_NE(a.slice(0, 4), a);
}

TEST(RopeTest, RandomEditsMatchAPlainString) {
  // Each piece is complete UTF-8, so any sequence of them is valid text; broken characters can
  // only be asked for through the edit ranges.
  const std::vector<std::string> pieces = {
      "a", "word", " ", "_", "42", "\n", "\r\n", "\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80",
      "e\xCC\x81",  // e and a combining acute accent
      ".",
  };
  // The fixed seed makes a failing step repeatable. The checks draw from the same generator, so
  // adding or removing a single draw there changes every later edit.
  std::mt19937 random(20260);
  auto random_text = [&](std::size_t pieces_count) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (std::size_t i = 0; i < pieces_count; ++i)
      text += pieces[pick(random)];
    return text;
  };

  Model model(random_text(6000));
  Rope rope(model.text);
  const std::string first_text = model.text;
  // Copied before the first edit and compared at the end, to show that edits to one rope do not
  // reach its copies.
  const Rope snapshot = rope;
  expect_same_answers(rope, model, random, "start");

  for (int step = 0; step < 200; ++step) {
    const std::size_t len = model.text.size();
    std::uniform_int_distribution<std::size_t> any(0, len + 2);
    std::size_t start = any(random);
    // About a quarter of the ranges are empty, which makes them insertions; the others span up to
    // 39 bytes. Both ends may lie up to two bytes past the text or inside a character.
    std::size_t end = random() % 4 == 0 ? start : std::min(len + 2, start + random() % 40);
    if (random() % 10 == 0)
      end = std::min(len + 2, start + random() % 3000);  // long removals across chunks
    // About one edit in ten adds 800 pieces, the rest 0 to 5. Zero pieces give empty text, so the
    // edit is a plain removal.
    const std::size_t size = random() % 10 == 0 ? 800 : random() % 6;
    const std::string text = random_text(size);

    replace(rope, {start, end}, text);
    // Repeats on the plain string the widening that replace does on the rope. Both ends must be
    // clipped before the text changes, because clip reads tables that describe the old text.
    // Taking the larger value keeps to - from from wrapping.
    const std::size_t from = model.clip(start, Bias::Left);
    const std::size_t to = std::max(from, model.clip(end, Bias::Right));
    model.text.replace(from, to - from, text);
    model.reindex();

    expect_same_answers(rope, model, random, "step " + std::to_string(step));
    // Without this the loop would go on with a rope and a model that already differ, and each
    // later step would report the same failure again.
    if (HasFatalFailure())
      return;
  }
  EXPECT_EQ(snapshot.to_string(), first_text);
  EXPECT_EQ(snapshot.invariant_violation(), "");
}

}  // namespace
}  // namespace fendrel_base::input
