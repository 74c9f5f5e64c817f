// The cost of telling what a turn changed, next to the tools a user would
// reach for, in the same run: the after snapshot and change set of a
// repository of 10,000 and of 100,000 files next to `git status --porcelain`
// on the same tree, and the line diff of two 50,000-line files next to GNU
// `diff -u`. Everything lives in one private temporary folder, removed at the
// end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "base/panic.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/changes/change_set.h"
#include "engine/changes/line_diff.h"
#include "engine/changes/snapshot.h"
#include "engine/changes/unified_diff.h"
#include "engine/runtime/runtime.h"

extern char** environ;

namespace {

using namespace engine;
namespace fs = std::filesystem;

// ---- Child processes -------------------------------------------------------

// Runs `words` (looked up in PATH) with its output read from a pipe and
// dropped; returns the exit status. posix_spawn, not fork, so that the large
// snapshots this process holds do not make the baseline pay for copying page
// tables.
int run(const std::vector<std::string>& words) {
  system::Pipe out = MUST(system::pipe2());
  system::Fd null = MUST(system::open("/dev/null", O_RDWR | O_CLOEXEC));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, null.get(), 2);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    panic("cannot start " + words[0]);
  out.write.reset();
  char buffer[65536];
  while (::read(out.read.get(), buffer, sizeof buffer) > 0) {
  }
  system::WaitStatus waited = MUST(system::waitpid(pid));
  return WIFEXITED(waited.status) ? WEXITSTATUS(waited.status) : -1;
}

void must_run(const std::vector<std::string>& words) {
  if (run(words) != 0)
    panic("command failed: " + fmt::format("{}", fmt::join(words, " ")));
}

void write_file(const fs::path& path, std::string_view text) {
  system::Fd file = MUST(system::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  MUST(system::write_all(file.get(), text));
}

// ---- The workspace ---------------------------------------------------------

constexpr std::size_t k_middle_folders = 10;
constexpr std::size_t k_leaf_folders = 5;
constexpr std::size_t k_files_per_folder = 20;
constexpr std::size_t k_edited_files = 100;

// A source-like text of 30 to 49 lines (about 2 to 3.5 KiB), different for
// every file, so that the whole tree stays inside the snapshot's text budget
// and every change gets a real diff.
std::string file_text(std::size_t file) {
  const std::size_t lines = 30 + (file * 7) % 20;
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    if (line % 9 == 8) {
      text += "\n";
      continue;
    }
    text += fmt::format("    const auto value_{}_{} = compute({}, {}, \"text of line {} in file {}\");\n", file,
                        line, line * 31 % 97, file % 89, line, file);
  }
  return text;
}

// The text with three lines in its middle replaced by four, as an agent's
// edit of a function body would.
std::string edited(std::string_view text, std::size_t file) {
  std::vector<std::string_view> lines = changes::split_lines(text);
  const std::size_t middle = lines.size() / 2;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == middle) {
      for (std::size_t added = 0; added < 4; ++added)
        out += fmt::format("    const auto edited_{}_{} = recompute({});\n", file, added, added * 5);
    }
    if (i >= middle && i < middle + 3)
      continue;
    out += lines[i];
  }
  return out;
}

// A git repository in a temp folder: 50 leaf folders of 20 files for each
// top folder, three levels deep. In every leaf one file is "*.log" (ignored
// by the top ".gitignore") and in every other leaf one is "*.tmp" (ignored by
// the ".gitignore" of its top folder); the rest is committed. After the
// commit the before snapshots are taken, on the runtime's pool as a turn
// takes them, and 100 committed files, spread over the tree, get an edit in
// their middle.
struct Workspace {
  fs::path root;
  std::size_t files = 0;
  std::size_t ignored = 0;
  std::vector<fs::path> edited;
  // One before snapshot for each set of limits asked for.
  std::vector<changes::SnapshotLimits> limits;
  std::vector<changes::Snapshot> before;
};

// Runs git in the workspace. Automatic housekeeping is off: the commit of
// many new objects would otherwise start a packing run in the background
// that competes with the timed runs and races the removal of the folder.
void git(const fs::path& root, std::vector<std::string> words) {
  words.insert(words.begin(), {"git", "-C", root.string(), "-c", "gc.auto=0", "-c", "maintenance.auto=false"});
  must_run(words);
}

std::unique_ptr<Workspace> make_workspace(runtime::Runtime& runtime, const fs::path& folder, std::size_t top_folders,
                                          std::vector<changes::SnapshotLimits> limits) {
  auto workspace = std::make_unique<Workspace>();
  workspace->root = folder;
  workspace->limits = std::move(limits);
  MUST(system::create_directories(workspace->root));
  write_file(workspace->root / ".gitignore", "*.log\n/build/\n");
  std::vector<fs::path> committed;
  std::size_t file = 0;
  for (std::size_t top = 0; top < top_folders; ++top) {
    const fs::path top_folder = workspace->root / fmt::format("module_{:03}", top);
    MUST(system::create_directories(top_folder));
    write_file(top_folder / ".gitignore", "*.tmp\n");
    for (std::size_t middle = 0; middle < k_middle_folders; ++middle) {
      for (std::size_t leaf = 0; leaf < k_leaf_folders; ++leaf) {
        const fs::path leaf_folder = top_folder / fmt::format("part_{:02}", middle) / fmt::format("unit_{}", leaf);
        MUST(system::create_directories(leaf_folder));
        const bool with_tmp = (middle * k_leaf_folders + leaf) % 2 == 0;
        for (std::size_t index = 0; index < k_files_per_folder; ++index, ++file) {
          std::string name = fmt::format("source_{:02}.cpp", index);
          if (index == k_files_per_folder - 1)
            name = "output.log";
          else if (index == k_files_per_folder - 2 && with_tmp)
            name = "scratch.tmp";
          const fs::path path = leaf_folder / name;
          write_file(path, file_text(file));
          ++workspace->files;
          if (name.ends_with(".cpp"))
            committed.push_back(path);
          else
            ++workspace->ignored;
        }
      }
    }
  }
  git(workspace->root, {"init", "-q"});
  git(workspace->root, {"add", "-A"});
  git(workspace->root, {"-c", "user.name=Bench", "-c", "user.email=bench@example.invalid", "commit", "-q", "-m",
                        "Initial tree"});

  // A project's files are seldom written in the very moment a turn starts;
  // files that were would be read again by every snapshot after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const changes::SnapshotLimits& limits : workspace->limits) {
    const fs::path& root = workspace->root;
    auto taken =
        runtime.spawn_blocking([&] { return changes::Snapshot::capture(root, limits); }).join_blocking();
    if (!taken)
      panic("the snapshot task failed");
    workspace->before.push_back(std::move(*taken));
  }

  // Edited files written in the second of the index would be "racily clean"
  // for git, which would then read them on every run; a tick of the clock
  // keeps git on its ordinary path of comparing stat data.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::size_t stride = committed.size() / k_edited_files;
  for (std::size_t i = 0; i < k_edited_files; ++i) {
    const fs::path& path = committed[i * stride];
    system::Fd text_file = MUST(system::open(path, O_RDONLY | O_CLOEXEC));
    const std::string text = MUST(system::read_all(text_file.get()));
    write_file(path, edited(text, i));
    workspace->edited.push_back(path.lexically_relative(workspace->root));
  }
  // A first status refreshes the index, so that the timed runs find its stat
  // cache warm, as the snapshot finds the page cache warm.
  git(workspace->root, {"status", "--porcelain"});
  return workspace;
}

// One timed case: a workspace and which of its before snapshots to finish.
struct Turn {
  const Workspace* workspace = nullptr;
  std::size_t before = 0;
};

// What the turn capture does when a turn ends, on the runtime's pool as it
// does it: the after snapshot, and its comparison with the before snapshot,
// diffs included. As there, the after snapshot is freed with the job, once
// the change set is out.
changes::ChangeSet finish_turn(runtime::Runtime& runtime, const Turn& turn) {
  const changes::Snapshot& before = turn.workspace->before[turn.before];
  const changes::SnapshotLimits& limits = turn.workspace->limits[turn.before];
  auto job = [&before, &limits, after = std::optional<changes::Snapshot>()]() mutable {
    after.emplace(changes::Snapshot::capture(before.root, limits, &before));
    return changes::compare_snapshots(before, *after, false);
  };
  auto compared = runtime.spawn_blocking(std::move(job)).join_blocking();
  if (!compared)
    panic("the comparison task failed");
  return std::move(*compared);
}

// A walk that keeps every file and text finds exactly the edits, each with
// its diff. One whose texts outgrew the storage budget also finds every
// edit, but may list a few files more where the budget ran out; one cut
// short by the file limit finds only the edits both walks reached.
void check_turn(runtime::Runtime& runtime, const Turn& turn) {
  const changes::Snapshot& before = turn.workspace->before[turn.before];
  const changes::ChangeSet found = finish_turn(runtime, turn);
  std::set<fs::path> listed;
  for (const changes::FileChange& change : found.files) {
    listed.insert(change.path);
    if (change.kind != changes::ChangeKind::Modified)
      panic("a change set entry that is not a modification: " + change.path.string());
    if (before.omitted == 0 && (change.additions != 4 || change.deletions != 3))
      panic("a change set entry without its diff: " + change.path.string());
  }
  if (!before.complete)
    return;
  for (const fs::path& path : turn.workspace->edited)
    if (!listed.contains(path))
      panic("an edit the change set misses: " + path.string());
  if (before.omitted == 0 && listed.size() != turn.workspace->edited.size())
    panic(fmt::format("the change set holds {} files, not {}", listed.size(), turn.workspace->edited.size()));
}

// A workspace made, and each of its turns checked, the first time a
// benchmark needs it, so that a filtered run makes only what it measures.
class LazyWorkspace {
 public:
  LazyWorkspace(runtime::Runtime& runtime, fs::path root, std::size_t top_folders,
                std::vector<changes::SnapshotLimits> limits)
      : m_runtime(runtime), m_root(std::move(root)), m_top_folders(top_folders), m_limits(std::move(limits)) {}

  Turn turn(std::size_t before) {
    if (!m_made) {
      m_made = make_workspace(m_runtime, m_root, m_top_folders, m_limits);
      for (std::size_t i = 0; i < m_limits.size(); ++i) check_turn(m_runtime, Turn{m_made.get(), i});
    }
    return Turn{m_made.get(), before};
  }

 private:
  runtime::Runtime& m_runtime;
  fs::path m_root;
  std::size_t m_top_folders;
  std::vector<changes::SnapshotLimits> m_limits;
  std::unique_ptr<Workspace> m_made;
};

void turn_changes_ours(benchmark::State& state, runtime::Runtime& runtime, LazyWorkspace& workspace,
                       std::size_t before) {
  const Turn turn = workspace.turn(before);
  for (auto _ : state) {
    changes::ChangeSet found = finish_turn(runtime, turn);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(turn.workspace->files));
}

void turn_changes_baseline(benchmark::State& state, LazyWorkspace& lazy) {
  const Workspace& workspace = *lazy.turn(0).workspace;
  const std::vector<std::string> words = {"git", "-C", workspace.root.string(), "status", "--porcelain"};
  for (auto _ : state) {
    if (run(words) != 0)
      state.SkipWithError("git status failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(workspace.files));
}

// ---- Two large texts -------------------------------------------------------

constexpr std::size_t k_lines = 50000;

// Source-like lines with the repetition real code has (blank lines and
// closing braces); in the new text every hundredth line is rewritten.
struct TextPair {
  std::string old_text;
  std::string new_text;
  fs::path old_path;
  fs::path new_path;
};

std::unique_ptr<TextPair> make_texts(const fs::path& folder) {
  auto pair = std::make_unique<TextPair>();
  for (std::size_t i = 0; i < k_lines; ++i) {
    std::string line;
    if (i % 7 == 6)
      line = "\n";
    else if (i % 11 == 10)
      line = "  }\n";
    else
      line = fmt::format("  total += weigh(item_{}, {}); // step {} of the pass\n", i, i % 41, i);
    pair->old_text += line;
    if (i % 100 == 50)
      pair->new_text += fmt::format("  total += reweigh(item_{}, {}, factor);\n", i, i % 43);
    else
      pair->new_text += line;
  }
  pair->old_path = folder / "old.txt";
  pair->new_path = folder / "new.txt";
  write_file(pair->old_path, pair->old_text);
  write_file(pair->new_path, pair->new_text);
  return pair;
}

// The limit a turn uses would cut a slow diff short and report it coarsely;
// a generous one makes sure the full diff is what gets measured.
constexpr auto k_diff_limit = std::chrono::seconds(30);

std::string diff_ours(const TextPair& pair) {
  const changes::LineDiff diff = changes::diff_lines(pair.old_text, pair.new_text, k_diff_limit);
  return changes::unified_diff(diff, pair.old_path.string(), pair.new_path.string());
}

void check_texts(const TextPair& pair) {
  const changes::LineDiff diff = changes::diff_lines(pair.old_text, pair.new_text, k_diff_limit);
  if (diff.additions() != k_lines / 100 || diff.deletions() != k_lines / 100)
    panic(fmt::format("the line diff found +{} -{}", diff.additions(), diff.deletions()));
}

void line_diff_ours(benchmark::State& state, const TextPair& pair) {
  for (auto _ : state) {
    std::string text = diff_ours(pair);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * k_lines));
}

void line_diff_baseline(benchmark::State& state, const TextPair& pair) {
  const std::vector<std::string> words = {"diff", "-u", pair.old_path.string(), pair.new_path.string()};
  for (auto _ : state) {
    // Exit status 1 means that the files differ.
    if (run(words) != 1)
      state.SkipWithError("diff failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * k_lines));
}

// Removes the run's temporary folder however main is left.
struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() { path = MUST(system::mkdtemp(fs::temp_directory_path() / "tavrolith-changes-bench-XXXXXX")); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const TemporaryFolder folder;
  // Git's own configuration only, nothing from the developer's machine.
  MUST(system::setenv("GIT_CONFIG_GLOBAL", "/dev/null"));
  MUST(system::setenv("GIT_CONFIG_NOSYSTEM", "1"));
  runtime::Runtime runtime;
  // The engine's own limits cut a walk of 100,000 files at 20,000, so that
  // tree is also walked whole, with the file limit lifted.
  const changes::SnapshotLimits engine_limits;
  changes::SnapshotLimits whole_limits;
  whole_limits.max_files = 1000000;
  whole_limits.time_budget = std::chrono::seconds(60);
  LazyWorkspace small(runtime, folder.path / "repo-10k", 10, {engine_limits});
  LazyWorkspace large(runtime, folder.path / "repo-100k", 100, {engine_limits, whole_limits});
  const std::unique_ptr<TextPair> texts = make_texts(folder.path);
  check_texts(*texts);

  struct Case {
    std::string name;
    LazyWorkspace* workspace;
    std::size_t before;
  };
  const Case cases[] = {{"turn_changes_10k_files", &small, 0},
                        {"turn_changes_100k_files", &large, 0},
                        {"turn_changes_100k_files_whole_walk", &large, 1}};
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark((c.name + "/ours").c_str(),
                                 [&runtime, c](benchmark::State& s) {
                                   turn_changes_ours(s, runtime, *c.workspace, c.before);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((c.name + "/baseline").c_str(),
                                 [c](benchmark::State& s) { turn_changes_baseline(s, *c.workspace); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  const TextPair* pair = texts.get();
  benchmark::RegisterBenchmark("line_diff_50k_lines/ours", [pair](benchmark::State& s) { line_diff_ours(s, *pair); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("line_diff_50k_lines/baseline",
                               [pair](benchmark::State& s) { line_diff_baseline(s, *pair); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
