// Operations and status readings over real repositories: one operation at a
// time with its label held until the reading after it, the error note, ticks
// and the selection across readings, an operation that ends after the user
// looked at another repository, and never more than one `git status` of the
// page at once on a slow repository.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::run_tests {

using testing::Cx;
using testing::GitHarness;
using namespace std::chrono_literals;

// A work that leaves a file behind, so that the reading after it shows.
Git::Work<int> run_writing(const std::filesystem::path& file, int value) {
  return [file, value](const std::filesystem::path&) -> base::Result<int> {
    engine::test::GitRepo::write_file(file, "made\n");
    return value;
  };
}

TEST(GitRun, OneOperationAtATimeAndItsLabelHoldsUntilTheReadingAfterIt) {
  engine::test::GitRepo repo({.first_commit = true});
  GitHarness h;
  h.open(repo.path());
  h.show();

  // Refused without a status of the repository: nothing starts.
  bool ran_without = false;
  GitHarness empty;
  empty.open(repo.scratch("nowhere"));
  empty.update([&](Git& g, fendrel::Window& w, Cx& c) {
    g.run<int>("First…", [&](const std::filesystem::path&) -> base::Result<int> { ran_without = true; return 1; },
               [](Git&, int, fendrel::Window&, Cx&) {}, w, c);
    EXPECT_FALSE(g.busy);
  });
  empty.settle();
  EXPECT_FALSE(ran_without);

  struct RunCase {
    const char* why;
    bool reading_in_flight;  // a refresh was asked for just before
  };
  for (const RunCase& test : {RunCase{"no reading in flight", false}, RunCase{"a reading in flight", true}}) {
    SCOPED_TRACE(test.why);
    const std::string name = std::string("made-") + (test.reading_in_flight ? "b" : "a") + ".txt";
    int applied = 0;
    bool second_ran = false;
    h.update([&](Git& g, fendrel::Window& w, Cx& c) {
      g.failure = "an old note";
      if (test.reading_in_flight)
        g.refresh(c);
      g.run<int>("First…", run_writing(repo / name, 7),
                 [&](Git& git, int value, fendrel::Window&, Cx&) {
                   applied = value;
                   EXPECT_EQ(git.busy, std::optional<std::string_view>("First…"));
                 },
                 w, c);
      EXPECT_EQ(g.busy, std::optional<std::string_view>("First…"));
      EXPECT_FALSE(g.failure) << "a started operation clears the note";
      g.failure = "kept";
      g.run<int>("Second…", [&](const std::filesystem::path&) -> base::Result<int> { second_ran = true; return 0; },
                 [](Git&, int, fendrel::Window&, Cx&) {}, w, c);
      EXPECT_EQ(g.busy, std::optional<std::string_view>("First…"));
      EXPECT_EQ(g.failure, std::optional<std::string>("kept")) << "a refused operation changes nothing";
      g.failure.reset();
    });
    // Step by step: whenever the label goes, the file the work made is in
    // the status, so the reading that cleared it began after the work.
    bool cleared = false;
    for (int step = 0; step < 10000 && !cleared; ++step) {
      ASSERT_TRUE(h.cx.dispatcher()->tick()) << "the operation never ended";
      h.read([&](const Git& g, const fendrel::App&) {
        if (g.busy)
          return;
        cleared = true;
        ASSERT_TRUE(g.status);
        EXPECT_TRUE(std::any_of(g.status->changes.begin(), g.status->changes.end(),
                                [&](const Change& c) { return c.path == name; }));
        EXPECT_FALSE(g.settling);
      });
    }
    EXPECT_TRUE(cleared);
    EXPECT_EQ(applied, 7);
    EXPECT_FALSE(second_ran);
    h.settle();
  }

  // A failure shows the work's text exactly; the next operation clears it.
  h.update([&](Git& g, fendrel::Window& w, Cx& c) {
    g.run<int>("Failing…", [](const std::filesystem::path&) -> base::Result<int> { return base::failure("It broke."); },
               [](Git&, int, fendrel::Window&, Cx&) { ADD_FAILURE() << "no apply after a failure"; }, w, c);
  });
  h.settle();
  EXPECT_EQ(h.page().failure, std::optional<std::string>("It broke."));
  EXPECT_FALSE(h.page().busy);
  h.update([&](Git& g, fendrel::Window& w, Cx& c) {
    g.run<int>("Again…", [](const std::filesystem::path&) -> base::Result<int> { return 1; },
               [](Git&, int, fendrel::Window&, Cx&) {}, w, c);
    EXPECT_FALSE(g.failure);
  });
  h.settle();
}

TEST(GitRun, TicksAndTheSelectionFollowTheFilesAcrossReadings) {
  engine::test::GitRepo repo({.first_commit = true});
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    repo.write(name, "one\n");
  GitHarness h;
  h.open(repo.path());
  h.show();
  const auto refresh = [&] {
    h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
    h.settle();
  };
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.unchecked.insert("b.txt");
    g.select_change("c.txt", w, c);
  });
  h.settle();
  const fendrel::UniformListScrollHandle scroll = h.page().diff_scroll;

  struct Step {
    const char* why;
    std::vector<std::vector<std::string>> git;  // run before the reading
    const char* rewrite;                         // a file changed again, if any
    std::vector<std::string> unchecked;
    std::vector<std::string> ticked;
    std::optional<std::string> selected;
  };
  const std::vector<Step> steps = {
      {"a plain reading keeps both", {}, nullptr, {"b.txt"}, {"a.txt", "c.txt"}, "c.txt"},
      {"b stops changing: forgotten", {{"add", "b.txt"}, {"commit", "-q", "-m", "b"}}, nullptr, {}, {"a.txt", "c.txt"}, "c.txt"},
      {"b changes again: ticked", {}, "b.txt", {}, {"a.txt", "b.txt", "c.txt"}, "c.txt"},
      {"the selected file stops changing: the first is selected",
       {{"add", "c.txt"}, {"commit", "-q", "-m", "c"}}, nullptr, {}, {"a.txt", "b.txt"}, "a.txt"},
      {"no changes: nothing selected", {{"add", "-A"}, {"commit", "-q", "-m", "all"}}, nullptr, {}, {}, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    for (const auto& args : step.git)
      repo.must(args);
    if (step.rewrite)
      repo.write(step.rewrite, "two\n");
    refresh();
    h.read([&](const Git& g, const fendrel::App&) {
      EXPECT_EQ(std::vector<std::string>(g.unchecked.begin(), g.unchecked.end()), step.unchecked);
      EXPECT_EQ(g.selected, step.selected);
      std::vector<std::string> ticked;
      for (const Change& change : g.checked())
        ticked.push_back(change.path);
      EXPECT_EQ(ticked, step.ticked);
    });
  }
  h.read([&](const Git& g, const fendrel::App&) {
    EXPECT_FALSE(g.shown) << "no selection, no diff";
    EXPECT_FALSE(g.diff_scroll.state() == scroll.state()) << "a moved selection starts its diff at the top";
  });
}

// The page reads the status every few seconds while it shows: a reading
// that finds what it already shows must not redraw the window.
TEST(GitRun, AReadingThatFindsNothingNewNotifiesNobody) {
  engine::test::GitRepo repo({.first_commit = true});
  repo.write("a.txt", "one\n");
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.settle();
  const auto reading = [&] {
    const std::size_t before = h.notified;
    h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
    h.settle();
    return h.notified - before;
  };
  EXPECT_EQ(reading(), 0u) << "the same change, the same diff";
  repo.write("a.txt", "two\n");
  EXPECT_GT(reading(), 0u) << "the selected file's diff changed, though the status did not";
  EXPECT_EQ(reading(), 0u);
  repo.write("b.txt", "one\n");
  EXPECT_GT(reading(), 0u) << "a new change";
  EXPECT_EQ(reading(), 0u);
}

// A commit that ends after the user switched to another repository: the
// label goes, and nothing of it reaches the repository now shown, not even
// the failure of the one left behind.
TEST(GitRun, AnOperationEndingAfterTheUserLookedElsewhereSaysNothing) {
  engine::test::GitRepo repo({.first_commit = true});
  engine::test::GitRepo other({.first_commit = true});
  other.write("other.txt", "o\n");
  repo.write("a.txt", "a\n");
  repo.hook("pre-commit", "echo 'the hook said no' >&2\nexit 1\n");

  struct SwitchCase {
    const char* why;
    bool fails;
  };
  for (const SwitchCase& test : {SwitchCase{"a failing commit", true}, SwitchCase{"a commit that works", false}}) {
    SCOPED_TRACE(test.why);
    if (!test.fails)
      std::filesystem::remove(repo / ".git/hooks/pre-commit");
    GitHarness h;
    h.open(repo.path());
    h.show();
    h.type_summary("Add a");
    h.update([&](Git& g, fendrel::Window& w, Cx& c) {
      g.commit(w, c);
      EXPECT_EQ(g.busy, std::optional<std::string_view>("Committing…"));
      g.show(other.path(), c);
      EXPECT_EQ(g.busy, std::optional<std::string_view>("Committing…")) << "held until the work ends";
    });
    h.settle();
    h.read([&](const Git& g, const fendrel::App&) {
      EXPECT_FALSE(g.busy);
      EXPECT_FALSE(g.last_commit) << "a success there is not offered here";
      EXPECT_FALSE(g.failure) << "no error note";
      ASSERT_TRUE(g.status);
      EXPECT_EQ(g.status->root, other.path().string());
      ASSERT_EQ(g.status->changes.size(), 1u);
      EXPECT_EQ(g.status->changes[0].path, "other.txt");
      EXPECT_EQ(g.selected, std::optional<std::string>("other.txt"));
    });
    EXPECT_EQ(h.summary_text(), "Add a") << "nothing of the other repository's commit is applied";
    EXPECT_EQ(engine::test::GitRepo::trimmed(repo.must({"rev-list", "--count", "HEAD"})), test.fails ? "1" : "2");
  }
}

// The `git status` processes of this test program now.
std::size_t run_status_children() {
  std::size_t count = 0;
  const std::string me = std::to_string(getpid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::string line = desktop::testing::read_bytes(entry.path() / "stat");
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    if (parent != me)
      continue;
    const std::string words = desktop::testing::read_bytes(entry.path() / "cmdline");
    if (words.find(std::string("status\0--porcelain=v2", 21)) != std::string::npos)
      ++count;
  }
  return count;
}

TEST(GitRun, NeverMoreThanOneStatusReadingOfThePageAtATime) {
  engine::test::GitRepo slow({.first_commit = true});
  engine::test::GitRepo small({.first_commit = true});
  // A large untracked tree, each of its paths held against thousands of
  // exclude patterns that match nothing: one reading takes a while.
  for (int folder = 0; folder < 60; ++folder) {
    const std::filesystem::path dir = slow / ("d" + std::to_string(folder));
    std::filesystem::create_directories(dir);
    for (int file = 0; file < 200; ++file)
      engine::test::GitRepo::write_file(dir / ("f" + std::to_string(file)), "x");
  }
  std::string patterns;
  for (int i = 0; i < 3000; ++i)
    patterns += "nothing" + std::to_string(i) + "*matches\n";
  engine::test::GitRepo::write_file(slow / ".git/info/exclude", patterns);

  GitHarness h({.shuffle_seed = std::nullopt, .worker_threads = 4});
  h.open(slow.path());
  h.set_active(true);
  h.show();
  // Watched from a thread of its own: the test thread's waits return only
  // once the workers are idle.
  std::atomic<bool> done{false};
  std::atomic<std::size_t> most{0};
  std::atomic<std::size_t> seen{0};
  std::thread sampler([&] {
    while (!done.load()) {
      const std::size_t now = run_status_children();
      if (now > most.load())
        most.store(now);
      seen.fetch_add(now);
    }
  });
  // Runs what comes back to the main thread without waiting for the
  // workers, so that the next request meets the reading still running.
  const auto pump = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (!h.cx.dispatcher()->tick())
        std::this_thread::sleep_for(1ms);
    }
  };
  // Until a reading of the slow repository is running.
  const auto until_reading = [&] {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (run_status_children() == 0 && std::chrono::steady_clock::now() < until)
      pump(1ms);
  };
  for (int round = 0; round < 6; ++round) {
    // Everything that asks for a reading, while one runs.
    h.update([&](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
    until_reading();
    h.update([&](Git& g, fendrel::Window&, Cx& c) {
      g.show(small.path(), c);
      g.show(slow.path(), c);
    });
    pump(20ms);
    h.update([&](Git& g, fendrel::Window&, Cx& c) { g.reload(c); });
    fendrel::testing::test_window(h.cx, *h.window).simulate_active_status_change(false);
    fendrel::testing::test_window(h.cx, *h.window).simulate_active_status_change(true);
    pump(100ms);
    h.cx.advance_clock(3s);
  }
  h.cx.run_until_parked();
  done.store(true);
  sampler.join();
  EXPECT_LE(most.load(), 1u);
  EXPECT_GT(seen.load(), 0u) << "the repository was too fast to catch a reading at all";
  EXPECT_TRUE(h.page().status) << "the last reading was applied";
  EXPECT_FALSE(h.page().refreshing);
}

}  // namespace desktop::git::run_tests
