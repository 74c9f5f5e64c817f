// Reading a full two-theme set (every colour key a theme sets, highlight
// styles with their status colours and 41 syntax styles) straight into
// ThemeSet records, next to parsing the same text into a generic JSON tree in
// the same run. The registry reads the built-in set at every start, before
// the first frame; reading records should cost no more than building a tree.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "base/json/value.h"
#include "bench_ratio.h"
#include "fendrel_component/theme/theme_set.h"

namespace {

const std::string& schema_bench_document() {
  static const std::string text = [] {
    std::ifstream file(std::string(FENDREL_COMPONENT_FIXTURES) + "/themes/two-themes.json", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }();
  return text;
}

void theme_set_records(benchmark::State& state) {
  const std::string& text = schema_bench_document();
  for (auto _ : state) {
    auto set = fendrel_component::theme::schema::ThemeSet::from_json(text);
    if (!set || set->themes.size() != 2) {
      state.SkipWithError("the document did not read");
      return;
    }
    benchmark::DoNotOptimize(set);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void theme_set_tree(benchmark::State& state) {
  const std::string& text = schema_bench_document();
  for (auto _ : state) {
    auto tree = base::json::parse(text);
    if (!tree) {
      state.SkipWithError("the document did not parse");
      return;
    }
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(theme_set_records)->Name("theme_set_two_themes/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(theme_set_tree)->Name("theme_set_two_themes/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (schema_bench_document().empty()) {
    std::fprintf(stderr, "theme_schema_bench: the two-theme fixture is missing\n");
    return 1;
  }
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per document", "theme_set_two_themes/baseline")
      .ratio("ThemeSet::from_json against a generic tree parse of the same text", "theme_set_two_themes/ours",
             "theme_set_two_themes/baseline");
  return bench::run(reporter);
}
