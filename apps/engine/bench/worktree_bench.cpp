// Thread worktrees next to git itself, in the same run: `worktrees::create`
// on a repository of 50,000 committed files next to `git worktree add -b`
// of the same commit run directly, and `worktrees::branches` over 5,000
// branches next to `git for-each-ref` with the same format. What ours adds
// is the runner (its runtime, pipes and process group), the folder work, the
// empty hooks folder and the readers of the top folder and HEAD. Everything
// lives in one private temporary folder, removed at the end.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "child_run.h"
#include "base/panic.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/worktrees/worktree.h"
#include "support/temp_folder.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

constexpr int k_files = 50000;
constexpr int k_branches = 5000;

void worktree_bench_git(const fs::path& folder, std::vector<std::string> words, std::string_view input = {}) {
  words.insert(words.begin(), "git");
  if (bench::run_child(folder, words, input) != 0)
    panic("command failed: " + fmt::format("{}", fmt::join(words, " ")));
}

// One commit of every file, then 5,000 branches at it.
void worktree_bench_repository(const fs::path& root) {
  MUST(system::create_directories(root));
  worktree_bench_git(root, {"init", "-q", "-b", "main"});
  std::string stream =
      "commit refs/heads/main\nauthor Bench <bench@example.invalid> 1700000000 +0000\n"
      "committer Bench <bench@example.invalid> 1700000000 +0000\ndata 9\nThe tree\n\n";
  for (int i = 0; i < k_files; ++i) {
    std::string content = fmt::format("file {}\n", i);
    stream += fmt::format("M 644 inline src/d{:03}/f{:05}.txt\ndata {}\n{}\n", i % 500, i, content.size(), content);
  }
  worktree_bench_git(root, {"fast-import", "--quiet"}, stream);
  worktree_bench_git(root, {"checkout", "-q", "-f", "main"});
  std::string refs;
  for (int i = 0; i < k_branches; ++i)
    refs += fmt::format("create refs/heads/topic/branch-{:05} main\n", i);
  worktree_bench_git(root, {"update-ref", "--stdin"}, refs);
}

// Removes a worktree that one iteration made, outside the timing.
void worktree_bench_remove(const fs::path& root, const fs::path& folder, const std::string& branch) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  worktree_bench_git(root, {"worktree", "prune"});
  worktree_bench_git(root, {"branch", "-q", "-D", branch});
}

void create_ours(benchmark::State& state, const fs::path& root) {
  for (auto _ : state) {
    Result<worktrees::Worktree> made = worktrees::create(root, "bench");
    if (!made) {
      state.SkipWithError(made.error().message.c_str());
      return;
    }
    state.PauseTiming();
    worktree_bench_remove(root, made->path, made->branch);
    state.ResumeTiming();
  }
}

void create_baseline(benchmark::State& state, const fs::path& root) {
  fs::path folder = root.parent_path() / "direct";
  std::string commit = "main";
  int i = 0;
  for (auto _ : state) {
    std::string branch = fmt::format("direct/{}", i++);
    if (bench::run_child(root, {"git", "worktree", "add", "-q", "-b", branch, folder.string(), commit}) != 0) {
      state.SkipWithError("git worktree add failed");
      return;
    }
    state.PauseTiming();
    worktree_bench_remove(root, folder, branch);
    state.ResumeTiming();
  }
}

void branches_ours(benchmark::State& state, const fs::path& root) {
  for (auto _ : state) {
    Result<std::vector<std::string>> listed = worktrees::branches(root);
    if (!listed || listed->empty())
      state.SkipWithError("the branch list is wrong");
  }
}

void branches_baseline(benchmark::State& state, const fs::path& root) {
  const std::vector<std::string> words = {"git", "for-each-ref", "--sort=-committerdate",
                                          "--format=%(refname:short) %(HEAD) %(worktreepath)", "refs/heads"};
  for (auto _ : state) {
    if (bench::run_child(root, words) != 0)
      state.SkipWithError("git for-each-ref failed");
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
  worktree_bench_repository(root);

  struct Case {
    const char* name;
    void (*ours)(benchmark::State&, const fs::path&);
    void (*baseline)(benchmark::State&, const fs::path&);
    int iterations;
  };
  const Case cases[] = {{"create_50k_files", create_ours, create_baseline, 5},
                        {"branches_5k", branches_ours, branches_baseline, 0}};
  bench::RatioReporter reporter;
  for (const Case& c : cases) {
    auto* ours = benchmark::RegisterBenchmark(fmt::format("{}/ours", c.name).c_str(),
                                              [&root, c](benchmark::State& s) { c.ours(s, root); });
    auto* baseline = benchmark::RegisterBenchmark(fmt::format("{}/baseline", c.name).c_str(),
                                                  [&root, c](benchmark::State& s) { c.baseline(s, root); });
    for (auto* registered : {ours, baseline}) {
      registered->Unit(benchmark::kMillisecond)->UseRealTime();
      if (c.iterations > 0)
        registered->Iterations(c.iterations);
    }
    reporter.ratio(fmt::format("{} (ours / git)", c.name), fmt::format("{}/ours", c.name),
                   fmt::format("{}/baseline", c.name));
  }
  return bench::run(reporter);
}
