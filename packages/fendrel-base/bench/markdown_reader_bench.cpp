// How fast the markdown reader takes an agent's reply: 1 MB of agent-style
// markdown (headings, nested lists, tables, emphasis, links, code spans and
// fences, a few styling tags) through `markdown::parse`, against the parser
// alone on the same bytes, so the ratio is what the conversion into blocks
// and inline nodes adds to the parse. Beside it, a paragraph of 50,000
// unmatched "<b>" tags against one of 50,000 tags in pairs: pairing is one
// pass and each distinct tag that shows nothing is read by the HTML reader
// once, so unmatched tags cost no more than paired ones (a forward scan
// from every unmatched tag would make them quadratic).
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/cmark_adapter.h"
#include "fendrel_base/text/format/markdown.h"

namespace {

using namespace fendrel_base::text;

constexpr std::size_t k_markdown_bytes = 1 << 20;
constexpr std::size_t k_tags = 50'000;

// One reply section: what agents write when they explain a change.
std::string section(std::size_t n) {
  return fmt::format(
      "## Step {0}\n\n"
      "The **parser** now reads *item {0}* with `read_{0}()`; see [the docs](https://example.com/docs/{0} "
      "\"Docs {0}\") and ~~old notes~~, or <b>this</b> <i>note</i>.\n\n"
      "- First point with **bold *and italic*** text\n"
      "- Second point\n"
      "  1. nested `a`\n"
      "  2. nested [link](#x{0})\n\n"
      "| Name | Value | Note |\n"
      "| :-- | --: | :-: |\n"
      "| alpha | {0} | *fine* |\n"
      "| beta | {1} | needs **care** |\n\n"
      "```cpp\nint f{0}() {{ return {0}; }}\n```\n\n",
      n, n * 2);
}

const std::string& markdown() {
  static const std::string text = [] {
    std::string out;
    for (std::size_t n = 0; out.size() < k_markdown_bytes; ++n)
      out += section(n);
    return out;
  }();
  return text;
}

void read_ours(benchmark::State& state) {
  const std::string& text = markdown();
  for (auto _ : state) {
    NodeContext context;
    auto parsed = format::markdown::parse(text, context);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void read_baseline(benchmark::State& state) {
  const std::string& text = markdown();
  for (auto _ : state) {
    auto tree = format::cmark::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    out += piece;
  return out;
}

void tags_unmatched(benchmark::State& state) {
  const std::string text = "x " + repeated("<b>", k_tags);
  for (auto _ : state) {
    NodeContext context;
    auto parsed = format::markdown::parse(text, context);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_tags));
}

void tags_paired(benchmark::State& state) {
  const std::string text = "x " + repeated("<b>y</b>", k_tags / 2);
  for (auto _ : state) {
    NodeContext context;
    auto parsed = format::markdown::parse(text, context);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_tags));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("markdown_1mb/ours", read_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("markdown_1mb/baseline", read_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("tags_50000/ours", tags_unmatched)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("tags_50000/baseline", tags_paired)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per pass")
      .ratio("1 MB of markdown read into a document against the parser alone", "markdown_1mb/ours",
             "markdown_1mb/baseline")
      .ratio("50,000 unmatched tags in a paragraph against as many tags in pairs", "tags_50000/ours",
             "tags_50000/baseline")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
