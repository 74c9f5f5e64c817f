// Refining an element's style by a five-field refinement, as every styled
// element does each frame, next to a baseline that only copies the `Style`.

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/style/style.h"

namespace {

using namespace fendrel;

// A typical builder chain: flex display, a width, padding on every side, a
// background and a text colour.
StyleRefinement five_field_refinement() {
  StyleRefinement refinement;
  refinement.display = Display::Flex;
  refinement.size.width = Pixels(240);
  refinement.padding = EdgesRefinement<DefiniteLength>::all(Pixels(8));
  refinement.background = Fill(hsla(0.6f, 0.2f, 0.95f, 1));
  refinement.text.color = hsla(0, 0, 0.1f, 1);
  return refinement;
}

void refine_in_place(benchmark::State& state) {
  const StyleRefinement refinement = five_field_refinement();
  Style style;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&refinement);
    style.refine(refinement);
    benchmark::DoNotOptimize(&style);
    benchmark::ClobberMemory();
  }
}

void copy_style(benchmark::State& state) {
  const Style source = Style{}.refined(five_field_refinement());
  for (auto _ : state) {
    benchmark::DoNotOptimize(&source);
    Style copy = source;
    benchmark::DoNotOptimize(&copy);
    benchmark::ClobberMemory();
  }
}

// What an element computes each frame: the default style, refined.
void default_then_refine(benchmark::State& state) {
  const StyleRefinement refinement = five_field_refinement();
  for (auto _ : state) {
    benchmark::DoNotOptimize(&refinement);
    Style style;
    style.refine(refinement);
    benchmark::DoNotOptimize(&style);
    benchmark::ClobberMemory();
  }
}

// An interaction state's refinement merged over the base refinement.
void merge_refinements(benchmark::State& state) {
  const StyleRefinement refinement = five_field_refinement();
  StyleRefinement base;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&refinement);
    base.refine(refinement);
    benchmark::DoNotOptimize(&base);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(refine_in_place)->Name("style_refine/ours");
BENCHMARK(copy_style)->Name("style_refine/baseline");
BENCHMARK(default_then_refine)->Name("parts/default_then_refine");
BENCHMARK(merge_refinements)->Name("parts/merge_refinements");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kNanosecond, bench::Per::Iteration, "ns per op")
      .ratio("refine ÷ copy", "style_refine/ours", "style_refine/baseline");
  return bench::run(reporter);
}
