// The sum tree over rows of varying height, as a long list keeps them:
// finding the row at a pixel offset in lists of 1,000, 100,000 and 1,000,000
// rows, and replacing 1,000 rows in the middle of the longest. The baseline
// is what a list could do without the tree: a vector of heights with an array
// of running sums, searched with std::upper_bound over the same offsets and
// rebuilt after each splice.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/util/sum_tree.h"

namespace {

using namespace fendrel;

constexpr std::size_t k_rows = 1'000'000;
constexpr std::size_t k_spliced = 1'000;
constexpr std::size_t k_seeks = 1'000;

struct RowSummary {
  std::size_t count = 0;
  float height = 0;

  void add_summary(const RowSummary& other) {
    count += other.count;
    height += other.height;
  }
};

struct Row {
  float height;

  RowSummary summary() const { return {1, height}; }
};

struct Count {
  std::size_t value = 0;

  void add_summary(const RowSummary& summary) { value += summary.count; }
  friend auto operator<=>(const Count&, const Count&) = default;
};

struct Height {
  float value = 0;

  void add_summary(const RowSummary& summary) { value += summary.height; }
  friend auto operator<=>(const Height&, const Height&) = default;
};

using Rows = SumTree<Row, RowSummary>;

// Heights of 20 to 119 pixels, the same in every case.
std::vector<float> heights(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<float> heights(count);
  for (float& height : heights)
    height = float(20 + random() % 100);
  return heights;
}

std::vector<Row> rows_of(const std::vector<float>& heights) {
  std::vector<Row> rows;
  rows.reserve(heights.size());
  for (float height : heights)
    rows.push_back({height});
  return rows;
}

// Pixel offsets to look up, spread over the whole list.
std::vector<float> targets(float total) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> offset(0, total);
  std::vector<float> targets(k_seeks);
  for (float& target : targets)
    target = offset(random);
  return targets;
}

// The list lengths of the seeks: one that stays in the first cache levels,
// one that fills the last, one well beyond it.
constexpr std::int64_t k_seek_sizes[] = {1'000, 100'000, 1'000'000};

// The lookup a list makes for the row at a pixel offset: one descent, no
// cursor kept.
void seek_by_height_tree(benchmark::State& state) {
  const Rows tree = Rows::from_items(rows_of(heights(std::size_t(state.range(0)), 1)));
  const std::vector<float> offsets = targets(tree.summary().height);
  for (auto _ : state) {
    for (float offset : offsets) {
      auto found = tree.seek<Height>(Height{offset}, Bias::Right);
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(k_seeks));
}

// The same lookups through a cursor, which keeps the path to walk on from.
void seek_by_height_cursor(benchmark::State& state) {
  const Rows tree = Rows::from_items(rows_of(heights(std::size_t(state.range(0)), 1)));
  const std::vector<float> offsets = targets(tree.summary().height);
  auto cursor = tree.cursor<Height>();
  for (auto _ : state) {
    for (float offset : offsets) {
      cursor.seek(Height{offset}, Bias::Right);
      benchmark::DoNotOptimize(cursor.item());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(k_seeks));
}

void seek_by_height_vector(benchmark::State& state) {
  const std::vector<float> row_heights = heights(std::size_t(state.range(0)), 1);
  std::vector<float> ends(row_heights.size());
  std::inclusive_scan(row_heights.begin(), row_heights.end(), ends.begin());
  const std::vector<float> offsets = targets(ends.back());
  for (auto _ : state) {
    for (float offset : offsets) {
      auto found = std::upper_bound(ends.begin(), ends.end(), offset);
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(k_seeks));
}

// Replaces the 1,000 rows in the middle with 1,000 new ones, so the list
// keeps its length from one pass to the next.
void splice_tree(benchmark::State& state) {
  Rows tree = Rows::from_items(rows_of(heights(k_rows, 1)));
  const std::vector<Row> replacement = rows_of(heights(k_spliced, 2));
  const std::size_t middle = k_rows / 2;
  for (auto _ : state) {
    tree.splice<Count>(Count{middle}, Count{middle + k_spliced}, Rows::from_items(replacement));
    benchmark::DoNotOptimize(tree.summary());
  }
  state.SetItemsProcessed(state.iterations());
}

void splice_vector(benchmark::State& state) {
  std::vector<float> row_heights = heights(k_rows, 1);
  std::vector<float> ends(row_heights.size());
  const std::vector<float> replacement = heights(k_spliced, 2);
  const auto middle = std::ptrdiff_t(k_rows / 2);
  for (auto _ : state) {
    row_heights.erase(row_heights.begin() + middle, row_heights.begin() + middle + std::ptrdiff_t(k_spliced));
    row_heights.insert(row_heights.begin() + middle, replacement.begin(), replacement.end());
    std::inclusive_scan(row_heights.begin(), row_heights.end(), ends.begin());
    benchmark::DoNotOptimize(ends.back());
  }
  state.SetItemsProcessed(state.iterations());
}

void seek_sizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t size : k_seek_sizes)
    benchmark->Arg(size);
}

BENCHMARK(seek_by_height_tree)->Name("seek_by_height/ours")->Apply(seek_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(seek_by_height_cursor)->Name("seek_by_height/cursor")->Apply(seek_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(seek_by_height_vector)->Name("seek_by_height/baseline")->Apply(seek_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(splice_tree)->Name("splice_1000_in_middle/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(splice_vector)->Name("splice_1000_in_middle/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Seeks count one item per lookup, splices one item per splice.
  bench::RatioReporter reporter;
  reporter.times(benchmark::kNanosecond, bench::Per::Item, "ns per op");
  for (std::int64_t size : k_seek_sizes) {
    const std::string rows = std::to_string(size);
    reporter.ratio("seek by height in " + rows + " rows, tree ÷ vector (aim: at most 3)",
                   "seek_by_height/ours/" + rows, "seek_by_height/baseline/" + rows);
  }
  reporter.ratio("splice of 1,000 rows, vector ÷ tree", "splice_1000_in_middle/baseline", "splice_1000_in_middle/ours");
  return bench::run(reporter);
}
