// The agent panel's text work on long replies: file links over a 1 MB reply
// holding 2,000 inline-code file names (half of them existing files of a
// generated project) against a plain scan of the same text for its
// backquotes and line breaks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/file_links.h"

namespace {

namespace stdfs = std::filesystem;

constexpr int k_spans = 2'000;
constexpr std::size_t k_reply_bytes = std::size_t{1} << 20;

struct Reply {
  stdfs::path root;
  std::string text;
};

const Reply& reply() {
  static Reply made = [] {
    Reply reply;
    std::string templ = (stdfs::temp_directory_path() / "tavrolith-ai-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
      std::abort();
    reply.root = templ;
    for (int folder = 0; folder < 20; ++folder) {
      stdfs::create_directories(reply.root / "src" / std::to_string(folder));
      for (int file = 0; file < 50; ++file)
        std::ofstream(reply.root / "src" / std::to_string(folder) / ("mod_" + std::to_string(file) + ".rs")) << "x";
    }
    const std::string filler =
        "The change keeps the reader's buffer and only grows it when a line is longer than the last one. ";
    std::size_t per_span = k_reply_bytes / k_spans;
    for (int span = 0; span < k_spans; ++span) {
      std::string line;
      while (line.size() + 40 < per_span)
        line += filler.substr(0, std::min(filler.size(), per_span - 40 - line.size()));
      // Every other name is missing, so half the candidates are refused.
      int folder = span % 20, file = (span / 20) % 50;
      std::string name = span % 2 == 0 ? "mod_" + std::to_string(file) + ".rs" : "gone_" + std::to_string(file) + ".rs";
      reply.text += line + "See `src/" + std::to_string(folder) + "/" + name + ":" + std::to_string(span) + "`.\n";
    }
    return reply;
  }();
  return made;
}

void BM_LinkFileSpans(benchmark::State& state) {
  const Reply& r = reply();
  for (auto _ : state) {
    auto linked = desktop::ai::file_links::link_file_spans(r.text, r.root);
    benchmark::DoNotOptimize(linked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(r.text.size()));
}

void BM_PlainScan(benchmark::State& state) {
  const Reply& r = reply();
  for (auto _ : state) {
    std::size_t quotes = 0, lines = 0;
    for (char c : r.text) {
      quotes += c == '`';
      lines += c == '\n';
    }
    benchmark::DoNotOptimize(quotes);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(r.text.size()));
}

BENCHMARK(BM_LinkFileSpans)->Name("file-links/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainScan)->Name("file-links/scan")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("reply: %zu bytes, %d spans\n", reply().text.size(), k_spans);
  bench::RatioReporter reporter;
  reporter.ratio("file links: ours / plain scan", "file-links/ours", "file-links/scan");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  stdfs::remove_all(reply().root, error);
  return 0;
}
