// Laying out a tree of about 10,000 nodes (nested flex rows and columns, a
// grid gallery, text-like measured leaves): a full layout with every cache
// empty, a re-layout after one leaf's measured size changes, and a whole
// frame through the bridge (nodes requested from styles, then laid out), next
// to a baseline that walks the same tree and only sums its leaves' sizes.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/layout/layout_tree.h"
#include "fendrel/style/style.h"
#include "fendrel/tamsel/tamsel_layout_engine.h"

namespace {

using namespace fendrel;
using layout::Dimension;
using layout::LayoutTree;
using layout::LengthPercentage;
using layout::MaxTrackSizing;
using layout::Measurer;
using layout::MinTrackSizing;
using layout::NodeContext;
using layout::NodeId;
using layout::NodeIndex;
using layout::NodeStyle;
using layout::OptionalSize;
using layout::TrackSizing;

// A text-like leaf: words of fixed width, wrapped greedily.
class Words final : public NodeContext {
 public:
  Words(int count, float width) : m_count(count), m_width(width) {}
  // Changes the words behind the tree's back: the tree still holds the old measurement until
  // set_style is called on the leaf, as one_leaf_relayout does.
  void set_width(float width) { m_width = width; }
  // The width is the first that applies: the known width, the available width held between one
  // word and the full line, one word for min-content, or the full line. Five words of 9 have a
  // full line of 45; with 20 available the width is 20, two words fit a line, three lines are
  // needed and the height is 42.
  Size<float> measure(const OptionalSize& known, const layout::AvailableSize& available) const {
    float sum = m_width * static_cast<float>(m_count);
    float width = known.width                     ? *known.width
                  : available.width.is_definite() ? std::min(sum, std::max(m_width, *available.width.definite_amount()))
                  : available.width.is_min_content() ? m_width
                                                     : sum;
    // At least one word goes on each line, so a width below one word, such as a known width of 0,
    // gives one word per line instead of a division by zero.
    int per_line = std::max(1, static_cast<int>(width / m_width));
    // Rounds up, so a part-filled last line counts: 5 words at 2 per line make (5 + 1) / 2 = 3
    // lines.
    int lines = (m_count + per_line - 1) / per_line;
    return {width, static_cast<float>(lines) * 14};
  }
  Size<float> natural() const { return {m_width * static_cast<float>(m_count), 14}; }

 private:
  int m_count;
  // Width of one word. It must stay above zero, because measure divides by it.
  float m_width;
};

// Holds no state of its own, so each benchmark can make a fresh one for the shared tree; what is
// measured lives in the node's context.
class WordsMeasurer final : public Measurer {
 public:
  Size<float> measure(NodeId, NodeContext& context, const NodeStyle&, const OptionalSize& known,
                      const layout::AvailableSize& available) override {
    // The cast is unchecked. It holds because words_leaf is the one place here that attaches a
    // context, and it attaches a Words; a node with another kind of context would need a way to
    // tell them apart.
    return static_cast<Words&>(context).measure(known, available);
  }
};

NodeStyle flex(layout::FlexDirection direction, float gap) {
  NodeStyle style;
  style.display = layout::Display::Flex;
  style.flex_direction = direction;
  style.gap = {LengthPercentage::length(gap), LengthPercentage::length(gap)};
  return style;
}

// The Words pointers in measured own nothing; each context was handed to the tree, so they must
// not be used after their node's context is gone. The leaves list also holds the gallery pictures,
// which have no words.
struct BenchTree {
  LayoutTree tree;
  NodeId root;
  std::vector<NodeId> leaves;
  // Measured leaves with their words, in creation order.
  std::vector<std::pair<NodeId, Words*>> measured;
};

NodeId words_leaf(BenchTree& bench, int count, float width) {
  auto context = std::make_unique<Words>(count, width);
  // Taken before the move below, which leaves context null; this pointer is how one_leaf_relayout
  // later reaches the words.
  Words* words = context.get();
  NodeId id = bench.tree.new_leaf_with_context(NodeStyle{}, std::move(context));
  bench.leaves.push_back(id);
  bench.measured.emplace_back(id, words);
  return id;
}

// 180 rows of 5 cards (card: column of a title and a row of three labels) and
// a 6-column gallery of 1,300 tiles (column of an image and a caption).
void build(BenchTree& bench) {
  // Children are created before their parent, since new_node takes their ids. A card makes 6 nodes
  // and a tile 3, so the tree has 900 * 6 + 180 + 1 nodes in the list, 1,300 * 3 + 1 in the
  // gallery and the root: 9,483, of which 6,200 are leaves.
  std::vector<NodeId> sections;
  std::vector<NodeId> rows;
  for (int r = 0; r < 180; ++r) {
    std::vector<NodeId> cards;
    for (int c = 0; c < 5; ++c) {
      // Titles vary from 4 to 8 words so that neighbouring cards differ: row 3, card 4 gets 4 + 7
      // % 5 = 6 words, 54 wide on one line.
      NodeId title = words_leaf(bench, 4 + (r + c) % 5, 9);
      std::vector<NodeId> labels;
      for (int l = 0; l < 3; ++l)
        labels.push_back(words_leaf(bench, 1 + l, 7));
      NodeStyle label_row = flex(layout::FlexDirection::Row, 4);
      NodeId row = *bench.tree.new_node(label_row, labels);
      NodeStyle card = flex(layout::FlexDirection::Column, 2);
      card.flex_grow = 1;
      card.padding = Edges<LengthPercentage>::all(LengthPercentage::length(6));
      card.border = Edges<LengthPercentage>::all(LengthPercentage::length(1));
      cards.push_back(*bench.tree.new_node(card, std::vector{title, row}));
    }
    rows.push_back(*bench.tree.new_node(flex(layout::FlexDirection::Row, 8), cards));
  }
  sections.push_back(*bench.tree.new_node(flex(layout::FlexDirection::Column, 4), rows));

  std::vector<NodeId> tiles;
  for (int t = 0; t < 1300; ++t) {
    NodeStyle image;
    image.size = {Dimension::length(0), Dimension::length(80)};
    image.size.width = Dimension::percent(1);
    // A picture has no context, so its size comes from its style alone and baseline_walk adds
    // nothing for it.
    NodeId picture = bench.tree.new_leaf(image);
    bench.leaves.push_back(picture);
    NodeId caption = words_leaf(bench, 2 + t % 4, 8);
    tiles.push_back(*bench.tree.new_node(flex(layout::FlexDirection::Column, 2), std::vector{picture, caption}));
  }
  NodeStyle gallery;
  gallery.display = layout::Display::Grid;
  // A minimum of 0 with one fraction each makes the six columns equal whatever their captions
  // hold: five gaps of 8 leave (width - 40) / 6 for each. The 1,300 tiles fill 216 rows and put 4
  // in the last.
  gallery.grid_template_columns.assign(6, TrackSizing{{MinTrackSizing::Kind::Fixed, LengthPercentage::length(0)},
                                                      {MaxTrackSizing::Kind::Fraction, {}, 1}});
  gallery.gap = {LengthPercentage::length(8), LengthPercentage::length(8)};
  sections.push_back(*bench.tree.new_node(gallery, tiles));
  bench.root = *bench.tree.new_node(flex(layout::FlexDirection::Column, 16), sections);
}

constexpr layout::AvailableSize viewport{layout::AvailableSpace::definite(1280), layout::AvailableSpace::definite(800)};

// Builds the tree on the first call and returns the same one afterwards, with an empty leaves list
// meaning not built yet. Callers fetch it before their timed loop, so building is not measured.
// Changes persist: the word width one_leaf_relayout leaves behind is seen by whatever runs next.
BenchTree& shared_tree() {
  static BenchTree bench;
  if (bench.leaves.empty()) {
    build(bench);
    std::printf("layout_bench: %zu nodes, %zu leaves\n", bench.tree.size(), bench.leaves.size());
  }
  return bench;
}

// Baseline: walk the same tree from the root and sum the leaves' sizes as
// their measure functions answer them, the least any layout must do.
void baseline_walk(benchmark::State& state) {
  BenchTree& bench = shared_tree();
  WordsMeasurer measurer;
  // Declared outside the loop to keep its capacity between iterations; each walk ends with it
  // empty, so the next starts from the root alone.
  std::vector<NodeId> stack;
  const layout::AvailableSize unconstrained{};
  for (auto _ : state) {
    float sum = 0;
    stack.push_back(bench.root);
    while (!stack.empty()) {
      NodeId node = stack.back();
      stack.pop_back();
      auto children = bench.tree.child_indices(node);
      // Only nodes without children count, and of their measured size only the width is added.
      if (children.empty()) {
        if (NodeContext* context = bench.tree.context(node))
          sum += measurer.measure(node, *context, bench.tree.style(node), {}, unconstrained).width;
        continue;
      }
      for (NodeIndex child : children)
        stack.push_back(bench.tree.id_of(child));
    }
    benchmark::DoNotOptimize(sum);
  }
}

// Every cache dropped (each leaf's style replaced marks the whole tree
// dirty), then one layout.
void full_layout(benchmark::State& state) {
  BenchTree& bench = shared_tree();
  WordsMeasurer measurer;
  for (auto _ : state) {
    // Marking the leaves dirty is preparation, so it is kept out of the measured time.
    state.PauseTiming();
    for (NodeId leaf : bench.leaves)
      bench.tree.set_style(leaf, bench.tree.style(leaf));
    state.ResumeTiming();
    bench.tree.compute_layout(bench.root, viewport, measurer);
    // The layout's results are not read here; this makes the compiler treat its writes to memory
    // as needed.
    benchmark::ClobberMemory();
  }
}

// One caption's words change width: only its ancestors are dirty.
void one_leaf_relayout(benchmark::State& state) {
  BenchTree& bench = shared_tree();
  WordsMeasurer measurer;
  // Brings the whole tree up to date before timing, so that the first iteration does not pay for
  // nodes left dirty earlier.
  bench.tree.compute_layout(bench.root, viewport, measurer);
  // With 4,900 measured leaves this is entry 2,450. Each card adds four entries, a title and three
  // labels, so 2,450 = 612 * 4 + 2 is the second label of a card, which has two words.
  auto [leaf, changed] = bench.measured[bench.measured.size() / 2];
  float width = 8;
  for (auto _ : state) {
    // Alternates so that each iteration really changes the size: the label's full line goes from
    // 16 to 17 and back.
    width = width == 8 ? 8.5f : 8;
    changed->set_width(width);
    // Putting the same style back is what marks the leaf and its ancestors dirty. Unlike in
    // full_layout, this is part of the measured time.
    bench.tree.set_style(leaf, bench.tree.style(leaf));
    bench.tree.compute_layout(bench.root, viewport, measurer);
    benchmark::ClobberMemory();
  }
}

// A whole frame through the bridge: clear, request ~10,000 nodes from styles,
// lay the root out.
void bridge_frame(benchmark::State& state) {
  TamselLayoutEngine engine;
  alignas(std::max_align_t) static std::byte storage[32];
  Window& window = *reinterpret_cast<Window*>(storage);
  App& app = *reinterpret_cast<App*>(storage + 16);
  std::vector<LayoutId> cards;
  std::vector<LayoutId> rows;
  std::vector<LayoutId> labels;
  auto measure_words = [](int count, float word) {
    return [count, word](Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window&, App&) {
      float sum = word * static_cast<float>(count);
      float width = known.width                     ? known.width->value()
                    : available.width.is_definite() ? std::min(sum, std::max(word, available.width.amount().value()))
                    : available.width.kind() == AvailableSpace::Kind::MinContent ? word
                                                                                 : sum;
      int per_line = std::max(1, static_cast<int>(width / word));
      return Size<Pixels>{Pixels(width), Pixels(static_cast<float>((count + per_line - 1) / per_line) * 14)};
    };
  };
  // The nodes have the same shape and word counts as those of build, but not the same spacing:
  // label rows use 8 here rather than 4, and the columns have no gap. The two layouts' bounds are
  // therefore not comparable.
  Style row_style;
  row_style.display = Display::Flex;
  row_style.gap = {Pixels(8), Pixels(8)};
  Style card_style;
  card_style.display = Display::Flex;
  card_style.flex_direction = FlexDirection::Column;
  card_style.flex_grow = 1;
  card_style.padding = Edges<DefiniteLength>::all(Pixels(6));
  card_style.border_widths = Edges<AbsoluteLength>::all(Pixels(1));
  Style column_style;
  column_style.display = Display::Flex;
  column_style.flex_direction = FlexDirection::Column;
  Style gallery_style;
  gallery_style.display = Display::Grid;
  gallery_style.grid_cols = GridTemplate{6, GridTrackKind::Share};
  gallery_style.gap = {Pixels(8), Pixels(8)};
  Style image_style;
  image_style.size = {relative(1), Pixels(80)};
  for (auto _ : state) {
    engine.clear();
    // Without this, rows would still hold the previous frame's 180 ids and pass them on as
    // children of the new list.
    rows.clear();
    for (int r = 0; r < 180; ++r) {
      cards.clear();
      for (int c = 0; c < 5; ++c) {
        LayoutId title = engine.request_measured_layout(Style{}, Pixels(16), 1, measure_words(4 + (r + c) % 5, 9));
        labels.clear();
        for (int l = 0; l < 3; ++l)
          labels.push_back(engine.request_measured_layout(Style{}, Pixels(16), 1, measure_words(1 + l, 7)));
        LayoutId row = engine.request_layout(row_style, Pixels(16), 1, labels);
        LayoutId pair[] = {title, row};
        cards.push_back(engine.request_layout(card_style, Pixels(16), 1, pair));
      }
      rows.push_back(engine.request_layout(row_style, Pixels(16), 1, cards));
    }
    LayoutId list = engine.request_layout(column_style, Pixels(16), 1, rows);
    // The vector that held a row's cards now collects the 1,300 tiles; it keeps its capacity, so
    // later frames need not grow it.
    cards.clear();
    for (int t = 0; t < 1300; ++t) {
      LayoutId picture = engine.request_layout(image_style, Pixels(16), 1, {});
      LayoutId caption = engine.request_measured_layout(Style{}, Pixels(16), 1, measure_words(2 + t % 4, 8));
      LayoutId pair[] = {picture, caption};
      cards.push_back(engine.request_layout(column_style, Pixels(16), 1, pair));
    }
    LayoutId gallery = engine.request_layout(gallery_style, Pixels(16), 1, cards);
    LayoutId sections[] = {list, gallery};
    LayoutId root = engine.request_layout(column_style, Pixels(16), 1, sections);
    engine.compute_layout(root, {AvailableSpace::definite(Pixels(1280)), AvailableSpace::definite(Pixels(800))}, 1,
                          window, app);
    benchmark::DoNotOptimize(engine.layout_bounds(root, 1));
  }
}

// The window frame's grid through the bridge: 200 flex rows of 50 cells of a
// fixed size with a border, each node requested from its style, the root
// stretched to the viewport and laid out, and every node's bounds read back
// as painting does.
void bridge_fixed_grid_frame(benchmark::State& state) {
  TamselLayoutEngine engine;
  alignas(std::max_align_t) static std::byte storage[32];
  Window& window = *reinterpret_cast<Window*>(storage);
  App& app = *reinterpret_cast<App*>(storage + 16);
  Style cell_style;
  cell_style.size = {Length(Pixels(20)), Length(Pixels(10))};
  cell_style.flex_shrink = 0;
  cell_style.border_widths = Edges<AbsoluteLength>::all(Pixels(1));
  Style row_style;
  row_style.display = Display::Flex;
  Style column_style;
  column_style.display = Display::Flex;
  column_style.flex_direction = FlexDirection::Column;
  std::vector<LayoutId> cells;
  std::vector<LayoutId> rows;
  std::vector<LayoutId> all;
  for (auto _ : state) {
    engine.clear();
    rows.clear();
    all.clear();
    for (int r = 0; r < 200; ++r) {
      cells.clear();
      for (int c = 0; c < 50; ++c)
        cells.push_back(engine.request_layout(cell_style, Pixels(16), 1, {}));
      // The row's ids are saved here because cells is emptied for the next row, while the
      // read-back at the end needs all 10,000.
      all.insert(all.end(), cells.begin(), cells.end());
      rows.push_back(engine.request_layout(row_style, Pixels(16), 1, cells));
    }
    all.insert(all.end(), rows.begin(), rows.end());
    LayoutId root = engine.request_layout(column_style, Pixels(16), 1, rows);
    // The size equals what the cells add up to: 50 * 20 across and 200 * 10 down.
    engine.stretch_auto_size_to_fill(root, {Pixels(1000), Pixels(2000)}, 1);
    engine.compute_layout(root, {AvailableSpace::definite(Pixels(1000)), AvailableSpace::definite(Pixels(2000))}, 1,
                          window, app);
    // The root is not in all, so its bounds are read separately from the 10,200 cells and rows.
    float sum = engine.layout_bounds(root, 1).size.width.value();
    for (LayoutId id : all)
      sum += engine.layout_bounds(id, 1).origin.x.value();
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

// Registered without a Name, so each benchmark goes by its function's name; the string given to
// the reporter in main has to change if baseline_walk is renamed.
BENCHMARK(baseline_walk)->Unit(benchmark::kMicrosecond);
BENCHMARK(full_layout)->Unit(benchmark::kMicrosecond);
BENCHMARK(one_leaf_relayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(bridge_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(bridge_fixed_grid_frame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per op", "baseline_walk");
  return bench::run(reporter);
}
