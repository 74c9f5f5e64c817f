// The markdown adapter: kinds, fields and byte spans of the tree it makes,
// the gaps it fills in cmark-gfm's tree, and hostile input.
#include "fendrel_base/text/format/cmark_adapter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace cmark = fendrel_base::text::format::cmark;
using cmark::Node;
using cmark::NodeKind;

// Only line ends, tabs and quotes are escaped. Backslashes and multi-byte characters pass through
// as they are, so the value \frac{a}{b} appears in an outline with single backslashes.
void quote_into(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  out += '"';
}

// One line per node: kind, byte span, and the fields its kind uses;
// children indented below. Walks with a stack like the adapter does.
std::string outline(Node const& root, bool with_root = false) {
  std::string out;
  struct Item {
    Node const* node;
    int depth;
  };
  // Holds pointers into the tree, which must stay unchanged and alive until the walk is done.
  std::vector<Item> pending;
  if (with_root) {
    pending.push_back({&root, 0});
  } else {
    // Pushed in reverse, because the stack gives back the last one first; this way the first child
    // is written first.
    for (auto child = root.children.rbegin(); child != root.children.rend(); ++child)
      pending.push_back({&*child, 0});
  }
  while (!pending.empty()) {
    // Copied before the pop, which destroys the element on the stack.
    Item item = pending.back();
    pending.pop_back();
    Node const& node = *item.node;
    out.append(static_cast<std::size_t>(item.depth) * 2, ' ');
    out += cmark::kind_name(node.kind);
    // Offsets are bytes into the source and the end is excluded. A node without a position, such
    // as a cell added to fill a short row, prints its kind alone, so a position that goes missing
    // shows up as a difference.
    if (node.position)
      out += " " + std::to_string(node.position->start.offset) + "-" + std::to_string(node.position->end.offset);
    // These kinds print their value even when it is empty, as a pair of quotes. A value set on
    // another kind would not show in the outline.
    bool has_value = node.kind == NodeKind::Text || node.kind == NodeKind::InlineCode ||
                     node.kind == NodeKind::InlineMath || node.kind == NodeKind::Code || node.kind == NodeKind::Math ||
                     node.kind == NodeKind::Html || node.kind == NodeKind::Yaml || node.kind == NodeKind::Toml ||
                     node.kind == NodeKind::MdxFlowExpression || node.kind == NodeKind::MdxTextExpression;
    if (has_value) {
      out += ' ';
      quote_into(out, node.value);
    }
    // Plain string fields print only when they hold something, while the optional ones below print
    // whenever they are set, so an empty title still differs from no title.
    if (!node.attributes().url.empty())
      out += " url=" + node.attributes().url;
    // Fields are written without quotes or escapes. A title that spans lines breaks the outline's
    // line too, which is why some expected texts have "title=multi" followed by a line that starts
    // with "line".
    if (node.attributes().title)
      out += " title=" + *node.attributes().title;
    if (!node.attributes().alt.empty())
      out += " alt=" + node.attributes().alt;
    if (!node.attributes().identifier.empty())
      out += " id=" + node.attributes().identifier;
    if (node.attributes().label)
      out += " label=" + *node.attributes().label;
    if (node.attributes().lang)
      out += " lang=" + *node.attributes().lang;
    if (node.attributes().meta)
      out += " meta=" + *node.attributes().meta;
    if (!node.attributes().name.empty())
      out += " name=" + node.attributes().name;
    if (node.depth != 0)
      out += " depth=" + std::to_string(node.depth);
    if (node.ordered)
      out += " ordered";
    if (node.start)
      out += " start=" + std::to_string(*node.start);
    if (node.spread)
      out += " spread";
    // Three states: an item without a task box prints nothing, while one with a box prints whether
    // it is ticked.
    if (node.checked)
      out += *node.checked ? " checked" : " unchecked";
    if (!node.attributes().align.empty()) {
      out += " align=";
      // One letter for each column, so "lr" means two columns, left then right; a dash is a column
      // with no alignment given.
      for (cmark::Align a : node.attributes().align)
        out += a == cmark::Align::Left ? 'l' : a == cmark::Align::Center ? 'c' : a == cmark::Align::Right ? 'r' : '-';
    }
    out += '\n';
    // The children go on top of the node's later siblings, so a whole subtree is written before
    // the next sibling.
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      pending.push_back({&*child, item.depth + 1});
  }
  return out;
}

// A function that returns a value cannot use ASSERT, so a failed parse is recorded as a test
// failure and an empty node returned. Callers that index into children therefore check their
// number with ASSERT first.
Node parsed(std::string_view text, cmark::Options const& options = {}) {
  auto result = cmark::parse(text, options);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? std::move(*result) : Node();
}

// The views point at string literals, which live as long as the program. A view made from a
// literal ends at its first NUL, so input holding one cannot be a case here; such tests build a
// std::string with a length.
struct OutlineCase {
  std::string_view markdown;
  std::string_view expected;
  std::string_view why;
};

void expect_outlines(std::vector<OutlineCase> const& cases, cmark::Options const& options = {}) {
  for (OutlineCase const& c : cases) {
    // Adds the reason to any failure inside the loop body, including a failed parse reported by
    // parsed(). The checks are EXPECTs, so the remaining cases still run.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(outline(parsed(c.markdown, options)), c.expected);
  }
}

}  // namespace
namespace {

// A container's span covers its markers and its content's span does not: "# Title #" is 9 bytes,
// so the heading is 0-9, while its text covers only 2-7.
TEST(CmarkAdapterTest, BlockKindsAndSpans) {
  // To check a span, add up the lines with their line feeds. In the math case closed by a longer
  // run, "$$\n" ends at 3, "x\n" at 5, the two blank lines at 7, "y\n" at 9 and "$$$" at 12, so
  // the block is 0-12 and "z" is 13-14. A table's delimiter row lies inside the table's span but
  // gets no tableRow: in the last case the rows are 0-9 and 20-25, with bytes 10-19 between them.
  expect_outlines({
      {"# Title #", "heading 0-9 depth=1\n  text 2-7 \"Title\"\n", "an ATX heading ends after its closing run"},
      {"Setext\n===", "heading 0-10 depth=1\n  text 0-6 \"Setext\"\n", "a setext heading takes its underline"},
      {"***", "thematicBreak 0-3\n", "thematic break"},
      {"> ```\n> x\ny\n", "blockquote 0-9\n  code 2-9 \"x\"\nparagraph 10-11\n  text 10-11 \"y\"\n",
       "fenced code ends with the quote around it"},
      {"> a\n> b", "blockquote 0-7\n  paragraph 2-7\n    text 2-7 \"a\\nb\"\n",
       "a soft break joins the text across the quote marker"},
      {"3. a\n4. b",
       "list 0-9 ordered start=3\n  listItem 0-4\n    paragraph 3-4\n      text 3-4 \"a\"\n"
       "  listItem 5-9\n    paragraph 8-9\n      text 8-9 \"b\"\n",
       "ordered list with its start"},
      {"- a\n\n- b",
       "list 0-8 spread\n  listItem 0-3 spread\n    paragraph 2-3\n      text 2-3 \"a\"\n"
       "  listItem 5-8 spread\n    paragraph 7-8\n      text 7-8 \"b\"\n",
       "every item of a loose list is spread"},
      {"```js x=1\ncode\n```", "code 0-18 \"code\" lang=js meta=x=1\n", "fenced code without its final line feed"},
      {"    one\n    two\n", "code 0-15 \"one\\ntwo\"\n", "indented code starts at its indentation"},
      {"<div>\nhi\n</div>\n", "html 0-15 \"<div>\\nhi\\n</div>\"\n", "HTML block"},
      {"$$ m\nx\ny\n$$", "math 0-11 \"x\\ny\" meta=m\n", "math block between dollar lines"},
      {"$$\nx", "math 0-4 \"x\"\n", "an unclosed math block runs to the end"},
      {"$$\nx\n\n\ny\n$$$\nz", "math 0-12 \"x\\n\\n\\ny\"\nparagraph 13-14\n  text 13-14 \"z\"\n",
       "blank lines stay in math; a longer run closes it"},
      {"> $$\n> x\n> $$\n> y",
       "blockquote 0-17\n  math 2-13 \"x\"\n  paragraph 16-17\n    text 16-17 \"y\"\n", "math in a quote"},
      {"- $$\n  a\n  $$\n- b",
       "list 0-17\n  listItem 0-13\n    math 2-13 \"a\"\n  listItem 14-17\n    paragraph 16-17\n"
       "      text 16-17 \"b\"\n",
       "math in a list item"},
      {"[a]: /u 'T'", "definition 0-11 url=/u title=T id=a label=a\n", "a definition cmark dropped"},
      {"| a | b |\n|:--|--:|\n| c |",
       "table 0-25 align=lr\n  tableRow 0-9\n    tableCell 2-3\n      text 2-3 \"a\"\n"
       "    tableCell 6-7\n      text 6-7 \"b\"\n  tableRow 20-25\n    tableCell 22-23\n      text 22-23 \"c\"\n"
       "    tableCell\n",
       "table rows, cells and alignments; the cell cmark adds to a short row has no position"},
  });
}

// A CRLF takes two bytes of a span but is one line feed in a value: "a\r\nb" has the span 0-4 and
// a value of three characters. The hard break after it, 4-8, is two spaces and the CRLF.
TEST(CmarkAdapterTest, LineEndingsTabsAndMultiByteText) {
  // A \x escape takes in every hex digit that follows it, so some literals are split before a
  // letter from a to f, as between \x9C and "berschrift". Joining the pieces would change the
  // bytes.
  expect_outlines({
      {"a\r\nb  \r\nc\r\n\r\n> q\r\n",
       "paragraph 0-9\n  text 0-4 \"a\\nb\"\n  break 4-8\n  text 8-9 \"c\"\n"
       "blockquote 13-16\n  paragraph 15-16\n    text 15-16 \"q\"\n",
       "CRLF: the hard break takes its spaces and line ending"},
      {"a\rb\r\r# h", "paragraph 0-3\n  text 0-3 \"a\\nb\"\nheading 5-8 depth=1\n  text 7-8 \"h\"\n",
       "lone CR ends lines too"},
      {"\tcode\n-\tx", "code 0-5 \"code\"\nlist 6-9\n  listItem 6-9\n    paragraph 8-9\n      text 8-9 \"x\"\n",
       "tabs indent code and follow a list marker"},
      {"h\xC3\xA9 *w\xC3\xB6rld* \xE2\x9C\x93 [l](u \"t\") ![alt *x*](i.png)",
       "paragraph 0-45\n  text 0-4 \"h\xC3\xA9 \"\n  emphasis 4-12\n    text 5-11 \"w\xC3\xB6rld\"\n"
       "  text 12-17 \" \xE2\x9C\x93 \"\n  link 17-27 url=u title=t\n    text 18-19 \"l\"\n  text 27-28 \" \"\n"
       "  image 28-45 url=i.png alt=alt x\n",
       "multi-byte text, a titled link and an image's plain alt"},
      {"| a |\r\n|---|\r\n| b |\r\n\r\n```\r\nx\r\n```\r\nh\r\n--\r\n[d]:\r\n /u\r\n\r\n[d]",
       "table 0-19 align=-\n  tableRow 0-5\n    tableCell 2-3\n      text 2-3 \"a\"\n  tableRow 14-19\n"
       "    tableCell 16-17\n      text 16-17 \"b\"\ncode 23-34 \"x\"\nheading 36-41 depth=2\n  text 36-37 \"h\"\n"
       "definition 43-52 url=/u id=d label=d\nparagraph 56-59\n  linkReference 56-59 url=/u id=d label=d\n"
       "    text 57-58 \"d\"\n",
       "CRLF through a table, fenced code, a setext heading and a definition over two lines"},
      {"[a]:\t/x\t'T'\n>\tq\n\n| \xC3\xA9 | \xC3\xBC |\n|-|-|\n| \xE2\x9C\x93 |\n\n# \xC3\x9C"
       "berschrift \xE2\x9C\x93 #\n\n[\xC3\x84]: /\xC3\xA4\n\n[\xC3\xA4]",
       "definition 0-11 url=/x title=T id=a label=a\nblockquote 12-15\n  paragraph 14-15\n    text 14-15 \"q\"\n"
       "table 17-42 align=--\n  tableRow 17-28\n    tableCell 19-21\n      text 19-21 \"\xC3\xA9\"\n"
       "    tableCell 24-26\n      text 24-26 \"\xC3\xBC\"\n  tableRow 35-42\n    tableCell 37-40\n"
       "      text 37-40 \"\xE2\x9C\x93\"\n    tableCell\nheading 44-64 depth=1\n"
       "  text 46-62 \"\xC3\x9C" "berschrift \xE2\x9C\x93\"\ndefinition 66-75 url=/\xC3\xA4 id=\xC3\xA4 label=\xC3\x84\n"
       "paragraph 77-81\n  linkReference 77-81 url=/\xC3\xA4 id=\xC3\xA4 label=\xC3\xA4\n    text 78-80 \"\xC3\xA4\"\n",
       "tabs in a definition and after a quote marker; multi-byte cells, heading and label"},
  });

  // Lines and columns count bytes from the line's start.
  Node root = parsed("a\r\n\r\n  *b*");
  // ASSERT ends the test here if the count is wrong, so the indexing below stays within the
  // vector.
  ASSERT_EQ(root.children.size(), 2u);
  Node const& emphasis = root.children[1].children[0];
  ASSERT_TRUE(emphasis.position);
  EXPECT_EQ(emphasis.position->start, (cmark::Point{3, 3, 7}));
  // The end is one past the closing star, which is at offset 9 and in column 5.
  EXPECT_EQ(emphasis.position->end, (cmark::Point{3, 6, 10}));
}

// The paragraph's span stops before the line feed that precedes the table: "para" is 0-4 and the
// table starts at 5. An escaped pipe counts in the source but not in the value, so the code span
// 2-8 is six bytes with the value "a|b".
TEST(CmarkAdapterTest, TableRightAfterParagraph) {
  // cmark starts the table on the paragraph's line and leaves the paragraph
  // without a position.
  expect_outlines({
      {"para\n| a | b |\n|---|:-:|\n| c | d |",
       "paragraph 0-4\n  text 0-4 \"para\"\ntable 5-34 align=-c\n  tableRow 5-14\n    tableCell 7-8\n"
       "      text 7-8 \"a\"\n    tableCell 11-12\n      text 11-12 \"b\"\n  tableRow 25-34\n"
       "    tableCell 27-28\n      text 27-28 \"c\"\n    tableCell 31-32\n      text 31-32 \"d\"\n",
       "one paragraph line"},
      {"p\nq\na|b\n-|-",
       "paragraph 0-3\n  text 0-3 \"p\\nq\"\ntable 4-11 align=--\n  tableRow 4-7\n    tableCell 4-5\n"
       "      text 4-5 \"a\"\n    tableCell 6-7\n      text 6-7 \"b\"\n",
       "two paragraph lines, a header-only table without outer pipes"},
      {"| `a\\|b` | **c** |\n|-|-|",
       "table 0-24 align=--\n  tableRow 0-18\n    tableCell 2-8\n      inlineCode 2-8 \"a|b\"\n"
       "    tableCell 11-16\n      strong 11-16\n        text 13-14 \"c\"\n",
       "an escaped pipe stays in its cell"},
  });
}

// The id is the label folded for matching and the label keeps its spelling, so [^B] gives id=b and
// label=B. The order checked is that of the definitions in the source, a then B, and not that of
// the references, B then a.
TEST(CmarkAdapterTest, FootnotesInSourceOrderWithLabels) {
  // cmark moves referenced definitions to the end, drops the unreferenced
  // one and numbers references; the source order and labels come back.
  expect_outlines({
      {"x [^B] y [^a]\n\n[^a]: one\n[^B]: two\n[^c]: three\n  more",
       "paragraph 0-13\n  text 0-2 \"x \"\n  footnoteReference 2-6 id=b label=B\n  text 6-9 \" y \"\n"
       "  footnoteReference 9-13 id=a label=a\nfootnoteDefinition 15-24 id=a label=a\n  paragraph 21-24\n"
       "    text 21-24 \"one\"\nfootnoteDefinition 25-34 id=b label=B\n  paragraph 31-34\n"
       "    text 31-34 \"two\"\nfootnoteDefinition 35-53 id=c label=c\n  paragraph 41-53\n"
       "    text 41-53 \"three\\nmore\"\n",
       "out of order and unreferenced"},
      {"- a\n\n  [^n]: inner\n\nref [^n]\n",
       "list 0-18 spread\n  listItem 0-18 spread\n    paragraph 2-3\n      text 2-3 \"a\"\n"
       "    footnoteDefinition 7-18 id=n label=n\n      paragraph 13-18\n        text 13-18 \"inner\"\n"
       "paragraph 20-28\n  text 20-24 \"ref \"\n  footnoteReference 24-28 id=n label=n\n",
       "a definition goes back into the item it was written in"},
      {"[^1]: [a]: /u\n  x[a]: /u\n\n[^1]",
       "footnoteDefinition 0-24 id=1 label=1\n  definition 6-13 url=/u id=a label=a\n  paragraph 16-24\n"
       "    text 16-17 \"  x\"\n    linkReference 17-20 url=/u id=a label=a\n      text 18-19 \"a\"\n"
       "    text 20-24 \": /u\"\nparagraph 26-30\n  footnoteReference 26-30 id=1 label=1\n",
       "a kept definition whose content starts with a link definition"},
      {"[^1]: [a]: /u\n  x[a]: /u\n",
       "footnoteDefinition 0-24 id=1 label=1\n  definition 6-13 url=/u id=a label=a\n  paragraph 16-24\n"
       "    text 16-17 \"  x\"\n    linkReference 17-20 url=/u id=a label=a\n      text 18-19 \"a\"\n"
       "    text 20-24 \": /u\"\n",
       "the same unreferenced reads as if it were referenced"},
      {"[^n]: one\n\n    - two\n\n    three\n\nafter\n",
       "footnoteDefinition 0-31 id=n label=n\n  paragraph 6-9\n    text 6-9 \"one\"\n  list 15-20\n"
       "    listItem 15-20\n      paragraph 17-20\n        text 17-20 \"two\"\n  paragraph 26-31\n"
       "    text 26-31 \"three\"\nparagraph 33-38\n  text 33-38 \"after\"\n",
       "an unreferenced definition keeps its indented blocks after a blank line"},
      {"[^n]: one\n\n    two\n\n```\ncode",
       "footnoteDefinition 0-9 id=n label=n\n  paragraph 6-9\n    text 6-9 \"one\"\ncode 20-28 \"code\"\n",
       "an unclosed fence at the end: only the definition's first lines come back"},
  });
}

// The first definition of a label wins. In the first case [t][A] gets /x from the line written
// [a], although the line spelled [A] says /y. Both lines still appear as definitions.
TEST(CmarkAdapterTest, DefinitionsComeBack) {
  // In the quote case the definition's span 2-31 runs over the quote markers of its later lines,
  // while its title holds only "multi" and "line" without them.
  expect_outlines({
      {"[a]: /x\n[A]: /y \"t\"\n\n[a] and [t][A] and [a][]",
       "definition 0-7 url=/x id=a label=a\ndefinition 8-19 url=/y title=t id=a label=A\nparagraph 21-45\n"
       "  linkReference 21-24 url=/x id=a label=a\n    text 22-23 \"a\"\n  text 24-29 \" and \"\n"
       "  linkReference 29-35 url=/x id=a label=A\n    text 30-31 \"t\"\n  text 35-40 \" and \"\n"
       "  linkReference 40-45 url=/x id=a label=a\n    text 41-42 \"a\"\n",
       "repeated definitions are both kept in order; shortcut, full and collapsed references"},
      {"[a]: /x\ntext [a]",
       "definition 0-7 url=/x id=a label=a\nparagraph 8-16\n  text 8-13 \"text \"\n"
       "  linkReference 13-16 url=/x id=a label=a\n    text 14-15 \"a\"\n",
       "a definition heading a paragraph leaves the paragraph's position"},
      {"> [q]: <a b>\n>   'multi\n> line'\n\n[q]",
       "blockquote 0-31\n  definition 2-31 url=a b title=multi\nline id=q label=q\nparagraph 33-36\n"
       "  linkReference 33-36 url=a b title=multi\nline id=q label=q\n    text 34-35 \"q\"\n",
       "inside a quote, with a title on the next lines"},
  });
}

// Taking a definition out affects whether a list is spread. In the first case a blank line
// separates the definition from the paragraph, yet the list is tight, because only one block is
// left in the item when cmark decides. In the second case the quote remains beside the paragraph,
// so the list is spread.
TEST(CmarkAdapterTest, DefinitionsInListItems) {
  // cmark takes a definition out of an item's paragraph as it does at the
  // top level; it stands where it was written, in the item.
  expect_outlines({
      {"- [a]: /x\n\n  [a]\n",
       "list 0-16\n  listItem 0-16\n    definition 2-9 url=/x id=a label=a\n    paragraph 13-16\n"
       "      linkReference 13-16 url=/x id=a label=a\n        text 14-15 \"a\"\n",
       "an item's first line"},
      {"- > [a]: /x\n  > 'T'\n\n  [a]",
       "list 0-26 spread\n  listItem 0-26 spread\n    blockquote 2-19\n"
       "      definition 4-19 url=/x title=T id=a label=a\n    paragraph 23-26\n"
       "      linkReference 23-26 url=/x title=T id=a label=a\n        text 24-25 \"a\"\n",
       "in a quote in an item, its title on the quote's next line"},
      {"- [a]: /x\n  para [a]\n",
       "list 0-20\n  listItem 0-20\n    definition 2-9 url=/x id=a label=a\n    paragraph 12-20\n"
       "      text 12-17 \"para \"\n      linkReference 17-20 url=/x id=a label=a\n        text 18-19 \"a\"\n",
       "a definition heading an item's paragraph"},
      {"> 1. a\n>\n>    [b]: /y\n- [x] [c]: /z\n\n[b][c]",
       "blockquote 0-21\n  list 2-21 ordered start=1\n    listItem 2-21\n      paragraph 5-6\n"
       "        text 5-6 \"a\"\n      definition 14-21 url=/y id=b label=b\nlist 22-35\n"
       "  listItem 22-35 checked\n    definition 28-35 url=/z id=c label=c\nparagraph 37-43\n"
       "  linkReference 37-43 url=/z id=c label=c\n    text 38-39 \"b\"\n",
       "after a paragraph in an item in a quote (tight, as cmark reads it once the definition is out); after a "
       "task item's box"},
  });
}

// Both directions are tested because folding has to bring either spelling to the same identifier.
// The label printed is always the one written at that place, so a definition and its reference can
// share an id and differ in label.
TEST(CmarkAdapterTest, LabelsMatchAsCmarkMatchesThem) {
  // The identifiers of a definition and a reference agree where cmark
  // resolves one to the other (the url shows that it did).
  expect_outlines({
      {"[\xCE\x91\xCE\x93\xCE\xA9]: /g\n\n[\xCE\xB1\xCE\xB3\xCF\x89]",
       "definition 0-12 url=/g id=\xCE\xB1\xCE\xB3\xCF\x89 label=\xCE\x91\xCE\x93\xCE\xA9\nparagraph 14-22\n"
       "  linkReference 14-22 url=/g id=\xCE\xB1\xCE\xB3\xCF\x89 label=\xCE\xB1\xCE\xB3\xCF\x89\n"
       "    text 15-21 \"\xCE\xB1\xCE\xB3\xCF\x89\"\n",
       "Greek capitals against small letters"},
      {"[\xCE\xB1\xCE\xB3\xCF\x89]: /g\n\n[\xCE\x91\xCE\x93\xCE\xA9]",
       "definition 0-12 url=/g id=\xCE\xB1\xCE\xB3\xCF\x89 label=\xCE\xB1\xCE\xB3\xCF\x89\nparagraph 14-22\n"
       "  linkReference 14-22 url=/g id=\xCE\xB1\xCE\xB3\xCF\x89 label=\xCE\x91\xCE\x93\xCE\xA9\n"
       "    text 15-21 \"\xCE\x91\xCE\x93\xCE\xA9\"\n",
       "and the other way round"},
      {"[SS]: /s\n\n[\xE1\xBA\x9E]",
       "definition 0-8 url=/s id=ss label=SS\nparagraph 10-15\n  linkReference 10-15 url=/s id=ss label=\xE1\xBA\x9E\n"
       "    text 11-14 \"\xE1\xBA\x9E\"\n",
       "capital sharp s folds to ss"},
      {"[Foo\n  BAR]: /f\n\n[foo   bar]",
       "definition 0-15 url=/f id=foo bar label=Foo\n  BAR\nparagraph 17-28\n"
       "  linkReference 17-28 url=/f id=foo bar label=foo   bar\n    text 18-27 \"foo   bar\"\n",
       "case and white space across a line break"},
  });

  struct Case {
    std::string label;
    std::string identifier;
  };
  // Each of these grows to 200,000 bytes, which makes the fold work through its input in several
  // slices.
  std::string long_capitals;
  std::string long_small;
  for (int i = 0; i < 100'000; ++i) {
    long_capitals += "\xC3\x84";  // A with diaeresis, two bytes: slices of the fold fall inside some.
    long_small += "\xC3\xA4";
  }
  // White space is trimmed at both ends and each run inside becomes one space, with vertical tab
  // and form feed counted as white space. A byte that is not valid UTF-8 turns into U+FFFD, so
  // "a\xFF" grows from two bytes to four.
  std::vector<Case> cases = {
      {" \t Foo\r\n\v\fBar  ", "foo bar"},
      {"\xE1\xBA\x9E", "ss"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break spaces are no white space here
      {"", ""},
      {"a\xFF", "a\xEF\xBF\xBD"},
      {long_capitals, long_small},
  };
  for (Case const& c : cases) {
    // The trace takes at most 20 bytes, which keeps the long label out of it; substr from 0 is
    // also valid for the empty label.
    SCOPED_TRACE(c.label.substr(0, 20));
    EXPECT_EQ(cmark::normalize_label(c.label), c.identifier);
  }
}

// The limit on digits shows from both sides. The reference with nine digits stays as literal text,
// while the one with eight is read as a number, which lies beyond the last Unicode character and
// so gives U+FFFD. "&amp" without its semicolon is not a reference and stays as written.
TEST(CmarkAdapterTest, CharacterReferences) {
  // A definition's url and title are decoded here, the reference's by
  // cmark: both must agree. Numeric references take up to eight digits.
  expect_outlines({
      {"[a]: /x?&amp;&lt;&gt;&quot;&nbsp;&#x41;&#123456789; '&amp;&#66;'\n\n[a]",
       "definition 0-64 url=/x?&<>\"\xC2\xA0" "A&#123456789; title=&B id=a label=a\nparagraph 66-69\n"
       "  linkReference 66-69 url=/x?&<>\"\xC2\xA0" "A&#123456789; title=&B id=a label=a\n    text 67-68 \"a\"\n",
       "in a definition"},
      {"&lt;&gt; *&quot;&nbsp;* &#12345678;&amp",
       "paragraph 0-39\n  text 0-9 \"<> \"\n  emphasis 9-23\n    text 10-22 \"\\\"\xC2\xA0\"\n"
       "  text 23-39 \" \xEF\xBF\xBD&amp\"\n",
       "in text, each character at its reference"},
  });
}

// Whether dollars make math depends on finding a closing run. In "costs $5 and $6" the second
// dollar closes the first, so the math is 6-14 with the value "5 and " and the 6 is left as text.
TEST(CmarkAdapterTest, InlineExtensions) {
  // "$$ y $$" loses the space on each side, while "5 and ", with a space on one side only, keeps
  // it. A task box belongs to its item and not to the paragraph: "- [x] done" has the item at 0-10
  // and the paragraph at 6-10.
  expect_outlines({
      {"~one~ ~~two~~ a~b",
       "paragraph 0-17\n  delete 0-5\n    text 1-4 \"one\"\n  text 5-6 \" \"\n  delete 6-13\n"
       "    text 8-11 \"two\"\n  text 13-17 \" a~b\"\n",
       "one or two tildes strike through"},
      {"- [x] done\n- [ ] todo\n- plain",
       "list 0-29\n  listItem 0-10 checked\n    paragraph 6-10\n      text 6-10 \"done\"\n"
       "  listItem 11-21 unchecked\n    paragraph 17-21\n      text 17-21 \"todo\"\n"
       "  listItem 22-29\n    paragraph 24-29\n      text 24-29 \"plain\"\n",
       "task items; a plain item has no checked state"},
      {"$$x$$", "paragraph 0-5\n  inlineMath 0-5 \"x\"\n", "two dollars on one line are inline math"},
      {"costs $5 and $6", "paragraph 0-15\n  text 0-6 \"costs \"\n  inlineMath 6-14 \"5 and \"\n  text 14-15 \"6\"\n",
       "inline math without markup"},
      {"$a *b* c$ and $$ y $$", "paragraph 0-21\n  inlineMath 0-9 \"a *b* c\"\n  text 9-14 \" and \"\n"
       "  inlineMath 14-21 \"y\"\n",
       "inline math with markup keeps it raw; padding spaces go"},
      {"![a ![b *c*](i) d](j)", "paragraph 0-21\n  image 0-21 url=j alt=a b c d\n",
       "an image in an image's description lends its alt"},
      {"$$$ $ no", "paragraph 0-8\n  text 0-8 \"$$$ $ no\"\n", "long runs and unclosed dollars are text"},
      {"www.example.com <http://x.y> https://z.com/a?b <m@x.io>",
       "paragraph 0-55\n  link 0-15 url=http://www.example.com\n    text 0-15 \"www.example.com\"\n"
       "  text 15-16 \" \"\n  link 16-28 url=http://x.y\n    text 17-27 \"http://x.y\"\n  text 28-29 \" \"\n"
       "  link 29-46 url=https://z.com/a?b\n    text 29-46 \"https://z.com/a?b\"\n  text 46-47 \" \"\n"
       "  link 47-55 url=mailto:m@x.io\n    text 48-54 \"m@x.io\"\n",
       "autolinks, literal and in angle brackets"},
      {"***x*** \\* &amp; `a`", "paragraph 0-20\n  emphasis 0-7\n    strong 1-6\n      text 3-4 \"x\"\n"
       "  text 7-17 \" * & \"\n  inlineCode 17-20 \"a\"\n",
       "nested emphasis, escapes and references"},
  });
}

TEST(CmarkAdapterTest, Options) {
  // Without the option the same bytes are ordinary markdown: the first "---" is a break and the
  // second underlines "title: x" as a level 2 heading. That makes the input tell clearly whether
  // the option took effect.
  std::string_view front = "---\ntitle: x\n---\n# h";
  EXPECT_EQ(outline(parsed(front)), "thematicBreak 0-3\nheading 4-16 depth=2\n  text 4-12 \"title: x\"\n"
                                    "heading 17-20 depth=1\n  text 19-20 \"h\"\n");
  // The yaml node spans both fence lines, 0-16, but its value leaves them out. Offsets after it
  // still count from the start of the whole text, so the heading begins at 17.
  EXPECT_EQ(outline(parsed(front, {.frontmatter = true})),
            "yaml 0-16 \"title: x\"\nheading 17-20 depth=1\n  text 19-20 \"h\"\n");
  EXPECT_EQ(outline(parsed("+++\na = 1\n+++", {.frontmatter = true})), "toml 0-13 \"a = 1\"\n");
  // With math off the dollar lines are not a block of their own, so they join "y" in one paragraph
  // with line feeds between.
  EXPECT_EQ(outline(parsed("$x$\n\n$$\ny\n$$", {.math = false})),
            "paragraph 0-3\n  text 0-3 \"$x$\"\nparagraph 5-12\n  text 5-12 \"$$\\ny\\n$$\"\n");
}

// Every case runs with the mdx option, given after the list. The outline prints an element's name
// but no JSX attributes, so the attribute cases show that the tag was accepted and not how its
// attributes were read.
TEST(CmarkAdapterTest, MdxReadsJsxAndExpressionsAndNoHtml) {
  // A tag without its pair falls back to text but is not merged with its neighbours: " and a ",
  // "<b>" and "c" are three text nodes side by side, so callers cannot count on one node for a run
  // of text.
  expect_outlines({
      {"<Note>\n*a* b\n</Note>",
       "mdxJsxFlowElement 0-20 name=Note\n  paragraph 7-12\n    emphasis 7-10\n      text 8-9 \"a\"\n"
       "    text 10-12 \" b\"\n",
       "an element on lines of their own holds the blocks between"},
      {"<div>hi</div>", "mdxJsxFlowElement 0-13 name=div\n  paragraph 5-7\n    text 5-7 \"hi\"\n",
       "an element and its content on one line, HTML's name or not"},
      {"<Tabs.Item x={1} y=\"2\" {...z}/>", "mdxJsxFlowElement 0-31 name=Tabs.Item\n",
       "a self-closing element with attributes of every form"},
      {"{1 + 1}\n\n{\n  a: {b}\n}", "mdxFlowExpression 0-7 \"1 + 1\"\nmdxFlowExpression 9-21 \"\\n  a: {b}\\n\"\n",
       "flow expressions, one on several lines with nested braces"},
      {"a {b} c <B k=\"v\">x</B> d <Br />",
       "paragraph 0-31\n  text 0-2 \"a \"\n  mdxTextExpression 2-5 \"b\"\n  text 5-8 \" c \"\n"
       "  mdxJsxTextElement 8-22 name=B\n    text 17-18 \"x\"\n  text 22-25 \" d \"\n"
       "  mdxJsxTextElement 25-31 name=Br\n",
       "inline expressions and elements"},
      {"- a\n\n  <Note>\n  b\n  </Note>",
       "list 0-27 spread\n  listItem 0-27 spread\n    paragraph 2-3\n      text 2-3 \"a\"\n"
       "    mdxJsxFlowElement 7-27 name=Note\n      paragraph 16-17\n        text 16-17 \"b\"\n",
       "an element inside a list item"},
      {"<!-- c -->\n\n<a href=\"x\">\n\n<a href=x>",
       "paragraph 0-10\n  text 0-10 \"<!-- c -->\"\nmdxJsxFlowElement 12-24 name=a\n"
       "paragraph 26-36\n  text 26-36 \"<a href=x>\"\n",
       "HTML is off: a comment is text; an unclosed tag line stands alone; an unquoted value makes no tag"},
      {"`{x}` $\\frac{a}{b}$ \\{y}\n\n```\n<div>{z}</div>\n```",
       "paragraph 0-24\n  inlineCode 0-5 \"{x}\"\n  text 5-6 \" \"\n  inlineMath 6-19 \"\\frac{a}{b}\"\n"
       "  text 19-24 \" {y}\"\ncode 26-48 \"<div>{z}</div>\"\n",
       "code spans, math, escapes and fenced code keep their text"},
      {"<https://a.b> and a <b>c", "paragraph 0-24\n  link 0-13 url=https://a.b\n    text 1-12 \"https://a.b\"\n"
       "  text 13-20 \" and a \"\n  text 20-23 \"<b>\"\n  text 23-24 \"c\"\n",
       "autolinks stay; a tag without its pair is text"},
      {"{unclosed\n\n</Gone>\n\n<>\nx\n</>\n\n<>y</>",
       "paragraph 0-9\n  text 0-9 \"{unclosed\"\nmdxJsxFlowElement 20-28\n  paragraph 23-24\n    text 23-24 \"x\"\n"
       "paragraph 30-36\n  text 30-36 \"<>y</>\"\n",
       "an unclosed brace is text; a stray closing line shows nothing; a fragment on lines of its own is an "
       "element, one inside a line is text"},
  }, {.mdx = true});
}

// The length is passed to the string because the literal holds a NUL, at which it would otherwise
// end. All 14 bytes are needed for the second paragraph to be there.
TEST(CmarkAdapterTest, ReplacedBytesKeepOffsetsOfTheText) {
  // NUL and a stray byte read as U+FFFD, three bytes each, while positions
  // stay offsets into the text as given.
  std::string text = std::string("a\0b *c*\n\n\xFF *d*", 14);
  // Values and spans differ in size here: the first text covers four source bytes, 0-4, but holds
  // six, since the NUL became three. A span's length therefore cannot be used as the length of the
  // value.
  EXPECT_EQ(outline(parsed(text)),
            "paragraph 0-7\n  text 0-4 \"a\xEF\xBF\xBD" "b \"\n  emphasis 4-7\n    text 5-6 \"c\"\n"
            "paragraph 9-14\n  text 9-11 \"\xEF\xBF\xBD \"\n  emphasis 11-14\n    text 12-13 \"d\"\n");
}

// Counts the root as 0, so a paragraph with one text in it has depth 2. The order of the visit
// does not matter for a maximum, and children are pushed as they come.
std::size_t depth_of(Node const& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<Node const*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    // The pair is copied out, so the pop on the next line does not leave these names dangling.
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (Node const& child : node->children)
      pending.push_back({&child, depth + 1});
  }
  return deepest;
}

// Declared ahead because the nesting test uses it before its definition further down.
std::string position_fault(Node const& root, std::string_view text);

// The values of the leaves in source order, and the alt of images.
std::string leaf_text(Node const& root) {
  std::string out;
  std::vector<Node const*> pending{&root};
  while (!pending.empty()) {
    Node const* node = pending.back();
    pending.pop_back();
    // Containers have neither a value nor an alt, so appending both for every node adds only what
    // leaves and images hold.
    out += node->value;
    out += node->attributes().alt;
    // Reversed so that leaves come off the stack in source order; the joined text would be
    // scrambled otherwise.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
      pending.push_back(&*child);
  }
  return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// The expected depths can be counted from the root at 0. Quotes: 61 of them at 1 to 61, the
// paragraph at 62, its text at 63. Emphasis: the paragraph at 1, 63 levels at 2 to 64, the text at
// 65. Lists and items take turns up to the item at 60, then paragraph and text make 62.
TEST(CmarkAdapterTest, DeepNestingJoinsTheDeepestLevel) {
  // Below 64 levels the nesting stays (quotes, lists and items stop at 61,
  // leaving room for a table or emphasis under them); what is deeper joins
  // the deepest node kept, its text in order.
  struct Case {
    std::string markdown;
    std::size_t depth;
    std::string text;
    std::string_view why;
  };
  // The same shapes run with 70 levels, just past the limit, and with this many. The expected
  // depth is the same for both, so the tree's depth does not grow with the input.
  constexpr std::size_t n = 100'000;
  // A table needs three levels above its text: with 61 quotes the table is at 62, its row at 63,
  // the cell at 64 and the text at 65.
  std::vector<Case> cases = {
      {repeated(">", 70) + " x", 63, "x", "quotes: 61 of them, then the paragraph and its text"},
      {repeated("*a ", 70) + "b" + repeated("*", 70), 65, repeated("a ", 70) + "b",
       "emphasis: 63 levels in the paragraph, then leaves"},
      {repeated("- ", 70) + "x", 62, "x", "lists: the item at 60 holds the content; no list at 61 without room"},
      {repeated(">", 70) + " | a |\n" + repeated(">", 70) + " |---|", 65, "a", "a table under the deepest quote"},
      {repeated(">", n) + " x", 63, "x", "a hundred thousand quotes"},
      {repeated("*a ", n) + "b" + repeated("*", n), 65, repeated("a ", n) + "b", "a hundred thousand emphases"},
      {repeated("[", n) + "a", 2, repeated("[", n) + "a", "a hundred thousand brackets"},
      {repeated("![", n) + "a" + repeated("](u)", n), 2, "a", "a hundred thousand images in images"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.why);
    Node root = parsed(c.markdown);
    EXPECT_EQ(depth_of(root), c.depth);
    // Guards against lost text: levels past the limit are folded away, but every "a " written
    // between them must still be there and in order.
    EXPECT_EQ(leaf_text(root), c.text);
    // Only the inputs of 70 levels are this short, the longest having 281 bytes, so the position
    // check runs on those alone.
    if (c.markdown.size() < 1'000) {
      EXPECT_EQ(position_fault(root, c.markdown), "") << outline(root);
    }
  }
}

TEST(CmarkAdapterTest, HostileInputNeverCrashes) {
  // A tree this deep overflows any free that recurses; parses give none,
  // but a tree may be built by hand.
  {
    // The tree is freed at the end of this inner block, and that is the step under test: a
    // destructor that called itself for each level would run out of stack.
    Node deep(NodeKind::Root);
    // The pointer stays valid because each node is given just one child, so no vector has to grow
    // after the address of its element was taken.
    Node* at = &deep;
    for (int i = 0; i < 100'000; ++i)
      at = &at->children.emplace_back(NodeKind::Blockquote);
  }

  Node stars = parsed("a " + std::string(100'000, '*') + " b");
  ASSERT_EQ(stars.children.size(), 1u);
  // Two bytes before the stars, 100,000 stars and two bytes after them: the paragraph ends at
  // 100,004.
  EXPECT_EQ(stars.children[0].position->end.offset, 100'004u);

  std::string line(10'000'000, 'x');
  // One space in the middle makes two words of five million bytes or so, and the line must still
  // come back as a single text.
  line[5'000'000] = ' ';
  Node long_line = parsed(line);
  ASSERT_EQ(long_line.children.size(), 1u);
  // Both the size of the value and the end offset are compared, so neither a cut text nor a
  // position that stops counting would pass.
  EXPECT_EQ(long_line.children[0].children[0].value.size(), line.size());
  EXPECT_EQ(long_line.children[0].children[0].position->end.offset, line.size());

  // A row of more cells than any table a person reads is text: cmark-gfm
  // takes time quadratic in a row's cells.
  auto table_of = [](int columns) {
    // Builds a header such as "|a|a|" with the delimiter "|-|-|" below it, so both rows have the
    // same number of cells and only that number decides whether it is a table.
    std::string header = "|";
    std::string delimiter = "|";
    for (int i = 0; i < columns; ++i) {
      header += "a|";
      delimiter += "-|";
    }
    return header + "\n" + delimiter + "\n";
  };
  // The two counts stand on either side of the limit, 1,001 for text and 999 for a table; exactly
  // 1,000 is left unchecked.
  Node wide = parsed(table_of(1'001));
  ASSERT_EQ(wide.children.size(), 1u);
  EXPECT_EQ(wide.children[0].kind, NodeKind::Paragraph);
  Node narrow = parsed(table_of(999));
  ASSERT_EQ(narrow.children.size(), 1u);
  EXPECT_EQ(narrow.children[0].kind, NodeKind::Table);
  // Every column has its alignment entry, even though none is given in the delimiter row.
  EXPECT_EQ(narrow.children[0].attributes().align.size(), 999u);

  Node nuls = parsed(std::string(1'000, '\0'));
  ASSERT_EQ(nuls.children.size(), 1u);
  // Each NUL reads as three bytes, but the position has to count the 1,000 bytes given and not the
  // 3,000 shown.
  EXPECT_EQ(nuls.children[0].position->end.offset, 1'000u);
}

TEST(CmarkAdapterTest, ParsesOnManyThreadsReadTheSame) {
  // Each parse has its own parser, while cmark-gfm's table of special
  // inline characters is shared; parses with and without math on other
  // threads must not change what one reads.
  std::string_view text = "a ~b~ $c$ www.x.io | d\n\n| e |\n|---|\n| $f$ |\n";
  // Both outlines are made on this thread before the others start, so they can serve as the
  // reference.
  std::string expected = outline(parsed(text));
  std::string plain = outline(parsed(text, {.math = false}));
  // If math made no difference to this text, a thread that read it with another thread's setting
  // would go unnoticed.
  ASSERT_NE(expected, plain);
  // Sized before the threads start and not resized after. Each thread writes only to its own
  // element, so no lock is needed.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // The rest is captured by reference and lives until the joins below.
    threads.emplace_back([&, t] {
      // Threads with an even index read math and the odd ones do not, so both kinds of parse run
      // at the same time.
      cmark::Options options{.math = t % 2 == 0};
      for (int i = 0; i < 50; ++i) {
        auto result = cmark::parse(text, options);
        std::string got = result ? outline(*result) : "error";
        // A slot is filled only when an outline differs or a parse fails; it then holds the last
        // wrong outline, which the check at the end prints.
        if (got != (options.math ? expected : plain))
          results[t] = got;
      }
    });
  }
  // All threads must be joined before the results are read, and before a std::thread is destroyed,
  // which would end the program if it could still be joined.
  for (std::thread& thread : threads)
    thread.join();
  for (std::string const& result : results)
    EXPECT_EQ(result, "");
}

// Every position lies in the text, inside its parent's, and after its
// previous sibling's; the message names the first node that breaks it.
constexpr std::size_t k_in_added_cell = SIZE_MAX;

std::string position_fault(Node const& root, std::string_view text) {
  std::size_t size = text.size();
  // The low bound is the smallest start a node may have and the high bound the largest end. The
  // low bound also carries the mark k_in_added_cell for nodes below a cell that has no source.
  struct Item {
    Node const* node;
    std::size_t low;
    std::size_t high;
  };
  // The root may take up the whole text; each node then narrows the range for its own children.
  std::vector<Item> pending{{&root, 0, size}};
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    Node const& node = *item.node;
    std::size_t low = item.low;
    std::size_t high = item.high;
    // Only a cell that cmark adds to fill a short row, and what it holds,
    // stands for no source.
    if (!node.position && node.kind != NodeKind::TableCell && item.low != k_in_added_cell)
      return std::string(cmark::kind_name(node.kind)) + " without a position";
    // The mark travels down through the floor given to the children. It is the largest size_t, so
    // a node with a position inside such a cell fails the range check, as its start is below the
    // mark.
    if (!node.position && node.kind == NodeKind::TableCell)
      low = k_in_added_cell;
    if (node.position) {
      std::size_t start = node.position->start.offset;
      std::size_t end = node.position->end.offset;
      // An empty span, with start equal to end, is allowed as long as it lies within the bounds.
      // Passing this check also keeps the reads of the text below in range, since the end is at
      // most the text's size.
      if (start > end || start < low || end > high)
        return std::string(cmark::kind_name(node.kind)) + " " + std::to_string(start) + "-" + std::to_string(end) +
               " outside " + std::to_string(low) + "-" + std::to_string(high);
      // Children are held to this node's own span from here on. A node without a position keeps
      // the bounds it was given.
      low = start;
      high = end;
      // A text starts and ends with its own characters, where the source
      // has no escape or reference there. (Not checked where pipes are:
      // cmark-gfm reads a table whose header and delimiter rows disagree
      // into cells that hold text from elsewhere.)
      if (node.kind == NodeKind::Text && !node.value.empty() && end > start &&
          text.find('|') == std::string_view::npos) {
        // A line that ends in a carriage return shows a line feed in the value, so that pair
        // counts as equal.
        auto same = [](char shown, char source) {
          return shown == source || (shown == '\n' && source == '\r');
        };
        // Indentation that cmark keeps in a text (a tab of a line prefix
        // as spaces) has no source of its own.
        auto blank = [](char c) { return c == ' ' || c == '\t'; };
        std::string_view value = node.value;
        // The loops stop at one character, so front() and back() below still have something to
        // read even if the whole value is blank.
        while (value.size() > 1 && blank(value.front()) && !blank(text[start]))
          value.remove_prefix(1);
        while (value.size() > 1 && blank(value.back()) && !blank(text[end - 1]))
          value.remove_suffix(1);
        // An escape or reference shows something other than its source: "&#x41;" shows an A where
        // the source has "&" at the start and ";" at the end. Such an end is not compared.
        bool plain_start = text[start] != '\\' && text[start] != '&';
        // The length test keeps the look at the byte before the last inside this node's span; with
        // a span of one byte that byte would belong to something else.
        bool plain_end = text[end - 1] != ';' && (end - start < 2 || text[end - 2] != '\\');
        if ((plain_start && !same(value.front(), text[start])) || (plain_end && !same(value.back(), text[end - 1])))
          return "text " + std::to_string(start) + "-" + std::to_string(end) + " does not hold its own ends";
      }
    }
    // Starts at the parent's low bound and moves up to the end of each sibling, which is how
    // overlapping or swapped siblings are found.
    std::size_t floor = low;
    // Children go on the stack last first; each one's low bound is where
    // the sibling before it ended.
    std::vector<Item> children;
    for (Node const& child : node.children) {
      children.push_back({&child, floor, high});
      // A child without a position leaves the floor where it is. The maximum keeps a misplaced
      // child from lowering the floor for those after it.
      if (child.position)
        floor = std::max(floor, child.position->end.offset);
    }
    // The reversal puts the first child on top, so nodes are checked in source order and the fault
    // returned is the earliest one in the tree.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(*child);
  }
  return "";
}

TEST(CmarkAdapterTest, PositionsNestInOrder) {
  // These are checked for positions only and not for the tree they give, so odd or half-finished
  // markup can be added without working out an outline.
  std::vector<std::string_view> documents = {
      "> a *b\n> c* [d\n> e](f) `g\n> h`\n>\n> - i\n>   j **k**\n",
      "- a\n  [r]: /u\n\n  b\n- [^n]\n\n[^n]: > q\n    more\n",
      "[a [b] c](d) [e]: x ![f ![g](h)](i) <j@k.l> <span>m</span> \\[n]",
      "| a | `|` |\n| - | - |\n| *b* | [c](d) |\n| e |\n",
      "> | a |\n> |---|\n> | b |\n",
      "Title\n---\n\nPara\n===\n# x #\n  ## y\n",
      "```\nunclosed\n\n~~~ sh a\n",
      "a\\\nb  \nc\\\n",
      "__a__ _b_ ***c*** **d *e* f** ~~g~~ ~h~",
      "[ref]\n\n[ref]: <a b> (t)\n[Ref]:\n  /second\n  'title'\n",
      "$$\n\\frac{a}{b}\n$$\n\n$x$ $$y$$ $ z $ \\$w$",
      "1. a\n\n   ```\n   b\n   ```\n2) c",
      "<div>\n*a*\n\n*b*",
      "&lt;&#x41;&#65;&amp;&nosuch; *&copy;*",
      "- [x] [a]: /x\n- [ ] [^1]: n\n  > [b]: /y\n  > 'T'\n\n[a] [b] [^1] [\xE1\xBA\x9E]\n\n[SS]: /s",
  };
  // Runs of random fragments of markup, from a fixed seed.
  std::vector<std::string_view> fragments = {"*", "**", "_", "`", "$", "~", "[", "]", "(", ")", "<", ">", "!",
                                          "\\", "\n", "\n\n", "  ", "\t", "- ", "1. ", "# ", "|", "---",
                                          "[^1]", "[^1]: ", "[a]: /u\n", "x", "y z", "www.a.b", "&amp;",
                                          "\xC3\xA9", "\r\n", "```", "$$\n", "\n|-|-|\n", "| a |"};
  // The C++ standard fixes what this engine produces for a seed, and the remainder is taken
  // directly instead of through a distribution, whose results may differ between libraries. The
  // same documents are thus made everywhere.
  std::mt19937 random(71);
  std::vector<std::string> generated;
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    // Between 0 and 39 fragments, so an empty document can occur as well.
    int length = static_cast<int>(random() % 40);
    for (int j = 0; j < length; ++j)
      text += fragments[random() % fragments.size()];
    generated.push_back(std::move(text));
  }
  // Views are taken only once all strings are in place. A vector that grows moves its strings, and
  // a view of a short one, stored inside the string object, would be left dangling.
  for (std::string const& text : generated)
    documents.push_back(text);
  for (std::string_view text : documents) {
    // The source goes into the trace, since a generated document cannot be found by looking at the
    // test.
    SCOPED_TRACE(std::string(text));
    Node root = parsed(text);
    EXPECT_EQ(position_fault(root, text), "") << outline(root);
  }
}

}  // namespace
