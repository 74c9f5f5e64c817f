// The HTML reader: which elements become which blocks, how loose inline
// content gathers into paragraphs, the marks, links and images of inline
// elements, the attribute readers, and what it leaves out: script-only
// content, sizes no layout can use, and nesting past what it follows.
#include "fendrel_base/text/format/html.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "text/document_dump.h"

namespace fendrel_base::text::format::html_reader_test {
namespace {

using fendrel::DefiniteLength;
using fendrel::Hsla;

// Folds a failed parse into the returned text, so a case that should give blocks fails with the
// parser's own message in the diff instead of dereferencing an empty result.
std::string read(std::string_view html) {
  base::Result<ParsedDocument> document = html::parse(html);
  if (!document)
    return "error: " + document.error().message;
  return testing::dump_document(*document);
}

// One input and its whole expected dump. The comparison is exact, so the two-space indent of each
// level and the final line feed are part of what a case checks.
struct ReadCase {
  const char* why;
  std::string_view html;
  std::string_view dump;
};

// Uses EXPECT rather than ASSERT so one failing case does not hide those after it. All failures
// report the same source line, which is why the reason and the input are printed with them.
void expect_reads(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases)
    EXPECT_EQ(read(c.html), c.dump) << c.why << "\n  html: " << c.html;
}

// In these dumps each nesting level adds two spaces, and a wrapper with a single child vanishes:
// one p gives a bare paragraph, while two p elements give a group holding two groups. An expected
// dump therefore changes shape when a second sibling is added to its input. Whitespace at the edge
// of a block's text matters too: " here" after an image starts a new paragraph and loses its
// leading space, but " c" inside a quote keeps it.
TEST(HtmlReaderTest, Blocks) {
  const ReadCase cases[] = {
      {"the document, html, body and p groups compact away", "<p>Hello <b>world</b></p>",
       "paragraph: \"Hello \" \"world\"{b}\n"},
      {"two paragraphs are two groups in the body's", "<p>a</p><p>b</p>",
       "group\n  group\n    paragraph: \"a\"\n  group\n    paragraph: \"b\"\n"},
      {"an empty text is one empty group", "", "group\n"},
      {"list items gather their inline content into one paragraph", "<ul><li>one</li><li>two <b>x</b></li></ul>",
       "list\n  item\n    paragraph: \"one\"\n  item\n    paragraph: \"two \" \"x\"{b}\n"},
      {"content pending before a list becomes its first child", "<div>intro<ul><li>a</li></ul>tail</div>",
       "group\n  list\n    paragraph: \"intro\"\n    item\n      paragraph: \"a\"\n  paragraph: \"tail\"\n"},
      {"ordered lists", "<ol><li>a</li></ol>", "list ordered\n  item\n    paragraph: \"a\"\n"},
      {"a nested list splits its item's text", "<ul><li>a<ul><li>b</li></ul>c</li></ul>",
       "list\n  item\n    paragraph: \"a\"\n    list\n      item\n        paragraph: \"b\"\n    paragraph: \"c\"\n"},
      {"headings keep their level", "<h3>Title</h3>", "heading 3: \"Title\"\n"},
      {"everything inside a heading is inline", "<h1>a <div>b</div></h1>", "heading 1: \"a\" \"b\"\n"},
      {"loose inline children of a quote are paragraphs of their own", "<blockquote>a <b>b</b> c</blockquote>",
       "blockquote\n  paragraph: \"a \"\n  paragraph: \"b\"{b}\n  paragraph: \" c\"\n"},
      {"a paragraph inside a quote is one group", "<blockquote><p>a <b>b</b> c</p></blockquote>",
       "blockquote\n  group\n    paragraph: \"a \" \"b\"{b} \" c\"\n"},
      {"a line break closes the paragraph before it", "<p>a<br>b</p>",
       "group\n  group\n    paragraph: \"a\"\n    break html\n  paragraph: \"b\"\n"},
      {"an image directly in a block is a block of its own", "<p>see <img src=\"a.png\"> here</p>",
       "group\n  group\n    paragraph: \"see \"\n    paragraph: [img src=a.png]\n  paragraph: \"here\"\n"},
      {"an image without src closes the paragraph and adds nothing", "<p>see <img alt=\"x\"> here</p>",
       "group\n  group\n    paragraph: \"see \"\n  paragraph: \"here\"\n"},
      {"image sizes in pixels and fractions", "<img src=\"a.png\" width=\"50%\" height=\"20px\">",
       "paragraph: [img src=a.png w=50% h=20px]\n"},
      {"image alt and title", "<img src=a.png alt=\"A\" title=\"T\">", "paragraph: [img src=a.png alt=\"A\" title=\"T\"]\n"},
      {"an empty cell does not take a column", "<table><tr><td>1</td><td></td><td>3</td></tr></table>",
       "table\n  row\n    cell: \"1\"\n    cell: \"3\"\n"},
      {"header and body rows are read alike", "<table><thead><tr><th>h</th></tr></thead><tr><td width=40%>b</td></tr></table>",
       "table\n  row\n    cell: \"h\"\n  row\n    cell width=40%: \"b\"\n"},
      {"footer rows are not read", "<table><tfoot><tr><td>f</td></tr></tfoot></table>", "table\n"},
      {"text pending before a table comes first", "<div>x<table><tr><td>1</td></tr></table></div>",
       "group\n  paragraph: \"x\"\n  table\n    row\n      cell: \"1\"\n"},
      {"scripts leave nothing", "<script>alert(1)</script>", "group\n"},
      {"styles leave nothing", "<style>p{}</style>", "group\n"},
      {"a rule makes no block", "<hr>", "group\n"},
      {"definition lists are inline", "<dl><dt>Term</dt><dd>Meaning</dd></dl>", "paragraph: \"Term\" \"Meaning\"\n"},
      {"preformatted text is a paragraph that keeps its line feed", "<pre>line 1\nline 2</pre>",
       "paragraph: \"line 1\\nline 2\"\n"},
      {"and so does the code of a pre, indentation too", "<pre><code>def f():\n    return 1</code></pre>",
       "paragraph: \"def f():\\n    return 1\"{code}\n"},
      {"layout whitespace between blocks never reaches the blocks", "<div>\n  <p>one</p>\n  <p>two</p>\n</div>\n",
       "group\n  group\n    paragraph: \"one\"\n  group\n    paragraph: \"two\"\n"},
  };
  expect_reads(cases);
}

// A plus in the dump joins runs that lie under one outer element, such as the two parts of the b
// in the first case. A space separates siblings, such as the strong, em and s elements further
// down. A mark that covers everything moves onto each run, so the italic run reads {b i} and not
// {i}.
TEST(HtmlReaderTest, InlineMarksAndImages) {
  const ReadCase cases[] = {
      // The outer mark lies over the inner ones; each run keeps its whole
      // style, so "both" is bold and italic.
      {"an inner mark over its whole node folds, the outer one lies over all", "<b>bold <i>both</i></b>",
       "paragraph: \"bold \"{b}+\"both\"{b i}\n"},
      {"a mark folds into the plain mark of its text", "<i>x</i>", "paragraph: \"x\"{i}\n"},
      {"strong, em, s, del, u and code", "<strong>a</strong><em>b</em><s>c</s><del>d</del><u>e</u><code>f</code>",
       "paragraph: \"a\"{b} \"b\"{i} \"c\"{s} \"d\"{s} \"e\"{u} \"f\"{code}\n"},
      {"a link over all its content, with its title", "<a href=\"/docs/intro\" title=\"T\">go <b>now</b></a>",
       "paragraph: \"go \"{link=/docs/intro title=\"T\"}+\"now\"{b link=/docs/intro title=\"T\"}\n"},
      {"a link without href has an empty url", "<a>x</a>", "paragraph: \"x\"{link=}\n"},
      {"an image in a link takes the link and leaves no text", "<a href=\"u\"><img src=\"i.png\"></a>",
       "paragraph: [img src=i.png link=u]\n"},
      {"an image splits the marked text around it", "<b>a<img src=\"i.png\">b</b>",
       "paragraph: \"a\"{b} [img src=i.png] \"b\"{b}\n"},
      {"span carries no mark and its style is not read", "<span style=\"font-weight: bold\">x</span>",
       "paragraph: \"x\"\n"},
      {"an empty element leaves no trace", "<b></b>", "group\n"},
      {"nor one holding an image without src", "<b><img></b>", "group\n"},
      {"a line break inside inline text adds nothing", "<b>a<br>b</b>", "paragraph: \"ab\"{b}\n"},
      {"an image size from the style fills only what the attributes left out",
       "<img src=\"a.png\" width=\"100\" style=\"width: 50%; height: 2em\">", "paragraph: [img src=a.png w=100px]\n"},
      {"both sizes from the style", "<img src=a.png style=\"WIDTH: 10px;height:25%\">",
       "paragraph: [img src=a.png w=10px h=25%]\n"},
  };
  expect_reads(cases);
}

// The highlight of the one mark of the document's only node.
std::optional<Hsla> highlight_of(std::string_view html) {
  base::Result<ParsedDocument> document = html::parse(html);
  // The size is checked before the first block is read on the next line. Each shape other than a
  // single paragraph with a single mark ends in nullopt, which equals none of the expected
  // colours, so a change in block structure fails the case rather than reading past the end.
  if (!document || document->blocks->size() != 1)
    return std::nullopt;
  const Paragraph* paragraph = (*document->blocks)[0].get_if<Paragraph>();
  if (!paragraph || paragraph->inlines.size() != 1 || paragraph->inlines[0].marks.size() != 1)
    return std::nullopt;
  return paragraph->inlines[0].marks[0].mark.background;
}

// Covers where a mark's colour comes from, in order: the color attribute, then background-color in
// the style, then the default. A source that cannot be read counts as absent. So color="red",
// which is not a name the reader takes, lets the style's yellow through, and rgb(1,2,3) with no
// style ends at the default.
TEST(HtmlReaderTest, MarkColours) {
  // The named colours are palette shades, not the pure CSS keywords: CSS yellow would have hue
  // 0.1667, full saturation and lightness 0.5. Hex values are taken literally, which is why #f00
  // below is exactly hue 0, saturation 1, lightness 0.5.
  const Hsla yellow = fendrel::hsla(0.13318777f, 0.95815897f, 0.53137255f, 1.0f);
  const Hsla blue = fendrel::hsla(0.60338682f, 0.91219515f, 0.59803921f, 1.0f);
  // Built from byte channels through the same to_hsla conversion instead of being written out as
  // hue and lightness, because the comparisons below are exact.
  const Hsla fallback = fendrel::Rgba{254.0f / 255.0f, 240.0f / 255.0f, 138.0f / 255.0f, 1.0f}.to_hsla();
  struct Case {
    const char* why;
    std::string_view html;
    Hsla expected;
  };
  const Case cases[] = {
      {"no colour gives the default", "<mark>x</mark>", fallback},
      {"a named colour in any case", "<mark color=\"Blue\">x</mark>", blue},
      {"a colour from the style", "<mark style=\"background-color: #f00\">x</mark>", fendrel::hsla(0, 1, 0.5f, 1)},
      {"a colour that gives nothing falls to the style", "<mark color=\"red\" style=\"background-color: yellow\">x</mark>",
       yellow},
      {"css functions give nothing", "<mark color=\"rgb(1,2,3)\">x</mark>", fallback},
      {"the colour attribute is trimmed", "<mark color=\"  white \">x</mark>", Hsla::white()},
      {"hex with alpha", "<mark color=\"#00000080\">x</mark>", fendrel::hsla(0, 0, 0, 128.0f / 255.0f)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(highlight_of(c.html), c.expected) << c.why;
  // Ties the local constant to the reader's own default, so the cases above cannot agree with a
  // colour that only this test knows.
  EXPECT_EQ(fallback, html::default_mark_color());
  // Asked directly, the colour reader answers nullopt for text it cannot read. The default comes
  // in only when a whole mark element is read, as the rgb() case above shows.
  EXPECT_EQ(html::parse_mark_color(""), std::nullopt);
  EXPECT_EQ(html::parse_mark_color("#ggg"), std::nullopt);
  EXPECT_EQ(html::parse_mark_color("BLACK"), Hsla::black());
}

// The first element named `name` below `node`, depth first.
HtmlNode find_element(HtmlNode node, std::string_view name) {
  // The starting node is tested before its children, so a match at the top is returned at once.
  if (node.is_element(name))
    return node;
  for (std::size_t i = 0; i < node.child_count(); ++i) {
    HtmlNode found = find_element(node.child(i), name);
    if (found.valid())
      return found;
  }
  // A default-constructed node is not valid, and that is how the recursion above tells "not in
  // this subtree" from a find.
  return {};
}

// Declarations are split at each semicolon first and at the first colon second. For "font-family:
// \"a;b\"" the pieces are `font-family: "a` and `b"`. The first keeps its unbalanced quote as the
// value, and the second has no colon and is dropped.
TEST(HtmlReaderTest, StyleDeclarations) {
  struct Case {
    const char* why;
    std::string_view style;
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"names trimmed and lower-cased, values trimmed, empty pieces ignored", "Width : 10px; ; height:50%",
       {{"width", "10px"}, {"height", "50%"}}},
      {"a later declaration replaces an earlier one", "color: red; COLOR: Blue", {{"color", "Blue"}}},
      {"the value keeps everything after the first colon", "background: url(a:b) !important",
       {{"background", "url(a:b) !important"}}},
      {"a semicolon inside quotes still splits", "font-family: \"a;b\"", {{"font-family", "\"a"}}},
      {"pieces without a colon are ignored", "bold; x:1", {{"x", "1"}}},
  };
  for (const Case& c : cases) {
    // The attribute is put in single quotes because one of the styles holds double quotes. A style
    // with an apostrophe would end the attribute early and cannot be tested through this line.
    std::string html = "<span style='" + std::string(c.style) + "'>x</span>";
    base::Result<HtmlDocument> document = HtmlDocument::parse(html);
    // Stops the test here, since the next line dereferences the document.
    ASSERT_TRUE(document);
    EXPECT_EQ(html::style_attrs(find_element(document->root(), "span")), c.expected) << c.why;
  }
}

// Every trailing unit is stripped, not just one: "10pxpx" gives 10 and ".5%%" gives 0.5 / 100 =
// 0.005. The unit is case-sensitive and leading spaces are refused. Overflow and underflow differ:
// 1e-400 is too small to represent and becomes a valid 0, while 1e39 lies above the largest float,
// about 3.4e38, and gives nothing.
TEST(HtmlReaderTest, Lengths) {
  struct Case {
    // Owns its text because the case with 400 zeros is assembled at run time. A string_view to
    // that temporary would dangle once the array is built.
    std::string text;
    std::optional<DefiniteLength> expected;
  };
  const Case cases[] = {
      {"50%", DefiniteLength::from_fraction(0.5f)},
      {"120", DefiniteLength(fendrel::px(120))},
      {"120px", DefiniteLength(fendrel::px(120))},
      {"10pxpx", DefiniteLength(fendrel::px(10))},
      {"12.5e1", DefiniteLength(fendrel::px(125))},
      {"+3", DefiniteLength(fendrel::px(3))},
      {".5%%", DefiniteLength::from_fraction(0.005f)},
      {"0", DefiniteLength(fendrel::px(0))},
      {"1e-400", DefiniteLength(fendrel::px(0))},
      {"0." + std::string(400, '0') + "1px", DefiniteLength(fendrel::px(0))},
      {"2em", std::nullopt},
      {"100PX", std::nullopt},
      {" 100", std::nullopt},
      {"", std::nullopt},
      {"px", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      // No layout can use these, though a float reads them.
      {"inf", std::nullopt},
      {"Infinity%", std::nullopt},
      {"NaN", std::nullopt},
      {"nanpx", std::nullopt},
      {"-5", std::nullopt},
      {"-10%", std::nullopt},
      {"1e39", std::nullopt},
      {"1e400px", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(html::parse_length(c.text), c.expected) << c.text;
}

// Carries the rules of the Lengths test through whole elements. A size that gives nothing is
// dropped on its own: the image or cell stays, the other size is still read, and the style may
// fill the gap, as width=nan with a style of 30px shows.
TEST(HtmlReaderTest, UnusableSizesGiveNone) {
  const ReadCase cases[] = {
      {"infinite and undefined attributes", "<img src=a.png width=inf height=NaN>", "paragraph: [img src=a.png]\n"},
      {"negative attributes", "<img src=a.png width=-20 height=-50%>", "paragraph: [img src=a.png]\n"},
      {"an attribute past any float", "<img src=a.png width=1e39>", "paragraph: [img src=a.png]\n"},
      {"unusable style sizes", "<img src=a.png style=\"width: infinity; height: -1px\">", "paragraph: [img src=a.png]\n"},
      {"an unusable attribute leaves the style to fill in", "<img src=a.png width=nan style=\"width: 30px\">",
       "paragraph: [img src=a.png w=30px]\n"},
      {"cells likewise", "<table><tr><td width=inf>a</td><td width=-1%>b</td></tr></table>",
       "table\n  row\n    cell: \"a\"\n    cell: \"b\"\n"},
  };
  expect_reads(cases);
}

// The noscript and template elements vanish with their content, but text on either side of them is
// not merged: "a" and "b" remain two siblings in one paragraph. The head case matters because a
// parser with scripting off ends the head at a p inside noscript and would move that p into the
// body. A script's content is raw text, so a noscript tag written there must not start hiding what
// follows.
TEST(HtmlReaderTest, ScriptOnlyContentIsAbsent) {
  const ReadCase cases[] = {
      {"noscript content inside text", "<p>a<noscript>hidden <b>x</b></noscript>b</p>", "paragraph: \"a\" \"b\"\n"},
      {"noscript in the head does not leak into the body", "<noscript><p>leak</p></noscript>shown",
       "paragraph: \"shown\"\n"},
      {"noscript in any case", "<NoScript>hidden</NOSCRIPT>shown", "paragraph: \"shown\"\n"},
      {"an unclosed noscript hides the rest", "shown<noscript>hidden <p>more", "paragraph: \"shown\"\n"},
      {"template content", "<template><b>t</b></template>x", "paragraph: \"x\"\n"},
      {"template content in the body", "<p>a<template><p>t</p></template>b</p>", "paragraph: \"a\" \"b\"\n"},
      {"noscript in a script's text is no tag", "<script>'<noscript>'</script><p>x</p>", "paragraph: \"x\"\n"},
  };
  expect_reads(cases);
}

// The prefix is the UTF-8 byte order mark. The inputs include an empty text, where the mark is all
// there is, and one that starts with a space, where the mark comes before ignorable whitespace.
TEST(HtmlReaderTest, ByteOrderMarkChangesNothing) {
  const std::string_view inputs[] = {
      "<p>Hello <b>world</b></p>",
      "x",
      "<ul><li>a</li></ul>",
      "",
      " <p>a</p>",
  };
  for (std::string_view input : inputs) {
    std::string marked = "\xEF\xBB\xBF" + std::string(input);
    // Compares two readings with each other instead of with a fixed dump, so this test holds even
    // when the dump format or the block structure changes.
    EXPECT_EQ(read(marked), read(input)) << input;
  }
  // The source is the text as given.
  base::Result<ParsedDocument> document = html::parse("\xEF\xBB\xBFx");
  ASSERT_TRUE(document);
  // The escape \xBF ends here only because x is not a hex digit. With a letter from a to f after
  // it the compiler would read a longer escape, so such text needs a separate literal, as in the
  // loop above.
  EXPECT_EQ(document->source, "\xEF\xBB\xBFx");
}

// Declared ahead because the two overloads call each other: a block with children asks for the
// text of the list, and the list asks each block.
std::string text_of(const std::vector<BlockNode>& blocks);

// Leaves hold their text in two places, a paragraph directly and a heading in its content. A block
// with neither text nor children adds an empty string. Images are not seen here, so tests that
// care about them have to look at the dump.
std::string text_of(const BlockNode& block) {
  if (const Paragraph* paragraph = block.get_if<Paragraph>())
    return paragraph->text();
  if (const auto* heading = block.get_if<BlockNode::Heading>())
    return heading->content.text();
  if (const std::vector<BlockNode>* children = block.children())
    return text_of(*children);
  return {};
}

// Joins without any separator. The nesting test relies on this: it looks for "1deep7" even when
// the three parts end up in different paragraphs.
std::string text_of(const std::vector<BlockNode>& blocks) {
  std::string text;
  for (const BlockNode& block : blocks)
    text += text_of(block);
  return text;
}

// Counts blocks along the longest path, the block itself included, so a paragraph measures 1 and a
// list with one item holding one paragraph measures 3.
std::size_t depth_of(const BlockNode& block) {
  std::size_t deepest = 0;
  if (const std::vector<BlockNode>* children = block.children()) {
    for (const BlockNode& child : *children)
      deepest = std::max(deepest, depth_of(child));
  }
  return deepest + 1;
}

// Repeats the opening text, places `inside` once, then repeats the closing text. For example,
// nested("<i>1", "7</i>", 2, "x") gives "<i>1<i>1x7</i>7</i>", with the ones and sevens marking
// the levels.
std::string nested(std::string_view open, std::string_view close, std::size_t levels, std::string_view inside) {
  std::string html;
  for (std::size_t i = 0; i < levels; ++i)
    html += open;
  html += inside;
  for (std::size_t i = 0; i < levels; ++i)
    html += close;
  return html;
}

// Each level writes a 1 on the way in and a 7 on the way out, so equal counts in input and output
// prove that no level lost its text. None of the tags or attributes used here contain those
// digits. A tag such as h1 would raise the count of the input alone and break the comparison.
TEST(HtmlReaderTest, NestingPastTheWalksDepthKeepsItsText) {
  struct Case {
    const char* why;
    std::string html;
  };
  // The list case uses 150 levels because each one nests two elements, ul and li, which makes 300
  // elements deep like most of the others.
  const Case cases[] = {
      {"block quotes", nested("<blockquote>1", "7</blockquote>", 200, "<b>deep</b><img src=i.png>")},
      {"list items", nested("<ul><li>1", "7</li></ul>", 150, "deep")},
      {"inline elements", nested("<i>1", "7</i>", 300, "<b>deep</b>")},
      {"inline elements in a heading", "<h2>" + nested("<span>1", "7</span>", 300, "deep") + "</h2>"},
      {"divs", nested("<div>1", "7</div>", 300, "deep")},
  };
  for (const Case& c : cases) {
    base::Result<ParsedDocument> document = html::parse(c.html);
    ASSERT_TRUE(document) << c.why;
    std::string text = text_of(*document->blocks);
    // The innermost text must still stand between the last 1 and the first 7, which shows that the
    // order survives as well as the characters.
    EXPECT_NE(text.find("1deep7"), std::string::npos) << c.why;
    EXPECT_EQ(std::count(text.begin(), text.end(), '1'), std::count(c.html.begin(), c.html.end(), '1')) << c.why;
    EXPECT_EQ(std::count(text.begin(), text.end(), '7'), std::count(c.html.begin(), c.html.end(), '7')) << c.why;
    // A leaf counts as 1 in depth_of, so k_max_walk_depth containers around one paragraph measure
    // exactly one more than the constant.
    EXPECT_LE(depth_of((*document->blocks)[0]), html::k_max_walk_depth + 1) << c.why;
  }
  // The image below the deepest level is kept too.
  std::string dump = read(cases[0].html);
  // Searches the dump because text_of passes over images, so a lost image would not show in the
  // loop above.
  EXPECT_NE(dump.find("[img src=i.png]"), std::string::npos);
}

// The parser has a limit of its own, separate from the depth of the walk: 300 nested divs are read
// in the test above, while 600 fail as a whole and give no partial document.
TEST(HtmlReaderTest, DeepInputIsAnError) {
  // Such text never reaches the parser; a caller may show it as it is.
  base::Result<ParsedDocument> document = html::parse(nested("<div>", "</div>", 600, "x"));
  // The error may only be asked for when the result holds no document, so the test has to stop
  // here if parsing succeeded.
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().message, "HTML nested too deeply");
}

}  // namespace
}  // namespace fendrel_base::text::format::html_reader_test
