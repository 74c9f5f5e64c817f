// The markdown reader: the parser's configuration, which nodes become which
// blocks, inline content with its merged marks (emphasis, links, code, the
// styling HTML tags and their pairing), inline math read again, plug-in
// hooks, markdown written by the document's writers read back, and hostile
// input, which always gives a document.
#include "fendrel_base/text/format/markdown.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/element/element.h"
#include "text/document_dump.h"

namespace fendrel_base::text::format::markdown_reader_test {
namespace {

using cmark::Node;
using cmark::NodeKind;
using fendrel::ByteRange;
using fendrel::SharedString;
using markdown::InlineGroup;
using markdown::InlineHtmlTag;
using markdown::inline_groups;
using markdown::inline_html_tag;
using markdown::parse_inline_children;
using markdown::parser_configuration;

// Everything is off by default, so a case names only the flag it needs, as in `{.mdx = true}`.
struct Flags {
  bool mdx = false;
  bool frontmatter = false;
};

NodeContext context_with(Flags flags) {
  NodeContext context;
  MarkdownExtensions extensions;
  extensions.mdx = flags.mdx;
  extensions.frontmatter = flags.frontmatter;
  // The context holds its extensions as a shared const object, so the flags have to be set before
  // the set is moved into it.
  context.extensions = std::make_shared<const MarkdownExtensions>(std::move(extensions));
  return context;
}

// Takes the context by reference so that the caller can look at what the read left in it, such as
// the link definitions. A failed read comes back as an "error: " text, which then shows up as an
// ordinary mismatch instead of stopping the test run.
std::string dump_read(std::string_view markdown, NodeContext& context) {
  base::Result<ParsedDocument> document = markdown::parse(markdown, context);
  if (!document)
    return "error: " + document.error().message;
  return testing::dump_document(*document);
}

// Uses a new context for every call, so definitions collected by one case cannot serve links in
// the next.
std::string read(std::string_view markdown, Flags flags = {}) {
  NodeContext context = context_with(flags);
  return dump_read(markdown, context);
}

// In the dumps, `@a..b` is a byte range into the source with the end left out: "# T" at the start
// of a text gives `@0..3`.
struct ReadCase {
  const char* why;
  std::string_view markdown;
  std::string_view dump;
  Flags flags = {};
};

void expect_reads(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases)
    EXPECT_EQ(read(c.markdown, c.flags), c.dump) << c.why << "\n  markdown: " << c.markdown;
}

// The single paragraph's inline nodes, as a dump line after the colon.
std::string inlines_of(std::string_view markdown, NodeContext& context) {
  // Any input that does not read as exactly one paragraph returns a text with the full dump in it,
  // so a wrong block structure is visible in the failure message and no block is accessed that is
  // not there.
  base::Result<ParsedDocument> document = markdown::parse(markdown, context);
  if (!document)
    return "error: " + document.error().message;
  if (document->blocks->size() != 1)
    return "blocks: " + testing::dump_document(*document);
  const Paragraph* paragraph = (*document->blocks)[0].get_if<Paragraph>();
  if (!paragraph)
    return "not a paragraph: " + testing::dump_document(*document);
  return testing::dump_inlines(*paragraph);
}

// For cases without plugins or flags; the context is thrown away with everything the read
// collected in it.
std::string inlines_of(std::string_view markdown) {
  NodeContext context;
  return inlines_of(markdown, context);
}

// ---------------------------------------------------------------------------
// Documents and blocks

TEST(MarkdownReaderTest, ParserConfigurationFollowsTheExtensionFlags) {
  struct Case {
    Flags flags;
    cmark::Options expected;
  };
  // Math stays on whatever the extensions say; only front matter and mdx follow their flags.
  const Case cases[] = {
      {{}, {.math = true, .frontmatter = false, .mdx = false}},
      {{.frontmatter = true}, {.math = true, .frontmatter = true, .mdx = false}},
      {{.mdx = true}, {.math = true, .frontmatter = false, .mdx = true}},
  };
  for (const Case& c : cases) {
    MarkdownExtensions extensions;
    extensions.mdx = c.flags.mdx;
    extensions.frontmatter = c.flags.frontmatter;
    const cmark::Options got = parser_configuration(extensions);
    EXPECT_EQ(got.math, c.expected.math);
    EXPECT_EQ(got.frontmatter, c.expected.frontmatter);
    EXPECT_EQ(got.mdx, c.expected.mdx);
  }
}

TEST(MarkdownReaderTest, TheDocumentKeepsOnlyTheTextReadAndItsSpansStartAtTheBaseOffset) {
  NodeContext context;
  // The base offset moves the spans but not the text: "# T" covers bytes 0 to 3 and is reported as
  // 100..103, and "para" at 5 to 9 becomes 105..109.
  context.source_offset = 100;
  base::Result<ParsedDocument> document = markdown::parse("# T\n\npara", context);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->source.view(), "# T\n\npara");
  EXPECT_EQ(testing::dump_document(*document), "heading 1 @100..103: \"T\"\nparagraph @105..109: \"para\"\n");

  NodeContext empty_context;
  // Empty input is a successful read without blocks, not an error.
  base::Result<ParsedDocument> empty = markdown::parse("", empty_context);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->source.view(), "");
  EXPECT_TRUE(empty->blocks->empty());
}

TEST(MarkdownReaderTest, MdxReadsElementsAsTheirContentAndExpressionsAsCode) {
  // An element on lines of its own flattens its inner blocks: the paragraphs "*a* b" and "c" end
  // up as nodes of one paragraph that spans the whole element. An inline element such as `<Kbd>`
  // drops its content altogether, which leaves the two spaces around it as separate nodes.
  const ReadCase cases[] = {
      {"with mdx, a div is no HTML but an element: a paragraph of its content", "<div>hi</div>",
       "paragraph @0..13: \"hi\"\n", {.mdx = true}},
      {"an element on lines of its own: its blocks' text in one paragraph, marks kept",
       "<Note title=\"x\">\n*a* b\n\nc\n</Note>", "paragraph @0..33: \"a\"{i} \" b\" \"c\"\n", {.mdx = true}},
      {"a flow expression is a code block of language mdx", "{1 + 1}", "code lang=mdx @0..7: \"1 + 1\"\n",
       {.mdx = true}},
      {"an inline expression shows its code without the code style; an inline element shows nothing",
       "a {b} <Kbd>K</Kbd> c", "paragraph @0..20: \"a \" \"b\" \" \" \" c\"\n", {.mdx = true}},
      {"raw HTML is text", "<!-- c -->", "paragraph @0..10: \"<!-- c -->\"\n", {.mdx = true}},
      {"without mdx the braces are text", "a {b}", "paragraph @0..5: \"a {b}\"\n"},
  };
  expect_reads(cases);
  NodeContext context = context_with({.mdx = true});
  // The definition stands outside `<Box>` and the link inside it. The content of the element has
  // to be read with the same context, or the definition would be out of reach.
  ASSERT_TRUE(markdown::parse("[a]: /x\n\n<Box>\n[t][a]\n</Box>", context).has_value());
  EXPECT_EQ(context.link_definitions.size(), 1u) << "definitions outside an element serve links inside it";
}

// Either kind of JSX element converted as a block shows its content as a
// paragraph spanning the element; inline kinds stay empty blocks.
TEST(MarkdownReaderTest, JsxElementsOfEitherKindBecomeParagraphsOfTheirContent) {
  // The emphasis kind is the counterexample: an inline node that is no JSX element must not turn
  // into a paragraph when it is converted as a block.
  for (NodeKind kind : {NodeKind::MdxJsxFlowElement, NodeKind::MdxJsxTextElement, NodeKind::Emphasis}) {
    const std::string text = "<K>hi</K>";
    Node element(kind);
    // Positions are line, column and offset. Lines and columns count from 1, offsets from 0, and
    // the end is exclusive, so the nine bytes of `text` run from offset 0 to 9 and "hi" from 3 to
    // 5.
    element.position = cmark::Position{{1, 1, 0}, {1, 10, 9}};
    Node child(NodeKind::Text);
    child.value = "hi";
    child.position = cmark::Position{{1, 4, 3}, {1, 6, 5}};
    element.children.push_back(std::move(child));
    NodeContext context;
    context.source_offset = 4;
    BlockNode block = markdown::ast_to_node(text, std::move(element), context);
    Paragraph const* paragraph = block.get_if<Paragraph>();
    if (kind == NodeKind::Emphasis) {
      EXPECT_EQ(paragraph, nullptr) << "an inline kind as a block shows nothing";
      continue;
    }
    ASSERT_NE(paragraph, nullptr) << static_cast<int>(kind);
    EXPECT_EQ(paragraph->text(), "hi");
    // The span is that of the element, tags included, moved by the base offset: 0 + 4 and 9 + 4.
    EXPECT_EQ(paragraph->span, (Span{4, 13}));
  }
}

TEST(MarkdownReaderTest, Blocks) {
  // The same text can read in two ways: without front matter, "---" is a rule at 0..3, and "title:
  // x" with the dashes below it is a heading at 4..16. Nodes that the HTML reader made carry no
  // span, so the paragraph inside an HTML group is dumped without `@`. A table row with too few
  // cells is filled up with empty ones, down to the number of columns.
  const ReadCase cases[] = {
      {"front matter off: a rule, then a setext heading", "---\ntitle: x\n---\n",
       "rule @0..3\nheading 2 @4..16: \"title: x\"\n"},
      {"front matter on: one yaml code block", "---\ntitle: x\n---\n", "code lang=yml @0..16: \"title: x\"\n",
       {.frontmatter = true}},
      {"toml front matter", "+++\na = 1\n+++\n", "code lang=toml @0..13: \"a = 1\"\n", {.frontmatter = true}},
      {"the info string's first word is the language, the rest goes", "```sh title=x\nls\n```",
       "code lang=sh @0..20: \"ls\"\n"},
      {"a math block is code without a language", "$$\nx\n$$", "code @0..7: \"x\"\n"},
      {"indented code", "    a\n    b", "code @0..11: \"a\\nb\"\n"},
      {"a checked task item", "- [x] done", "list @0..10\n  item checked @0..10\n    paragraph @6..10: \"done\"\n"},
      {"an unchecked one and a plain one",
       "- [ ] todo\n- plain",
       "list @0..18\n  item unchecked @0..10\n    paragraph @6..10: \"todo\"\n  item @11..18\n    paragraph @13..18: "
       "\"plain\"\n"},
      {"an ordered list keeps its start", "3. a\n4. b",
       "list ordered start=3 @0..9\n  item @0..4\n    paragraph @3..4: \"a\"\n  item @5..9\n    paragraph @8..9: "
       "\"b\"\n"},
      {"a loose list spreads its items", "- a\n\n- b",
       "list @0..8\n  item spread @0..3\n    paragraph @2..3: \"a\"\n  item spread @5..8\n    paragraph @7..8: "
       "\"b\"\n"},
      {"block quotes hold blocks", "> # t\n> x",
       "blockquote @0..9\n  heading 1 @2..5: \"t\"\n  paragraph @8..9: \"x\"\n"},
      {"a thematic break is a rule", "***", "rule @0..3\n"},
      {"alignments: left, center, right, and none as left",
       "| a | b | c | d |\n| :-- | :-: | --: | --- |\n| 1 | 2 | 3 | 4 |",
       "table align=left,center,right,left @0..61\n  row\n    cell: \"a\"\n    cell: \"b\"\n    cell: \"c\"\n    cell: "
       "\"d\"\n  row\n    cell: \"1\"\n    cell: \"2\"\n    cell: \"3\"\n    cell: \"4\"\n"},
      {"cells hold inline content; a short row is filled", "| a | b |\n|---|---|\n| **x** |",
       "table align=left,left @0..29\n  row\n    cell: \"a\"\n    cell: \"b\"\n  row\n    cell: \"x\"{b}\n"
       "    cell: \n"},
      {"an html block is a group of what the HTML reader makes", "<div>hi</div>",
       "group @0..13\n  paragraph: \"hi\"\n"},
      {"a footnote definition is a paragraph with an italic head", "[^1]: note",
       "paragraph @0..10: \"[1]: \"{i} \"note\"\n"},
      {"a footnote's paragraphs give text, its lists none", "x[^n]\n\n[^n]: one\n\n    - two\n\n    three",
       "paragraph @0..5: \"x\" \"[n]\"{i}\nparagraph @7..38: \"[n]: \"{i} \"one\" \"three\"\n"},
      {"a definition shows nothing but is kept as a block", "[Ab]: /x 'T'\n\ntext",
       "definition ab /x \"T\" @0..12\nparagraph @14..18: \"text\"\n"},
  };
  expect_reads(cases);
}

TEST(MarkdownReaderTest, TheLastDefinitionOfAnIdentifierWins) {
  NodeContext context;
  // Both definitions stay in the document as blocks, although only one can win. The link keeps an
  // empty url, the normalised identifier "a" and its label; the reader does not write the target
  // into it, so the target has to be looked up in `link_definitions`.
  EXPECT_EQ(dump_read("[a]: /x\n[A]: /y 'T'\n\n[see][a]", context),
            "definition a /x @0..7\ndefinition a /y \"T\" @8..19\n"
            "paragraph @21..29: \"see\"{link= ref=a title=\"a\"}\n");
  // "a" and "A" normalise to the same identifier, so the second definition overwrites the entry of
  // the first instead of adding one.
  ASSERT_EQ(context.link_definitions.size(), 1u);
  const LinkMark& entry = context.link_definitions.at(SharedString("a"));
  EXPECT_EQ(entry.url.view(), "/y");
  EXPECT_EQ(entry.identifier, SharedString("a"));
  EXPECT_EQ(entry.title, SharedString("T"));
}

// ---------------------------------------------------------------------------
// Inline content

TEST(MarkdownReaderTest, InlineContent) {
  struct Case {
    const char* why;
    std::string_view markdown;
    std::string_view inlines;
  };
  // In these dumps a space separates nodes, "+" joins runs within one node, and braces hold the
  // marks of a run. "**bold *both***" is therefore a single node with two runs, bold first and
  // then bold with italic, while "*a* **b**" gives three nodes, the space between them included.
  const Case cases[] = {
      {"a soft line break reads as a space", "line one\nline two", "\"line one line two\""},
      {"a CRLF soft break is one space", "a\r\nb", "\"a b\""},
      {"a hard break is a node of its own", "a  \nb", "\"a\" \"\\n\" \"b\""},
      {"a backslash hard break", "a\\\nb", "\"a\" \"\\n\" \"b\""},
      {"a code span has one code mark", "`x`", "\"x\"{code}"},
      {"emphasis, strong and both", "*a* **b** ***c***", "\"a\"{i} \" \" \"b\"{b} \" \" \"c\"{b i}"},
      {"an inner mark over part of the text stays on its part", "**bold *both***", "\"bold \"{b}+\"both\"{b i}"},
      {"one or two tildes strike through", "~a~ ~~b~~", "\"a\"{s} \" \" \"b\"{s}"},
      {"a link over code inside it", "[a `b`](u)", "\"a \"{link=u}+\"b\"{code link=u}"},
      {"a link's title", "[t](/p \"T\")", "\"t\"{link=/p title=\"T\"}"},
      {"an autolink", "<https://a.example>", "\"https://a.example\"{link=https://a.example}"},
      {"an image holds url, alt and title and no text", "![alt](p.png 't')", "[img src=p.png alt=\"alt\" title=\"t\"]"},
      {"an image inside a link takes the link", "[![a](i.png)](u)", "[img src=i.png alt=\"a\" link=u]"},
      {"text around an image in a link splits at the image", "[x ![a](i.png) y](u)",
       "\"x \"{link=u} [img src=i.png alt=\"a\" link=u] \" y\"{link=u}"},
      {"escapes are decoded", "a\\*b", "\"a*b\""},
      {"character references are decoded", "&lt;&amp;&gt;", "\"<&>\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inlines_of(c.markdown), c.inlines) << c.why << "\n  markdown: " << c.markdown;
}

TEST(MarkdownReaderTest, ReferencesCarryTheirIdentifier) {
  struct Case {
    const char* why;
    std::string_view markdown;
    std::string_view dump;
  };
  // The definition comes after the link in these texts, and the reference still carries its
  // normalised identifier. For a reference, `title` holds the label as it was typed, "Ref", and
  // not a title from the definition.
  const Case cases[] = {
      {"a full reference: empty url, the normalised identifier, the label as written", "[t][Ref]\n\n[ref]: /u",
       "paragraph @0..8: \"t\"{link= ref=ref title=\"Ref\"}\ndefinition ref /u @10..19\n"},
      {"a collapsed reference", "[Ref][]\n\n[ref]: /u",
       "paragraph @0..7: \"Ref\"{link= ref=ref title=\"Ref\"}\ndefinition ref /u @9..18\n"},
      {"a footnote reference is the italic identifier in brackets", "x[^n]\n\n[^n]: y",
       "paragraph @0..5: \"x\" \"[n]\"{i}\nparagraph @7..14: \"[n]: \"{i} \"y\"\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read(c.markdown), c.dump) << c.why << "\n  markdown: " << c.markdown;
}

TEST(MarkdownReaderTest, StylingTagsBecomeMarks) {
  struct Case {
    const char* why;
    std::string_view markdown;
    std::string_view inlines;
  };
  // A line that begins with a tag still reads as inline content here, because more text follows
  // the tag on the same line. Markdown treats a tag such as `<b>` as an HTML block only when it
  // stands alone on its line.
  const Case cases[] = {
      {"a pair leaves no trace of its tags", "a <b>bold</b> c", "\"a \" \"bold\"{b} \" c\""},
      {"names match without regard to case, attributes are ignored", "<B class='x'>y</B>", "\"y\"{b}"},
      {"every honoured name", "<strong>a</strong><i>b</i><em>c</em><s>d</s><del>e</del><strike>f</strike><u>g</u>",
       "\"a\"{b} \"b\"{i} \"c\"{i} \"d\"{s} \"e\"{s} \"f\"{s} \"g\"{u}"},
      {"an unmatched opening tag is html that shows nothing of its own", "<b>open", "\"open\""},
      {"a stray closing tag likewise", "x</b>", "\"x\""},
      // The outer pair encloses everything, the inner pair is honoured
      // inside it: a bold "b" under a bold whole, one run once flattened.
      {"same-name pairs nest", "<b>a <b>b</b> c</b>", "\"a b c\"{b}"},
      {"different marks nest into runs", "<i>a <b>b</b></i>", "\"a \"{i}+\"b\"{b i}"},
      {"pairs of other names do not count while matching", "<b>x<i>y</b>z</i>", "\"xy\"{b} \"z\""},
      // Inside the u pair, the i tag's closing tag lies past the b pair
      // that holds it: no pair there.
      {"a pair never reaches out of the pair around it", "<u><b>x<i>y</b>z</i></u>", "\"xy\"{b u}+\"z\"{u}"},
      {"an empty pair adds nothing", "a<b></b>b", "\"a\" \"b\""},
      {"markdown marks inside a tag pair merge into its node", "<u>a *b*</u>", "\"a \"{u}+\"b\"{i u}"},
      // Each tag alone is read by the HTML reader, which finds no content.
      {"tags of other names add nothing, their content stays plain", "a <code>c</code>", "\"a \" \"c\""},
      {"inline html with content adds it", "a <img src=\"i.png\"> b", "\"a \" [img src=i.png] \" b\""},
      {"an inline br is a line break node", "a<br>b", "\"a\" \"\\n\" \"b\""},
      {"a self-closing tag is not a pair", "<b/>x</b>", "\"x\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inlines_of(c.markdown), c.inlines) << c.why << "\n  markdown: " << c.markdown;
}

TEST(MarkdownReaderTest, InlineMathWithMarkupIsReadAgain) {
  struct Case {
    const char* why;
    std::string_view markdown;
    std::string_view inlines;
  };
  // Dollar signs in ordinary prose can parse as math: "$5 and $" is taken as a formula and shown
  // with its dollars, so the sentence loses no characters. Where the formula holds markup, it is
  // split like ordinary text and the dollars stay on the outer pieces, as in "$a " and " c$".
  const Case cases[] = {
      {"math without markup shows its source", "costs $5 and $6", "\"costs \" \"$5 and $\" \"6\""},
      {"math with markup is read as markdown, dollars kept", "$a *b* c$", "\"$a \" \"b\"{i} \" c$\""},
      {"two dollars without markup stay math", "$$x$$", "\"$$x$$\""},
      {"two dollars with markup are read again", "$$a _b_$$", "\"$$a \" \"b\"{i} \"$$\""},
      {"inside emphasis too", "*$a `b`$*", "\"$a \"{i}+\"b\"{i code}+\"$\"{i}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inlines_of(c.markdown), c.inlines) << c.why << "\n  markdown: " << c.markdown;

  // The math of headings, quotes, lists and table cells is read again too.
  const ReadCase blocks[] = {
      {"in a heading", "# $a *b*$", "heading 1 @0..9: \"$a \" \"b\"{i} \"$\"\n"},
      {"in a quote's list", "> - $a *b*$",
       "blockquote @0..11\n  list @2..11\n    item @2..11\n      paragraph @4..11: \"$a \" \"b\"{i} \"$\"\n"},
      {"in a table cell", "| $a *b*$ |\n|---|",
       "table align=left @0..17\n  row\n    cell: \"$a \" \"b\"{i} \"$\"\n"},
  };
  expect_reads(blocks);
}

// ---------------------------------------------------------------------------
// Tag pairing

Node html_node(std::string_view value) {
  Node node(NodeKind::Html);
  node.value = std::string(value);
  return node;
}

// Whatever begins with "<" becomes an HTML node, comments included, and everything else becomes
// text. A list of values can therefore be written as it would appear in markdown.
std::vector<Node> nodes_of(std::span<const std::string_view> values) {
  std::vector<Node> nodes;
  for (std::string_view value : values) {
    if (value.starts_with('<')) {
      nodes.push_back(html_node(value));
    } else {
      Node text(NodeKind::Text);
      text.value = std::string(value);
      nodes.push_back(std::move(text));
    }
  }
  return nodes;
}

// A group as the indices it covers and the flag it sets.
struct GroupShape {
  std::size_t first = 0;
  std::size_t count = 0;
  char flag = '-';

  // Lets whole vectors of shapes be compared with one expectation.
  friend bool operator==(GroupShape const&, GroupShape const&) = default;
};

// Names a single flag, which is enough because a tag pair sets one mark. A mark with none of the
// four set would give '?', a value the slow rule never produces, so it would show up as a
// mismatch.
char flag_of(std::optional<TextMark> const& mark) {
  if (!mark)
    return '-';
  return mark->bold ? 'b' : mark->italic ? 'i' : mark->strikethrough ? 's' : mark->underline ? 'u' : '?';
}

std::vector<GroupShape> shapes(std::span<const Node> nodes, std::span<const InlineGroup> groups) {
  std::vector<GroupShape> out;
  for (const InlineGroup& group : groups) {
    // The index comes from the distance between two pointers, so the groups must view the same
    // array that is passed as `nodes`; groups made from a copy would give meaningless numbers.
    const auto first = static_cast<std::size_t>(group.nodes.data() - nodes.data());
    out.push_back({first, group.nodes.size(), flag_of(group.mark)});
  }
  return out;
}

// The rule written the slow way: from each honoured opening tag, scan
// forward over tags of its name for the closing tag at depth 0.
std::vector<GroupShape> scanned_groups(std::span<const Node> nodes) {
  std::vector<GroupShape> out;
  std::size_t i = 0;
  while (i < nodes.size()) {
    std::optional<InlineHtmlTag> tag = inline_html_tag(nodes[i]);
    // The two arrays run in parallel: a tag at index n sets the flag at index n. Both have to
    // change together with the bound of the loop below.
    const std::string_view names[] = {"b", "strong", "i", "em", "s", "del", "strike", "u"};
    const char flags[] = {'b', 'b', 'i', 'i', 's', 's', 's', 'u'};
    char flag = 0;
    // The flag stays 0 for text, for closing tags and for names outside the table, and such nodes
    // skip the search and stand alone.
    for (std::size_t n = 0; tag && !tag->closing && n < 8; ++n)
      flag = names[n] == tag->name ? flags[n] : flag;
    std::optional<std::size_t> match;
    if (flag) {
      int depth = 0;
      for (std::size_t j = i + 1; j < nodes.size() && !match; ++j) {
        // Tags of other names are passed over, so "<strong>" does not close "<b>" even though both
        // set bold.
        std::optional<InlineHtmlTag> other = inline_html_tag(nodes[j]);
        if (!other || other->name != tag->name)
          continue;
        // Counts the same-name pairs opened on the way. In "<b>", "<b>", "x", "</b>", "</b>" the
        // inner tag raises the depth to 1, the first closing tag brings it back to 0, and only the
        // one at index 4 matches. The outer group is then first 1, count 3.
        if (!other->closing)
          ++depth;
        else if (depth == 0)
          match = j;
        else
          --depth;
      }
    }
    if (match) {
      out.push_back({i + 1, *match - i - 1, flag});
      // Continues after the closing tag, so the content of a pair is not searched for pairs at
      // this level; callers that need the inner ones scan the group again.
      i = *match + 1;
    } else {
      // An opening tag without a partner becomes a group of its own, and the scan goes on with the
      // very next node. In "<b>", "<b>", "x", "</b>" the first tag finds only a closing tag at
      // depth 1 and stands alone, and the second one pairs.
      out.push_back({i, 1, '-'});
      ++i;
    }
  }
  return out;
}

TEST(MarkdownReaderTest, TagsPairInOnePassExactlyAsTheForwardScanPairsThem) {
  using Values = std::vector<std::string_view>;
  // The lists cover stray tags on either side, crossing pairs such as "<b>", "</i>", "<i>",
  // "</b>", "</i>", names in mixed case or with spaces before ">", self-closing tags that must not
  // raise the depth, and the empty list, which gives no groups.
  const Values cases[] = {
      {"<b>", "x", "</b>"},
      {"<b>", "<b>", "x", "</b>", "</b>"},
      {"<b>", "<b>", "x", "</b>"},
      {"<b>", "x", "</b>", "</b>", "<b>"},
      {"</b>", "<b>", "x", "</b>"},
      {"<b>", "x", "<i>", "y", "</b>", "z", "</i>"},
      {"<i>", "<b>", "</i>", "</b>"},
      {"<b>", "</B>", "<B >", "</b >"},
      {"<b>", "<strong>", "</b>", "</strong>"},
      {"<u>", "<s>", "<del>", "</s>", "</del>", "</u>"},
      {"<b>", "<b>", "<b>", "</b>", "<b>", "</b>"},
      {"<em>", "<em/>", "</em>"},
      {"<span>", "</span>", "<b>", "<!-- c -->", "</b>"},
      {"<b>", "</i>", "<i>", "</b>", "</i>"},
      {"<strike>", "a", "</strike>", "<strike>"},
      {"x", "y", "z"},
      {},
  };
  for (const Values& values : cases) {
    // Kept in a variable because the groups hold views into it; both sides of the comparison also
    // have to see the same nodes.
    std::vector<Node> nodes = nodes_of(values);
    std::string shown;
    for (std::string_view value : values)
      shown += std::string(value) + " ";
    EXPECT_EQ(shapes(nodes, inline_groups(nodes)), scanned_groups(nodes)) << shown;
  }
}

TEST(MarkdownReaderTest, TagsAreReadFromTheTrimmedValue) {
  struct Case {
    std::string_view value;
    std::optional<InlineHtmlTag> tag;
  };
  // A name may contain digits, as "h1" does. A self-closing tag, a tag without a name, a comment
  // and a tag without its ">" all give no tag, so they can neither open nor close a pair.
  const Case cases[] = {
      {"<b>", InlineHtmlTag{false, "b"}},
      {" </STRONG> ", InlineHtmlTag{true, "strong"}},
      {"<span class=x>", InlineHtmlTag{false, "span"}},
      {"<h1>", InlineHtmlTag{false, "h1"}},
      {"<br/>", std::nullopt},
      {"<>", std::nullopt},
      {"</>", std::nullopt},
      {"<!-- b -->", std::nullopt},
      {"<b", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inline_html_tag(html_node(c.value)), c.tag) << c.value;
  // The kind decides before the value does: text that merely looks like a tag, such as decoded
  // character references, must not start a pair.
  Node text(NodeKind::Text);
  text.value = "<b>";
  EXPECT_EQ(inline_html_tag(text), std::nullopt) << "only html nodes are tags";
}

// What the reader should make of a run of tags and texts by the slow rule,
// applied again inside every pair: each text with the flags of the pairs
// around it ("b", "i"), unmatched tags leaving nothing.
void scanned_content(std::span<const Node> nodes, const std::string& flags,
                     std::vector<std::pair<std::string, std::string>>& out) {
  for (const GroupShape& group : scanned_groups(nodes)) {
    if (group.flag == '-') {
      // Of the nodes outside a pair only texts leave something behind; an unmatched tag
      // disappears.
      if (nodes[group.first].kind == NodeKind::Text)
        out.emplace_back(nodes[group.first].value, flags);
      continue;
    }
    std::string inner = flags;
    // A flag is added once, however often its pair is nested. Bold goes to the front and italic to
    // the end, so "b" then "i" and "i" then "b" both give "bi" and equal marks compare equal. This
    // works for these two flags only.
    if (inner.find(group.flag) == std::string::npos)
      inner = group.flag == 'b' ? "b" + inner : inner + "i";
    // The indices of a group are relative to the span just scanned, so the part handed down is cut
    // from that same span.
    scanned_content(nodes.subspan(group.first, group.count), inner, out);
  }
}

// The dump of the inline nodes the slow rule gives: a text outside every
// pair is a node of its own, everything inside one pair one node of runs.
std::string scanned_dump(std::span<const Node> nodes) {
  std::vector<std::string> dumped;
  // The outermost pairs decide where one node ends and the next begins. Pairs further in only
  // divide their node into runs.
  for (const GroupShape& group : scanned_groups(nodes)) {
    if (group.flag == '-') {
      if (nodes[group.first].kind == NodeKind::Text)
        dumped.push_back("\"" + nodes[group.first].value + "\"");
      continue;
    }
    std::vector<std::pair<std::string, std::string>> runs;
    // Starts with the flag of the outer pair already set, so every text inside carries it.
    scanned_content(nodes.subspan(group.first, group.count), std::string(1, group.flag), runs);
    std::vector<std::pair<std::string, std::string>> joined;
    for (auto& run : runs) {
      // Neighbouring texts with the same flags join into one run. For "<b>a <b>b</b> c</b>" the
      // three texts all carry "b" and give the single run "a b c".
      if (!joined.empty() && joined.back().second == run.second)
        joined.back().first += run.first;
      else
        joined.push_back(run);
    }
    std::string node;
    for (const auto& [text, flags] : joined) {
      if (!node.empty())
        node += '+';
      // The dump of the reader writes both marks with a space between them, so "bi" is spelled "b
      // i" here.
      node += "\"" + text + "\"{" + (flags == "bi" ? std::string("b i") : flags) + "}";
    }
    // A pair without any text in it, such as "<b></b>", adds no node.
    if (!node.empty())
      dumped.push_back(node);
  }
  std::string out;
  for (const std::string& node : dumped)
    out += (out.empty() ? "" : " ") + node;
  return out;
}

TEST(MarkdownReaderTest, ReadTagsPairAsTheForwardScanPairsThemAtEveryDepth) {
  // Random runs of tags with texts between, after a leading text (a line
  // that is one tag alone would be an HTML block). The reader pairs the tags
  // of a list once and reuses the pairs inside every pair it holds, which
  // must give what the slow rule gives when it scans each pair's content
  // again.
  const std::string_view tags[] = {"<b>", "</b>", "<i>", "</i>", "<strong>", "</strong>", "<B>", "</b >", "<b/>"};
  const std::string_view texts[] = {"x", "y", "z"};
  // A fixed seed gives the same 1500 texts on every run, so a failure can be repeated from the
  // markdown printed with it.
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t bound) {
    // Unsigned arithmetic wraps around at 32 bits, which is well defined and part of how the
    // generator works.
    seed = seed * 1664525u + 1013904223u;
    // Drops the lowest eight bits, which repeat after a short cycle in a generator of this kind,
    // before taking the remainder.
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::string_view> values{"a"};
    const std::uint32_t length = 1 + next(14);
    for (std::uint32_t i = 0; i < length; ++i) {
      // Never puts two texts side by side. The parser would read "xy" as one text node, while
      // `nodes_of` would make two, and the dumps would differ for a reason that has nothing to do
      // with tags.
      const bool text_allowed = values.back().starts_with('<');
      if (text_allowed && next(3) == 0)
        values.push_back(texts[next(3)]);
      else
        values.push_back(tags[next(9)]);
    }
    std::string markdown;
    for (std::string_view value : values)
      markdown += value;
    // Built from the list of values and not from a parse, so the expected side does not depend on
    // the parser or the reader under test.
    std::vector<Node> nodes = nodes_of(values);
    EXPECT_EQ(inlines_of(markdown), scanned_dump(nodes)) << markdown;
  }
}

TEST(MarkdownReaderTest, ManyUnmatchedOpeningTagsStayLinear) {
  std::vector<Node> nodes;
  for (int i = 0; i < 50'000; ++i)
    nodes.push_back(html_node("<b>"));
  // The search of the slow rule would run from each tag to the end of the list, about 1.25 billion
  // steps for 50,000 tags. One pass has to be enough here.
  std::vector<InlineGroup> groups = inline_groups(nodes);
  ASSERT_EQ(groups.size(), nodes.size());
  // No tag finds a partner, so each remains a group of its own without a mark, the last one
  // included.
  EXPECT_FALSE(groups.back().mark.has_value());

  // Read whole: each distinct tag goes to the HTML reader once.
  std::string markdown;
  for (int i = 0; i < 50'000; ++i)
    markdown += "<b>";
  // The one text at the end shows that the reader got through all the tags and that none of them
  // left a mark on it.
  markdown += "x";
  EXPECT_EQ(inlines_of(markdown), "\"x\"");
}

// ---------------------------------------------------------------------------
// Plug-in hooks

// Claims every node it is offered, with a node of `name` whose text is
// empty, counting the offers.
class ClaimingPlugin final : public MarkdownInlinePlugin {
 public:
  // Claims only nodes of the kind `only` and declines all others, so a test can choose which part
  // of a paragraph is taken over by the plugin.
  explicit ClaimingPlugin(NodeKind only) : m_only(only) {}

  SharedString name() const override { return SharedString("chip"); }
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode& node, const MarkdownParseContext&) const override {
    if (node.kind() != m_only)
      return std::nullopt;
    MarkdownNode made{SharedString("chip")};
    // A range no test input reaches. The reader replaces it with the real span of the node, which
    // the tests check, so a hook does not have to work out positions itself.
    made.range = Span{999, 999};
    return made;
  }
  std::optional<InlineElement> render_inline(const MarkdownNode&, const InlineRenderContext&, fendrel::Window&,
                                             fendrel::App&) const override {
    return std::nullopt;
  }

 private:
  NodeKind m_only;
};

// Claims every block node, or only those of one kind, with a node whose
// text is the node's type and source.
class ClaimingBlockPlugin final : public MarkdownBlockPlugin {
 public:
  // Without an argument every block is claimed, which leaves nothing for the reader's own
  // conversion.
  explicit ClaimingBlockPlugin(std::optional<NodeKind> only = std::nullopt) : m_only(only) {}

  SharedString name() const override { return SharedString("diagram"); }
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) const override {
    if (m_only && node.kind() != *m_only)
      return std::nullopt;
    MarkdownNode made{SharedString("diagram")};
    // Puts the type name and the source slice into the text, so the dump shows which node was
    // offered and that its slice is right, as in "heading:# t".
    made.text = SharedString(std::string(node.type_name()) + ":" + std::string(node.source(cx)));
    return made;
  }
  fendrel::AnyElement render_block(const MarkdownNode&, fendrel::Window&, fendrel::App&) const override;

 private:
  std::optional<NodeKind> m_only;
};

fendrel::AnyElement ClaimingBlockPlugin::render_block(const MarkdownNode&, fendrel::Window&, fendrel::App&) const {
  return fendrel::into_any_element(fendrel::Empty{});
}

// Takes the extensions by value and moves them into a shared const object; the plugins must be
// registered before the call.
NodeContext context_with_plugin(MarkdownExtensions extensions) {
  NodeContext context;
  context.extensions = std::make_shared<const MarkdownExtensions>(std::move(extensions));
  return context;
}

TEST(MarkdownReaderTest, ABlockHookTakesEveryNodeBeforeAnyConversion) {
  NodeContext context = context_with_plugin(MarkdownExtensions().plugin(std::make_unique<ClaimingBlockPlugin>()));
  context.source_offset = 10;
  // The blocks start at bytes 0, 5 and 14 of the text, which the base offset of 10 turns into 10,
  // 15 and 24.
  EXPECT_EQ(dump_read("# t\n\n[a]: /x\n\n- i", context),
            "custom diagram @10..13: \"heading:# t\"\ncustom diagram @15..22: \"definition:[a]: /x\"\ncustom diagram "
            "@24..27: \"list:- i\"\n");
  // The hook is asked first, and once it has claimed the definition, the step that would record it
  // for links does not run.
  EXPECT_TRUE(context.link_definitions.empty()) << "a claimed definition is not read";

  // With only paragraphs claimed, the quote and the list are converted as usual, and the hook gets
  // its turn again at the blocks inside them.
  NodeContext nested =
      context_with_plugin(MarkdownExtensions().plugin(std::make_unique<ClaimingBlockPlugin>(NodeKind::Paragraph)));
  EXPECT_EQ(dump_read("> a\n\n- b", nested),
            "blockquote @0..3\n  custom diagram @2..3: \"paragraph:a\"\nlist @5..8\n  item @5..8\n    custom diagram "
            "@7..8: \"paragraph:b\"\n")
      << "nodes inside quotes, lists and items are offered too";
}

TEST(MarkdownReaderTest, InlineHooksClaimNodesWithTheirSourceAndSpan) {
  NodeContext context =
      context_with_plugin(MarkdownExtensions().plugin(std::make_unique<ClaimingPlugin>(NodeKind::Text)));
  context.source_offset = 5;
  base::Result<ParsedDocument> document = markdown::parse("a *b* [c](u)", context);
  ASSERT_TRUE(document.has_value());
  // Each text node is claimed by itself, including the lone space between the emphasis and the
  // link. The nodes stay separate instead of merging into one text.
  EXPECT_EQ(testing::dump_document(*document),
            "paragraph @5..17: [custom chip \"a \"] [custom chip \"b\"] [custom chip \" \"] [custom chip \"c\"]\n");
  const Paragraph& paragraph = *(*document->blocks)[0].get_if<Paragraph>();
  // An assertion that ends the test, since the lines below index up to the fourth node.
  ASSERT_EQ(paragraph.inlines.size(), 4u);
  const MarkdownNode& first = *paragraph.inlines[0].custom;
  // The plugin left the source empty, so the reader filled in the slice the node was made from.
  EXPECT_EQ(first.source.view(), "a ");
  // "a " covers bytes 0 to 2, and the base offset of 5 makes that 5..7 in place of the 999 set by
  // the plugin.
  EXPECT_EQ(first.range, (Span{5, 7}));
  // The enclosing marks lie on the custom nodes as one mark each.
  EXPECT_EQ(paragraph.inlines[0].marks, std::vector<MarkedRange>{});
  // The emphasis around "b" is not lost when the plugin takes the text inside it: the mark is
  // placed on the custom node.
  ASSERT_EQ(paragraph.inlines[1].marks.size(), 1u);
  EXPECT_TRUE(paragraph.inlines[1].marks[0].mark.italic);
  ASSERT_EQ(paragraph.inlines[3].marks.size(), 1u);
  ASSERT_TRUE(paragraph.inlines[3].marks[0].mark.link.has_value());
  EXPECT_EQ(paragraph.inlines[3].marks[0].mark.link->url.view(), "u");
}

TEST(MarkdownReaderTest, MarksAroundAClaimedNodeFoldIntoItsOneMark) {
  NodeContext context =
      context_with_plugin(MarkdownExtensions().plugin(std::make_unique<ClaimingPlugin>(NodeKind::Text)));
  base::Result<ParsedDocument> document = markdown::parse("**[d](v)**", context);
  ASSERT_TRUE(document.has_value());
  const Paragraph* paragraph = (*document->blocks)[0].get_if<Paragraph>();
  ASSERT_NE(paragraph, nullptr);
  ASSERT_EQ(paragraph->inlines.size(), 1u);
  const InlineNode& node = paragraph->inlines[0];
  ASSERT_TRUE(node.custom.has_value());
  ASSERT_EQ(node.marks.size(), 1u);
  EXPECT_EQ(node.marks[0].range, (ByteRange{0, 1}));
  // Bold and the link come from two levels of nesting but end up in one combined mark, not in two
  // marks over the same range.
  EXPECT_EQ(node.marks[0].mark, (TextMark{.link = LinkMark{.url = SharedString("v")}, .bold = true}));
}

TEST(MarkdownReaderTest, InlineHtmlBlocksStandInlineOnlyAsTextAndBreaks) {
  // A heading stands for the kinds of block that cannot be shown within a line.
  auto heading = [] {
    BlockNode::Heading heading;
    heading.content = Paragraph(std::string("h"));
    return BlockNode(std::move(heading));
  };
  struct Case {
    const char* why;
    std::vector<BlockNode> blocks;
    // An empty text and no text mean different things: "" says that all blocks were handled and
    // had nothing to show, no value says that a block of another kind was met.
    std::optional<std::string> text;
    std::string_view inlines;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing gives an empty text", {}, "", ""});
  cases.push_back({"an empty group likewise", {BlockNode(BlockNode::Group{})}, "", ""});
  {
    // The paragraph and the break lie inside a group, so the case passes only if the group is
    // opened and its blocks are added in order.
    std::vector<BlockNode> inner;
    inner.emplace_back(Paragraph(std::string("a")));
    inner.emplace_back(BlockNode::Break{true, std::nullopt});
    std::vector<BlockNode> blocks;
    blocks.emplace_back(BlockNode::Group{std::move(inner), std::nullopt});
    cases.push_back({"groups are followed, a break is a line feed", std::move(blocks), "a\n", "\"a\" \"\\n\""});
  }
  {
    // The "b" after the heading must not appear: adding stops at the heading and does not resume
    // behind it.
    std::vector<BlockNode> blocks;
    blocks.emplace_back(Paragraph(std::string("a")));
    blocks.push_back(heading());
    blocks.emplace_back(Paragraph(std::string("b")));
    cases.push_back({"another kind stops the adding, what came before stays", std::move(blocks), std::nullopt,
                     "\"a\""});
  }
  for (const Case& c : cases) {
    // Starts empty for each case, because the call appends to the paragraph it is given.
    Paragraph paragraph;
    EXPECT_EQ(markdown::append_inline_html_blocks(paragraph, c.blocks), c.text) << c.why;
    EXPECT_EQ(testing::dump_inlines(paragraph), c.inlines) << c.why;
  }
}

TEST(MarkdownReaderTest, ClaimedMathStaysMathAndIsClaimedInTheParagraph) {
  NodeContext context =
      context_with_plugin(MarkdownExtensions().plugin(std::make_unique<ClaimingPlugin>(NodeKind::InlineMath)));
  // Without the plugin this formula holds markup and would be split into three nodes. The hook has
  // to see it whole, so the second read must leave claimed math alone.
  EXPECT_EQ(inlines_of("x $a *b* c$", context), "\"x \" [custom chip \"$a *b* c$\"]");
}

// ---------------------------------------------------------------------------
// The document's own markdown read back

// The node of the only paragraph that `markdown` reads as, or null.
const InlineNode* only_node(const ParsedDocument& document) {
  if (document.blocks->size() != 1)
    return nullptr;
  const Paragraph* paragraph = (*document.blocks)[0].get_if<Paragraph>();
  if (!paragraph || paragraph->inlines.size() != 1)
    return nullptr;
  return &paragraph->inlines[0];
}

TEST(MarkdownReaderTest, WrittenCodeAndLinksReadBackTheSame) {
  struct Case {
    const char* why;
    std::string_view text;
    TextMark mark;
  };
  // Leaves the title unset when none is given, which is not the same as an empty title.
  auto link = [](std::string_view url, std::optional<std::string_view> title = std::nullopt) {
    LinkMark mark{.url = SharedString(url)};
    if (title)
      mark.title = SharedString(*title);
    return TextMark{.link = mark};
  };
  // Each text would break if it were written out naively. Code with a backtick in it needs a fence
  // of another length, and code that begins and ends with a backtick or a space needs extra
  // padding, because markdown strips one space from each end of such a span. A url with spaces or
  // an unbalanced parenthesis needs angle brackets or escapes.
  const Case cases[] = {
      {"a backtick inside code", "a`b", TextMark{.code = true}},
      {"a run of backticks inside code", "x``y```z", TextMark{.code = true}},
      {"code that starts and ends with backticks", "`a`", TextMark{.code = true}},
      {"code of spaces around a word", "  a  ", TextMark{.code = true}},
      {"a url with a space", "t", link("a b.html")},
      {"a url with parentheses", "t", link("f(x).html")},
      {"a url with an unbalanced parenthesis and angle brackets", "t", link("a(<b>")},
      {"a title with quotes", "t", link("/p", "say \"hi\" 'now'")},
      {"a title with a backslash", "t", link("/p", "a\\b")},
      {"every mark at once", "x`y",
       TextMark{.link = LinkMark{.url = SharedString("a (b)"), .title = SharedString("\"q\"")},
                .bold = true,
                .italic = true,
                .strikethrough = true,
                .code = true}},
  };
  for (const Case& c : cases) {
    Paragraph paragraph;
    // The mark covers the whole text, so the text must come back as one node with one mark over
    // the same range.
    paragraph.push(InlineNode(c.text).with_marks({{ByteRange{0, c.text.size()}, c.mark}}));
    const std::string markdown = paragraph.to_markdown();
    NodeContext context;
    base::Result<ParsedDocument> document = markdown::parse(markdown, context);
    ASSERT_TRUE(document.has_value()) << c.why;
    const InlineNode* node = only_node(*document);
    // Ends the test when the text was split, and prints the markdown along with what was read,
    // since the fault may lie with the writer or the reader.
    ASSERT_NE(node, nullptr) << c.why << "\n  markdown: " << markdown << "\n  read: "
                             << testing::dump_document(*document);
    EXPECT_EQ(node->text.view(), c.text) << c.why << "\n  markdown: " << markdown;
    ASSERT_EQ(node->marks.size(), 1u) << c.why;
    EXPECT_EQ(node->marks[0].range, (ByteRange{0, c.text.size()})) << c.why;
    // A paragraph's own markdown writes a link without its title.
    TextMark expected = c.mark;
    // Only the expected side loses the title. The cases with quotes or a backslash in it therefore
    // check that the title does no harm to the link, not that it survives.
    if (expected.link)
      expected.link->title.reset();
    EXPECT_EQ(node->marks[0].mark, expected) << c.why << "\n  markdown: " << markdown;
  }
}

TEST(MarkdownReaderTest, WrittenImagesReadBackTheSame) {
  ImageNode image;
  // Spaces and parentheses in both urls, and quotes in the title, are the characters that would
  // end these parts early if they were written as they are.
  image.url = SharedString("my pic (1).png");
  image.alt = SharedString("a");
  image.title = SharedString("say \"x\"");
  image.link = LinkMark{.url = SharedString("/to (here)")};
  Paragraph paragraph;
  paragraph.push_image(image);
  NodeContext context;
  base::Result<ParsedDocument> document = markdown::parse(paragraph.to_markdown(), context);
  ASSERT_TRUE(document.has_value());
  const InlineNode* node = only_node(*document);
  ASSERT_NE(node, nullptr) << testing::dump_document(*document);
  ASSERT_TRUE(node->image.has_value());
  EXPECT_EQ(node->image->url, image.url);
  EXPECT_EQ(node->image->alt, image.alt);
  // An image keeps its title through the round trip, in contrast to the text links above.
  EXPECT_EQ(node->image->title, image.title);
  ASSERT_TRUE(node->image->link.has_value());
  EXPECT_EQ(node->image->link->url, image.link->url);
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(MarkdownReaderTest, DeepMarksKeepTheirTextPastTheDepthFollowed) {
  // Emphasis nested far past the depth the reader follows, built directly.
  Node paragraph(NodeKind::Paragraph);
  // Points at the innermost node so far. Each node gets a single child and is not moved
  // afterwards, so the pointer stays valid while the chain grows.
  Node* at = &paragraph;
  for (int i = 0; i < 100'000; ++i) {
    // Alternates the two kinds, so both marks are already in force after the first two levels. The
    // levels that are not followed could add nothing new.
    at->children.emplace_back(i % 2 == 0 ? NodeKind::Emphasis : NodeKind::Strong);
    at = &at->children.back();
  }
  Node leaf(NodeKind::Text);
  leaf.value = "deep";
  at->children.push_back(std::move(leaf));
  NodeContext context;
  Paragraph read;
  // The source is empty because these nodes were not parsed from a text and have no positions. The
  // paragraph itself is passed as the only node of the list, and its text is returned as well as
  // added to `read`.
  EXPECT_EQ(parse_inline_children(read, std::span<const Node>(&paragraph, 1), "", context), "deep");
  // The text at the bottom survives with the marks gathered on the way down, in a single run and
  // not one for each level.
  EXPECT_EQ(testing::dump_inlines(read), "\"deep\"{b i}");
}

TEST(MarkdownReaderTest, HostileInputAlwaysGivesADocument) {
  auto repeated = [](std::string_view piece, std::size_t count) {
    std::string out;
    // Reserves the full size at once, as some of the texts run to millions of bytes.
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
      out += piece;
    return out;
  };
  struct Case {
    const char* why;
    std::string markdown;
  };
  // The text with NUL bytes is given its length of 15, since a string built from the literal alone
  // would end at the first NUL. The cases mix two kinds of load: very long flat input, such as a
  // line of 10,000,000 bytes, and very deep nesting, which would exhaust the stack of a reader
  // that calls itself once for each level.
  const Case cases[] = {
      {"100,000 stars", repeated("*", 100'000)},
      {"20,000 stars between words", repeated("a*", 20'000)},
      {"a 10 MB line", repeated("word ", 2'000'000)},
      {"NUL bytes", std::string("a\0b *c\0* `\0`\n\n\0", 15)},
      {"100,000 nested brackets", repeated("[", 100'000) + "x" + repeated("](u)", 100'000)},
      {"100,000 unmatched opening tags", repeated("<b>", 100'000)},
      {"100,000 nested tag pairs", repeated("<b>", 100'000) + "x" + repeated("</b>", 100'000)},
      {"20,000 nested emphasis", repeated("*a _", 10'000) + "x" + repeated("_ a*", 10'000)},
      {"invalid UTF-8", "\xff\xfe *\xc3* $\xe2\x82$ `\x80`"},
      {"20,000 inline maths that hold markup", repeated("$*a*$ ", 20'000)},
  };
  for (const Case& c : cases) {
    NodeContext context;
    base::Result<ParsedDocument> document = markdown::parse(c.markdown, context);
    ASSERT_TRUE(document.has_value()) << c.why;
    // None of the texts is blank, so a document without blocks would mean that content had been
    // dropped.
    EXPECT_FALSE(document->blocks->empty()) << c.why;
  }
}

// The parser's tree joins levels past its cap, so the block conversion,
// which follows the tree down the stack, stays shallow.
TEST(MarkdownReaderTest, DeeplyNestedQuotesGiveADocument) {
  // Writes 100,000 quote markers in a row, each of which opens another level inside the one before
  // it.
  std::string markdown(100'000, '>');
  markdown += " x";
  NodeContext context;
  base::Result<ParsedDocument> document = markdown::parse(markdown, context);
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ(document->blocks->size(), 1u);
  std::size_t depth = 0;
  const BlockNode* block = &document->blocks->front();
  // Follows the first child down through the quotes and stops at the first block of another kind,
  // or at a quote without content, whose `front` must not be read.
  while (block->kind() == BlockNode::Kind::Blockquote && !block->children()->empty()) {
    ++depth;
    block = &block->children()->front();
  }
  // Far fewer levels than were written: at most 64 quotes may remain of the 100,000.
  EXPECT_LE(depth, 64u);
  // The innermost block must still be the paragraph with "x", so joining the levels may cost depth
  // but no text.
  ASSERT_EQ(block->kind(), BlockNode::Kind::Paragraph);
  EXPECT_EQ(block->get_if<Paragraph>()->text(), "x");
}

}  // namespace
}  // namespace fendrel_base::text::format::markdown_reader_test
