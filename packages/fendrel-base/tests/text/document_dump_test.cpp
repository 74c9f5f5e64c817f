// The document dump that reader tests compare against: every block kind,
// nesting, spans, marks, images, custom nodes and escaped text.
#include "text/document_dump.h"

#include <gtest/gtest.h>

namespace fendrel_base::text::document_dump_test {
namespace {

using fendrel::ByteRange;
using fendrel::SharedString;

// Builds one block list by hand and compares its whole dump, so a change in spacing, order or
// escaping anywhere in the format shows up here.
TEST(DocumentDumpTest, EveryKindAndMark) {
  Paragraph marks;
  marks.inlines.push_back(InlineNode("plain \"q\"\n"));
  TextMark strong_link{.link = LinkMark{.url = SharedString("https://a.example"),
                                        .identifier = SharedString("ref"),
                                        .title = SharedString("T")},
                       .bold = true,
                       .italic = true};
  // Byte 2, the space, has no mark, so the dump needs three runs for this node: "ab" with the
  // link, a bare " ", and "cd" with its three marks.
  marks.inlines.push_back(InlineNode("ab cd").with_marks(
      {{ByteRange{0, 2}, strong_link},
       {ByteRange{3, 5}, TextMark{.strikethrough = true, .underline = true, .code = true}}}));
  // 0.5 and 0.25 are exact in binary, so the colour prints as 0.5,1,0.25,1 without rounding
  // digits.
  marks.inlines.push_back(
      InlineNode("hi").with_marks({{ByteRange{0, 2}, TextMark{.background = fendrel::Hsla{0.5f, 1, 0.25f, 1}}}}));
  ImageNode image;
  image.url = SharedString("i.png");
  image.alt = SharedString("cat");
  image.title = SharedString("T");
  image.width = fendrel::DefiniteLength(fendrel::Pixels(10));
  image.height = fendrel::DefiniteLength::from_fraction(0.5f);
  image.link = LinkMark{.url = SharedString("https://b.example")};
  marks.push_image(image);
  MarkdownNode chip(SharedString("link-chip"));
  chip.text = SharedString("PR 4");
  marks.inlines.push_back(InlineNode::from_custom(chip));
  // The flag is set on the node inside the paragraph, after it was pushed, and makes the dump
  // write "selected" after the kind.
  marks.inlines.back().selected->set(true);
  marks.span = Span{1, 2};

  Table table;
  table.alignments = {TableAlignment::Left, TableAlignment::Right};
  TableRow row;
  // One cell has a width and the other none: 0.25 prints as width=25%, and the missing one leaves
  // the bare word "cell".
  row.cells.push_back(TableCell{Paragraph("a"), fendrel::DefiniteLength::from_fraction(0.25f)});
  row.cells.push_back(TableCell{Paragraph("b"), std::nullopt});
  table.rows.push_back(std::move(row));

  MarkdownNode diagram(SharedString("mermaid"));
  diagram.text = SharedString("graph");
  // A custom block keeps its span in range rather than in span, and the dump prints it in the same
  // @40..50 form.
  diagram.range = Span{40, 50};

  std::vector<BlockNode> items;
  // The two values after the children are spread and checked. The three items cover each state of
  // checked: true with spread, false, and absent, which prints "item" alone.
  items.push_back(BlockNode::ListItem{{marks}, true, true, std::nullopt});
  items.push_back(BlockNode::ListItem{{Paragraph("two")}, false, false, std::nullopt});
  items.push_back(BlockNode::ListItem{{Paragraph("three")}, false, std::nullopt, std::nullopt});

  std::vector<BlockNode> blocks;
  blocks.push_back(BlockNode::Heading{2, Paragraph("Title"), Span{0, 8}});
  blocks.push_back(BlockNode::List{std::move(items), true, 3, std::nullopt});
  // Two levels of nesting without a list: the group is indented by two spaces and its paragraph by
  // four.
  blocks.push_back(BlockNode::Blockquote{{BlockNode::Group{{Paragraph("q")}, std::nullopt}}, std::nullopt});
  blocks.push_back(CodeBlock(SharedString("fn main() {}\n"), SharedString("rust"), Span{9, 30}));
  blocks.push_back(std::move(table));
  blocks.push_back(diagram);
  blocks.push_back(BlockNode::Break{true, std::nullopt});
  blocks.push_back(BlockNode::ThematicBreak{});
  blocks.push_back(
      BlockNode::Definition{SharedString("ref"), SharedString("https://a.example"), SharedString("T"), std::nullopt});
  // A default-constructed block is the unsupported kind.
  blocks.push_back(BlockNode());
  Paragraph empty;
  // Pushing an empty string still adds a node, which is why the expected line ends in "". With no
  // inline nodes at all, nothing would follow the colon and its space.
  empty.push_str("");
  blocks.push_back(std::move(empty));

  // The expected text has two layers of escaping: \\n is the two characters the dump writes for a
  // line feed inside a string, while \n at the end of a literal is the real end of a block's line.
  EXPECT_EQ(testing::dump_blocks(blocks),
            "heading 2 @0..8: \"Title\"\n"
            "list ordered start=3\n"
            "  item checked spread\n"
            "    paragraph @1..2: \"plain \\\"q\\\"\\n\" "
            "\"ab\"{b i link=https://a.example ref=ref title=\"T\"}+\" \"+\"cd\"{s u code} "
            "\"hi\"{bg=0.5,1,0.25,1} "
            "[img src=i.png alt=\"cat\" title=\"T\" w=10px h=50% link=https://b.example] "
            "[custom link-chip selected \"PR 4\"]\n"
            "  item unchecked\n"
            "    paragraph: \"two\"\n"
            "  item\n"
            "    paragraph: \"three\"\n"
            "blockquote\n"
            "  group\n"
            "    paragraph: \"q\"\n"
            "code lang=rust @9..30: \"fn main() {}\\n\"\n"
            "table align=left,right\n"
            "  row\n"
            "    cell width=25%: \"a\"\n"
            "    cell: \"b\"\n"
            "custom mermaid @40..50: \"graph\"\n"
            "break html\n"
            "rule\n"
            "definition ref https://a.example \"T\"\n"
            "unsupported\n"
            "paragraph: \"\"\n");

  ParsedDocument document;
  document.blocks = std::make_shared<const std::vector<BlockNode>>(std::vector<BlockNode>{Paragraph("x")});
  EXPECT_EQ(testing::dump_document(document), "paragraph: \"x\"\n");
  // A tab has its own short escape, while byte 1 falls to the hexadecimal form. The result has no
  // line break, since only blocks end lines.
  EXPECT_EQ(testing::dump_inlines(Paragraph("\x01\t")), "\"\\x01\\t\"");
}

}  // namespace
}  // namespace fendrel_base::text::document_dump_test
