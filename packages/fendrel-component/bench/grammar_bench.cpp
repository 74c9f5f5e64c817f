// A full first parse of a 10,000-line sample in json, python, rust,
// typescript, c and markdown, read from a rope chunk by chunk as the editor
// hands text to tree-sitter, against reading the same rope through the same
// read callback with no parse (the baseline, in the same run). Each sample is
// the language's test sample repeated to 10,000 lines. Aim: at least 2 MB/s
// for each language, so that the first parse of a 1 MB file stays under half
// a second.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_component/highlighter/registry.h"

namespace {

using fendrel_base::input::Rope;
using fendrel_component::highlighter::LanguageRegistry;

constexpr std::size_t k_lines = 10'000;

struct GrammarSample {
  const char* language;
  const char* file;
};

constexpr GrammarSample k_samples[] = {
    {"json", "json.json"},       {"python", "python.py"}, {"rust", "rust.rs"},
    {"typescript", "typescript.ts"}, {"c", "c.c"},        {"markdown", "markdown.md"},
};

Rope grammar_rope(const char* file) {
  std::ifstream in(std::string(FENDREL_COMPONENT_FIXTURES) + "/languages/" + file, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string one = read.str();
  std::size_t lines_in_one = 0;
  for (char c : one)
    lines_in_one += c == '\n';
  std::string text;
  for (std::size_t lines = 0; lines < k_lines && lines_in_one > 0; lines += lines_in_one)
    text += one;
  return Rope(text);
}

// The editor's read callback: the rest of the chunk that holds the byte.
const char* grammar_read(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  const Rope& rope = *static_cast<const Rope*>(payload);
  if (byte >= rope.len()) {
    *bytes_read = 0;
    return "";
  }
  Rope::Chunks chunks = rope.chunks_from(byte);
  const std::optional<std::string_view> chunk = chunks.next();
  *bytes_read = chunk ? static_cast<std::uint32_t>(chunk->size()) : 0;
  return chunk ? chunk->data() : "";
}

void grammar_parse(benchmark::State& state, const GrammarSample& sample) {
  const Rope rope = grammar_rope(sample.file);
  auto made = LanguageRegistry::singleton().parser(sample.language);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return;
  }
  ts_parser_set_language(made->parser.get(), made->grammar.get());
  TSInput input{};
  input.payload = const_cast<Rope*>(&rope);
  input.read = grammar_read;
  input.encoding = TSInputEncodingUTF8;
  for (auto _ : state) {
    TSTree* tree = ts_parser_parse(made->parser.get(), nullptr, input);
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rope.len()));
}

void grammar_read_only(benchmark::State& state, const GrammarSample& sample) {
  const Rope rope = grammar_rope(sample.file);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    std::uint32_t byte = 0;
    for (;;) {
      std::uint32_t length = 0;
      const char* piece = grammar_read(const_cast<Rope*>(&rope), byte, TSPoint{}, &length);
      if (length == 0)
        break;
      sum += static_cast<unsigned char>(piece[0]);
      byte += length;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rope.len()));
}

}  // namespace

int main(int argc, char** argv) {
  for (const GrammarSample& sample : k_samples) {
    const std::string name = std::string("parse_10k_lines_") + sample.language;
    benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                 [&sample](benchmark::State& state) { grammar_parse(state, sample); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                 [&sample](benchmark::State& state) { grammar_read_only(state, sample); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // The parse's rate against the bare read's; each line below is the parse's
  // time over the read's, which the read's near-zero cost makes large.
  reporter.pairs(bench::Ratio::Throughput);
  for (const GrammarSample& sample : k_samples) {
    const std::string name = std::string("parse_10k_lines_") + sample.language;
    reporter.ratio(std::string("a first parse of 10,000 lines of ") + sample.language +
                       " against reading its rope (aim: at least 2 MB/s above)",
                   name + "/ours", name + "/baseline");
  }
  return bench::run(reporter);
}
