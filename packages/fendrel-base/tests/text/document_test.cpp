// The document model: paragraphs' building operations and what they do to
// the shared selection state and the render cache, clones that share their
// selection, the thirteen block kinds, compacting, code blocks, the image
// cell, and the default rich-text style over the theme's colours.
#include "fendrel_base/text/document.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/theme/theme.h"
#include "text/document_dump.h"

namespace fendrel_base::text::document_test {
namespace {

using fendrel::ByteRange;
using fendrel::SharedString;

// The paragraph render is filled by the renderer; here only its identity
// matters, so a stand-in pointer is kept under an owner of its own.
std::shared_ptr<const ParagraphRender> some_render() {
  // The owner is static, so each call returns the same address and a test can compare a cache's
  // content with a second call.
  static const auto owner = std::make_shared<const int>(0);
  // The aliasing constructor shares the ownership of the int, so no ParagraphRender is ever
  // destroyed through this pointer. It may be compared but must not be dereferenced, as no such
  // object exists there.
  return std::shared_ptr<const ParagraphRender>(owner, reinterpret_cast<const ParagraphRender*>(owner.get()));
}

// Puts a selection into a state the way a test needs it, with range counted in bytes of text. Both
// fields change under one lock, and the lock is released on return, before the caller reads the
// selection back.
void select(const SharedInlineState& state, std::string_view text, ByteRange range) {
  auto locked = state->lock();
  locked->text = SharedString(text);
  locked->selection = range;
}

TEST(ParagraphTest, BuildingOperations) {
  Paragraph paragraph("first");
  ASSERT_EQ(paragraph.inlines.size(), 1u);
  // The constructor adds no marks, whereas push_str below adds one plain range over the whole
  // string: 0..7 for the seven bytes of " second".
  EXPECT_TRUE(paragraph.inlines[0].marks.empty());
  EXPECT_FALSE(paragraph.span);

  // Pushing an empty string appends a node of empty text and one empty run.
  paragraph.push_str(" second");
  paragraph.push_str("");
  ASSERT_EQ(paragraph.inlines.size(), 3u);
  EXPECT_EQ(paragraph.inlines[1].marks, (std::vector<MarkedRange>{{ByteRange{0, 7}, TextMark{}}}));
  EXPECT_EQ(paragraph.inlines[2].text, "");
  EXPECT_EQ(paragraph.inlines[2].marks, (std::vector<MarkedRange>{{ByteRange{0, 0}, TextMark{}}}));
  // The nodes' texts are joined with nothing between them; the space here comes from the second
  // string itself.
  EXPECT_EQ(paragraph.text(), "first second");

  ImageNode image;
  image.url = SharedString("i.png");
  paragraph.push_image(image);
  ASSERT_EQ(paragraph.inlines.size(), 4u);
  EXPECT_TRUE(paragraph.inlines[3].is_object());
  EXPECT_TRUE(paragraph.inlines[3].text.empty());
  EXPECT_TRUE(paragraph.inlines[3].marks.empty());
  // An image has no text, so the paragraph's text is the same as before it was pushed.
  EXPECT_EQ(paragraph.text(), "first second");

  Paragraph other("third");
  other.span = Span{7, 9};
  // Keeps the pointer itself, so the check after the merge is about identity and not about equal
  // contents.
  const SharedInlineState own_state = paragraph.state;
  // Merging brings over the other paragraph's nodes but neither its selection state nor its span:
  // 7..9 does not appear on the result.
  paragraph.merge(std::move(other));
  EXPECT_EQ(paragraph.text(), "first secondthird");
  EXPECT_EQ(paragraph.state, own_state);
  EXPECT_FALSE(paragraph.span);
}

TEST(ParagraphTest, EveryChangeOfTheInlineNodesEmptiesTheRenderCache) {
  struct Case {
    const char* why;
    void (*change)(Paragraph&);
  };
  // The lambdas capture nothing, so they convert to the plain function pointers of the table. Two
  // cases add no visible text, because the cache has to be emptied even then.
  const Case cases[] = {
      {"push", [](Paragraph& p) { p.push(InlineNode("x")); }},
      {"push_str", [](Paragraph& p) { p.push_str("x"); }},
      {"push_str of nothing", [](Paragraph& p) { p.push_str(""); }},
      {"push_image", [](Paragraph& p) { p.push_image(ImageNode{}); }},
      {"merging an empty paragraph", [](Paragraph& p) { p.merge(Paragraph()); }},
  };
  for (const Case& c : cases) {
    Paragraph paragraph("text");
    // The cache is filled for each case, so finding it null afterwards can only be the work of the
    // change under test.
    paragraph.render_cache.set(some_render());
    c.change(paragraph);
    EXPECT_EQ(paragraph.render_cache.get(), nullptr) << c.why;
  }
}

TEST(ParagraphTest, TakeMovesTheSelectionStateAndLeavesAFreshOne) {
  Paragraph paragraph("hello");
  paragraph.span = Span{0, 5};
  paragraph.render_cache.set(some_render());
  select(paragraph.state, "hello", {1, 4});
  // A second owner of the state, which allows both paragraphs to be compared with it after the
  // take.
  const SharedInlineState state = paragraph.state;

  // State, span and cached render all travel with the taken paragraph, so the selection 1..4 of
  // "hello" still reads "ell" there.
  Paragraph taken = paragraph.take();
  EXPECT_EQ(taken.state, state);
  EXPECT_EQ(taken.span, (Span{0, 5}));
  EXPECT_EQ(taken.render_cache.get(), some_render());
  EXPECT_EQ(taken.selected_text(), "ell");

  // The paragraph left behind needs a state of its own; if it kept the old one, a selection made
  // in it later would also appear in the taken paragraph.
  EXPECT_NE(paragraph.state, state);
  EXPECT_FALSE(paragraph.has_selection());
  EXPECT_TRUE(paragraph.inlines.empty());
  EXPECT_FALSE(paragraph.span);
  EXPECT_EQ(paragraph.render_cache.get(), nullptr);
}

TEST(ParagraphTest, ClonesShareTheSelectionButNotTheNodes) {
  Paragraph paragraph("hello");
  paragraph.render_cache.set(some_render());
  // A clone starts with the same cached render, which fits because its nodes are equal at this
  // point.
  Paragraph clone = paragraph.clone();
  EXPECT_EQ(clone.render_cache.get(), some_render());

  // Selecting through the clone and reading through the original shows that there is one state
  // behind both.
  select(clone.state, "hello", {0, 2});
  EXPECT_EQ(paragraph.selected_text(), "he");

  // The node lists are separate, so this push empties the clone's cache alone and the original
  // keeps both its text and its render.
  clone.push_str(" world");
  EXPECT_EQ(paragraph.text(), "hello");
  EXPECT_EQ(clone.text(), "hello world");
  EXPECT_EQ(paragraph.render_cache.get(), some_render());

  // The inline nodes' own states are shared too.
  clone.inlines[0].selected->set(true);
  EXPECT_TRUE(*paragraph.inlines[0].selected->lock());
  // The opposite direction: cleared through the original, observed in the clone.
  paragraph.clear_selection();
  EXPECT_FALSE(clone.has_selection());
}

TEST(InlineNodeTest, ConstructorsAndBuilders) {
  const InlineNode node("text");
  EXPECT_EQ(node.text, "text");
  EXPECT_TRUE(node.marks.empty());
  EXPECT_FALSE(node.is_object());
  EXPECT_FALSE(*node.selected->lock());
  EXPECT_FALSE(node.state->lock()->selection);

  // Each node starts with states of its own.
  const InlineNode other(std::string("text"));
  // These compare pointers. With shared states, selecting one node would select the other as well.
  EXPECT_NE(node.state, other.state);
  EXPECT_NE(node.selected, other.selected);

  const std::vector<MarkedRange> marks = {{ByteRange{0, 2}, TextMark{.bold = true}}};
  EXPECT_EQ(InlineNode(SharedString("ab")).with_marks(marks).marks, marks);

  MarkdownNode custom(SharedString("link-chip"));
  custom.text = SharedString("PR 4");
  // The custom node's text is copied into the inline node, so its label counts as the node's text.
  // Like an image, it makes the node an object.
  const InlineNode chip = InlineNode::from_custom(custom);
  EXPECT_EQ(chip.text, "PR 4");
  EXPECT_TRUE(chip.is_object());
  EXPECT_EQ(chip.custom, custom);
  EXPECT_FALSE(chip.image);
}

// A reader lays an element's mark over its content's marks; the model's
// form splits the runs and gives each the union of the marks over it.
TEST(InlineNodeTest, FlattenedMarksDoNotOverlapAndCarryTheWholeStyle) {
  // Builds a mark from just the fields the cases vary; the URL is left out unless a case needs a
  // link.
  auto mark = [](bool bold, bool italic, std::optional<const char*> url = std::nullopt) {
    TextMark m;
    m.bold = bold;
    m.italic = italic;
    if (url)
      m.link = LinkMark{SharedString(*url)};
    return m;
  };
  const TextMark plain;
  struct Case {
    const char* why;
    std::vector<MarkedRange> marks;
    // The length of the text in bytes, to which ranges are clipped: with length 3, the range 1..9
    // comes out as 1..3.
    std::size_t length;
    std::vector<MarkedRange> flat;
  };
  // In the first case, bold over 0..9 is cut at 5, where the italic run starts: 0..5 becomes bold
  // and 5..9 bold and italic. Flags add up in this way, but a run can hold just one link, so there
  // the later entry replaces the earlier. Adjacent runs with equal marks are joined: 0..2 and 2..4
  // give 0..4.
  const Case cases[] = {
      {"bold over a plain run and an italic one",
       {{{0, 5}, plain}, {{5, 9}, mark(false, true)}, {{0, 9}, mark(true, false)}},
       9,
       {{{0, 5}, mark(true, false)}, {{5, 9}, mark(true, true)}}},
      {"italic over plain, bold, plain",
       {{{0, 5}, plain}, {{5, 11}, mark(true, false)}, {{11, 16}, plain}, {{0, 16}, mark(false, true)}},
       16,
       {{{0, 5}, mark(false, true)}, {{5, 11}, mark(true, true)}, {{11, 16}, mark(false, true)}}},
      {"the last link wins", {{{0, 4}, mark(false, false, "a")}, {{0, 4}, mark(true, false, "b")}}, 4,
       {{{0, 4}, mark(true, false, "b")}}},
      {"already flat, neighbours of one style joined", {{{0, 2}, plain}, {{2, 4}, plain}}, 4, {{{0, 4}, plain}}},
      {"ranges past the text clipped, empty ones dropped", {{{2, 2}, mark(true, false)}, {{1, 9}, plain}}, 3,
       {{{1, 3}, plain}}},
      {"a gap stays unmarked", {{{0, 1}, plain}, {{2, 3}, mark(true, false)}}, 3,
       {{{0, 1}, plain}, {{2, 3}, mark(true, false)}}},
      {"none", {}, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(flatten_marks(c.marks, c.length), c.flat);
  }
}

TEST(CodeBlockTest, HoldsItsCodeInItsState) {
  const CodeBlock block(SharedString("fn main() {}\n"), SharedString("rust"), Span{4, 30});
  EXPECT_EQ(block.code(), "fn main() {}\n");
  EXPECT_EQ(block.language, SharedString("rust"));
  EXPECT_EQ(block.span, (Span{4, 30}));
  EXPECT_TRUE(block.segments.empty());
  EXPECT_FALSE(block.highlights->lock()->highlights);
  EXPECT_FALSE(block.state->lock()->selection);

  // Copies share the state: the code's selection shows in both.
  const CodeBlock copy = block;
  // The guard is a temporary, so the lock is free again at the end of this statement, before
  // selected_text runs on the next one.
  copy.state->lock()->selection = ByteRange{0, 2};
  EXPECT_EQ(block.selected_text(), "fn");
}

TEST(ImageCellTest, ComputedOnceAndSharedByCopies) {
  ImageNode image;
  EXPECT_FALSE(image.image->get());
  int calls = 0;
  // Stands for a load that yields no image and counts how often it is asked.
  auto none = [&] {
    ++calls;
    return std::shared_ptr<const fendrel::Image>();
  };
  EXPECT_EQ(image.image->get_or_init(none), nullptr);
  // Copied after the first computation. The copy refers to the same cell, so its get_or_init finds
  // the result and does not call the function again.
  const ImageNode copy = image;
  EXPECT_EQ(copy.image->get_or_init(none), nullptr);
  EXPECT_EQ(calls, 1);
  // A cell that holds a null image differs from one never computed: get() now has a value, and
  // that value is null. Without the distinction, a failed image would be computed again on each
  // use.
  ASSERT_TRUE(copy.image->get());
  EXPECT_EQ(*copy.image->get(), nullptr);
}

TEST(BlockNodeTest, TheThirteenKindsInOrder) {
  MarkdownNode custom(SharedString("mermaid"));
  custom.range = Span{5, 6};
  Table table;
  table.span = Span{7, 8};
  Paragraph paragraph("p");
  paragraph.span = Span{1, 2};
  struct Case {
    BlockNode block;
    BlockNode::Kind kind;
    // The position of the type in the block's variant, which has to agree with the order of the
    // Kind enumerators.
    std::size_t index;
    std::string_view name;
    std::optional<Span> span;
  };
  const Case cases[] = {
      {BlockNode::Group{{}, Span{0, 1}}, BlockNode::Kind::Group, 0, "group", Span{0, 1}},
      {paragraph, BlockNode::Kind::Paragraph, 1, "paragraph", Span{1, 2}},
      {BlockNode::Heading{2, Paragraph("h"), Span{2, 3}}, BlockNode::Kind::Heading, 2, "heading", Span{2, 3}},
      {BlockNode::Blockquote{{}, std::nullopt}, BlockNode::Kind::Blockquote, 3, "blockquote", std::nullopt},
      {BlockNode::List{{}, true, 3, Span{3, 4}}, BlockNode::Kind::List, 4, "list", Span{3, 4}},
      {BlockNode::ListItem{{}, false, true, Span{4, 5}}, BlockNode::Kind::ListItem, 5, "item", Span{4, 5}},
      {CodeBlock(SharedString("c"), std::nullopt, Span{9, 10}), BlockNode::Kind::CodeBlock, 6, "code", Span{9, 10}},
      {custom, BlockNode::Kind::Custom, 7, "custom", Span{5, 6}},
      {table, BlockNode::Kind::Table, 8, "table", Span{7, 8}},
      {BlockNode::Break{true, std::nullopt}, BlockNode::Kind::Break, 9, "break", std::nullopt},
      {BlockNode::ThematicBreak{Span{11, 12}}, BlockNode::Kind::ThematicBreak, 10, "rule", Span{11, 12}},
      {BlockNode::Definition{SharedString("id"), SharedString("u"), std::nullopt, Span{12, 13}},
       BlockNode::Kind::Definition, 11, "definition", Span{12, 13}},
      {BlockNode(), BlockNode::Kind::Unsupported, 12, "unsupported", std::nullopt},
  };
  // Each row is checked through four separate accessors, so a kind whose name, index or span is
  // wired to the wrong type is reported by its name.
  for (const Case& c : cases) {
    EXPECT_EQ(c.block.kind(), c.kind) << c.name;
    EXPECT_EQ(c.block.value().index(), c.index) << c.name;
    EXPECT_EQ(block_kind_name(c.block.kind()), c.name);
    EXPECT_EQ(c.block.span(), c.span) << c.name;
  }
  // Ties the table to the variant: adding a fourteenth kind fails here until the number is
  // changed, a prompt to add its row above.
  EXPECT_EQ(std::variant_size_v<BlockNode::Value>, 13u);
}

// Wraps children in a group without a span, to keep the nested cases below short.
BlockNode group_of(std::vector<BlockNode> children) { return BlockNode::Group{std::move(children), std::nullopt}; }

TEST(BlockNodeTest, CompactUnwrapsOnlyGroupsOfOneChild) {
  struct Case {
    const char* why;
    BlockNode block;
    std::string dump;
  };
  // Unwrapping repeats from the outside in: the first case goes from group to group to paragraph.
  // It stops at the first block that is not a group of one and does not look inside, so a group
  // within a quote is kept.
  const Case cases[] = {
      {"a group in a group around a paragraph", group_of({group_of({Paragraph("p")})}), "paragraph: \"p\"\n"},
      {"a group of two stays", group_of({Paragraph("a"), Paragraph("b")}),
       "group\n  paragraph: \"a\"\n  paragraph: \"b\"\n"},
      {"a quote of one child stays", BlockNode::Blockquote{{Paragraph("q")}, std::nullopt},
       "blockquote\n  paragraph: \"q\"\n"},
      {"a group around a quote gives the quote, whose groups stay",
       group_of({BlockNode::Blockquote{{group_of({Paragraph("q")})}, std::nullopt}}),
       "blockquote\n  group\n    paragraph: \"q\"\n"},
      {"an empty group stays", group_of({}), "group\n"},
      {"a paragraph stays", Paragraph("p"), "paragraph: \"p\"\n"},
  };
  for (const Case& c : cases) {
    const BlockNode compacted = compact(c.block);
    // The dump serves as the comparison of structure; the braces make a span of one block from the
    // address of the local.
    EXPECT_EQ(testing::dump_blocks({&compacted, 1}), c.dump) << c.why;
  }
}

TEST(BlockNodeTest, CopiesShareTheSelectionOfTheirParagraphs) {
  const BlockNode block = BlockNode::Blockquote{{Paragraph("quoted")}, std::nullopt};
  const BlockNode copy = block;
  // The copy has its own Paragraph objects, so these are two different addresses. What they share
  // is the selection state inside, which is why 0..5 of "quoted" reads "quote" through the
  // original.
  const Paragraph* original = block.children()->front().get_if<Paragraph>();
  const Paragraph* copied = copy.children()->front().get_if<Paragraph>();
  ASSERT_TRUE(original && copied);
  select(copied->state, "quoted", {0, 5});
  EXPECT_EQ(original->selected_text(), "quote");
  // A kind that cannot have children returns null here, not an empty list, so callers must test
  // the pointer.
  EXPECT_EQ(BlockNode(Paragraph("x")).children(), nullptr);
}

TEST(TextViewStyleTest, FromColorsCopiesEachTokenUnchanged) {
  // Every token its own colour, so a token read from the wrong place shows.
  theme::ColorTokens colors = theme::ColorTokens::light();
  // The order matters, as the checks below name tokens by position: 1 is foreground, 4 primary, 9
  // muted_foreground, 10 accent, 14 border and 17 selection.
  fendrel::Hsla* tokens[] = {
      &colors.background, &colors.foreground,         &colors.popover,   &colors.popover_foreground,
      &colors.primary,    &colors.primary_foreground, &colors.secondary, &colors.secondary_foreground,
      &colors.muted,      &colors.muted_foreground,   &colors.accent,    &colors.accent_foreground,
      &colors.danger,     &colors.danger_foreground,  &colors.border,    &colors.input_border,
      &colors.ring,       &colors.selection};
  // The hue alone tells the tokens apart: token 9 gets 9/18 = 0.5 and token 10 about 0.556. The
  // bound has to match the length of the array.
  for (int i = 0; i < 18; ++i)
    *tokens[i] = fendrel::Hsla{static_cast<float>(i) / 18.0f, 0.5f, 0.5f, 0.75f};
  auto token = [&](int i) { return *tokens[i]; };

  // The colours come from the tokens in both modes; the flag is stored in the style but does not
  // alter them.
  for (bool dark : {false, true}) {
    const TextViewStyle style = TextViewStyle::from_colors(colors, dark);
    EXPECT_EQ(style.text_color, token(1));
    EXPECT_EQ(style.link_color, token(4));
    EXPECT_EQ(style.quote_text_color, token(9));
    EXPECT_EQ(style.code_background, token(10));
    EXPECT_EQ(style.rule_color, token(14));
    EXPECT_EQ(style.selection_color, token(17));
    // Built from an empty highlight, so the comparison also fails if from_colors sets anything
    // besides the background.
    fendrel::HighlightStyle inline_code;
    inline_code.background_color = token(10);
    EXPECT_EQ(style.inline_code, inline_code);
    EXPECT_EQ(style.paragraph_gap, 1.0f);
    EXPECT_EQ(style.dark, dark);
    EXPECT_EQ(style.code_block, fendrel::StyleRefinement());
    EXPECT_EQ(style.table, fendrel::StyleRefinement());
    EXPECT_EQ(style.table_header, fendrel::StyleRefinement());
    EXPECT_EQ(style.table_cell, fendrel::StyleRefinement());
    ASSERT_TRUE(style.heading);
    // The heading function has to be callable even by default, and returns an empty refinement for
    // the levels 1 to 6.
    for (std::uint8_t level = 1; level <= 6; ++level)
      EXPECT_EQ((*style.heading)(level), fendrel::StyleRefinement());
  }
}

TEST(TextViewStyleTest, EqualityAsAWhole) {
  const theme::ColorTokens light = theme::ColorTokens::light();
  const TextViewStyle style = TextViewStyle::from_colors(light, false);
  EXPECT_EQ(style, TextViewStyle::from_colors(light, false));
  // The shared default is the light theme's style with dark off.
  EXPECT_EQ(*default_text_view_style(), style);
  EXPECT_NE(style, TextViewStyle::from_colors(light, true));

  TextViewStyle other_link = style;
  other_link.link_color.a = 0.5f;
  EXPECT_NE(style, other_link);

  // Returns a changed copy; style is const and keeps its own heading function, which makes the two
  // unequal.
  const TextViewStyle headed = style.with_heading([](std::uint8_t level) {
    fendrel::StyleRefinement refinement;
    refinement.opacity = static_cast<float>(level) / 10.0f;
    return refinement;
  });
  EXPECT_NE(style, headed);
  EXPECT_EQ(headed, headed);
  // An exact comparison works because 3.0f / 10.0f rounds to the same float as the literal 0.3f.
  EXPECT_EQ((*headed.heading)(3).opacity, 0.3f);
  EXPECT_EQ(headed.link_color, style.link_color);
}

// A failure while a state is locked unwinds through the guard: the lock is
// free again and the value reads as the failure left it, never as poisoned.
TEST(LockedTest, AFailureUnderTheLockLeavesItUsable) {
  const SharedInlineState state = new_inline_state();
  EXPECT_THROW(
      {
        auto locked = state->lock();
        locked->text = SharedString("half");
        throw std::runtime_error("failed while holding the lock");
      },
      std::runtime_error);
  // Takes the lock again after the exception. The text written before the throw is still there, as
  // nothing rolls it back.
  EXPECT_EQ(state->lock()->text, "half");
  Paragraph paragraph("half");
  // The paragraph is given the state that went through the failure, to show that selecting works
  // on it as before: 0..2 of "half" reads "ha".
  paragraph.state = state;
  state->lock()->selection = ByteRange{0, 2};
  EXPECT_EQ(paragraph.selected_text(), "ha");
}

TEST(NodeContextTest, DefaultsAndDocuments) {
  // A default context can be used as it is: style and extensions are set, so code may dereference
  // them, while the link handler stays empty and has to be tested before a call.
  const NodeContext cx;
  ASSERT_TRUE(cx.style);
  EXPECT_EQ(*cx.style, *default_text_view_style());
  ASSERT_TRUE(cx.extensions);
  EXPECT_EQ(cx.extensions->revision, 0u);
  EXPECT_EQ(cx.source_offset, 0u);
  EXPECT_FALSE(cx.on_link_click);

  // A new document points to an empty list rather than to nothing, so its blocks can be walked
  // without a null test.
  const ParsedDocument document;
  ASSERT_TRUE(document.blocks);
  EXPECT_TRUE(document.blocks->empty());
}

}  // namespace
}  // namespace fendrel_base::text::document_test
