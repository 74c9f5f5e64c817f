// Source segments of the markdown reader: aligning shown text with its
// source (soft and hard breaks, escapes, character references, skipped
// markup, missing characters), the source of code, inline nodes made from
// parsed nodes, moving the positions of a partial parse, the reference
// reader and the named reference table.
#include "fendrel_base/text/format/markdown_segments.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/text/format/entities.h"

namespace fendrel_base::text::markdown_segments_test {
namespace {

using namespace std::string_view_literals;
namespace cmark = format::cmark;
namespace markdown = format::markdown;
namespace entities = format::entities;

// "text start-end:source start-end", one per segment, space separated: a
// failure shows the whole list.
std::string describe(std::vector<SourceSegment> const& segments) {
  // An empty list gives an empty string, which is why the tables below write "" where nothing may
  // map.
  std::string out;
  for (SourceSegment const& segment : segments) {
    if (!out.empty())
      out += ' ';
    // Both ranges are printed as half-open byte offsets, so "1-3:2-4" pairs text bytes 1 and 2
    // with source bytes 2 and 3. The two ranges may differ in length, as for an escape or a
    // character reference.
    out += std::to_string(segment.text.start) + "-" + std::to_string(segment.text.end) + ":" +
           std::to_string(segment.source.start) + "-" + std::to_string(segment.source.end);
  }
  return out;
}

// One row of the alignment table. Offsets in the expected list count UTF-8 bytes, not characters.
struct AlignCase {
  const char* why;
  std::string_view source;
  std::string_view text;
  // Added to source offsets alone. With base 100, "abc" over "abc" gives 0-3:100-103, while the
  // text range still starts at 0.
  std::size_t base;
  // Whether character references count as the characters they stand for. When false, "&amp;" in
  // the source is five plain bytes and matches a shown "&amp;" as 0-5:0-5.
  bool decode;
  std::string_view segments;
};

// Neighbouring bytes that map one to one share a segment, and a piece whose source has another
// length gets its own. For "a\*b" shown as "a*b" that is 0-1:0-1, then 1-2:1-3 for the two source
// bytes of the escape, then 2-3:3-4. A soft break written as a lone line feed is one byte on both
// sides, so it joins what follows: "a \nb" gives 1-3:2-4, with the blank at source byte 1 left in
// the gap.
TEST(MarkdownSegmentsTest, AlignsShownTextWithItsSource) {
  // The search through the source moves forward only. In "Zbab" over "a*b", Z is missing and
  // leaves the cursor alone, the first b matches source byte 2, and the later a and b then find
  // nothing after it, so the result is the single segment 1-2:2-3.
  const AlignCase cases[] = {
      {"empty text", "abc", "", 0, true, ""},
      {"plain text is one segment, base added", "abc", "abc", 100, true, "0-3:100-103"},
      {"soft break shown as a space maps to the line ending past the blank before it", "a \nb", "a b", 0, true,
       "0-1:0-1 1-3:2-4"},
      {"CRLF soft break takes both bytes and cannot be extended", "a\r\nb", "a b", 0, true,
       "0-1:0-1 1-2:1-3 2-3:3-4"},
      {"tabs and spaces before a soft break are skipped", "a \t \nb", "a b", 0, true, "0-1:0-1 1-3:4-6"},
      {"a space not before a line ending maps by itself", "a  b", "a b", 0, true, "0-2:0-2 2-3:3-4"},
      {"escaped star maps to the backslash and itself", "a\\*b", "a*b", 0, true, "0-1:0-1 1-2:1-3 2-3:3-4"},
      {"escaped backslash", "\\\\", "\\", 0, true, "0-1:0-2"},
      {"a backslash before a letter is its own character", "\\x", "\\x", 0, true, "0-2:0-2"},
      {"references decoded one after another", "&lt;&amp;&gt;", "<&>", 0, true, "0-1:0-4 1-2:4-9 2-3:9-13"},
      {"numeric references", "&#35;&#x41;&#X42;", "#AB", 5, true, "0-1:5-10 1-2:10-16 2-3:16-22"},
      {"a named reference of two characters", "&NotEqualTilde;", "\u2242\u0338", 0, true, "0-5:0-15"},
      {"references left as written without decoding", "&amp;", "&amp;", 0, false, "0-5:0-5"},
      {"a reference whose text does not come next is read as characters", "&amp;", "&amp;", 0, true,
       "0-1:0-5"},
      {"an unknown name is plain text", "&bogus; x", "&bogus; x", 0, true, "0-9:0-9"},
      {"a reference without its semicolon is plain text", "&amp x", "&amp x", 0, true, "0-6:0-6"},
      {"a lone ampersand at the end", "a&", "a&", 0, true, "0-2:0-2"},
      {"skipped markup falls into the gaps", "**a** [b](u)", "a b", 0, true, "0-1:2-3 1-2:5-6 2-3:7-8"},
      {"a multi-byte character inside markup", "*\xC3\xA9*", "\xC3\xA9", 0, true, "0-2:1-3"},
      {"a character missing from the source is skipped, the rest still maps", "abc", "axc", 0, true,
       "0-1:0-1 2-3:2-3"},
      {"a character only before the cursor is not found again", "a*b", "Zbab", 0, true, "1-2:2-3"},
      {"hard break of two spaces maps to all three bytes", "  \n", "\n", 7, true, "0-1:7-10"},
      {"hard break of a backslash", "\\\n", "\n", 0, true, "0-1:0-2"},
      {"only the last line's line feed takes the rest of the source", "a\nb  \n", "a\nb\n", 0, true,
       "0-3:0-3 3-4:3-6"},
      {"a line feed on the last line that is the whole source", "\n", "\n", 0, true, "0-1:0-1"},
      {"no source at all", "", "abc", 0, true, ""},
      {"bytes that are not UTF-8 in the source", "a\xFF\xC3(b", "ab", 0, true, "0-1:0-1 1-2:4-5"},
      {"bytes that are not UTF-8 in the text map byte for byte", "x\xE2\x82\xACy\xE2", "\xE2y\xE2", 0, true,
       "0-1:1-2 1-3:4-6"},
  };
  // Expectations that do not stop the test let the remaining rows run after a failure, with the
  // row's reason printed to tell them apart.
  for (AlignCase const& c : cases) {
    EXPECT_EQ(describe(markdown::aligned_source_segments(c.source, c.text, c.base, c.decode)), c.segments)
        << c.why;
  }
}

// Most of the text is missing from the source, so the searches after the
// first miss go through the character index; multi-byte characters, a
// character that is never found and markup between the found ones.
TEST(MarkdownSegmentsTest, StaysCorrectWhenMuchOfTheTextIsMissing) {
  // Large enough that a wrong cursor after a miss would show up in later segments. Each unit adds
  // two found characters and one missing one, so 600 segments are expected.
  constexpr std::size_t units = 300;
  std::string source;
  std::string text = "\xE2\x82\xAC";  // "€", in no source unit
  std::vector<SourceSegment> expected;
  for (std::size_t i = 0; i < units; ++i) {
    source += "\xC3\xA9*b_";             // "é*b_", five bytes
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xAC escape.
    text += "\xC3\xA9\xE2\x82\xAC" "b";  // "é€b", six bytes
    // Text starts with the three bytes of the euro sign, and units take six bytes in the text
    // against five in the source. For i = 1 the text unit starts at 9 and the source unit at 5,
    // giving 9-11:5-7 for "é" and 14-15:8-9 for "b".
    std::size_t at = 3 + 6 * i;
    std::size_t from = 5 * i;
    expected.push_back({{at, at + 2}, {from, from + 2}});
    // "b" cannot join the "é" before it, since the euro sign lies between them in the text and the
    // star in the source. It cannot join the next "é" either: those touch in the text, but the
    // underscore separates them in the source.
    expected.push_back({{at + 5, at + 6}, {from + 3, from + 4}});
  }
  // Past the end of the source, nothing more maps.
  text += "\xC3\xA9" "b";
  std::vector<SourceSegment> segments = markdown::aligned_source_segments(source, text, 0, true);
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(segments.size(), expected.size());
  for (std::size_t i = 0; i < segments.size(); ++i)
    ASSERT_EQ(describe({segments[i]}), describe({expected[i]})) << "segment " << i;
}

// Segments of any bytes lie in order within the text and the source: text
// ranges and source ranges never empty, never overlapping, both increasing.
TEST(MarkdownSegmentsTest, AnyBytesGiveOrderedSegmentsInRange) {
  // Chosen so that random joins form the special cases: "&" with "amp;" makes a named reference,
  // "&", "#", "x", "1", ";" a numeric one, "\r" with "\n" a CRLF, and a backslash before "*" an
  // escape. The single bytes FF and 80 are not valid UTF-8 by themselves.
  constexpr std::string_view pieces[] = {"a", "b", " ", "\t", "\n", "\r", "\\", "&", ";", "#", "x", "1",
                                         "amp;", "*", "`", "~", "\xC3\xA9", "\xE2\x82\xAC", "\xFF", "\x80"};
  // A fixed seed repeats the same inputs from run to run with a given standard library. The draws
  // share this one engine, so adding or reordering a draw changes the inputs of later rounds.
  std::mt19937 random(71);
  // The count is in pieces, not bytes: 24 pieces can be up to 96 bytes long. Zero gives an empty
  // string.
  auto make = [&](std::size_t count) {
    std::string out;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (std::size_t i = 0; i < count; ++i)
      out += pieces[pick(random)];
    return out;
  };
  // The lower bound of 0 brings in empty sources and empty texts as well.
  std::uniform_int_distribution<std::size_t> length(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string source = make(length(random));
    std::string text = make(length(random));
    bool decode = round % 2 == 0;
    // Starting far from 0 exposes a segment whose source offsets lack the base, since source_end
    // below begins at 1000 and would reject it.
    constexpr std::size_t base = 1000;
    std::vector<SourceSegment> segments = markdown::aligned_source_segments(source, text, base, decode);
    std::size_t text_end = 0;
    std::size_t source_end = base;
    for (SourceSegment const& segment : segments) {
      ASSERT_LT(segment.text.start, segment.text.end) << describe(segments);
      ASSERT_LT(segment.source.start, segment.source.end) << describe(segments);
      // Less-or-equal lets a segment start exactly where the last one ended, so touching ranges
      // pass and overlapping ones fail.
      ASSERT_LE(text_end, segment.text.start) << describe(segments);
      ASSERT_LE(source_end, segment.source.start) << describe(segments);
      text_end = segment.text.end;
      source_end = segment.source.end;
    }
    // As the ranges increase, checking the end of the last segment bounds those before it too.
    ASSERT_LE(text_end, text.size()) << describe(segments);
    ASSERT_LE(source_end, base + source.size()) << describe(segments);

    // Code: any span over the same bytes, as a tail read from 3 on.
    std::uniform_int_distribution<std::size_t> offset(0, source.size() + 6);
    // With the tail starting at 3, the valid offsets run from 3 to size + 3. Drawing from 0 to
    // size + 6 therefore also gives spans that begin before the tail, run past its end, or end
    // before they start. The braces fix the order of the two draws.
    Span span{offset(random), offset(random)};
    std::vector<SourceSegment> code = markdown::code_source_segments(source, text, span, 3);
    // An unusable span may give an empty list, which passes here; what is checked is that no
    // segment leaves the span.
    for (SourceSegment const& segment : code) {
      ASSERT_GE(segment.source.start, span.start) << describe(code);
      ASSERT_LE(segment.source.end, span.end) << describe(code);
    }
  }
}

// One row of the code table, where the code is the block's content without its fences, dollar
// lines or indentation.
struct CodeCase {
  const char* why;
  std::string_view text;
  std::string_view code;
  // Range of the whole block, fences included, in document offsets and not in offsets of the text
  // above. Without a span nothing maps.
  std::optional<Span> span;
  // Document offset of the first byte of the text. For the tail "456789```js\nx\n```" with base 4,
  // the span 10-21 covers its bytes 6 to 17; "x" is at byte 12 of the tail and so maps to 16-17,
  // the same result as when the whole document is given.
  std::size_t base;
  std::string_view segments;
};

TEST(MarkdownSegmentsTest, MapsCodeWithoutItsFences) {
  const CodeCase cases[] = {
      {"closed backtick fence at document offset 10", "0123456789```js\nx\n```", "x", Span{10, 21}, 0,
       "0-1:16-17"},
      {"the same block read as a tail starting at 4", "456789```js\nx\n```", "x", Span{10, 21}, 4, "0-1:16-17"},
      {"unclosed fence runs to the end", "```\nx\ny", "x\ny", Span{0, 7}, 0, "0-3:4-7"},
      {"a shorter closing line is no closing fence", "````\nx\n```", "x\n```", Span{0, 10}, 0, "0-5:5-10"},
      {"a longer closing fence closes", "```\nx\n`````", "x", Span{0, 11}, 0, "0-1:4-5"},
      {"tilde fence", "~~~\na\n~~~", "a", Span{0, 9}, 0, "0-1:4-5"},
      {"backticks do not close a tilde fence", "~~~\na\n```", "a\n```", Span{0, 9}, 0, "0-5:4-9"},
      {"indented fences", "  ```\nx\n  ```", "x", Span{0, 13}, 0, "0-1:6-7"},
      {"a fence line alone", "```", "", Span{0, 3}, 0, ""},
      {"indented code maps past the indentation", "    x\n    y", "x\ny", Span{0, 11}, 0, "0-2:4-6 2-3:10-11"},
      {"math block maps past its dollar lines", "$$\nx\n$$", "x", Span{0, 7}, 0, "0-1:3-4"},
      {"code span", "a `x` b", "x", Span{2, 5}, 0, "0-1:3-4"},
      {"references in code are not decoded", "```\n&amp;\n```", "&amp;", Span{0, 13}, 0, "0-5:4-9"},
      {"no span", "x", "x", std::nullopt, 0, ""},
      {"span past the text", "```\nx\n```", "x", Span{0, 100}, 0, ""},
      {"span before the base offset", "x", "x", Span{2, 3}, 5, ""},
      {"span ending before it starts", "abc", "b", Span{2, 1}, 0, ""},
      {"span inside a character", "\xC3\xA9", "\xC3\xA9", Span{1, 2}, 0, ""},
  };
  for (CodeCase const& c : cases)
    EXPECT_EQ(describe(markdown::code_source_segments(c.text, c.code, c.span, c.base)), c.segments) << c.why;
}

cmark::Node positioned(cmark::NodeKind kind, std::size_t start, std::size_t end) {
  cmark::Node node(kind);
  node.position = cmark::Position{{1, static_cast<std::uint32_t>(start + 1), start},
                                  {1, static_cast<std::uint32_t>(end + 1), end}};
  return node;
}

TEST(MarkdownSegmentsTest, MapsParsedInlineNodes) {
  struct ParsedCase {
    const char* why;
    std::string_view markdown;
    // Index among the paragraph's children. In "x *y*\nz" the children are text, emphasis and
    // text, so 2 is the text that begins at the line feed.
    std::size_t child;
    std::string_view shown;
    std::string_view segments;
  };
  const ParsedCase parsed[] = {
      {"an escaped text node with a reference, at base 100", "\\*not* &amp; x", 0, "*not* & x",
       "0-1:100-102 1-6:102-107 6-7:107-112 7-9:112-114"},
      {"a text node after emphasis that starts with a soft break", "x *y*\nz", 2, " z", "0-2:105-107"},
  };
  for (ParsedCase const& c : parsed) {
    auto root = cmark::parse(c.markdown);
    ASSERT_TRUE(root.has_value()) << c.why;
    // Each input must parse to a single paragraph, as the inline nodes are taken from the first
    // child of the root.
    ASSERT_EQ(root->children.size(), 1u) << c.why;
    cmark::Node const& paragraph = root->children[0];
    ASSERT_GT(paragraph.children.size(), c.child) << c.why;
    // Base 100 shifts the segments while the node's own offsets still index the markdown from 0:
    // the last text of "x *y*\nz" spans 5 to 7 and comes out as 105-107.
    InlineNode node = markdown::mapped_inline(c.markdown, std::string(c.shown), paragraph.children[c.child], 100);
    EXPECT_EQ(node.text.view(), c.shown) << c.why;
    EXPECT_TRUE(node.marks.empty()) << c.why;
    EXPECT_EQ(describe(node.segments), c.segments) << c.why;
  }

  // Nodes made by hand, for what the parser does not give.
  struct MadeCase {
    // The shown text is "*a" for all rows and the base is 0. A position that is missing, reversed,
    // past the end or inside a character must leave the text intact and the segments empty.
    const char* why;
    std::string_view text;
    cmark::NodeKind kind;
    // Start and end offsets; none for a node without a position.
    std::optional<std::pair<std::size_t, std::size_t>> range;
    std::string_view segments;
  };
  const MadeCase made[] = {
      {"a text node after its escaping backslash takes the backslash", "\\*a", cmark::NodeKind::Text,
       std::pair{1, 3}, "0-2:0-3"},
      {"other kinds leave the backslash out", "\\*a", cmark::NodeKind::InlineMath, std::pair{1, 3}, "0-2:1-3"},
      {"no position", "*a", cmark::NodeKind::Text, std::nullopt, ""},
      {"end before start", "*a", cmark::NodeKind::Text, std::pair{2, 0}, ""},
      {"end past the text", "*a", cmark::NodeKind::Text, std::pair{0, 9}, ""},
      {"start inside a character", "\xC3\xA9*a", cmark::NodeKind::Text, std::pair{1, 4}, ""},
  };
  for (MadeCase const& c : made) {
    // A node built from its kind alone has no position, which is what the row without a range
    // relies on.
    cmark::Node source_node(c.kind);
    if (c.range)
      source_node = positioned(c.kind, c.range->first, c.range->second);
    InlineNode node = markdown::mapped_inline(c.text, "*a", source_node, 0);
    EXPECT_EQ(node.text.view(), "*a") << c.why;
    EXPECT_EQ(describe(node.segments), c.segments) << c.why;
  }
}

// Kind and both points of every node, one line each in tree order, nested
// by two spaces.
std::string positions(cmark::Node const& node, int depth = 0) {
  std::string out(static_cast<std::size_t>(depth) * 2, ' ');
  out += cmark::kind_name(node.kind);
  // An unplaced node prints its kind alone, so the expected tree can tell it from one placed at
  // the start.
  if (node.position) {
    auto point = [](cmark::Point p) {
      return std::to_string(p.line) + ":" + std::to_string(p.column) + "@" + std::to_string(p.offset);
    };
    out += " " + point(node.position->start) + " " + point(node.position->end);
  }
  out += "\n";
  // Recursive, and so meant for small trees; the deep tree further down is checked through its
  // innermost node instead.
  for (cmark::Node const& child : node.children)
    out += positions(child, depth + 1);
  return out;
}

TEST(MarkdownSegmentsTest, ShiftsPositionsOfAPartialParse) {
  auto root = cmark::parse("x *y*\nz");
  ASSERT_TRUE(root.has_value());
  // A node the parser did not place stays unplaced.
  root->children[0].children.emplace_back(cmark::NodeKind::Text);
  markdown::shift_positions(*root, cmark::Point{3, 5, 40});
  // Line 1 moves to line 3 and right by four columns; line 2 becomes line 4
  // with its columns as they were.
  EXPECT_EQ(positions(*root),
            "root 3:5@40 4:2@47\n"
            "  paragraph 3:5@40 4:2@47\n"
            "    text 3:5@40 3:7@42\n"
            "    emphasis 3:7@42 3:10@45\n"
            "      text 3:8@43 3:9@44\n"
            "    text 3:10@45 4:2@47\n"
            "    text\n");

  // Deep nesting is walked without recursion; values past 32 bits clamp.
  constexpr std::size_t depth = 100000;
  cmark::Node deep = positioned(cmark::NodeKind::Strong, 0, 1);
  cmark::Node* innermost = &deep;
  for (std::size_t i = 0; i < depth; ++i) {
    innermost->children.push_back(positioned(cmark::NodeKind::Emphasis, 0, 1));
    // The pointer stays valid because a node's child list receives one element, before the pointer
    // to that element is taken, and does not grow again.
    innermost = &innermost->children.back();
  }
  markdown::shift_positions(deep, cmark::Point{0xFFFFFFFF, 0xFFFFFFFF, 7});
  ASSERT_TRUE(innermost->position.has_value());
  // Line and column 1 plus 0xFFFFFFFF minus 1 still fit exactly, so the start reaches the limit
  // without clamping.
  EXPECT_EQ(innermost->position->start, (cmark::Point{0xFFFFFFFF, 0xFFFFFFFF, 7}));
  // The end column is 2, and 2 + 0xFFFFFFFF - 1 is one past 32 bits; it must stay at the maximum
  // and not wrap to 0. The offset is not clamped and becomes 1 + 7 = 8.
  EXPECT_EQ(innermost->position->end, (cmark::Point{0xFFFFFFFF, 0xFFFFFFFF, 8}));
}

TEST(MarkdownSegmentsTest, ReadsCharacterReferences) {
  struct ReferenceCase {
    const char* why;
    std::string_view source;
    std::size_t at;
    // Source bytes taken, counting the ampersand and the semicolon: 5 for "&amp;". Zero means that
    // no reference starts at that offset, including an offset past the end.
    std::size_t length;
    std::string_view decoded;
  };
  // The numeric limits are tested on both sides: 10FFFF is accepted and 110000 refused. 4294967296
  // is 2 to the power 32 and would wrap to 0 in 32-bit arithmetic, while 4294967295 fits and has
  // to fail the range check. 57343 is hex DFFF, the last surrogate.
  const ReferenceCase cases[] = {
      {"named", "&amp;", 0, 5, "&"},
      {"named, inside text", "x&lt;y", 1, 4, "<"},
      {"names are case-sensitive", "&AMP;", 0, 5, "&"},
      {"no such name in another case", "&Amp;", 0, 0, ""},
      {"named, two characters", "&NotEqualTilde;", 0, 15, "\u2242\u0338"},
      {"decimal", "&#35;", 0, 5, "#"},
      {"decimal with leading zeros", "&#0065;", 0, 7, "A"},
      {"hexadecimal, four bytes of UTF-8", "&#x1F600;", 0, 9, "\U0001F600"},
      {"hexadecimal with a capital X", "&#X41;", 0, 6, "A"},
      {"the last scalar value", "&#x10FFFF;", 0, 10, "\U0010FFFF"},
      {"a sign is no digit", "&#+35;", 0, 0, ""},
      {"a sign in hex", "&#x+41;", 0, 0, ""},
      {"past 32 bits", "&#4294967296;", 0, 0, ""},
      {"32 bits but past the last scalar value", "&#4294967295;", 0, 0, ""},
      {"past the last scalar value in hex", "&#x110000;", 0, 0, ""},
      {"a surrogate in hex", "&#xD800;", 0, 0, ""},
      {"a surrogate in decimal", "&#57343;", 0, 0, ""},
      {"no digits", "&#;", 0, 0, ""},
      {"no hex digits", "&#x;", 0, 0, ""},
      {"a letter among decimal digits", "&#12a;", 0, 0, ""},
      {"not a hex digit", "&#xG1;", 0, 0, ""},
      {"no semicolon", "&amp", 0, 0, ""},
      {"a space before the semicolon", "&amp ;", 0, 0, ""},
      {"unknown name", "&bogus;", 0, 0, ""},
      {"nothing after the ampersand", "&;", 0, 0, ""},
      {"no ampersand", "amp;", 0, 0, ""},
      {"offset past the end", "&amp;", 9, 0, ""},
  };
  for (ReferenceCase const& c : cases) {
    // Filled beforehand so that a refused reference has to clear the output; leaving it untouched
    // would fail the comparison with the empty string.
    std::string decoded = "stale";
    EXPECT_EQ(markdown::character_reference(c.source, c.at, decoded), c.length) << c.why;
    EXPECT_EQ(decoded, c.decoded) << c.why;
  }
}

TEST(MarkdownSegmentsTest, LooksUpNamedReferences) {
  struct LookupCase {
    // The name as written after the ampersand, with its semicolon, which is part of the key:
    // "amp;" is found and "amp" is not.
    std::string_view name;
    std::optional<std::string_view> value;
  };
  // Both ends of the sorted names are tried from inside and outside: "AAAA;" sorts before "AElig;"
  // and "zzzz;" after "zwnj;". A name one letter longer than the longest entry must miss too.
  const LookupCase cases[] = {
      {"amp;", "&"},
      {"NotEqualTilde;", "\u2242\u0338"},
      {"AElig;", "\u00C6"},  // the first name in order
      {"zwnj;", "\u200C"},   // the last
      {"CounterClockwiseContourIntegral;", "\u2233"},  // the longest
      {"nbsp;", "\u00A0"},
      {"amp", std::nullopt},  // legacy form without ";"
      {"", std::nullopt},
      {";", std::nullopt},
      {"notanentity;", std::nullopt},
      {"zzzz;", std::nullopt},
      {"AAAA;", std::nullopt},
      {"CounterClockwiseContourIntegralX;", std::nullopt},
  };
  for (LookupCase const& c : cases)
    EXPECT_EQ(entities::lookup(c.name), c.value) << c.name;
}

}  // namespace
}  // namespace fendrel_base::text::markdown_segments_test
