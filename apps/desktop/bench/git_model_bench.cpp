// The source-control model's two steady costs. Applying one status reading
// of 20,000 changes (2,000 of them unticked, one selected) to the page,
// against building the same change list from the parsed status alone (each
// change with its tick and selection); and
// one tick of the periodic refresh on a repository of 60,000 files (reading
// the status and applying it), against running `git status --porcelain=v2
// -z` directly in the same repository. Both on the test platform, in the
// same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/git/git.h"
#include "desktop/github/readings.h"
#include "engine/git/status.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/theme/palette.h"

extern char** environ;

namespace {

using desktop::git::Git;

constexpr int k_changes = 20'000;
constexpr int k_unticked = 2'000;
constexpr int k_folders = 300;
constexpr int k_files_per_folder = 200;  // 60,000 files in all.

// The tool never runs here: a reading of the branch fails at once.
base::Result<std::string> git_bench_no_gh(const std::filesystem::path&, std::vector<std::string>,
                                          std::optional<std::string>) {
  return base::failure("GitHub CLI was not found. Install gh to use issues and pull requests.");
}

// A private folder, removed at exit.
std::filesystem::path git_bench_folder(const char* name) {
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp ? temp : "/tmp") + "/tavrolith-git-bench-" + name + "-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    std::abort();
  return pattern;
}

// Runs git with `arguments` in `folder`, its output thrown away; false when
// it fails.
bool git_bench_run(const std::filesystem::path& folder, std::vector<std::string> arguments) {
  std::vector<std::string> line = {"git"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : line)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `git status --porcelain=v2 -z` in `folder`, its output read to the end.
std::size_t git_bench_plain_status(const std::filesystem::path& folder) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> line = {"git", "status", "--porcelain=v2", "-z"};
  std::vector<char*> argv;
  for (std::string& word : line)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ) != 0)
    std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::size_t bytes = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0)
      break;
    bytes += static_cast<std::size_t>(got);
  }
  ::close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return bytes;
}

void git_bench_write(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::abort();
  ::close(fd);
}

// Set once the large repository was made, so that the end removes it.
std::optional<std::filesystem::path> git_bench_large_made;

// The repository of 60,000 committed files, with a few changed and one new.
const std::filesystem::path& git_bench_large_repo() {
  static const std::filesystem::path made = [] {
    const std::filesystem::path root = git_bench_folder("large");
    if (!git_bench_run(root, {"init", "-q", "-b", "main"}))
      std::abort();
    for (int f = 0; f < k_folders; ++f) {
      const std::filesystem::path folder = root / ("module" + std::to_string(f));
      std::filesystem::create_directories(folder);
      for (int i = 0; i < k_files_per_folder; ++i)
        git_bench_write(folder / ("file" + std::to_string(i) + ".txt"), "line " + std::to_string(i) + "\n");
    }
    if (!git_bench_run(root, {"add", "-A"}) ||
        !git_bench_run(root, {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q", "-m",
                              "Files"}))
      std::abort();
    // An index written in the same second as the files would leave every
    // file racily clean, and a reading that may not write the index would
    // read them all again each time: no repository in use stays like that.
    ::sleep(2);
    if (!git_bench_run(root, {"update-index", "-q", "--refresh"}))
      std::abort();
    for (int i = 0; i < 20; ++i)
      git_bench_write(root / ("module" + std::to_string(i)) / "file0.txt", "changed\n");
    // The first change, which the page selects, is a new file: its diff is
    // read from the disk. (A tracked file's is `git diff HEAD -- path`,
    // which git 2.39 takes seconds over in a repository this size, whatever
    // the page does.)
    git_bench_write(root / "a-new.txt", "new\n");
    git_bench_large_made = root;
    return root;
  }();
  return made;
}

// A page of the model in a window of the test platform.
struct GitBenchPage {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Git>> git;

  explicit GitBenchPage(const std::filesystem::path& folder) {
    cx.update([&](fendrel::App& app) {
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
      desktop::github::set_cli(&git_bench_no_gh, app);
      auto opened = app.open_window(fendrel::WindowOptions{}, [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Git> made = app.new_entity<Git>([&](fendrel::Context<Git>& c) { return Git::make(folder, w, c); });
        git = made;
        return fendrel::AnyView(made);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    cx.run_until_parked();
  }

  template <class F>
  void update(F&& f) {
    cx.update([&](fendrel::App& app) {
      static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, fendrel::Window& w, fendrel::App& app) {
        git->update(app, [&](Git& g, Git::Cx& c) { f(g, w, c); });
      }));
    });
  }
};

// A parsed status of 20,000 changes: git's own output, read as git's.
const engine::git::Status& git_bench_status(const std::filesystem::path& root) {
  static const engine::git::Status parsed = [&] {
    std::string output = "# branch.oid " + std::string(40, 'a') + std::string(1, '\0') + "# branch.head main" +
                         std::string(1, '\0');
    for (int i = 0; i < k_changes; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "src/f%05d.txt", i);
      if (i % 2 == 0)
        output += std::string("1 .M N... 100644 100644 100644 ") + std::string(40, 'b') + " " + std::string(40, 'c') +
                  " " + name;
      else
        output += std::string("? ") + name;
      output.push_back('\0');
    }
    return engine::git::parse_status(output, root.string());
  }();
  return parsed;
}

void BM_ApplyStatus(benchmark::State& state) {
  const std::filesystem::path root = git_bench_folder("apply");
  const engine::git::Status& parsed = git_bench_status(root);
  GitBenchPage page(root);
  // The first reading: the ticks, the selection and the GitHub entry exist.
  page.update([&](Git& g, fendrel::Window& w, Git::Cx& c) {
    g.apply_status(std::optional<engine::git::Status>(parsed), {}, std::nullopt, w, c);
    for (int i = 0; i < k_unticked; ++i)
      g.unchecked.insert(parsed.changes[static_cast<std::size_t>(i) * 10].path);
    g.selected = parsed.changes[k_changes / 2].path;
  });
  page.cx.run_until_parked();
  for (auto _ : state) {
    engine::git::Status copy = parsed;
    page.update([&](Git& g, fendrel::Window& w, Git::Cx& c) {
      g.apply_status(std::optional<engine::git::Status>(std::move(copy)), {}, std::nullopt, w, c);
    });
    state.PauseTiming();
    page.cx.run_until_parked();
    state.ResumeTiming();
  }
  page.update([&](Git& g, fendrel::Window&, Git::Cx&) {
    if (g.unchecked.size() != k_unticked || !g.selected || g.status->changes.size() != k_changes)
      std::abort();
  });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * k_changes);
  std::filesystem::remove_all(root);
}

// The baseline: the list the page shows, built from the parsed status
// alone: every change copied with its tick and whether it is selected.
struct GitBenchRow {
  engine::git::Change change;
  bool ticked = true;
  bool selected = false;
};

void BM_ChangeList(benchmark::State& state) {
  const std::filesystem::path root = git_bench_folder("list");
  const engine::git::Status& parsed = git_bench_status(root);
  std::set<std::string> unticked;
  for (int i = 0; i < k_unticked; ++i)
    unticked.insert(parsed.changes[static_cast<std::size_t>(i) * 10].path);
  const std::string selected = parsed.changes[k_changes / 2].path;
  for (auto _ : state) {
    std::vector<GitBenchRow> rows;
    rows.reserve(parsed.changes.size());
    for (const engine::git::Change& change : parsed.changes)
      rows.push_back(GitBenchRow{change, !unticked.contains(change.path), change.path == selected});
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * k_changes);
  std::filesystem::remove_all(root);
}

void BM_PollTick(benchmark::State& state) {
  const std::filesystem::path& root = git_bench_large_repo();
  GitBenchPage page(root);
  page.update([](Git& g, fendrel::Window&, Git::Cx& c) { g.refresh(c); });
  page.cx.run_until_parked();
  for (auto _ : state) {
    page.update([](Git& g, fendrel::Window&, Git::Cx& c) { g.refresh(c); });
    page.cx.run_until_parked();
  }
  page.update([](Git& g, fendrel::Window&, Git::Cx&) {
    if (!g.status || g.status->changes.size() != 21 || g.selected != std::optional<std::string>("a-new.txt"))
      std::abort();
  });
}

// The operation alone, without the page: where the tick's time goes.
void BM_StatusReading(benchmark::State& state) {
  const std::filesystem::path& root = git_bench_large_repo();
  for (auto _ : state) {
    base::Result<std::optional<engine::git::Status>> reading = engine::git::status(root);
    if (!reading || !*reading)
      std::abort();
  }
}

void BM_PlainStatus(benchmark::State& state) {
  const std::filesystem::path& root = git_bench_large_repo();
  for (auto _ : state)
    benchmark::DoNotOptimize(git_bench_plain_status(root));
}

}  // namespace

BENCHMARK(BM_ApplyStatus)->Name("apply-status/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangeList)->Name("apply-status/change-list")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PollTick)->Name("poll-tick/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StatusReading)->Name("poll-tick/status-reading")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_PlainStatus)->Name("poll-tick/git-status")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The user's own git settings stay out of both sides.
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  bench::RatioReporter reporter;
  reporter.ratio("apply a status of 20,000 changes: ours / the change list alone", "apply-status/ours",
                 "apply-status/change-list")
      .ratio("one poll tick on 60,000 files: ours / git status", "poll-tick/ours", "poll-tick/git-status")
      .ratio("of which the status operation alone / git status", "poll-tick/status-reading", "poll-tick/git-status");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (git_bench_large_made)
    std::filesystem::remove_all(*git_bench_large_made);
  return 0;
}
