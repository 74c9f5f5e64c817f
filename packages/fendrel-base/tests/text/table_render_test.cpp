// Tables measured and drawn in a window on the test platform, in the
// monospace test font (10 px per character at every size, a 16 px rem):
// column weights by text bytes, natural and minimum widths of the scroll
// layout, the proportional share of the row, the scroll layout's growth and
// sideways scrolling, a table too wide for its column in either layout
// (only the scroll layout scrolls),
// header and cell looks and their refinements, the actions element fed by
// the table's cached data, and tables of ragged or missing rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/text/block_render.h"
#include "fendrel_base/text/block_window.h"
#include "fendrel_base/text/markdown_ext.h"
#include "fendrel_base/text/node_text.h"
#include "fendrel_base/text/table_layout.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

constexpr float k_tr_rem = 16;
constexpr float k_tr_column = 400;

TableCell tr_cell(std::string text) { return TableCell{Paragraph(std::move(text)), std::nullopt}; }

// A cell of plain text `before` followed by inline code `code`.
TableCell tr_code_cell(const std::string& before, const std::string& code) {
  TableCell cell;
  cell.content.push(InlineNode(before));
  TextMark mark;
  mark.code = true;
  cell.content.push(InlineNode(code).with_marks({MarkedRange{ByteRange{0, code.size()}, mark}}));
  return cell;
}

Table tr_table(const std::vector<std::vector<std::string>>& rows, std::optional<Span> span = Span{40, 90},
               std::vector<TableAlignment> alignments = {}) {
  Table table;
  table.span = span;
  table.alignments = std::move(alignments);
  for (const auto& texts : rows) {
    TableRow row;
    for (const std::string& text : texts)
      row.cells.push_back(tr_cell(text));
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::string tr_repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

std::shared_ptr<const TextViewStyle> tr_style(const std::function<void(TextViewStyle&)>& change) {
  TextViewStyle style = *default_text_view_style();
  change(style);
  return std::make_shared<const TextViewStyle>(std::move(style));
}

std::shared_ptr<const TextViewStyle> tr_scrolling() {
  return tr_style([](TextViewStyle& s) { s.table.overflow.x = Overflow::Scroll; });
}

// One glyph's place on screen (the test window's scale is 1).
struct TrGlyph {
  float x = 0;
  float y = 0;
};

// A window whose 400 px column shows one table block, or whatever `build`
// gives.
class TableWindow {
 public:
  using Build = std::function<AnyElement(Window&, App&)>;

  TableWindow(std::shared_ptr<const BlockNode> block, NodeContext context, std::size_t index = 0)
      : TableWindow([block = std::move(block), context = std::move(context), index](Window& window, App& app) {
          BlockRenderOptions options = BlockRenderOptions::top_level(index, index + 1);
          return block->render_block(options, context, window, app);
        }) {}

  explicit TableWindow(Build build)
      : handle(open_view<Tree>(
            cx,
            [build = std::move(build)](auto&) {
              return Tree{[build](Window& window, App& app) {
                Div column = div();
                column.style().size.width = Length(px(k_tr_column));
                return into_any_element(std::move(column).child(build(window, app)));
              }};
            },
            {px(k_tr_column), px(600)})) {}

  std::vector<TrGlyph> glyphs() {
    draw_frame(cx, handle, true);
    return in_window(cx, handle, [](Window& w, App&) {
      std::vector<TrGlyph> out;
      for (const MonochromeSprite& sprite : w.rendered_frame().scene.monochrome_sprites())
        out.push_back({sprite.bounds.origin.x.value(), sprite.bounds.origin.y.value()});
      std::sort(out.begin(), out.end(),
                [](const TrGlyph& a, const TrGlyph& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      return out;
    });
  }

  // Where the cells of the top row of glyphs begin: the first glyph, and
  // every glyph that does not stand right after the one before it.
  std::vector<float> cell_starts() {
    const std::vector<TrGlyph> all = glyphs();
    std::vector<float> out;
    for (std::size_t i = 0; i < all.size() && all[i].y <= all.front().y + 2; ++i)
      if (i == 0 || all[i].x > all[i - 1].x + 12)
        out.push_back(all[i].x);
    return out;
  }

  std::vector<Quad> quads() {
    draw_frame(cx, handle, true);
    return in_window(cx, handle, [](Window& w, App&) {
      const auto quads = w.rendered_frame().scene.quads();
      return std::vector<Quad>(quads.begin(), quads.end());
    });
  }

  // Moves the pointer to (x, y), turns the wheel there by (dx, dy) px and
  // draws again.
  void wheel(float x, float y, float dx, float dy) {
    draw_frame(cx, handle, true);
    fendrel::testing::TestWindow& window = fendrel::testing::test_window(cx, handle);
    window.simulate_input(MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}});
    draw_frame(cx, handle, true);
    cx.advance_clock(std::chrono::milliseconds(100));
    window.simulate_input(
        ScrollWheelEvent{{px(x), px(y)}, ScrollDelta::pixels({px(dx), px(dy)}), {}, TouchPhase::Moved});
    draw_frame(cx, handle, true);
  }

  TestAppContext cx;
  AnyWindowHandle handle;
};

std::shared_ptr<const BlockNode> tr_block(Table table) { return std::make_shared<const BlockNode>(std::move(table)); }

NodeContext tr_context(std::shared_ptr<const TextViewStyle> style = default_text_view_style()) {
  NodeContext context;
  context.style = std::move(style);
  return context;
}

// ---------------------------------------------------------------------------
// Measuring

TEST(TableMeasure, WeightsCountTextBytesOfTheLongestCell) {
  struct Case {
    const char* what;
    Table table;
    std::vector<std::size_t> weights;
  };
  Table no_nodes = tr_table({{"abcdefgh", ""}});
  no_nodes.rows[0].cells[1].content.inlines.clear();
  const std::vector<Case> cases = {
      {"short texts stay at the floor of 5", tr_table({{"a", "abc"}}), {5, 5}},
      {"the longest cell of each column", tr_table({{"abcdefgh", "a"}, {"ab", tr_repeat("b", 12)}}), {8, 12}},
      {"100 Chinese characters weigh their 300 bytes", tr_table({{tr_repeat("中", 100)}}), {300}},
      {"a cell without inline nodes leaves the floor", no_nodes, {8, 5}},
      {"ragged rows: the widest row sets the count", tr_table({{"a"}, {"a", "b", tr_repeat("c", 7)}, {}, {"a", "b"}}),
       {5, 5, 7}},
      {"no rows: no columns", tr_table({}), {}},
  };
  for (const Case& c : cases) {
    const TableColumns columns = table_column_weights(c.table);
    EXPECT_EQ(columns.count, c.weights.size()) << c.what;
    EXPECT_EQ(columns.weights, c.weights) << c.what;
    EXPECT_TRUE(columns.natural.empty()) << c.what;
  }
}

TEST(TableMeasure, NaturalWidthsTrimLinesAddPaddingBordersAndTheFloor) {
  TableCell three_lines = tr_cell("ab\n      \n  abcdefghij   \nabc");
  TableCell inside_spaces = tr_cell("   abcde fghij   ");
  Table code_table;
  code_table.rows.push_back(TableRow{{tr_code_cell("ab", "cdef")}});
  Table bad_marks = tr_table({{"中文字符"}});
  // A mark that would split a character is left out, not shaped.
  bad_marks.rows[0].cells[0].content.inlines[0].marks = {MarkedRange{ByteRange{1, 5}, TextMark{.code = true}}};
  struct Case {
    const char* what;
    Table table;
    std::vector<float> natural;
  };
  const std::vector<Case> cases = {
      {"empty cells: 17 px stays below the 48 px floor", tr_table({{"", ""}, {"", ""}}), {48, 48}},
      {"the widest line, blank lines and outer spaces left out",
       Table{{}, {TableRow{{three_lines}}}, {}, {}, {}, {}},
       {116}},
      {"spaces inside a line count", Table{{}, {TableRow{{inside_spaces}}}, {}, {}, {}, {}}, {126}},
      {"every column but the last gets its right border", tr_table({{tr_repeat("a", 10), tr_repeat("b", 10)}}),
       {117, 116}},
      {"inline code adds 4 px to its size segment", code_table, {20 + 40 + 4 + 16}},
      {"a mark splitting a character is dropped", bad_marks, {40 + 16}},
      {"ragged rows", tr_table({{tr_repeat("a", 6)}, {"", "", tr_repeat("c", 7)}}), {77, 48, 86}},
  };
  for (const Case& c : cases) {
    TableWindow w(tr_block(Table{}), tr_context());
    const TableColumns columns = in_window(w.cx, w.handle, [&](Window& window, App& app) {
      return measure_table_columns(c.table, tr_context(), window, app);
    });
    ASSERT_EQ(columns.natural.size(), c.natural.size()) << c.what;
    for (std::size_t i = 0; i < c.natural.size(); ++i)
      EXPECT_FLOAT_EQ(columns.natural[i].value(), c.natural[i]) << c.what << " column " << i;
  }
}

// Draws every "chip" node as a box 100 px wide, whatever its text.
class TrChipPlugin final : public MarkdownInlinePlugin {
 public:
  SharedString name() const override { return SharedString::from_static("chip"); }
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode&, const MarkdownParseContext&) const override {
    return std::nullopt;
  }
  std::optional<InlineElement> render_inline(const MarkdownNode&, const InlineRenderContext&, Window&,
                                             App&) const override {
    Div chip = div();
    chip.style().size.width = Length(px(100));
    chip.style().size.height = Length(px(10));
    return InlineElement{std::nullopt, into_any_element(std::move(chip))};
  }
};

// A cell holding a plugin's object is measured as the flow that draws it:
// by the object's element, not by its fallback text.
TEST(TableMeasure, ACellWithAnInlineObjectIsMeasuredAsItsFlow) {
  NodeContext context = tr_context();
  context.extensions = std::make_shared<const MarkdownExtensions>(
      MarkdownExtensions().plugin(std::make_unique<TrChipPlugin>()));
  MarkdownNode chip{SharedString::from_static("chip")};
  chip.text = SharedString::from_static("xy");
  TableCell cell;
  cell.content.push(InlineNode("ab"));
  cell.content.push(InlineNode::from_custom(std::move(chip)));
  Table table;
  table.rows.push_back(TableRow{{cell}});
  TableWindow w(tr_block(Table{}), context);
  const TableColumns columns =
      in_window(w.cx, w.handle, [&](Window& window, App& app) { return measure_table_columns(table, context, window, app); });
  ASSERT_EQ(columns.natural.size(), 1u);
  EXPECT_FLOAT_EQ(columns.natural[0].value(), 20 + 100 + 16) << "two characters and the 100 px chip, plus padding";
}

TEST(TableMeasure, MinimumWidthsShrinkWideColumnsUnlessCellsDoNotWrap) {
  struct Case {
    float natural;
    float minimum;
  };
  for (const Case c : {Case{48, 48}, Case{160, 160}, Case{200, 160}, Case{320, 160}, Case{400, 200},
                       Case{960, 480}, Case{1200, 480}}) {
    EXPECT_FLOAT_EQ(table_minimum_column_width(px(c.natural), false).value(), c.minimum) << c.natural;
    EXPECT_FLOAT_EQ(table_minimum_column_width(px(c.natural), true).value(), c.natural) << c.natural;
  }

  // A 40-character and a 100-character column: 417 px shrinks to 208.5, 1016
  // to 480; without wrapping neither shrinks.
  const Table table = tr_table({{tr_repeat("a", 40), tr_repeat("b", 100)}});
  struct StyleCase {
    const char* what;
    std::shared_ptr<const TextViewStyle> style;
    float table_minimum;
  };
  const std::vector<StyleCase> cases = {
      {"cells wrap", default_text_view_style(), 2 + 208.5f + 480},
      {"cells do not wrap", tr_style([](TextViewStyle& s) { s.table_cell.text.white_space = WhiteSpace::Nowrap; }),
       2 + 417 + 1016},
  };
  for (const StyleCase& c : cases) {
    TableWindow w(tr_block(Table{}), tr_context());
    const TableColumns columns = in_window(w.cx, w.handle, [&](Window& window, App& app) {
      return measure_table_columns(table, tr_context(c.style), window, app);
    });
    EXPECT_FLOAT_EQ(columns.table_minimum.value(), c.table_minimum) << c.what;
  }
  TableWindow w(tr_block(Table{}), tr_context());
  const TableColumns none = in_window(w.cx, w.handle, [&](Window& window, App& app) {
    return measure_table_columns(Table{}, tr_context(), window, app);
  });
  EXPECT_EQ(none.count, 0u);
  EXPECT_FLOAT_EQ(none.table_minimum.value(), 2) << "no columns: just the two frame borders";
}

// ---------------------------------------------------------------------------
// Drawing

// The first of two proportional cells in a row 398 px wide: each starts at
// its weight times the row and gives up the excess in proportion to its
// inner size (without its 16 px of padding, and the first cell's border),
// as flexbox shrinks, so the shares follow the weights closely.
constexpr float tr_first_share(float first, float second) {
  constexpr float k_row = k_tr_column - 2;
  const float a = first * k_row;
  const float b = second * k_row;
  const float excess = a + b - k_row;
  return a - excess * (a - 17) / ((a - 17) + (b - 16));
}

TEST(TableRender, ColumnsTakeTheirShareOfTheRowOrTheirMeasuredWidths) {
  constexpr float k_inner = k_tr_column - 2;
  struct Case {
    const char* what;
    Table table;
    std::shared_ptr<const TextViewStyle> style;
    std::vector<float> starts;
  };
  const std::vector<Case> cases = {
      {"proportional: 5 to 20", tr_table({{"a", tr_repeat("b", 20)}}), default_text_view_style(),
       {1 + 8, 1 + tr_first_share(5, 20) + 8}},
      {"proportional: a weight of 300 counts as 150",
       tr_table({{tr_repeat("中", 100), tr_repeat("b", 40)}}), default_text_view_style(),
       {1 + 8, 1 + tr_first_share(150, 40) + 8}},
      {"proportional: no column below 4 rem", tr_table({{tr_repeat("a", 140), "b"}}), default_text_view_style(),
       {1 + 8, 1 + k_inner - 4 * k_tr_rem + 8}},
      {"proportional: a centred column centres the header too",
       tr_table({{"a", "b"}, {"aa", "bb"}}, Span{40, 90}, {TableAlignment::Left, TableAlignment::Center}),
       default_text_view_style(), {1 + 8, 1 + k_inner / 2 + (k_inner / 2 - 10) / 2}},
      {"proportional: right alignment", tr_table({{"a", "b"}}, Span{40, 90}, {TableAlignment::Right}),
       default_text_view_style(), {1 + k_inner / 2 - 8 - 10, 1 + k_inner / 2 + 8}},
      {"scroll: spare width shared by natural widths", tr_table({{"aaaa", tr_repeat("b", 10)}}), tr_scrolling(),
       {1 + 8, 1 + 57 + (k_inner - 57 - 116) * 57 / 173 + 8}},
  };
  for (const Case& c : cases) {
    TableWindow w(tr_block(c.table), tr_context(c.style));
    const std::vector<float> starts = w.cell_starts();
    ASSERT_EQ(starts.size(), c.starts.size()) << c.what;
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_NEAR(starts[i], c.starts[i], 1.0f) << c.what << " cell " << i;
  }
}

// A table whose columns cannot shrink to fit: the scroll layout keeps its
// minimum width and scrolls sideways; the proportional layout, the default
// style's, never scrolls: its frame keeps the column's width and cuts the
// columns that the 4 rem minimums push past its right edge.
TEST(TableRender, OnlyTheScrollLayoutScrollsATableTooWideForItsColumn) {
  struct Case {
    const char* what;
    Table table;
    std::shared_ptr<const TextViewStyle> style;
    // Where one cell starts; how far a sideways wheel can move it (0: the
    // table does not scroll); the frame's width.
    float tracked_start;
    float travel;
    float frame_width;
  };
  const std::vector<Case> cases = {
      {"proportional: ten columns of 4 rem stay in the column",
       tr_table({{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}), default_text_view_style(),
       1 + 5 * 4 * k_tr_rem + 8, 0, k_tr_column},
      {"scroll: columns at their minimum widths",
       tr_table({{tr_repeat("a", 40), tr_repeat("b", 40)}}), tr_scrolling(), 1 + 208.5f + 8,
       2 + 208.5f + 208 - k_tr_column, k_tr_column},
  };
  for (const Case& c : cases) {
    TableWindow w(tr_block(c.table), tr_context(c.style));
    auto starts_at = [&w](float x) {
      const std::vector<float> starts = w.cell_starts();
      return std::any_of(starts.begin(), starts.end(), [x](float start) { return std::abs(start - x) <= 1; });
    };
    const std::vector<Quad> quads = w.quads();
    const auto frame = std::find_if(quads.begin(), quads.end(), [](const Quad& q) {
      return q.border_widths.left.value() == 1 && q.border_widths.top.value() == 1;
    });
    ASSERT_NE(frame, quads.end()) << c.what;
    EXPECT_FLOAT_EQ(frame->bounds.size.width.value(), c.frame_width) << c.what;
    EXPECT_TRUE(starts_at(c.tracked_start)) << c.what;
    w.wheel(100, 10, 0, -40);
    EXPECT_TRUE(starts_at(c.tracked_start)) << c.what << ": a vertical wheel leaves the table";
    w.wheel(100, 10, -1000, 0);
    EXPECT_TRUE(starts_at(c.tracked_start - c.travel)) << c.what << ": moved to its far end";
    if (c.travel > 0) {
      EXPECT_FALSE(starts_at(c.tracked_start)) << c.what;
    }
    w.wheel(100, 10, 1000, 0);
    EXPECT_TRUE(starts_at(c.tracked_start)) << c.what << ": back at the start";
  }
}

TEST(TableRender, TheHeaderRowBordersAndRefinements) {
  const TextViewStyle& base = *default_text_view_style();
  const Hsla refined_header = {0.3f, 0.8f, 0.5f, 1};
  struct Case {
    const char* what;
    Table table;
    std::shared_ptr<const TextViewStyle> style;
    Hsla header;
    // The header's bottom border; how many cells draw a right border.
    bool header_bottom;
    std::size_t right_borders;
  };
  const std::vector<Case> cases = {
      {"only a header: no bottom border", tr_table({{"a", "b"}}), default_text_view_style(), base.code_background, false,
       1},
      {"a header over a body row", tr_table({{"a", "b"}, {"c", "d"}}), default_text_view_style(),
       base.code_background, true, 2},
      {"a short row ends early, its last cell without a right border", tr_table({{"a", "b", "c"}, {"d"}}),
       tr_scrolling(), base.code_background, true, 2},
      {"the header refinement's background wins",
       tr_table({{"a", "b"}, {"c", "d"}}),
       tr_style([&](TextViewStyle& s) { s.table_header.background = Fill(refined_header); }), refined_header, true, 2},
  };
  for (const Case& c : cases) {
    TableWindow w(tr_block(c.table), tr_context(c.style));
    const std::vector<Quad> quads = w.quads();
    const auto header = std::find_if(quads.begin(), quads.end(),
                                     [&](const Quad& q) { return q.background.solid == c.header; });
    ASSERT_NE(header, quads.end()) << c.what;
    EXPECT_FLOAT_EQ(header->bounds.size.width.value(), k_tr_column - 2) << c.what;
    // Borders draw as quads of their own, apart from the background.
    const bool header_bordered = std::any_of(quads.begin(), quads.end(), [&](const Quad& q) {
      return q.bounds == header->bounds && q.border_widths.bottom.value() == 1;
    });
    EXPECT_EQ(header_bordered, c.header_bottom) << c.what;
    std::vector<Bounds<ScaledPixels>> right_bordered;
    for (const Quad& q : quads)
      if (q.border_widths.right.value() == 1 && q.border_widths.left.value() == 0 &&
          std::find(right_bordered.begin(), right_bordered.end(), q.bounds) == right_bordered.end())
        right_bordered.push_back(q.bounds);
    EXPECT_EQ(right_bordered.size(), c.right_borders) << c.what;
    const auto frame = std::find_if(quads.begin(), quads.end(), [](const Quad& q) {
      return q.border_widths.left.value() == 1 && q.border_widths.top.value() == 1;
    });
    ASSERT_NE(frame, quads.end()) << c.what;
    EXPECT_EQ(frame->border_color, base.rule_color) << c.what;
  }
}

TEST(TableRender, TheCellRefinementWinsOverTheCellDefaults) {
  struct Case {
    const char* what;
    std::shared_ptr<const TextViewStyle> style;
    float first_x;
  };
  const std::vector<Case> cases = {
      {"the default padding", default_text_view_style(), 1 + 8},
      {"a padding of its own", tr_style([](TextViewStyle& s) { s.table_cell.padding.left = DefiniteLength(px(2)); }),
       1 + 2},
      {"an alignment of its own",
       tr_style([](TextViewStyle& s) { s.table_cell.text.text_align = TextAlign::Right; }),
       1 + (k_tr_column - 2) / 2 - 8 - 10},
  };
  for (const Case& c : cases) {
    TableWindow w(tr_block(tr_table({{"a", "b"}})), tr_context(c.style));
    ASSERT_FALSE(w.cell_starts().empty()) << c.what;
    EXPECT_NEAR(w.cell_starts()[0], c.first_x, 1.0f) << c.what;
  }
}

TEST(TableRender, EmptyAndRaggedTablesLayOutWithoutAFault) {
  Table no_cells;
  no_cells.rows.resize(3);
  Table holes = tr_table({{"a", "b", "c"}, {}, {"d"}, {"e", "f", "g", "h", "i"}});
  holes.rows[1].cells.push_back(TableCell{});
  const Hsla surface = theme::ColorTokens::light().background;
  struct Case {
    const char* what;
    Table table;
    std::shared_ptr<const TextViewStyle> style;
    std::size_t glyphs;
  };
  const std::vector<Case> cases = {
      {"no rows, proportional", Table{}, default_text_view_style(), 0},
      {"no rows, scroll: a body of 2 px inside the full width", Table{}, tr_scrolling(), 0},
      {"rows without cells", no_cells, tr_scrolling(), 0},
      {"ragged rows, proportional", holes, default_text_view_style(), 9},
      {"ragged rows, scroll", holes, tr_scrolling(), 9},
  };
  for (const Case& c : cases) {
    TableWindow w(tr_block(c.table), tr_context(c.style));
    EXPECT_EQ(w.glyphs().size(), c.glyphs) << c.what;
    const std::vector<Quad> quads = w.quads();
    const auto frame = std::find_if(quads.begin(), quads.end(),
                                    [&](const Quad& q) { return q.background.solid == surface; });
    ASSERT_NE(frame, quads.end()) << c.what;
    EXPECT_FLOAT_EQ(frame->bounds.size.width.value(), k_tr_column) << c.what;
  }
}

TEST(TableRender, TheActionsGetTheSameDataUnderAnIdKeyedBySpanOrIndex) {
  struct Case {
    const char* what;
    std::optional<Span> span;
    std::size_t index;
    std::uint64_t number;
  };
  const std::vector<Case> cases = {
      {"with a span: its start", Span{40, 90}, 3, 40},
      {"without a span: the block's index", std::nullopt, 3, 3},
  };
  for (const Case& c : cases) {
    auto seen = std::make_shared<std::vector<std::shared_ptr<const TableData>>>();
    auto path = std::make_shared<std::vector<ElementId>>();
    const Hsla mark = {0.6f, 1, 0.5f, 1};
    NodeContext context = tr_context();
    context.table_actions = std::make_shared<const std::function<AnyElement(const std::shared_ptr<const TableData>&, Window&, App&)>>(
        [seen, path, mark](const std::shared_ptr<const TableData>& data, Window&, App&) {
          seen->push_back(data);
          auto recorder = canvas([path](Bounds<Pixels>, Window& window, App&) { *path = window.element_id_stack(); },
                                 [](Bounds<Pixels>, NoState&, Window&, App&) {});
          recorder.style().size = SizeRefinement<Length>{Length(px(20)), Length(px(10))};
          recorder.style().background = Fill(mark);
          return into_any_element(std::move(recorder));
        });
    auto block = tr_block(tr_table({{"a", "b"}, {"c", "d"}}, c.span));
    TableWindow w(block, context, c.index);
    const std::vector<Quad> first = w.quads();
    const std::vector<Quad> second = w.quads();
    ASSERT_GE(seen->size(), 2u) << c.what;
    for (const auto& data : *seen)
      EXPECT_EQ(data.get(), seen->front().get()) << c.what << ": one shared data while the table stands";
    EXPECT_EQ(seen->front()->header, (std::vector<std::string>{"a", "b"})) << c.what;
    ASSERT_FALSE(path->empty()) << c.what;
    EXPECT_EQ(path->back(), ElementId::named_integer(SharedString::from_static("table-actions"), c.number))
        << c.what;
    // Under the table, 1 rem of padding below the whole.
    const auto actions = std::find_if(second.begin(), second.end(),
                                      [&](const Quad& q) { return q.background.solid == mark; });
    ASSERT_NE(actions, second.end()) << c.what;
    const auto frame = std::find_if(second.begin(), second.end(), [](const Quad& q) {
      return q.border_widths.left.value() == 1 && q.border_widths.top.value() == 1;
    });
    ASSERT_NE(frame, second.end()) << c.what;
    EXPECT_NEAR(actions->bounds.origin.y.value(),
                frame->bounds.origin.y.value() + frame->bounds.size.height.value() + 0.25f * k_tr_rem, 0.5f)
        << c.what;
  }
}

// The sideways position lives in the window's keyed state under the
// table's key: it survives every render, and text streamed in after the
// table, in a text view drawn as a whole or as a list.
TEST(TableRender, ATextViewsTableKeepsItsSidewaysPlaceWhileTextStreamsIn) {
  const std::string table = "| " + tr_repeat("a", 40) + " | " + tr_repeat("b", 40) + " |\n|---|---|\n| c | d |\n";
  // The second cell's start at rest and at the far end (as measured above).
  constexpr float k_at_rest = 1 + 208.5f + 8;
  constexpr float k_travel = 2 + 208.5f + 208 - k_tr_column;
  for (const bool list_mode : {false, true}) {
    auto source = std::make_shared<std::string>(table);
    TableWindow w([source, list_mode](Window&, App&) {
      text_view::TextView view = text_view::TextView::markdown("doc", SharedString(*source))
                                     .text_view_style(*tr_scrolling())
                                     .list_mode(list_mode);
      Div box = div();
      box.style().size.height = Length(px(500));
      return into_any_element(std::move(box).child(std::move(view)));
    });
    auto starts_at = [&w](float x) {
      w.cx.run_until_parked();
      const std::vector<float> starts = w.cell_starts();
      return std::any_of(starts.begin(), starts.end(), [x](float start) { return std::abs(start - x) <= 1; });
    };
    EXPECT_TRUE(starts_at(k_at_rest)) << list_mode;
    w.wheel(100, 10, -1000, 0);
    EXPECT_TRUE(starts_at(k_at_rest - k_travel)) << list_mode;
    for (int i = 0; i < 3; ++i) {
      *source += "\nmore text streams in after the table " + std::to_string(i) + "\n";
      EXPECT_TRUE(starts_at(k_at_rest - k_travel)) << list_mode << " after update " << i;
    }
  }
}

// A table far wider than its area, drawn by what is on screen, draws
// whole only the cells near what the area shows and stands the others in
// as boxes of their size: the same glyphs and boxes reach the screen as
// when every cell is drawn, at rest and scrolled to its last column, and a
// cell off to the side that wraps keeps its row tall (laid out once, then
// a box of the height it took). Only the scroll layout scrolls sideways,
// so only it leaves columns out.
TEST(TableRender, AWideTableDrawsTheColumnsNearWhatItsAreaShows) {
  constexpr std::size_t k_columns = 60;
  constexpr std::size_t k_rows = 40;
  // Row 5's cell far to the right wraps over several lines (in the scroll
  // layout, where its column would widen to take it on one line, it takes
  // as many as the widest column allowed).
  constexpr std::size_t k_tall_row = 5;
  constexpr std::size_t k_tall_column = 50;
  std::vector<std::vector<std::string>> texts;
  for (std::size_t r = 0; r < k_rows; ++r) {
    std::vector<std::string> row;
    for (std::size_t c = 0; c < k_columns; ++c)
      row.push_back((r == 0 ? "h" : "c") + std::to_string(c));
    texts.push_back(std::move(row));
  }
  texts[k_tall_row][k_tall_column] = tr_repeat("a b c d e f g h i j ", 2);
  struct Case {
    const char* name;
    std::shared_ptr<const TextViewStyle> style;
  };
  const Case cases[] = {{"scroll", tr_scrolling()}};
  for (const Case& c : cases) {
    const std::shared_ptr<const BlockNode> block = tr_block(tr_table(texts));
    const Table& table = *block->get_if<Table>();
    NodeContext windowed = tr_context(c.style);
    windowed.block_window = std::make_shared<BlockWindow>();
    TableWindow drawn(block, windowed);
    TableWindow whole(tr_block(tr_table(texts)), tr_context(c.style));

    // The cells laid out in the next frame (only a drawn cell has a
    // render), per column.
    auto next_frame = [&] {
      for (const TableRow& row : table.rows)
        for (const TableCell& cell : row.cells)
          cell.content.render_cache.set(nullptr);
      static_cast<void>(drawn.glyphs());
      std::vector<std::size_t> per_column(k_columns, 0);
      for (const TableRow& row : table.rows)
        for (std::size_t column = 0; column < k_columns; ++column)
          per_column[column] += row.cells[column].content.render_cache.get() != nullptr;
      return per_column;
    };
    // The glyphs and the boxes that reach the area, each where it stands.
    auto in_view = [](TableWindow& w) {
      std::vector<std::array<float, 4>> out;
      for (const TrGlyph& glyph : w.glyphs())
        out.push_back({glyph.x, glyph.y, 0, 0});
      for (const Quad& quad : w.quads()) {
        const Bounds<ScaledPixels>& at = quad.bounds;
        if (at.origin.x.value() < k_tr_column && at.origin.x.value() + at.size.width.value() > 0)
          out.push_back({at.origin.x.value(), at.origin.y.value(), at.size.width.value(), at.size.height.value()});
      }
      std::sort(out.begin(), out.end());
      return out;
    };

    // The first frame lays the tall cell out; the next ones give its box
    // the height it took.
    static_cast<void>(next_frame());
    std::vector<std::size_t> per_column = next_frame();
    std::size_t cells = 0;
    for (const std::size_t count : per_column)
      cells += count;
    // A column is 3 to 4 rem wide: the 400 px area and as much on either
    // side show a score of the 60 columns, plus the header and the tall
    // cell.
    EXPECT_LT(cells, 25 * k_rows) << c.name << ": of " << k_rows * k_columns;
    EXPECT_EQ(per_column.front(), k_rows) << c.name;
    EXPECT_EQ(per_column.back(), 1u) << c.name << ": the header alone";
    EXPECT_EQ(per_column[k_tall_column], 1u) << c.name << ": the header alone, the cell that wraps too";
    EXPECT_EQ(in_view(drawn), in_view(whole)) << c.name << " at rest";

    for (TableWindow* w : {&drawn, &whole})
      for (int i = 0; i < 4; ++i)
        w->wheel(100, 10, -1000, 0);
    per_column = next_frame();
    EXPECT_EQ(per_column.back(), k_rows) << c.name << ": scrolled to the last column";
    EXPECT_EQ(per_column.front(), 1u) << c.name << ": the header alone";
    const std::vector<std::array<float, 4>> shown = in_view(drawn);
    EXPECT_EQ(shown, in_view(whole)) << c.name << " at the last column";
    EXPECT_FALSE(shown.empty()) << c.name;
  }
}

}  // namespace
}  // namespace fendrel_base::text
