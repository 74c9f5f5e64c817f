// The text forms of document nodes: a paragraph's selected plain text and
// markdown with the selections set in its states as the renderers leave
// them, selections that no longer fit their text, the markdown writer's
// nesting and its escapes, images, and tables as text and as markdown.
#include "fendrel_base/text/node_text.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::text::node_text_test {
namespace {

using fendrel::ByteRange;
using fendrel::SharedString;

// ---------------------------------------------------------------------------
// Building paragraphs as the readers and renderers leave them

TextMark bold() { return TextMark{.bold = true}; }
TextMark italic() { return TextMark{.italic = true}; }
TextMark code() { return TextMark{.code = true}; }
// Without a title argument the mark's title stays unset and the writer puts only the address in
// the brackets; link_to("u", "T") adds the quoted part, as in [t](u "T").
TextMark link_to(std::string_view url, std::optional<std::string_view> title = std::nullopt) {
  LinkMark link{.url = SharedString(url)};
  if (title)
    link.title = SharedString(*title);
  return TextMark{.link = link};
}

// The mark spans the whole text, counted in bytes as ByteRange wants it: marked("bold", bold())
// carries its mark over {0, 4}.
InlineNode marked(std::string_view text, TextMark mark) {
  return InlineNode(text).with_marks({{ByteRange{0, text.size()}, mark}});
}

// The default alternative text is the word alt, which is why cases that name only an address
// expect ![alt](a.png). Passing std::nullopt leaves alt unset and gives ![](a.png).
ImageNode image(std::string_view url, std::optional<std::string_view> alt = "alt",
                std::optional<std::string_view> title = std::nullopt) {
  ImageNode node;
  node.url = SharedString(url);
  if (alt)
    node.alt = SharedString(*alt);
  if (title)
    node.title = SharedString(*title);
  return node;
}

// The picture hangs on an inline node whose own text is empty, so it adds nothing to the selected
// plain text and shows up in the markdown form alone.
InlineNode image_node(ImageNode node) {
  InlineNode inline_node(SharedString{});
  inline_node.image = std::move(node);
  return inline_node;
}

// A custom node has two faces: text is what a plain copy yields, source is what a markdown copy
// yields. Most cases give them different values, so mixing up the two would show.
InlineNode chip(std::string_view text, std::string_view source) {
  MarkdownNode node(SharedString("link-chip"));
  node.text = SharedString(text);
  node.source = SharedString(source);
  return InlineNode::from_custom(std::move(node));
}

// What a renderer writes into a state before drawing, and the selection the
// user made in it.
void select(const SharedInlineState& state, std::string_view text, std::optional<ByteRange> selection) {
  // One lock covers both writes, so no reader of the state can see the new text with the old
  // range. The range counts bytes of the text stored beside it.
  auto locked = state->lock();
  locked->text = SharedString(text);
  locked->selection = selection;
}

// The flow form's run before object `index` is the text of the text nodes
// since the previous object.
std::string run_text_before(const Paragraph& paragraph, std::size_t index) {
  // The walk goes back from the node before index and puts each text in front of what it has, so
  // the run comes out in reading order. For {"ab", image, chip, "cd"} index 1 gives "ab", index 2
  // gives an empty run because the image directly precedes it, and index 4 gives "cd".
  std::string run;
  // The comparison happens before the decrement, so index 0 ends the loop at once with an empty
  // run, and the wrapped value of the unsigned i is not used.
  for (std::size_t i = index; i-- > 0;) {
    if (paragraph.inlines[i].is_object())
      break;
    run.insert(0, paragraph.inlines[i].text.view());
  }
  return run;
}

// An index equal to the node count stands for the run after the last object, the same convention
// FlowCase uses for the paragraph's own state.
std::string last_run_text(const Paragraph& paragraph) { return run_text_before(paragraph, paragraph.inlines.size()); }

Paragraph paragraph_of(std::vector<InlineNode> nodes) {
  Paragraph paragraph;
  paragraph.inlines = std::move(nodes);
  return paragraph;
}

// ---------------------------------------------------------------------------
// Selections

TEST(ParagraphSelectionTest, PlainFormMiddleSelection) {
  Paragraph paragraph("hello");
  // Ranges are half open: {1, 4} takes bytes 1, 2 and 3 of "hello". No node carries a mark here,
  // so plain text and markdown agree.
  select(paragraph.state, "hello", ByteRange{1, 4});
  EXPECT_TRUE(paragraph.has_selection());
  EXPECT_EQ(paragraph.selected_text(), "ell");
  EXPECT_EQ(paragraph.selected_source(), "ell");

  paragraph.clear_selection();
  EXPECT_FALSE(paragraph.has_selection());
  EXPECT_EQ(paragraph.selected_text(), "");
  EXPECT_EQ(paragraph.selected_source(), "");
}

TEST(ParagraphSelectionTest, MarksOfThePlainFormCutAtTheSelection) {
  Paragraph paragraph = paragraph_of({InlineNode("say "), marked("bold", bold()), InlineNode(" words")});
  // In "say bold words" the range {2, 10} takes "y ", then the bold node at bytes 4 to 8, then "
  // w". The paragraph holds no object, so its own state carries the text of all three nodes in one
  // run.
  select(paragraph.state, paragraph.text(), ByteRange{2, 10});
  EXPECT_EQ(paragraph.selected_text(), "y bold w");
  EXPECT_EQ(paragraph.selected_source(), "y **bold** w");
}

// A flow-form paragraph: the states of its objects hold the runs before
// them, the paragraph's own state the run after the last object.
struct FlowCase {
  const char* why;
  // The loop below moves these nodes into the paragraph, so a case can be used once.
  std::vector<InlineNode> nodes;
  // Per node index: the selection of that object's run; the paragraph's last
  // run under the index of the node count.
  std::vector<std::pair<std::size_t, ByteRange>> selections;
  // Node indexes whose selected flag is set. Objects are selected by this flag, not by a byte
  // range, since the ranges in their states belong to the text before them.
  std::vector<std::size_t> selected_objects;
  std::string text;
  std::string source;
};

TEST(ParagraphSelectionTest, FlowFormSelectionsAroundObjects) {
  std::vector<FlowCase> cases;
  // Index 1 is the image, whose state holds "abc", so {1, 3} picks "bc" up to the end of that run.
  // Index 3 is the node count and so means the last run "def", where {0, 2} picks "de". The image
  // lies between two selected parts and joins the markdown, but has no plain text to add.
  cases.push_back({"middle of the text before an image to the middle of the text after it",
                   {InlineNode("abc"), image_node(image("a.png")), InlineNode("def")},
                   {{1, {1, 3}}, {3, {0, 2}}},
                   {},
                   "bcde",
                   "bc![alt](a.png)de"});
  // The range {1, 2} stops one byte short of the end of "abc", so the selection does not touch the
  // image.
  cases.push_back({"a selection that ends before the image leaves it out",
                   {InlineNode("abc"), image_node(image("a.png")), InlineNode("def")},
                   {{1, {1, 2}}},
                   {},
                   "b",
                   "b"});
  // Nothing after the image is selected here. Reaching the end of the run before it, byte 3 of
  // "abc", is enough to take the image along.
  cases.push_back({"a selection that runs up to the image takes it along",
                   {InlineNode("abc"), image_node(image("a.png")), InlineNode("def")},
                   {{1, {1, 3}}},
                   {},
                   "bc",
                   "bc![alt](a.png)"});
  // The second image sits at index 2 with an empty run before it, for which no selection is
  // stored. That gap must not break the chain between "a" at index 1 and "b" at index 4, or one of
  // the images would be lost.
  cases.push_back({"two images in a row both join the copy",
                   {InlineNode("a"), image_node(image("1.png")), image_node(image("2.png")), InlineNode("b")},
                   {{1, {0, 1}}, {4, {0, 1}}},
                   {},
                   "ab",
                   "a![alt](1.png)![alt](2.png)b"});
  // The image at index 0 has no text before it that could be selected, so it depends on the run
  // after it: the range starts at byte 0 of "def", which pulls the image in front.
  cases.push_back({"a leading image joins when the text after it is selected from its start",
                   {image_node(image("a.png", std::nullopt)), InlineNode("def")},
                   {{2, {0, 3}}},
                   {},
                   "def",
                   "![](a.png)def"});
  // No state holds a range in this case. The flag on node 1 must by itself make has_selection true
  // and deliver both forms of the node.
  cases.push_back({"a custom object selected alone",
                   {InlineNode("see "), chip("PR 4", "[PR 4](https://x.example/4)"), InlineNode(" now")},
                   {},
                   {1},
                   "PR 4",
                   "[PR 4](https://x.example/4)"});
  // Custom objects differ from images here: both neighbouring runs are selected right up to the
  // chip, yet it stays out of both forms because its own flag is not set.
  cases.push_back({"an unselected custom object between two selected parts",
                   {InlineNode("ab"), chip("C", "[C](c)"), InlineNode("cd")},
                   {{1, {1, 2}}, {3, {0, 1}}},
                   {},
                   "bc",
                   "bc"});
  // The image waits between "b" and the chip, whose run is empty. Since the chip is selected, the
  // image is written ahead of it; plain text goes straight from "b" to "C".
  cases.push_back({"an image before a selected object travels with it",
                   {InlineNode("ab"), image_node(image("i.png")), chip("C", "[C](c)"), InlineNode("cd")},
                   {{1, {1, 2}}, {4, {0, 2}}},
                   {2},
                   "bCcd",
                   "b![alt](i.png)[C](c)cd"});
  // The mark's range {0, 1} refers to the node's text "C", but in the markdown it wraps the longer
  // source as a whole.
  cases.push_back({"the custom object's marks wrap its markdown",
                   {chip("C", "[C](c)").with_marks({{ByteRange{0, 1}, bold()}})},
                   {},
                   {0},
                   "C",
                   "**[C](c)**"});

  for (FlowCase& c : cases) {
    Paragraph paragraph = paragraph_of(std::move(c.nodes));
    // The index decides which state receives the range: the node count means the paragraph's own
    // state, a smaller index the state of the object at that place. The run text is written along
    // with it because the range is checked against the stored text.
    for (auto [index, range] : c.selections) {
      if (index == paragraph.inlines.size())
        select(paragraph.state, last_run_text(paragraph), range);
      else
        select(paragraph.inlines[index].state, run_text_before(paragraph, index), range);
    }
    for (std::size_t index : c.selected_objects)
      paragraph.inlines[index].selected->set(true);
    EXPECT_TRUE(paragraph.has_selection()) << c.why;
    EXPECT_EQ(paragraph.selected_text(), c.text) << c.why;
    EXPECT_EQ(paragraph.selected_source(), c.source) << c.why;

    // Clearing has to reach the paragraph's own state, the states of its objects and their
    // selected flags. A case that uses only one of these would otherwise still report a selection.
    paragraph.clear_selection();
    EXPECT_FALSE(paragraph.has_selection()) << c.why;
    EXPECT_EQ(paragraph.selected_source(), "") << c.why;
  }
}

TEST(ParagraphSelectionTest, StoredSelectionsThatNoLongerFitAreClampedToTheTextAndItsCharacters) {
  struct Case {
    const char* why;
    std::string text;
    ByteRange selection;
    std::string selected;
  };
  // "h", "é" (two bytes), "llo", "😀" (four bytes).
  const std::string text = "h\xc3\xa9llo\xf0\x9f\x98\x80";
  // By byte the text is h at 0, é at 1 to 3, l at 3 and 4, o at 5 and the emoji at 6 to 10. So {2,
  // 4} starts inside é and widens back to 1, giving "él", while {5, 8} ends inside the emoji and
  // widens to 10. Rounding outwards keeps the result valid UTF-8 without dropping a character that
  // was partly selected.
  const Case cases[] = {
      {"an end past the text stops at its end", text, {3, 99}, "llo\xf0\x9f\x98\x80"},
      {"a start inside a character moves back to its start", text, {2, 4}, "\xc3\xa9l"},
      {"an end inside a character moves on to its end", text, {5, 8}, "o\xf0\x9f\x98\x80"},
      {"a start after the end selects nothing", text, {5, 2}, ""},
      {"a start past the text selects nothing", text, {50, 60}, ""},
      {"a selection in a state whose text is gone selects nothing", "", {0, 3}, ""},
      {"an empty selection selects nothing", text, {3, 3}, ""},
  };
  for (const Case& c : cases) {
    Paragraph paragraph(c.text);
    select(paragraph.state, c.text, c.selection);
    // The answer follows from the range after clamping, not from whether a range is stored: {3, 3}
    // and {50, 60} are both present in the state and still count as no selection.
    EXPECT_EQ(paragraph.has_selection(), !c.selected.empty()) << c.why;
    EXPECT_EQ(paragraph.selected_text(), c.selected) << c.why;
    EXPECT_EQ(paragraph.selected_source(), c.selected) << c.why;

    CodeBlock block(SharedString(c.text), std::nullopt, std::nullopt);
    // Only the range is written here; the block's own code supplies the text. Code blocks must
    // clamp the same way as paragraphs, so the same expectations apply.
    block.state->lock()->selection = c.selection;
    EXPECT_EQ(block.selected_text(), c.selected) << c.why;
  }
}

TEST(ParagraphSelectionTest, CodeBlockSelection) {
  CodeBlock block(SharedString("let x = 1;\n"), SharedString("rust"), std::nullopt);
  EXPECT_EQ(block.selected_text(), "");
  // Bytes 4 to 9 of the code are "x = 1", which leaves out the semicolon at 9 and the line break.
  block.state->lock()->selection = ByteRange{4, 9};
  EXPECT_EQ(block.selected_text(), "x = 1");
}

TEST(ParagraphSelectionTest, EmitRunReportsWhatItWrote) {
  struct Case {
    const char* why;
    std::optional<ByteRange> selection;
    // What emit_run reports: whether it wrote something, whether the selection began at byte 0 of
    // the run, and whether it went to the run's last byte. The last two tell whether the objects
    // before and after the run are touched.
    bool emitted, starts, reaches;
    std::string written;
  };
  // The run is "abc" followed by a bold "def". The pending "[P]" is written only when the
  // selection starts at byte 0: {0, 2} gives "[P]ab", while {2, 6} gives "c**def**" without it.
  const Case cases[] = {
      {"no selection", std::nullopt, false, false, false, ""},
      {"from the start", ByteRange{0, 2}, true, true, false, "[P]ab"},
      {"to the end", ByteRange{2, 6}, true, false, true, "c**def**"},
      {"all", ByteRange{0, 6}, true, true, true, "[P]abc**def**"},
  };
  for (const Case& c : cases) {
    const InlineNode first("abc");
    const InlineNode second = marked("def", bold());
    // The state's text is the two node texts joined, so its offsets cover both nodes.
    Locked<InlineState> state(InlineState{c.selection, SharedString("abcdef")});
    std::vector<std::string> pending = {"[P]"};
    MarkdownSource source;
    // Each node comes with the byte offset at which its text begins in the run, 0 and 3 here. The
    // nodes are passed by pointer and must outlive the call.
    RunFlags flags = emit_run(state, {{0, &first}, {3, &second}}, pending, source);
    EXPECT_EQ(flags.emitted, c.emitted) << c.why;
    EXPECT_EQ(flags.starts_at_beginning, c.starts) << c.why;
    EXPECT_EQ(flags.reaches_end, c.reaches) << c.why;
    EXPECT_EQ(source.finish(), c.written) << c.why;
    // Pending pieces are used up whenever something was emitted, even if they were not written, as
    // with {2, 6}. Without a selection they stay, so that a later run can still take them.
    EXPECT_EQ(pending.empty(), c.emitted) << c.why;
  }
}

// ---------------------------------------------------------------------------
// The markdown writer

struct Piece {
  // One push_marked call. Neighbouring pieces matter to each other, since the writer joins markers
  // that continue from one piece to the next.
  std::string text;
  TextMark mark;
};

struct WriterCase {
  const char* why;
  std::vector<Piece> pieces;
  std::string markdown;
};

void expect_written(std::span<const WriterCase> cases) {
  for (const WriterCase& c : cases) {
    // Each case gets a fresh writer, so no marker left open by one case can reach the next.
    MarkdownSource source;
    for (const Piece& piece : c.pieces)
      source.push_marked(piece.text, piece.mark);
    EXPECT_EQ(source.finish(), c.markdown) << c.why;
  }
}

TEST(MarkdownSourceTest, MarksNestByHowFarTheyReach) {
  TextMark bold_italic = bold();
  bold_italic.italic = true;
  // Code is the exception to nesting by reach. Asterisks inside a code span are literal, so bold
  // cannot open within it: code over "a" and "b" with bold on "a" alone is split into two spans,
  // "**`a`**`b`".
  TextMark bold_code = code();
  bold_code.bold = true;
  // The mark that runs on over the most pieces opens first. Bold covers a, b and c and italic only
  // b, so the result is "**a*b*c**" with bold opened once. When marks end together a fixed order
  // decides, from the outside: link, background, underline, strikethrough, bold with italic, code.
  const WriterCase cases[] = {
      {"bold over three pieces, italic over the middle one",
       {{"a", bold()}, {"b", bold_italic}, {"c", bold()}},
       "**a*b*c**"},
      {"marks that share nothing follow each other", {{"a", italic()}, {"b", bold()}}, "*a***b**"},
      {"plain then two bold pieces", {{"a", {}}, {"b", bold()}, {"c", bold()}}, "a**bc**"},
      {"links to the same address and title are one link",
       {{"a", link_to("https://x.example", "T")}, {"b", link_to("https://x.example", "T")}},
       "[ab](https://x.example \"T\")"},
      {"links to other addresses are two links",
       {{"a", link_to("https://x.example")}, {"b", link_to("https://y.example")}},
       "[a](https://x.example)[b](https://y.example)"},
      {"links with other titles are two links",
       {{"a", link_to("u", "T")}, {"b", link_to("u", "U")}},
       "[a](u \"T\")[b](u \"U\")"},
      {"every background colour is written the same",
       {{"x", TextMark{.background = fendrel::Hsla{0.1f, 0.5f, 0.5f, 1}}}},
       "==x=="},
      {"underline and strikethrough",
       {{"u", TextMark{.underline = true}}, {"s", TextMark{.strikethrough = true}}},
       "<u>u</u>~~s~~"},
      {"one piece with every attribute nests code innermost and the link outermost",
       {{"x", TextMark{.link = LinkMark{.url = SharedString("u")},
                       .background = fendrel::Hsla{0, 0, 0, 1},
                       .bold = true,
                       .italic = true,
                       .strikethrough = true,
                       .underline = true,
                       .code = true}}},
       "[==<u>~~***`x`***~~</u>==](u)"},
      {"bold code keeps the bold markers outside the code", {{"x", bold_code}}, "**`x`**"},
      {"code over more pieces than bold stays inside the bold", {{"a", bold_code}, {"b", code()}}, "**`a`**`b`"},
      {"bold over code and plain text", {{"a", bold_code}, {"b", bold()}}, "**`a`b**"},
      {"adjacent code pieces are one span", {{"a", code()}, {"b", code()}}, "`ab`"},
      {"empty pieces write nothing", {{"", bold()}, {"", {}}}, ""},
  };
  expect_written(cases);
}

// Each of these must read back as the same text with the same mark.
TEST(MarkdownSourceTest, WhatWouldBreakTheSyntaxIsFencedOrEscaped) {
  // The fence is one backtick longer than the longest run inside: "a``b`c" holds two in a row and
  // takes three. Markdown readers strip one space from each end of a span unless it is all spaces,
  // so " a " needs an extra pair while "  " does not, and a backtick at an edge is padded to keep
  // it apart from the fence. Addresses with spaces, parentheses, angle brackets or backslashes go
  // inside angle brackets; a line break is not allowed even there and becomes %0A.
  const WriterCase cases[] = {
      {"code holding a backtick takes a longer fence", {{"a`b", code()}}, "``a`b``"},
      {"code holding a run of two takes three", {{"a``b`c", code()}}, "```a``b`c```"},
      {"code starting with a backtick is padded", {{"`x", code()}}, "`` `x ``"},
      {"code ending with backticks is padded", {{"x``", code()}}, "``` x`` ```"},
      {"code with a space at both ends keeps them", {{" a ", code()}}, "`  a  `"},
      {"code of spaces only needs no padding", {{"  ", code()}}, "`  `"},
      {"a space in an address", {{"t", link_to("a b.html")}}, "[t](<a b.html>)"},
      {"parentheses in an address", {{"t", link_to("https://x.example/f(1)")}}, "[t](<https://x.example/f(1)>)"},
      {"angle brackets in an address", {{"t", link_to("a<b>c")}}, "[t](<a\\<b\\>c>)"},
      {"a backslash in an address", {{"t", link_to("a\\*b")}}, "[t](<a\\\\*b>)"},
      {"a line break in an address", {{"t", link_to("a\nb")}}, "[t](<a%0Ab>)"},
      {"an ordinary address stays bare",
       {{"t", link_to("https://x.example/a?b=c#d")}},
       "[t](https://x.example/a?b=c#d)"},
      {"quotes in a title", {{"t", link_to("u", "say \"hi\"")}}, "[t](u \"say \\\"hi\\\"\")"},
      {"a backslash in a title", {{"t", link_to("u", "a\\b")}}, "[t](u \"a\\\\b\")"},
  };
  expect_written(cases);
}

TEST(MarkdownSourceTest, PushTextCutsAtMarksAndTheGivenRange) {
  // The mark covers "world", bytes 6 to 11 of "hello world".
  const std::vector<MarkedRange> marks = {{ByteRange{6, 11}, bold()}};
  struct Case {
    const char* why;
    std::size_t start, end;
    std::string markdown;
  };
  // A mark that is cut gets its markers anew around the part that remains. For {3, 8} the text
  // before the mark is "lo " and the marked part "wo"; for {8, 50} the end is held to 11 and "rld"
  // is still bold although the mark began at 6.
  const Case cases[] = {
      {"the whole text", 0, 11, "hello **world**"},
      {"a part across the mark's start", 3, 8, "lo **wo**"},
      {"an end past the text stops at its end", 8, 50, "**rld**"},
      {"a start past the text pushes nothing", 20, 30, ""},
      {"an empty range pushes nothing", 4, 4, ""},
  };
  for (const Case& c : cases) {
    MarkdownSource source;
    source.push_text("hello world", marks, c.start, c.end);
    EXPECT_EQ(source.finish(), c.markdown) << c.why;
  }
}

TEST(MarkdownSourceTest, ImageMarkdown) {
  ImageNode linked = image("i.png", "a");
  // An image carries its link on the node itself rather than in a text mark, and the link wraps
  // the finished image markdown.
  linked.link = LinkMark{.url = SharedString("https://x.example")};
  struct Case {
    const char* why;
    ImageNode image;
    std::string markdown;
  };
  // Addresses and titles of images follow the same quoting rules as those of links: angle brackets
  // around an address with a space, a backslash before a quote in a title.
  const Case cases[] = {
      {"alt text and address", image("i.png", "a cat"), "![a cat](i.png)"},
      {"with a title", image("i.png", "a cat", "T"), "![a cat](i.png \"T\")"},
      {"no alt text", image("i.png", std::nullopt), "![](i.png)"},
      {"inside a link", linked, "[![a](i.png)](https://x.example)"},
      {"a space in the address", image("my pic.png", "a"), "![a](<my pic.png>)"},
      {"quotes in the title", image("i.png", "a", "\"q\""), "![a](i.png \"\\\"q\\\"\")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(image_markdown(c.image), c.markdown) << c.why;
}

TEST(MarkdownSourceTest, ParagraphToMarkdown) {
  struct Case {
    const char* why;
    Paragraph paragraph;
    std::string markdown;
  };
  Paragraph pushed;
  pushed.push_str("plain ");
  // Pushing an empty string must leave no trace in the markdown.
  pushed.push_str("");
  pushed.push_image(image("i.png"));
  std::vector<Case> cases;
  // A paragraph closes with a blank line, which separates it from the next block. The empty
  // paragraph further down still writes these two line breaks.
  cases.push_back(
      {"a plain and a bold node", paragraph_of({InlineNode("plain "), marked("bold", bold())}), "plain **bold**\n\n"});
  cases.push_back(
      {"bold code of one node", paragraph_of({marked("x", TextMark{.bold = true, .code = true})}), "**`x`**\n\n"});
  // The ranges are bytes of "a b c": {0, 1} is the a and {4, 5} the c, so the middle of the node
  // stays plain.
  cases.push_back(
      {"marks over parts of a node",
       paragraph_of({InlineNode("a b c").with_marks({{ByteRange{0, 1}, italic()}, {ByteRange{4, 5}, code()}})}),
       "*a* b `c`\n\n"});
  // Copied from a whole node, a link loses its title and underline is not
  // written; through the segment writer (a paragraph with a custom node)
  // both stay.
  cases.push_back({"a titled link node", paragraph_of({marked("docs", link_to("https://x.example", "T"))}),
                   "[docs](https://x.example)\n\n"});
  cases.push_back({"an underlined node", paragraph_of({marked("u", TextMark{.underline = true})}), "u\n\n"});
  cases.push_back({"an underlined bold link with a title",
                   paragraph_of({marked("x", TextMark{.link = LinkMark{.url = SharedString("u"),
                                                                       .title = SharedString("T")},
                                                      .bold = true,
                                                      .underline = true})}),
                   "[**x**](u)\n\n"});
  cases.push_back({"every attribute but underline nests bold inside italic and the link outermost",
                   paragraph_of({marked("x", TextMark{.link = LinkMark{.url = SharedString("u")},
                                                      .background = fendrel::Hsla{0, 0, 0, 1},
                                                      .bold = true,
                                                      .italic = true,
                                                      .strikethrough = true})}),
                   "[==~~***x***~~==](u)\n\n"});
  cases.push_back({"beside a custom node the segment writer keeps title and underline",
                   paragraph_of({marked("d", link_to("u", "T")), marked("e", TextMark{.underline = true}),
                                 chip("C", "[C](c)")}),
                   "[d](u \"T\")<u>e</u>[C](c)\n\n"});
  cases.push_back({"pushed text and an image", pushed, "plain ![alt](i.png)\n\n"});
  cases.push_back(
      {"a custom node writes its source", paragraph_of({InlineNode("see "), chip("C", "[C](c)")}), "see [C](c)\n\n"});
  // An empty source counts as none, and the node's text is written so that its content is not
  // lost.
  cases.push_back(
      {"a custom node without source writes its text", paragraph_of({chip("only text", "")}), "only text\n\n"});
  cases.push_back({"an empty paragraph", Paragraph(), "\n\n"});
  for (const Case& c : cases)
    EXPECT_EQ(c.paragraph.to_markdown(), c.markdown) << c.why;
}

// ---------------------------------------------------------------------------
// Tables

TableRow row_of(std::vector<std::string> texts) {
  TableRow row;
  // The strings are taken by reference so that each can be moved into its cell's paragraph.
  for (std::string& text : texts)
    row.cells.push_back(TableCell{Paragraph(std::move(text)), std::nullopt});
  return row;
}

TEST(TableTextTest, DataAndMarkdown) {
  struct Case {
    const char* why;
    std::vector<TableRow> rows;
    std::vector<TableAlignment> alignments;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> body;
    std::string markdown;
  };
  std::vector<Case> cases;
  // The first row becomes the header and the rest the body. Rows are not brought to one width: the
  // marker line has three columns like the header while the body row keeps its five cells. A bar
  // is escaped in the markdown, where it would split the cell, but stays as typed in the data.
  cases.push_back({"a header of three and a body of five, with bars in cells",
                   {row_of({"a", "b|c", "d"}), row_of({"1", "2", "3|4", "5", "6"})},
                   {TableAlignment::Left, TableAlignment::Center, TableAlignment::Right},
                   {"a", "b|c", "d"},
                   {{"1", "2", "3|4", "5", "6"}},
                   "| a | b\\|c | d |\n| :-- | :-: | --: |\n| 1 | 2 | 3\\|4 | 5 | 6 |"});
  // Cells are trimmed, so one of spaces only becomes an empty string in the data and two spaces
  // between bars in the markdown. With no alignments given, both columns take the left marker.
  cases.push_back({"a cell of spaces only",
                   {row_of({"x", "   "}), row_of({" ", "y"})},
                   {},
                   {"x", ""},
                   {{"", "y"}},
                   "| x |  |\n| :-- | :-- |\n|  | y |"});
  // A markdown row must stay on one line, so "\n" and "\r\n" each turn into a single space there.
  // The data keeps the line breaks as they were.
  cases.push_back({"a cell over two lines, Unicode spaces trimmed",
                   {row_of({"\xc2\xa0head\xe3\x80\x80"}), row_of({"one\ntwo\r\nthree"})},
                   {TableAlignment::Right},
                   {"head"},
                   {{"one\ntwo\r\nthree"}},
                   "| head |\n| --: |\n| one two three |"});
  cases.push_back({"alignments shorter than the header end in left markers",
                   {row_of({"a", "b", "c"})},
                   {TableAlignment::Center},
                   {"a", "b", "c"},
                   {},
                   "| a | b | c |\n| :-: | :-- | :-- |"});
  // A row without cells stays a row: an empty list in the data and an empty pair of bars in the
  // markdown, so the number of body rows is kept.
  cases.push_back({"a row without cells", {row_of({"a"}), TableRow{}}, {}, {"a"}, {{}}, "| a |\n| :-- |\n|  |"});
  // Without a header row there is nothing to put markers under, so the markdown is empty rather
  // than a lone marker line.
  cases.push_back({"no rows", {}, {}, {}, {}, ""});
  for (const Case& c : cases) {
    Table table;
    table.rows = c.rows;
    table.alignments = c.alignments;
    table.span = Span{3, 9};
    std::shared_ptr<const TableData> data = table.cached_table_data();
    EXPECT_EQ(data->header, c.header) << c.why;
    EXPECT_EQ(data->rows, c.body) << c.why;
    EXPECT_EQ(data->markdown, c.markdown) << c.why;
    EXPECT_EQ(data->source, (Span{3, 9})) << c.why;
  }
}

TEST(TableTextTest, MarkedCellsAndTheCache) {
  Table table;
  table.rows.push_back(row_of({"h"}));
  TableRow body;
  // The bar in the code cell is escaped even inside the code span, because table readers split a
  // row at bars before they look at code. The data holds the cell's plain text, "a|b x", without
  // markers.
  body.cells.push_back(TableCell{paragraph_of({marked("a|b", code()), InlineNode(" "), marked("x", bold())}), {}});
  table.rows.push_back(std::move(body));
  std::shared_ptr<const TableData> first = table.cached_table_data();
  EXPECT_EQ(first->markdown, "| h |\n| :-- |\n| `a\\|b` **x** |");
  EXPECT_EQ(first->rows, (std::vector<std::vector<std::string>>{{"a|b x"}}));

  // Filled once: later changes to the table do not reach the cached data.
  table.rows.push_back(row_of({"later"}));
  // This compares the pointers, so the second call must hand out the very same object and not an
  // equal one built again.
  EXPECT_EQ(table.cached_table_data(), first);
  // to_markdown writes the table as it is now and does not go through the cache, so the new row
  // appears here while the cached data lacks it.
  EXPECT_EQ(table.to_markdown(), first->markdown + "\n| later |");
}

}  // namespace
}  // namespace fendrel_base::text::node_text_test
