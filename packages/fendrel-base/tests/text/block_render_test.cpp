// Blocks and list items drawn in a window on the test platform, in the
// monospace test font (10 px per character, 26 px lines at the 16 px rem):
// the gaps between blocks, headings, quotes, rules and the children of
// groups; custom blocks with and without a renderer; code blocks with
// their cached highlighter, their dropped bad ranges, their element id and
// their actions overlay; list markers by depth, numbering and letters, task
// boxes, items that begin with a list and blocks after an item's first; and
// the markdown of a selected list.
#include "fendrel_base/text/block_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/text/format/markdown.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

// The expected positions are written in these two numbers: two paragraphs stand 26 + 16 = 42 px
// apart, top to top.
constexpr float k_line = 26;
constexpr float k_rem = 16;

// A glyph's place on screen, in logical pixels (the test window's scale is 1).
struct BlockGlyph {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  Hsla color;
};

// Throws on a failed parse because gtest's fatal assertions need a function that returns void. The
// blocks are copied out, since the document ends with this call.
std::vector<BlockNode> block_test_parse(std::string_view source) {
  NodeContext context;
  base::Result<ParsedDocument> document = format::markdown::parse(source, context);
  if (!document)
    throw std::runtime_error("markdown did not parse");
  return *document->blocks;
}

// A window showing whatever `build` gives inside a 400 px wide column.
class BlockWindow {
 public:
  using Build = std::function<AnyElement(Window&, App&)>;

  explicit BlockWindow(Build build)
      : handle(open_view<Tree>(
            cx,
            [build = std::move(build)](auto&) {
              return Tree{[build](Window& window, App& app) {
                // Runs again on a draw, so a test can change what its build captured and see the
                // result in the next frame. The highlighter test swaps its highlighter this way.
                Div column = div();
                column.style().size.width = Length(px(400));
                return into_any_element(std::move(column).child(build(window, app)));
              }};
            },
            {px(400), px(600)})) {}

  // Draws a frame and reads its glyphs, top to bottom, left to right.
  std::vector<BlockGlyph> glyphs() {
    // A call draws a frame of its own, so two calls in a row are two renders. Tests that count
    // renders rely on this.
    draw_frame(cx, handle, true);
    return in_window(cx, handle, [](Window& w, App&) {
      std::vector<BlockGlyph> out;
      for (const MonochromeSprite& sprite : w.rendered_frame().scene.monochrome_sprites())
        out.push_back({sprite.bounds.origin.x.value(), sprite.bounds.origin.y.value(),
                       sprite.bounds.size.width.value(), sprite.bounds.size.height.value(), sprite.color});
      // Sorted by exact y first and then x, so reading order holds for glyphs whose tops are equal
      // within a line.
      std::sort(out.begin(), out.end(), [](const BlockGlyph& a, const BlockGlyph& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
      });
      return out;
    });
  }

  // The top of each line of glyphs.
  std::vector<float> rows() {
    std::vector<float> out;
    for (const BlockGlyph& glyph : glyphs()) {
      // A glyph opens a new row when it lies more than 2 px below the first glyph of the current
      // row, so tiny differences in height do not split a line.
      if (out.empty() || glyph.y > out.back() + 2)
        out.push_back(glyph.y);
    }
    return out;
  }

  std::vector<Quad> quads() {
    draw_frame(cx, handle, true);
    // The quads are copied out because the scene belongs to the window's frame, which the next
    // draw replaces.
    return in_window(cx, handle, [](Window& w, App&) {
      const auto quads = w.rendered_frame().scene.quads();
      return std::vector<Quad>(quads.begin(), quads.end());
    });
  }

  // cx is declared before handle because opening the view needs it during construction.
  TestAppContext cx;
  AnyWindowHandle handle;
};

// Every top-level block of `markdown` rendered in a column as a view does.
BlockWindow::Build block_test_document(std::string markdown, NodeContext context = {}) {
  // Parsed once and shared with the build lambda, so successive frames render the same blocks and
  // whatever state these keep between frames.
  auto blocks = std::make_shared<std::vector<BlockNode>>(block_test_parse(markdown));
  return [blocks, context](Window& window, App& app) {
    Div column = div();
    // A block learns from its index and the count whether it is the last, which decides if it gets
    // a gap below.
    for (std::size_t i = 0; i < blocks->size(); ++i)
      column.push_child(
          (*blocks)[i].render_block(BlockRenderOptions::top_level(i, blocks->size()), context, window, app));
    return into_any_element(std::move(column));
  };
}

// Distances run from the top of a row to the top of the next, so they include the line height.
// There is one fewer than there are rows, and none for a single row.
std::vector<float> block_test_gaps(const std::vector<float>& rows) {
  std::vector<float> out;
  for (std::size_t i = 1; i < rows.size(); ++i)
    out.push_back(rows[i] - rows[i - 1]);
  return out;
}

TEST(BlockRender, BlocksGetTheParagraphGapExceptTheLastAndHeadingsGetTheirOwnSpacing) {
  NodeContext fixed_heading;
  // Headings in body text, so only their own 0.3 rem spacing shows.
  fixed_heading.style = std::make_shared<const TextViewStyle>(default_text_view_style()->with_heading([](std::uint8_t) {
    // The callback ignores the heading level it is given, so any heading has the size and line
    // height of body text.
    StyleRefinement refinement;
    refinement.text.font_size = AbsoluteLength(px(k_rem));
    refinement.text.line_height = DefiniteLength(px(k_line));
    return refinement;
  }));
  struct Case {
    const char* what;
    std::string markdown;
    NodeContext context;
    std::vector<float> gaps;
  };
  // With a rule the second paragraph starts 26 + 16 + 2 + 16 = 60 px after the first. In the
  // quote, b has no gap of its own and the quote adds one, which gives 42; if both added one it
  // would be 58. The heading leaves 26 + 4.8 = 30.8.
  const std::vector<Case> cases = {
      {"one block: no gap at all", "alpha", {}, {}},
      {"paragraphs: one rem between them", "a\n\nb\n\nc", {}, {k_line + k_rem, k_line + k_rem}},
      {"a rule: 2 px and a gap", "a\n\n---\n\nb", {}, {k_line + k_rem + 2 + k_rem}},
      {"a quote's last child has no gap, the quote has one", "> a\n>\n> b\n\nc", {}, {k_line + k_rem, k_line + k_rem}},
      {"a heading: 0.3 rem and never the gap", "# h\n\nb", fixed_heading, {k_line + 0.3f * k_rem}},
      {"list items: no gap between an item's blocks or items", "- a\n- b\n\nc", {}, {k_line, k_line + k_rem}},
      {"a loose list: still no gap inside", "- a\n\n- b", {}, {k_line}},
  };
  for (const Case& c : cases) {
    BlockWindow w(block_test_document(c.markdown, c.context));
    const std::vector<float> gaps = block_test_gaps(w.rows());
    // The counts must agree before the loop indexes both vectors; a row too many or too few would
    // otherwise read out of range.
    ASSERT_EQ(gaps.size(), c.gaps.size()) << c.what;
    for (std::size_t i = 0; i < gaps.size(); ++i)
      EXPECT_NEAR(gaps[i], c.gaps[i], 0.5f) << c.what << " gap " << i;
  }
}

TEST(BlockRender, AGroupsChildrenTakeItsOwnPlaceAsTheLastBlockOrNot) {
  // Built by hand and new on each call, so its two paragraphs are not shared between cases.
  auto group = [] {
    BlockNode::Group made;
    made.children.emplace_back(Paragraph("a"));
    made.children.emplace_back(Paragraph("b"));
    return BlockNode(std::move(made));
  };
  struct Case {
    const char* what;
    bool group_first;
    std::vector<float> gaps;
  };
  // The children take over the group's place and the group adds no gap itself. Before c, both a
  // and b get a gap, so the rows are 42 and 42 apart; a gap for the group as well would make the
  // second 58. At the end, c is followed by 42 and then a and b stand 26 apart, one line without a
  // gap.
  const std::vector<Case> cases = {
      {"a group before another block: every child gets the gap", true, {k_line + k_rem, k_line + k_rem}},
      {"a group at the end: none of its children does", false, {k_line + k_rem, k_line}},
  };
  for (const Case& c : cases) {
    auto blocks = std::make_shared<std::vector<BlockNode>>();
    if (c.group_first)
      blocks->push_back(group());
    blocks->emplace_back(Paragraph("c"));
    if (!c.group_first)
      blocks->push_back(group());
    BlockWindow w([blocks](Window& window, App& app) {
      Div column = div();
      for (std::size_t i = 0; i < blocks->size(); ++i)
        column.push_child(
            (*blocks)[i].render_block(BlockRenderOptions::top_level(i, blocks->size()), NodeContext{}, window, app));
      return into_any_element(std::move(column));
    });
    const std::vector<float> gaps = block_test_gaps(w.rows());
    ASSERT_EQ(gaps.size(), c.gaps.size()) << c.what;
    for (std::size_t i = 0; i < gaps.size(); ++i)
      EXPECT_NEAR(gaps[i], c.gaps[i], 0.5f) << c.what << " gap " << i;
  }
}

TEST(BlockRender, CustomBlocksGoToTheirRendererOrShowTheirText) {
  const Hsla mark = {0.1f, 1, 0.5f, 1};
  auto extensions = std::make_shared<MarkdownExtensions>();
  // The renderer is registered under a kind name, which a node must match to be drawn by it. The
  // 30 × 12 box contains no text, so its colour is the sign that it ran.
  extensions->add_block_renderer(SharedString::from_static("drawn"), [mark](const MarkdownNode&, Window&, App&) {
    Div box = div();
    box.style().size = SizeRefinement<Length>{Length(px(30)), Length(px(12))};
    box.style().background = Fill(mark);
    return into_any_element(std::move(box));
  });
  NodeContext context;
  context.extensions = extensions;
  struct Case {
    const char* what;
    const char* kind;
    std::size_t glyphs;
    bool drawn;
    // Where the paragraph after the block starts.
    float next_row;
  };
  // The unknown kind shows the three letters of its text plus the z that follows, and z starts 26
  // + 16 = 42 px down. The drawn kind leaves z as the sole glyph, 12 + 16 = 28 px down.
  const std::vector<Case> cases = {
      {"no renderer: its text with the gap", "unknown", 3 + 1, false, k_line + k_rem},
      {"a renderer: its element with the gap", "drawn", 1, true, 12 + k_rem},
  };
  for (const Case& c : cases) {
    auto blocks = std::make_shared<std::vector<BlockNode>>();
    blocks->emplace_back(MarkdownNode(SharedString(c.kind)).with_text("abc"));
    blocks->emplace_back(Paragraph("z"));
    BlockWindow w([blocks, context](Window& window, App& app) {
      Div column = div();
      for (std::size_t i = 0; i < blocks->size(); ++i)
        column.push_child(
            (*blocks)[i].render_block(BlockRenderOptions::top_level(i, blocks->size()), context, window, app));
      return into_any_element(std::move(column));
    });
    const std::vector<BlockGlyph> glyphs = w.glyphs();
    ASSERT_EQ(glyphs.size(), c.glyphs) << c.what;
    const std::vector<Quad> quads = w.quads();
    // The box is recognised by its colour, so quads from anything else would not count as the
    // renderer's.
    EXPECT_EQ(std::any_of(quads.begin(), quads.end(), [&](const Quad& q) { return q.background.solid == mark; }),
              c.drawn)
        << c.what;
    // The paragraph's glyph sits where a first line's glyph sits, moved down.
    BlockWindow alone(block_test_document("z"));
    // A glyph does not start at the top of its line, so the same letter drawn alone gives the
    // offset to subtract. In the tested window z is the last glyph, because glyphs() sorts from
    // top to bottom.
    const float first_line_y = alone.glyphs().at(0).y;
    EXPECT_NEAR(glyphs.back().y - first_line_y, c.next_row, 0.5f) << c.what;
  }
}

TEST(BlockRender, KindsThatShowNothingDrawEmptyBoxes) {
  // Two link definitions and nothing else. Both the glyphs and the quads must be empty, so not
  // even a background or a border may appear.
  BlockWindow w(block_test_document("[a]: https://example.com\n\n[b]: https://example.org\n"));
  EXPECT_TRUE(w.glyphs().empty());
  EXPECT_TRUE(w.quads().empty());
}

TEST(BlockRender, GappedLeavesAZeroGapAloneAndPadsAnyOther) {
  struct Case {
    float gap;
    float follower_y;
  };
  // The gap is given in rem: 2.5 is 40 px, which puts the follower at 20 + 40 = 60. A gap of 0
  // leaves it directly under the 20 px block.
  for (const Case c : {Case{0.0f, 20}, Case{1.0f, 20 + k_rem}, Case{2.5f, 20 + 2.5f * k_rem}}) {
    const Hsla mark = {0.3f, 1, 0.5f, 1};
    BlockWindow w([c, mark](Window&, App&) {
      // This block has a height but no background, so it draws nothing and the follower's quad is
      // the single one in the scene.
      Div block = div();
      block.style().size.height = Length(px(20));
      Div follower = div();
      follower.style().size = SizeRefinement<Length>{Length(px(10)), Length(px(10))};
      follower.style().background = Fill(mark);
      return into_any_element(div().child(gapped(into_any_element(std::move(block)), c.gap)).child(std::move(follower)));
    });
    const std::vector<Quad> quads = w.quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].bounds.origin.y.value(), c.follower_y) << c.gap;
  }
}

// A code block and what its highlighter was asked.
struct CodeFixture {
  std::shared_ptr<CodeBlock> block;
  // Shared with the highlighters that make() returns, so the count adds up across instances and
  // survives a swap.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  std::shared_ptr<const CodeHighlighter> highlighter;

  // The default span starts at 17, a number that differs from the indexes used here, so the source
  // of an element id can be told apart.
  explicit CodeFixture(std::vector<HighlightedRange> produced, std::optional<Span> span = Span{17, 30}) {
    block = std::make_shared<CodeBlock>(SharedString("abcdef"), std::nullopt, span);
    highlighter = make(std::move(produced));
  }
  // A call returns a distinct instance even for equal ranges, which is what the cache test needs
  // to force a new run.
  std::shared_ptr<const CodeHighlighter> make(std::vector<HighlightedRange> produced) const {
    return std::make_shared<const CodeHighlighter>([calls = calls, produced](const CodeBlock&) {
      ++*calls;
      return produced;
    });
  }
};

// The ranges share one colour, so a comparison of two such values comes down to their bytes.
HighlightedRange block_test_red(std::size_t start, std::size_t end) {
  HighlightStyle style;
  style.color = Hsla{0, 1, 0.5f, 1};
  return {ByteRange{start, end}, style};
}

TEST(CodeBlockRender, TheHighlighterRunsOncePerInstanceAndBadRangesAreDropped) {
  // The code has six bytes. 4..3 is reversed and 5..9 runs past the end, so both go. 4..6 ends
  // exactly at the length and stays, because the end of a range is exclusive.
  CodeFixture code({block_test_red(0, 2), block_test_red(4, 3), block_test_red(5, 9), block_test_red(4, 6)});
  // Shared and not const, so that the test can put another highlighter into it between frames.
  auto context = std::make_shared<NodeContext>();
  context->code_highlighter = code.highlighter;
  // The lambda refers to the fixture, which is declared earlier and therefore outlives the window.
  BlockWindow w([&code, context](Window& window, App& app) {
    BlockRenderOptions options;
    options.is_last = true;
    return code.block->render(options, *context, window, app);
  });
  w.glyphs();
  w.glyphs();
  EXPECT_EQ(*code.calls, 1) << "two frames, one highlighter";
  // The temporary lock lasts until the end of this statement, long enough to copy the ranges, and
  // is gone again before the next frame is drawn.
  const std::vector<HighlightedRange> cached = *code.block->highlights->lock()->highlights;
  EXPECT_EQ(cached, (std::vector<HighlightedRange>{block_test_red(0, 2), block_test_red(4, 6)}))
      << "a reversed range and one past the code are dropped, the rest keep their order";

  // The drawn colours: red over bytes 0..2 and 4..6, the text colour between.
  const std::vector<BlockGlyph> glyphs = w.glyphs();
  ASSERT_EQ(glyphs.size(), 6u);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // One glyph per byte: 0 and 1 fall in the first range, 4 and 5 in the second, and 2 and 3 must
    // keep another colour.
    const bool red = i < 2 || i >= 4;
    EXPECT_EQ(glyphs[i].color == block_test_red(0, 1).style.color.value(), red) << "glyph " << i;
  }

  // Another highlighter instance computes anew, once.
  context->code_highlighter = code.make({block_test_red(1, 2)});
  w.glyphs();
  // The cache belongs to a highlighter instance: the new one runs once although the code is
  // unchanged, and the following frame reuses its result.
  EXPECT_EQ(*code.calls, 2);
  w.glyphs();
  EXPECT_EQ(*code.calls, 2);
  EXPECT_EQ(*code.block->highlights->lock()->highlights, (std::vector<HighlightedRange>{block_test_red(1, 2)}));
}

TEST(CodeBlockRender, TheActionsOverlaySitsHalfARemFromTheTopRightUnderItsId) {
  struct Case {
    const char* what;
    std::optional<Span> span;
    std::size_t index;
    std::uint64_t id_number;
  };
  // Both cases use index 3, so the number in the id shows which source was taken: 17 from the
  // start of the span, or 3 from the index when there is no span.
  const std::vector<Case> cases = {
      {"with a span: its start", Span{17, 30}, 3, 17},
      {"without a span: its index", std::nullopt, 3, 3},
  };
  for (const Case& c : cases) {
    CodeFixture code({}, c.span);
    const Hsla mark = {0.6f, 1, 0.5f, 1};
    // Shared because the recorder's callback fills it while a frame is drawn, after the function
    // that created the recorder has returned.
    auto path = std::make_shared<std::vector<ElementId>>();
    NodeContext context;
    context.code_block_actions = std::make_shared<const std::function<AnyElement(const CodeBlock&, Window&, App&)>>(
        [mark, path](const CodeBlock&, Window&, App&) {
          // The canvas notes the ids that enclose it at its place in the tree, which is how the
          // test sees the block's id without asking the block.
          auto recorder = canvas([path](Bounds<Pixels>, Window& window, App&) { *path = window.element_id_stack(); },
                                 [](Bounds<Pixels>, NoState&, Window&, App&) {});
          recorder.style().size = SizeRefinement<Length>{Length(px(20)), Length(px(10))};
          recorder.style().background = Fill(mark);
          return into_any_element(std::move(recorder));
        });
    BlockWindow w([&code, context, c](Window& window, App& app) {
      BlockRenderOptions options;
      options.index = c.index;
      options.is_last = true;
      return code.block->render(options, context, window, app);
    });
    const std::vector<Quad> quads = w.quads();
    // The scene can hold other quads, such as a background for the code, so the overlay is picked
    // out by its colour.
    const auto overlay = std::find_if(quads.begin(), quads.end(),
                                      [&](const Quad& q) { return q.background.solid == mark; });
    ASSERT_NE(overlay, quads.end()) << c.what;
    // The left edge is the column's 400 minus 8 for half a rem and 20 for the overlay's own width,
    // which gives 372.
    EXPECT_FLOAT_EQ(overlay->bounds.origin.x.value(), 400 - 0.5f * k_rem - 20) << c.what;
    EXPECT_FLOAT_EQ(overlay->bounds.origin.y.value(), 0.5f * k_rem) << c.what;
    // Guards the index below: size() - 2 is unsigned and would wrap round on a shorter path.
    ASSERT_GE(path->size(), 2u) << c.what;
    // The path runs from the outermost id inwards, so the block's id stands just before that of
    // the overlay.
    EXPECT_EQ((*path)[path->size() - 2],
              ElementId::named_integer(SharedString::from_static("codeblock"), c.id_number))
        << c.what;
    EXPECT_EQ(path->back(), ElementId::name(SharedString::from_static("actions"))) << c.what;
  }
}

TEST(ListItemPrefix, MarkersByDepthNumberingAndLetters) {
  struct Case {
    std::size_t item;
    std::optional<std::uint32_t> start;
    bool ordered;
    std::size_t depth;
    const char* marker;
  };
  // A number is the start, or 1 without one, plus the item's index, held at 4294967295, the
  // largest 32-bit value: 4294967294 + 3 stops there, and so does item 2^40. Without a start,
  // depth 1 counts in capitals and depth 2 in small letters; after Z at item 25, item 26 is A
  // again. The case at depth 2 with a start of 0 stays with numbers and gives 0 + 1 = 1. Bullets
  // beyond depth 4 repeat the one of depth 4.
  const std::vector<Case> cases = {
      {0, std::nullopt, false, 0, "• "},
      {5, std::nullopt, false, 1, "◦ "},
      {0, std::nullopt, false, 2, "▪ "},
      {0, std::nullopt, false, 3, "‣ "},
      {0, std::nullopt, false, 4, "⁃ "},
      {0, std::nullopt, false, 5, "⁃ "},
      {0, std::nullopt, true, 0, "1. "},
      {1, std::nullopt, true, 0, "2. "},
      {0, 7u, true, 0, "7. "},
      {1, 7u, true, 0, "8. "},
      {0, 0u, true, 0, "0. "},
      {1, 0u, true, 2, "1. "},
      {0, std::nullopt, true, 1, "A. "},
      {1, std::nullopt, true, 1, "B. "},
      {25, std::nullopt, true, 1, "Z. "},
      {26, std::nullopt, true, 1, "A. "},
      {0, std::nullopt, true, 2, "a. "},
      {0, 4294967295u, true, 0, "4294967295. "},
      {3, 4294967294u, true, 0, "4294967295. "},
      {std::size_t{1} << 40, std::nullopt, true, 0, "4294967295. "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list_item_prefix(c.item, c.start, c.ordered, c.depth), c.marker)
        << c.item << " depth " << c.depth << " ordered " << c.ordered;
}

TEST(ListItemRender, ContentStandsAfterItsMarkerAndLaterBlocksAreIndented) {
  struct Case {
    const char* what;
    const char* markdown;
    // x of the first glyph of each row's content, which is its last glyph.
    std::vector<float> content_x;
  };
  // Markers are text at 10 px per character, trailing space included, so "1. " puts its content at
  // 30 and "10. " at 40. A nested bullet adds one rem: 16 + 20 = 36. A task box takes 14 px and
  // its space 6, which gives 20 again. Blocks after the first stand at 16 with no marker before
  // them, and so does the list inside a task item.
  const std::vector<Case> cases = {
      {"bullets: two characters", "- a\n- b", {20, 20}},
      {"numbers: three", "1. a\n2. b", {30, 30}},
      {"a tenth item: four", "10. a", {40}},
      {"nested: one rem and the nested marker", "- a\n  - b", {20, k_rem + 20}},
      {"an item that starts with a list has no marker", "- - a", {k_rem + 20}},
      {"a paragraph after the first is indented", "- a\n\n  b", {20, k_rem}},
      {"a task box: 0.875 rem and 0.375 rem", "- [ ] a", {0.875f * k_rem + 0.375f * k_rem}},
      {"a plain list inside a task item has no markers", "- [ ] a\n  - b", {20, k_rem}},
  };
  for (const Case& c : cases) {
    BlockWindow w(block_test_document(c.markdown));
    const std::vector<BlockGlyph> glyphs = w.glyphs();
    std::vector<float> last_x;
    // The contents are single letters, so the last glyph of a row is the content and whatever
    // precedes it belongs to the marker. The 2 px tolerance is the one rows() uses.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const bool row_ends = i + 1 == glyphs.size() || glyphs[i + 1].y > glyphs[i].y + 2;
      if (row_ends)
        last_x.push_back(glyphs[i].x);
    }
    // A marker drawn on a line of its own would add a row and fail here, before positions are
    // compared.
    ASSERT_EQ(last_x.size(), c.content_x.size()) << c.what;
    for (std::size_t i = 0; i < last_x.size(); ++i)
      EXPECT_NEAR(last_x[i], c.content_x[i], 1.0f) << c.what << " row " << i;
  }
}

TEST(ListItemRender, TaskBoxesAreBorderedAndDoneOnesFilled) {
  const TextViewStyle& style = *default_text_view_style();
  struct Case {
    const char* markdown;
    bool filled;
  };
  for (const Case c : {Case{"- [ ] a", false}, Case{"- [x] a", true}}) {
    BlockWindow w(block_test_document(c.markdown));
    // The box may draw in several quads (its fill and its border edges),
    // all over the same bounds.
    const std::vector<Quad> quads = w.quads();
    ASSERT_FALSE(quads.empty()) << c.markdown;
    bool bordered = false;
    bool filled = false;
    // The checks apply to all quads of the frame, so a quad that is not part of the box fails
    // them. The box is 0.875 × 16 = 14 px square and starts (26 - 14) / 2 = 6 px down.
    for (const Quad& box : quads) {
      EXPECT_FLOAT_EQ(box.bounds.origin.x.value(), 0);
      EXPECT_FLOAT_EQ(box.bounds.origin.y.value(), (k_line - 0.875f * k_rem) / 2) << "centred on the first line";
      EXPECT_FLOAT_EQ(box.bounds.size.width.value(), 0.875f * k_rem);
      EXPECT_FLOAT_EQ(box.bounds.size.height.value(), 0.875f * k_rem);
      // Collected over the loop, because the border and the fill can come from different quads and
      // a single one need not show both.
      bordered |= box.border_color == style.text_color && box.border_widths.top.value() == 1;
      filled |= box.background.solid == style.text_color;
    }
    EXPECT_TRUE(bordered) << c.markdown;
    // For the open task this demands that no quad carries the fill, which a border of the same
    // colour must not be mistaken for.
    EXPECT_EQ(filled, c.filled) << c.markdown;
  }
}

TEST(ListItemRender, TheCheckMarkIsBlackOnADarkStyleAndWhiteOnALightOne) {
  for (const bool dark : {false, true}) {
    const std::string svg = task_check_mark_svg(dark);
    // One length fits both variants, since black and white have the same number of letters. It
    // also fixes the rest of the text, of which the searches below look at just three parts.
    EXPECT_EQ(svg.size(), 191u);
    EXPECT_NE(svg.find(dark ? R"(stroke="black")" : R"(stroke="white")"), std::string::npos);
    EXPECT_NE(svg.find(R"(d="m3.25 8.25 3 3 6.5-7")"), std::string::npos);
    EXPECT_NE(svg.find(R"(viewBox="0 0 16 16")"), std::string::npos);
  }
}

// Fills in by hand what a drawn and selected paragraph would hold, because the selection tests
// open no window. Text and selection are set together under one lock, and the range counts bytes.
// The state is reached through a pointer, so this works on a const paragraph.
void block_test_select_paragraph(const Paragraph& paragraph) {
  auto state = paragraph.state->lock();
  state->text = SharedString(paragraph.text());
  state->selection = ByteRange{0, paragraph.text().size()};
}

// Paragraphs, headings and table cells are selected directly, since their text hangs on the node
// itself. For other blocks the walk goes down through children(), which is how it gets to the
// items of nested lists.
void block_test_select_all(const BlockNode& block) {
  if (const auto* paragraph = block.get_if<Paragraph>())
    block_test_select_paragraph(*paragraph);
  if (const auto* heading = block.get_if<BlockNode::Heading>())
    block_test_select_paragraph(heading->content);
  // Header cells are rows like the rest here, so the whole table ends up selected.
  if (const auto* table = block.get_if<Table>()) {
    for (const TableRow& row : table->rows)
      for (const TableCell& cell : row.cells)
        block_test_select_paragraph(cell.content);
  }
  if (const auto* children = block.children()) {
    for (const BlockNode& child : *children)
      block_test_select_all(child);
  }
}

TEST(ListSelectedSource, ItemsNestedListsAndTasksAsMarkdown) {
  struct Case {
    const char* what;
    const char* markdown;
    bool select;
    const char* expected;
  };
  // Lines below an item are indented by the width of its marker: two spaces under "- ", three
  // under "3. ". A nested numbered list keeps "1. " although it is drawn with letters. Blank lines
  // between the blocks of an item are dropped, and a table's delimiter row is written anew, so "-"
  // comes back as ":--" and "-:" as "--:".
  const std::vector<Case> cases = {
      {"nothing selected", "- a\n- b", false, ""},
      {"bullets", "- a\n- b", true, "- a\n- b\n"},
      {"numbers from the start, never letters", "3. a\n4. b\n   1. c", true, "3. a\n4. b\n   1. c\n"},
      {"nested under bullets by two spaces", "- a\n  - b", true, "- a\n  - b\n"},
      {"tasks", "- [ ] a\n- [x] b", true, "- [ ] a\n- [x] b\n"},
      {"a table after an item's text, on its own lines under the child indent",
       "- a\n\n  | x | y |\n  | - | -: |\n  | 1 | 2 |", true, "- a\n  | x | y |\n  | :-- | --: |\n  | 1 | 2 |\n"},
      {"a table as an item's first block", "1. | x |\n   | - |\n   | 1 |", true, "1. | x |\n   | :-- |\n   | 1 |\n"},
      {"a heading in an item keeps its marker", "- # h\n\n  b", true, "- # h\n  b\n"},
  };
  for (const Case& c : cases) {
    const std::vector<BlockNode> blocks = block_test_parse(c.markdown);
    // The whole source must parse to one list; a second block would be left out of the result
    // without notice.
    ASSERT_EQ(blocks.size(), 1u) << c.what;
    const auto* list = blocks[0].get_if<BlockNode::List>();
    ASSERT_NE(list, nullptr) << c.what;
    if (c.select)
      block_test_select_all(blocks[0]);
    // The last argument is the indent put before the list's own lines, empty for a list at the top
    // level.
    EXPECT_EQ(list_selected_source(list->children, list->ordered, list->start, ""), c.expected) << c.what;
  }

  // Only the nested list selected: the outer item's marker line keeps its
  // space and loses the task's.
  const std::vector<BlockNode> blocks = block_test_parse("- [x] a\n  - b\n\ntext");
  const auto* list = blocks[0].get_if<BlockNode::List>();
  ASSERT_NE(list, nullptr);
  const auto* item = list->children[0].get_if<BlockNode::ListItem>();
  ASSERT_NE(item, nullptr);
  // The item holds its paragraph and then the nested list, so index 1 below selects the list and
  // leaves the text a unselected.
  ASSERT_EQ(item->children.size(), 2u);
  block_test_select_all(item->children[1]);
  // The outer item still gives its marker line, with the box but without the text a, and the
  // nested item stands under it with the usual two spaces.
  EXPECT_EQ(list_selected_source(list->children, list->ordered, list->start, ""), "- [x]\n  - b\n");
  // Lines of a body after its first go under the child indent.
  Paragraph two_lines("x\ny");
  // Built by hand to get a paragraph with a line break inside an item. list_selected_source takes
  // the items themselves, so no list node is needed around them.
  BlockNode::ListItem multi;
  multi.children.emplace_back(std::move(two_lines));
  std::vector<BlockNode> items;
  items.emplace_back(std::move(multi));
  block_test_select_all(items[0]);
  // The start of 9 gives the marker "9. " after the indent of two. The second line stands under
  // the text: 2 for the indent and 3 for the marker make five spaces.
  EXPECT_EQ(list_selected_source(items, true, 9u, "  "), "  9. x\n     y\n");
}

}  // namespace
}  // namespace fendrel_base::text
