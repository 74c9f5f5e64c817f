// The mention search on a generated tree of 200,000 files whose .gitignore
// leaves out half of them: the first 40 matches for "src/ma" against the
// ignore-aware walker alone over the same tree; one more typed character (a
// new search from the start) against the first; and staging a 20 MB file
// against copying it with cp.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_ratio.h"
#include "desktop/ai/attachments/attachments.h"
#include "engine/walk/walker.h"

namespace {

namespace stdfs = std::filesystem;
namespace attachments = desktop::ai::attachments;

// The three counts multiply to the total that main prints: 200 * 10 * 100 = 200,000.
constexpr int k_folders = 200;
constexpr int k_subfolders = 10;
constexpr int k_files = 100;  // Per subfolder: 200,000 in all.

// Creates or empties a file and writes text if there is any. The name is resolved against an open
// folder, which spares the walk down the full path for each of the many files; with AT_FDCWD a
// full path works as well. Any failure aborts, since a tree with gaps would give meaningless
// times.
void touch(int folder, const std::string& name, std::string_view text = {}) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  // A short write counts as a failure too and is not continued.
  if (!text.empty() && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
}

// Every other file is a .log, which the root's .gitignore leaves out; the
// names that "src/ma" finds lie in the last module, so the search walks
// nearly all of the tree before it has its 40.
const stdfs::path& tree() {
  // Built once, on the first call, and then shared by the search and the walk, so both run over
  // the same files.
  static const stdfs::path root = [] {
    const stdfs::path made = desktop::bench::scratch_folder("mention-bench") / "tree";
    stdfs::create_directories(made / ".git");
    touch(AT_FDCWD, (made / ".gitignore").string(), "*.log\n");
    for (int f = 0; f < k_folders; ++f)
      for (int s = 0; s < k_subfolders; ++s) {
        const bool last = f == k_folders - 1;
        const stdfs::path sub = made / ("module" + std::to_string(f)) / (last ? "src" : "lib" + std::to_string(s));
        stdfs::create_directories(sub);
        // A failed open is caught one step later: touch gets -1 as its folder, cannot resolve the
        // relative name and aborts.
        const int fd = ::open(sub.c_str(), O_RDONLY | O_DIRECTORY);
        // Odd numbers become .log and even ones .cpp. Of main0 to main99 the 50 even ones
        // therefore escape the ignore rule, more than the 40 matches a search is after.
        for (int i = 0; i < k_files; ++i)
          touch(fd, (last && s == 0 ? "main" : "file") + std::to_string(i) + (i % 2 ? ".log" : ".cpp"));
        ::close(fd);
      }
    // Removes the whole scratch folder, with the big file, the staged files and the copy in it. It
    // runs on a normal exit but not after std::abort.
    std::atexit([] { stdfs::remove_all(desktop::bench::scratch_folder("mention-bench")); });
    return made;
  }();
  return root;
}

void BM_Mention(benchmark::State& state, const char* query) {
  const stdfs::path root = *attachments::search_root(tree());
  // Nothing here changes the counter, so it stays equal to the 0 handed to each search.
  std::atomic<std::uint64_t> generation{0};
  std::size_t found = 0;
  for (auto _ : state) {
    found = attachments::search(root, query, generation, 0).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = static_cast<double>(found);
}

void BM_Walk(benchmark::State& state) {
  std::size_t entries = 0;
  for (auto _ : state) {
    // The options are moved into the walker, so each pass has to build them again.
    engine::walk::WalkOptions options;
    options.skipped_names = {".git", ".hg", ".svn"};
    engine::walk::Walker walker(tree(), std::move(options));
    // Reset on each pass, so the counter reports the entries of one walk and not the sum over all
    // passes.
    entries = 0;
    walker.run([&]() -> engine::walk::Visitor {
      return [&](const engine::walk::Entry&) {
        ++entries;
        // Never stops early, so the walk covers all that the options and ignore rules let through.
        return engine::walk::Visit::Continue;
      };
    });
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
}

const stdfs::path& big_file() {
  static const stdfs::path path = [] {
    const stdfs::path made = desktop::bench::scratch_folder("mention-bench") / "big.bin";
    touch(AT_FDCWD, made.string(), std::string(20'000'000, 'x'));
    return made;
  }();
  return path;
}

void BM_Stage(benchmark::State& state) {
  const stdfs::path folder = desktop::bench::scratch_folder("mention-bench") / "attachments";
  for (auto _ : state) {
    const attachments::Staged staged = attachments::stage_path(folder, big_file());
    // The result is a variant. Anything but an attachment means the staging did not work, and its
    // time would say nothing.
    if (!std::holds_alternative<engine::protocol::Attachment>(staged)) std::abort();
    // The staged file is removed with the clock stopped, so each pass stages anew, the removal
    // costs nothing and 20 MB files do not pile up.
    state.PauseTiming();
    stdfs::remove(std::get<engine::protocol::Attachment>(staged).path);
    state.ResumeTiming();
  }
}

void BM_Copy(benchmark::State& state) {
  const stdfs::path copy = desktop::bench::scratch_folder("mention-bench") / "copy.bin";
  // The sync makes cp wait until the copy has reached the disk. With && a failure of either
  // command gives a non-zero status, which aborts below. The time includes starting the shell and
  // both programs.
  const std::string command = "cp '" + big_file().string() + "' '" + copy.string() + "' && sync '" + copy.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) std::abort();
    state.PauseTiming();
    stdfs::remove(copy);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Mention, first, "src/ma")->Name("mention/first")->Unit(benchmark::kMillisecond)->UseRealTime();
// The longer query still fits the same main files, so the two searches look for the same names.
BENCHMARK_CAPTURE(BM_Mention, next, "src/mai")->Name("mention/next")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Walk)->Name("walk/alone")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stage)->Name("stage/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy)->Name("stage/cp")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("tree: %d files, half of them ignored\n", k_folders * k_subfolders * k_files);
  // Builds the tree before any benchmark starts, since the first call would otherwise land in the
  // time of whichever one ran first.
  static_cast<void>(tree());
  bench::RatioReporter reporter;
  // The first name is divided by the second. "mention/first" serves both ways: measured against
  // the walk here, and as the yardstick for the longer query below.
  reporter.ratio("first 40 for src/ma / walk alone", "mention/first", "walk/alone")
      .ratio("one more character / first search", "mention/next", "mention/first")
      .ratio("staging 20 MB / cp and sync", "stage/ours", "stage/cp");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
