// The git operations next to git itself, in the same run: the status of a
// repository of 100,000 tracked files (1,000 modified, 500 untracked) next
// to the same porcelain status run directly, the diff of a 20,000-line change
// next to `git diff HEAD` with its output dropped, and a history page of 200
// next to `git log -z` with the same format and count. What ours adds is the
// runner (its runtime, pipes and process group) and the parsing. Everything
// lives in one private temporary folder, removed at the end.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "child_run.h"
#include "base/panic.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/git/diff.h"
#include "engine/git/history.h"
#include "engine/git/status.h"
#include "support/temp_folder.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

constexpr int k_tracked = 100000;
constexpr int k_modified = 1000;
constexpr int k_untracked = 500;
constexpr int k_history = 300;
constexpr int k_diff_lines = 20000;

void bench_git(const fs::path& folder, std::vector<std::string> words, std::string_view input = {}) {
  words.insert(words.begin(), {"git", "-c", "gc.auto=0", "-c", "maintenance.auto=false"});
  if (bench::run_child(folder, words, input) != 0)
    panic("command failed: " + fmt::format("{}", fmt::join(words, " ")));
}

void bench_write(const fs::path& path, std::string_view text) {
  system::Fd file = MUST(system::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  MUST(system::write_all(file.get(), text));
}

// The repository: a history of small commits, then one commit of every
// tracked file, then the work tree's changes.
void bench_make_repository(const fs::path& root) {
  MUST(system::create_directories(root));
  bench_git(root, {"init", "-q", "-b", "main"});
  std::string stream;
  for (int i = 1; i <= k_history; ++i) {
    std::string message = fmt::format("Change {}\n\nWhy change {} was made.\n", i, i);
    stream += fmt::format(
        "commit refs/heads/main\nauthor Bench <bench@example.invalid> {} +0000\n"
        "committer Bench <bench@example.invalid> {} +0000\ndata {}\n{}\n",
        1700000000 + i, 1700000000 + i, message.size(), message);
  }
  std::string big;
  for (int i = 0; i < k_diff_lines; ++i)
    big += fmt::format("let value_{} = compute({}, {});\n", i, i, i % 97);
  stream += fmt::format(
      "commit refs/heads/main\nauthor Bench <bench@example.invalid> 1800000000 +0000\n"
      "committer Bench <bench@example.invalid> 1800000000 +0000\ndata 10\nThe tree\n\n");
  stream += fmt::format("M 644 inline big.txt\ndata {}\n{}\n", big.size(), big);
  for (int i = 0; i < k_tracked - 1; ++i) {
    std::string content = fmt::format("file {}\n", i);
    stream += fmt::format("M 644 inline src/d{:03}/f{:05}.txt\ndata {}\n{}\n", i % 500, i, content.size(), content);
  }
  bench_git(root, {"fast-import", "--quiet"}, stream);
  bench_git(root, {"checkout", "-q", "-f", "main"});
  for (int i = 0; i < k_modified; ++i)
    bench_write(root / fmt::format("src/d{:03}/f{:05}.txt", (i * 97) % 500, i * 97), "changed content\n");
  for (int i = 0; i < k_untracked; ++i) {
    MUST(system::create_directories(root / "new" / fmt::format("n{:02}", i % 20)));
    bench_write(root / "new" / fmt::format("n{:02}/u{:03}.txt", i % 20, i), "untracked\n");
  }
  std::string changed;
  for (int i = 0; i < k_diff_lines; ++i)
    changed += fmt::format("let value_{} = recompute({}, {});\n", i, i, i % 89);
  bench_write(root / "big.txt", changed);
  // Both sides start from a refreshed index written after every file, so no
  // entry is racily clean: our runner's git never rewrites the index
  // (GIT_OPTIONAL_LOCKS=0), while a plain git status would on its first run.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  bench_git(root, {"update-index", "-q", "--refresh"});
}

void status_ours(benchmark::State& state, const fs::path& root) {
  for (auto _ : state) {
    Result<std::optional<git::Status>> status = git::status(root);
    if (!status || !*status || (*status)->changes.size() != k_modified + k_untracked + 1)
      state.SkipWithError("the status is wrong");
  }
}

void status_baseline(benchmark::State& state, const fs::path& root) {
  const std::vector<std::string> words = {"git", "status", "--porcelain=v2", "--branch", "-z",
                                          "--untracked-files=all"};
  for (auto _ : state) {
    if (bench::run_child(root, words) != 0)
      state.SkipWithError("git status failed");
  }
}

void diff_ours(benchmark::State& state, const fs::path& root) {
  git::Change change{.path = "big.txt", .old_path = std::nullopt, .kind = git::ChangeKind::Modified};
  for (auto _ : state) {
    Result<git::Diff> diff = git::change_diff(root, change, true);
    const auto* lines = diff ? std::get_if<git::Diff::Lines>(&diff->form) : nullptr;
    if (lines == nullptr || lines->lines.size() < 2 * k_diff_lines)
      state.SkipWithError("the diff is wrong");
  }
}

void diff_baseline(benchmark::State& state, const fs::path& root) {
  const std::vector<std::string> words = {"git", "diff", "HEAD", "--", "big.txt"};
  for (auto _ : state) {
    if (bench::run_child(root, words) != 0)
      state.SkipWithError("git diff failed");
  }
}

void history_ours(benchmark::State& state, const fs::path& root) {
  for (auto _ : state) {
    Result<std::vector<git::Commit>> page = git::history(root, 0);
    if (!page || page->size() != git::history_page)
      state.SkipWithError("the history is wrong");
  }
}

void history_baseline(benchmark::State& state, const fs::path& root) {
  const std::vector<std::string> words = {"git", "log", "-z", "--format=%H%x1f%P%x1f%an%x1f%ae%x1f%at%x1f%s%x1f%b",
                                          "--skip=0", "--max-count=200", "HEAD", "--"};
  for (auto _ : state) {
    if (bench::run_child(root, words) != 0)
      state.SkipWithError("git log failed");
  }
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const engine::test::TempFolder folder;
  // Git's own configuration only, nothing from the developer's machine.
  MUST(system::setenv("GIT_CONFIG_GLOBAL", "/dev/null"));
  MUST(system::setenv("GIT_CONFIG_NOSYSTEM", "1"));
  const fs::path root = folder / "repo";
  bench_make_repository(root);

  struct Case {
    const char* name;
    void (*ours)(benchmark::State&, const fs::path&);
    void (*baseline)(benchmark::State&, const fs::path&);
  };
  const Case cases[] = {{"status_100k_files", status_ours, status_baseline},
                        {"change_diff_20k_lines", diff_ours, diff_baseline},
                        {"history_page_200", history_ours, history_baseline}};
  bench::RatioReporter reporter;
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(fmt::format("{}/ours", c.name).c_str(),
                                 [&root, c](benchmark::State& s) { c.ours(s, root); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(fmt::format("{}/baseline", c.name).c_str(),
                                 [&root, c](benchmark::State& s) { c.baseline(s, root); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    reporter.ratio(fmt::format("{} (ours / git)", c.name), fmt::format("{}/ours", c.name),
                   fmt::format("{}/baseline", c.name));
  }
  return bench::run(reporter);
}
