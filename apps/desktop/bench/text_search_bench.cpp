// The Files palette's text search against `rg -n` in the same run, on the
// same folder with the same query: the project's own checkout, and a large
// folder the benchmark makes by copying the system's C headers (some 24,000
// files and 330 MB). Ours is timed from the index in memory (the palette
// searches the index it already has) to the final result; ripgrep from its
// start to its last line of output, with its own thread count and the
// ignore settings that equal the index's. Each case reports the matching
// lines both found, which must agree.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_ratio.h"
#include "bench_rg.h"
#include "desktop/files/fs/index.h"
#include "desktop/files/fs/search.h"

namespace {

namespace stdfs = std::filesystem;
namespace fs = desktop::files::fs;

struct Folder {
  stdfs::path root;
  fs::Index index;
};

fs::Index index_of(const stdfs::path& root) { return fs::index(root, std::make_shared<std::atomic<bool>>(false)); }

const Folder& checkout() {
  static const Folder folder = [] {
    const stdfs::path root = stdfs::path(TAVROLITH_SOURCE_ROOT);
    return Folder{root, index_of(root)};
  }();
  return folder;
}

// A copy of /usr/include: real headers of every size, regular files only.
const Folder& headers() {
  static const Folder folder = [] {
    const stdfs::path root = desktop::bench::scratch_folder("text-search-bench") / "include";
    std::error_code error;
    stdfs::copy("/usr/include", root, stdfs::copy_options::recursive | stdfs::copy_options::skip_symlinks, error);
    if (error) {
      std::fprintf(stderr, "copying /usr/include: %s\n", error.message().c_str());
      std::abort();
    }
    return Folder{root, index_of(root)};
  }();
  return folder;
}

std::size_t text_bytes(const Folder& folder) {
  std::size_t bytes = 0;
  for (const fs::SearchFile& file : *folder.index.files) {
    struct stat info {};
    if (::stat((folder.root / file.path).c_str(), &info) == 0) bytes += static_cast<std::size_t>(info.st_size);
  }
  return bytes;
}

// Runs ripgrep on `root` and counts its lines of output.
std::size_t run_rg(const stdfs::path& root, const std::string& arguments) {
  return desktop::bench::rg_lines(root, "-n --no-heading --max-filesize 2M " + arguments);
}

struct Query {
  const char* name;
  fs::TextQuery query;
  const char* rg_flags;
};

// A few hits in each folder, so neither side stops at a cap.
const Query k_checkout[] = {
    {"checkout/literal", {"match_lines", true, false, false}, "-s -F -e 'match_lines'"},
    {"checkout/ignore-case", {"MATCH_LINES", false, false, false}, "-i -F -e 'MATCH_LINES'"},
    {"checkout/regex", {"match_l\\w+s\\(", true, false, true}, "-s -e 'match_l\\w+s\\('"},
};
const Query k_headers[] = {
    {"headers/literal", {"pthread_spin_trylock", true, false, false}, "-s -F -e 'pthread_spin_trylock'"},
    {"headers/ignore-case", {"PTHREAD_SPIN_TRYLOCK", false, false, false}, "-i -F -e 'PTHREAD_SPIN_TRYLOCK'"},
    {"headers/regex", {"pthread_spin_\\w+lock", true, false, true}, "-s -e 'pthread_spin_\\w+lock'"},
};

void BM_Ours(benchmark::State& state, const Folder* (*folder)(), const Query* query) {
  const Folder& f = *folder();
  std::atomic<bool> cancel{false};
  std::size_t hits = 0;
  for (auto _ : state) {
    auto results = fs::search_text(f.root, *f.index.files, query->query, cancel);
    if (!results) std::abort();
    hits = results->hits;
  }
  state.counters["lines"] = static_cast<double>(hits);
}

void BM_Rg(benchmark::State& state, const Folder* (*folder)(), const Query* query) {
  const Folder& f = *folder();
  std::size_t lines = 0;
  for (auto _ : state) lines = run_rg(f.root, query->rg_flags);
  state.counters["lines"] = static_cast<double>(lines);
}

const Folder* the_checkout() { return &checkout(); }
const Folder* the_headers() { return &headers(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  const auto add = [&](const Query* queries, std::size_t count, const Folder* (*folder)()) {
    for (std::size_t i = 0; i < count; ++i) {
      const Query* query = &queries[i];
      const std::string name = query->name;
      benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_Ours, folder, query)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.0);
      benchmark::RegisterBenchmark((name + "/rg").c_str(), BM_Rg, folder, query)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.0);
      reporter.ratio(name + ": ours / rg -n (aim at most 2)", name + "/ours", name + "/rg")
          .counter(name + " lines, ours", name + "/ours", "lines")
          .counter(name + " lines, rg", name + "/rg", "lines");
    }
  };
  add(k_checkout, std::size(k_checkout), the_checkout);
  add(k_headers, std::size(k_headers), the_headers);
  std::printf("checkout: %zu files, %zu bytes; headers: %zu files, %zu bytes\n", checkout().index.files->size(),
              text_bytes(checkout()), headers().index.files->size(), text_bytes(headers()));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  stdfs::remove_all(desktop::bench::scratch_folder("text-search-bench"), error);
  return 0;
}
