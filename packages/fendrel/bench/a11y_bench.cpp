// The end of an accessibility frame for a tree of 5,000 nodes (closing the
// root, choosing the focus, checking every children list, building the
// update and the debug copy), next to copying the same finished nodes once,
// in the same run.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/a11y/a11y.h"

namespace {

using namespace fendrel;

constexpr std::size_t k_groups = 50;
constexpr std::size_t k_rows = 99;  // 50 lists of 99 rows and the lists: 5,000 nodes

A11yNode bench_node(A11yRole role, std::size_t index) {
  A11yNode node(role);
  const double y = static_cast<double>(index) * 20;
  node.bounds = A11yRect{0, y, 400, y + 20};
  node.label = "Row " + std::to_string(index);
  node.add_action(A11yAction::Click);
  return node;
}

// One frame's tree: lists of rows, the focused list's third row current.
void build_tree(A11y& a11y) {
  a11y.begin_frame();
  A11yNodeBuilder& builder = a11y.builder();
  std::size_t index = 0;
  for (std::size_t group = 0; group < k_groups; ++group) {
    const A11yNodeId list = 1'000'000 + group;
    builder.push(list, bench_node(A11yRole::ListBox, index++));
    if (group == 7) {
      a11y.set_focusable(list, FocusId{1, 1});
      a11y.set_focus(list);
    }
    for (std::size_t row = 0; row < k_rows; ++row) {
      const A11yNodeId id = list * 1000 + row;
      builder.push(id, bench_node(A11yRole::ListBoxOption, index++));
      if (group == 7 && row == 2)
        a11y.set_active_descendant(id);
      builder.pop();
    }
    builder.pop();
  }
}

void end_frame_5k(benchmark::State& state) {
  A11y a11y(false, SharedString("Tavrolith"));
  std::size_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build_tree(a11y);
    state.ResumeTiming();
    A11yTreeUpdate update = a11y.end_frame({1280, 800, 12, 1});
    nodes = update.nodes.size();
    benchmark::DoNotOptimize(update);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}

// The floor: one copy of the finished nodes, as the update must hold them.
void copy_5k(benchmark::State& state) {
  A11y a11y(false, SharedString("Tavrolith"));
  build_tree(a11y);
  A11yTreeUpdate source = a11y.end_frame({1280, 800, 12, 1});
  for (auto _ : state) {
    std::vector<std::pair<A11yNodeId, A11yNode>> copy = source.nodes;
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(end_frame_5k)->Name("a11y_end_frame_5k_nodes")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(copy_5k)->Name("copy_5k_nodes")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per end of frame", "copy_5k_nodes")
      .ratio("end_frame of 5,000 nodes against one copy of them", "a11y_end_frame_5k_nodes", "copy_5k_nodes");
  return bench::run(reporter);
}
