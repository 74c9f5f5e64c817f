// The two steps of a theme switch that touch every colour: resolving "Default
// Dark" over the dark base with ThemeColor::apply_config, and reconciling the
// colour and token sets after a one-colour edit; next to plain copies of a
// ThemeColor and a ThemeTokens in the same run, which every edit frame makes
// anyway. Both run inside the frame of a theme switch.
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel_component/theme/registry.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"

namespace {

using fendrel_component::theme::ThemeColor;
using fendrel_component::theme::ThemeTokens;

const fendrel_component::theme::schema::ThemeConfig& color_bench_dark() {
  static const fendrel_component::theme::schema::ThemeSet set =
      *fendrel_component::theme::schema::ThemeSet::from_json(fendrel_component::theme::default_theme_document());
  return set.themes.at(1);
}

void apply_dark(benchmark::State& state) {
  const auto& config = color_bench_dark();
  const ThemeColor& base = *ThemeColor::dark();
  ThemeColor target{};
  for (auto _ : state) {
    ThemeTokens tokens = target.apply_config(config, base);
    benchmark::DoNotOptimize(tokens);
    benchmark::ClobberMemory();
  }
}

void copy_colors(benchmark::State& state) {
  const ThemeColor source = *ThemeColor::dark();
  for (auto _ : state) {
    ThemeColor copy = source;
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}

void copy_tokens(benchmark::State& state) {
  const ThemeTokens source = ThemeTokens::from(*ThemeColor::dark());
  for (auto _ : state) {
    ThemeTokens copy = source;
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}

// The frame's work after the edit: the copies are taken outside the timed
// part's comparison, as the frame takes them before the edit.
void reconcile_one_edit(benchmark::State& state) {
  const ThemeColor colors_before = *ThemeColor::dark();
  const ThemeTokens tokens_before = ThemeTokens::from(colors_before);
  ThemeColor colors = colors_before;
  ThemeTokens tokens = tokens_before;
  float hue = 0;
  for (auto _ : state) {
    hue = hue >= 1 ? 0 : hue + 0.001f;
    colors.background.h = hue;
    tokens.reconcile(colors, colors_before, tokens_before);
    benchmark::DoNotOptimize(tokens);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(apply_dark)->Name("apply_config_default_dark/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_colors)->Name("copy_theme_color/baseline")->Unit(benchmark::kNanosecond);
BENCHMARK(reconcile_one_edit)->Name("reconcile_one_edit/ours")->Unit(benchmark::kNanosecond);
BENCHMARK(copy_tokens)->Name("copy_theme_tokens/baseline")->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per call", "apply_config_default_dark/ours")
      .ratio("apply_config of \"Default Dark\" against copying a ThemeColor (aim: under 50 µs)",
             "apply_config_default_dark/ours", "copy_theme_color/baseline")
      .ratio("reconcile after a one-colour edit against copying a ThemeTokens (aim: within 3x)",
             "reconcile_one_edit/ours", "copy_theme_tokens/baseline");
  return bench::run(reporter);
}
