// The text of whole blocks as copying takes it: all text, the selected text
// and the selected markdown of documents read by the markdown reader, with
// selections set in their states as the renderers leave them; the line feeds
// each kind adds; the selection queries over nested blocks, cells and code;
// and compacting groups.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/markdown.h"

namespace fendrel_base::text {
namespace {

using fendrel::ByteRange;
using fendrel::SharedString;

// Returns the blocks by value, so they outlive the document and the context, which are local here.
// A failed parse throws rather than giving an empty list, which stops the test before it indexes
// into the blocks.
std::vector<BlockNode> block_text_parse(std::string_view source) {
  NodeContext context;
  base::Result<ParsedDocument> document = format::markdown::parse(source, context);
  if (!document)
    throw std::runtime_error("markdown did not parse");
  return *document->blocks;
}

// What a renderer leaves in a paragraph drawn as one run of text, with the
// user's selection over `selection` of it (all of it by default).
void select_paragraph(const Paragraph& paragraph, std::optional<ByteRange> selection = std::nullopt) {
  // The paragraph is const, yet the selection lands: it is written through the state that copies
  // of the paragraph share. The text is taken before the lock, so text() does not run while the
  // lock is held.
  const std::string text = paragraph.text();
  auto state = paragraph.state->lock();
  state->text = SharedString(text);
  // The range counts bytes and excludes its end: {5, 9} over "long cell" selects "cell".
  state->selection = selection ? *selection : ByteRange{0, text.size()};
}

// Selects every paragraph, cell and code block in `block` whole.
void select_everything(const BlockNode& block) {
  // Containers are walked through their children and the other branches handle the leaves that
  // hold text. A kind that matches no branch, such as a rule, is left as it is.
  if (const auto* children = block.children()) {
    for (const BlockNode& child : *children)
      select_everything(child);
  } else if (const auto* paragraph = block.get_if<Paragraph>()) {
    select_paragraph(*paragraph);
  } else if (const auto* heading = block.get_if<BlockNode::Heading>()) {
    select_paragraph(heading->content);
  } else if (const auto* code = block.get_if<CodeBlock>()) {
    auto state = code->state->lock();
    // A code block's state has its text after parsing, so only the range is set, while
    // select_paragraph writes the text as well.
    state->selection = ByteRange{0, state->text.size()};
  } else if (const auto* table = block.get_if<Table>()) {
    for (const TableRow& row : table->rows) {
      for (const TableCell& cell : row.cells)
        select_paragraph(cell.content);
    }
  }
}

// The kind decides which text is joined: with one of the Selected kinds this gives only what the
// states mark as selected.
std::string all_text(const std::vector<BlockNode>& blocks, TextKind kind) {
  return BlockNode::children_text(blocks, kind);
}

TEST(BlockText, EachKindGivesItsTextWithItsLineFeeds) {
  struct Case {
    const char* what;
    std::string_view markdown;
    TextKind kind;
    std::string_view expected;
  };
  // Line feeds add up over nesting. In the quote "> a\n>\n> b" the two paragraphs give "a\n" and
  // "b\n" and the quote adds its own "\n", which makes "a\nb\n\n". As markdown the same quote
  // gives "> a\n> b\n", without the empty line between.
  const Case cases[] = {
      {"a paragraph ends in one line feed", "Hello", TextKind::All, "Hello\n"},
      {"a heading's markdown gets its level", "### Title", TextKind::SelectedSource, "### Title\n"},
      {"a heading's plain text has no markers", "### Title", TextKind::Selected, "Title\n"},
      {"a code fence keeps its language and loses trailing line feeds", "```json\n{\"a\": 1}\n\n\n```",
       TextKind::SelectedSource, "```json\n{\"a\": 1}\n```\n"},
      {"a fence without a language stands alone", "```\nx\n```", TextKind::SelectedSource, "```\nx\n```\n"},
      {"code copied whole", "```\nx\ny\n```", TextKind::All, "x\ny\n"},
      {"table rows join cells with spaces and end with an empty line", "| a | b |\n|---|---|\n| c | d |",
       TextKind::All, "a b\nc d\n\n"},
      {"a table's markdown is the whole table with its alignments", "| a | b |\n|:-:|--:|\n| c | d |",
       TextKind::SelectedSource, "| a | b |\n| :-: | --: |\n| c | d |\n"},
      {"a list adds no line feed of its own", "- one\n- two", TextKind::All, "one\ntwo\n"},
      {"a list's markdown has its markers", "1. one\n2. two", TextKind::SelectedSource, "1. one\n2. two\n"},
      {"a quote adds one line feed after its children", "> a\n>\n> b", TextKind::All, "a\nb\n\n"},
      {"a quote's markdown marks every line of its paragraphs", "> a\n>\n> b", TextKind::SelectedSource, "> a\n> b\n"},
      {"a rule has no text", "a\n\n---\n\nb", TextKind::All, "a\nb\n"},
  };
  for (const Case& c : cases) {
    // Each case parses afresh, so no selection carries over from the case before.
    const std::vector<BlockNode> blocks = block_text_parse(c.markdown);
    // Only the two Selected kinds need this; All gives the text without a selection too.
    for (const BlockNode& block : blocks)
      select_everything(block);
    EXPECT_EQ(all_text(blocks, c.kind), c.expected) << c.what;
  }
}

TEST(BlockText, AQuoteMarksEmptyLinesAloneAndDropsCarriageReturns) {
  // The quote's child gives "a", an empty line, "b" and trailing line feeds.
  Paragraph inner(std::string("a\r\n\r\nb\n"));
  inner.span = fendrel_base::text::Span{2, 10};
  // The selection has to be set before the paragraph is moved into the quote below.
  select_paragraph(inner);
  BlockNode quote = BlockNode::Blockquote{{BlockNode(std::move(inner))}, fendrel_base::text::Span{0, 10}};
  // The carriage returns go, the empty line becomes a bare ">" without a space after it, and the
  // trailing line feed makes no marked line of its own.
  EXPECT_EQ(quote.text_by_kind(TextKind::SelectedSource), "> a\n>\n> b\n");
}

TEST(BlockText, NothingSelectedGivesNothingWhateverTheKind) {
  const std::vector<BlockNode> blocks = block_text_parse(
      "# Head\n\npara\n\n> quoted\n\n- item\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| c | d |\n");
  EXPECT_EQ(all_text(blocks, TextKind::SelectedSource), "");
  // Plain selected text keeps a table's spaces and line feeds: its shape
  // survives a selection that skips cells.
  EXPECT_EQ(all_text(blocks, TextKind::Selected), " \n \n\n");
  // The empty line after "quoted" is the line feed the quote adds to its child's; the one at the
  // end is the table's.
  EXPECT_EQ(all_text(blocks, TextKind::All), "Head\npara\nquoted\n\nitem\ncode\na b\nc d\n\n");
  for (const BlockNode& block : blocks)
    EXPECT_FALSE(block.has_selection()) << block_kind_name(block.kind());
}

TEST(BlockText, OnePartlySelectedCellWritesTheWholeTable) {
  const std::vector<BlockNode> blocks = block_text_parse("| head | x |\n|---|---|\n| long cell | y |");
  const Table& table = *blocks.at(0).get_if<Table>();
  // Row 0 is the header, so this is the first body cell. The other three cells keep states with no
  // selection and come out empty.
  select_paragraph(table.rows.at(1).cells.at(0).content, ByteRange{5, 9});
  EXPECT_EQ(blocks[0].text_by_kind(TextKind::SelectedSource), "|  |  |\n| :-- | :-- |\n| cell |  |\n");
  // The space joins cells even when one is empty: the header row gives " " and the body row "cell
  // ", and the table's own line feed ends the text.
  EXPECT_EQ(blocks[0].text_by_kind(TextKind::Selected), " \ncell \n\n");
}

TEST(BlockText, CustomBlocksGiveTheirTextOnlyWhenAllIsAsked) {
  MarkdownNode node(SharedString("mermaid"));
  node.text = SharedString("graph TD");
  node.source = SharedString("```mermaid\ngraph TD\n```");
  node.range = fendrel_base::text::Span{0, 24};
  const BlockNode block(std::move(node));
  EXPECT_EQ(block.text_by_kind(TextKind::All), "graph TD\n");
  EXPECT_EQ(block.text_by_kind(TextKind::Selected), "");
  // The node has a source set, but a selected copy does not fall back on it.
  EXPECT_EQ(block.text_by_kind(TextKind::SelectedSource), "");
}

TEST(BlockText, SelectionsAreFoundAndClearedInCellsCodeAndNestedItems) {
  struct Case {
    const char* what;
    std::string_view markdown;
  };
  const Case cases[] = {
      {"a cell", "| a | b |\n|---|---|\n| c | d |"},
      {"code", "```\ncode\n```"},
      {"an item inside a quote", "> - deep\n>   - deeper"},
      {"a heading", "## h"},
  };
  for (const Case& c : cases) {
    const std::vector<BlockNode> blocks = block_text_parse(c.markdown);
    ASSERT_EQ(blocks.size(), 1u) << c.what;
    // The copy is made before anything is selected, so seeing the selection in it later proves
    // that the state is shared and not copied along.
    const BlockNode copy = blocks[0];
    select_everything(blocks[0]);
    EXPECT_TRUE(blocks[0].has_selection()) << c.what;
    // A copy shares the states, so it sees the selection and its clearing.
    EXPECT_TRUE(copy.has_selection()) << c.what;
    // Clearing works on a const block for the same reason that selecting does: the ranges live in
    // the shared states.
    copy.clear_selection();
    EXPECT_FALSE(blocks[0].has_selection()) << c.what;
    EXPECT_EQ(blocks[0].text_by_kind(TextKind::SelectedSource), "") << c.what;
  }
}

TEST(BlockText, CompactUnwrapsOnlyGroupsOfOneChild) {
  Paragraph paragraph(std::string("p"));
  BlockNode inner = BlockNode::Group{{BlockNode(paragraph)}, std::nullopt};
  BlockNode outer = BlockNode::Group{{std::move(inner)}, std::nullopt};
  // Both groups have one child, so compact goes through the two of them down to the paragraph
  // instead of stopping after one level.
  EXPECT_EQ(compact(std::move(outer)).kind(), BlockNode::Kind::Paragraph);

  BlockNode pair = BlockNode::Group{{BlockNode(paragraph), BlockNode(paragraph)}, std::nullopt};
  const BlockNode kept = compact(std::move(pair));
  ASSERT_EQ(kept.kind(), BlockNode::Kind::Group);
  EXPECT_EQ(kept.children()->size(), 2u);

  BlockNode quote = BlockNode::Blockquote{{BlockNode(paragraph)}, std::nullopt};
  // A quote with one child stays, since unwrapping it would lose the quote itself.
  EXPECT_EQ(compact(std::move(quote)).kind(), BlockNode::Kind::Blockquote);
}

}  // namespace
}  // namespace fendrel_base::text
