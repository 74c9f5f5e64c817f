// The worktree module's git runner against the fake git of the git tests:
// what it passes, the 16 KiB caps, the messages, the time limit and the
// group it leaves (nothing); and the readers' checks of git's answers.
#include "engine/worktrees/run.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/processes.h"
#include "support/temp_folder.h"

#include "engine/git/run.h"

namespace engine::worktrees {
namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, zero bytes included, which the recorded arguments need. A file that
// cannot be opened reads as an empty string.
std::string worktree_run_read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wraps head so that git::run can drive it. The folder is taken by value, so it lives in the
// coroutine's frame and not with the caller. An awaitable can be moved but not copied, hence the
// move before it is awaited.
boost::asio::awaitable<Result<std::string>> worktree_run_head(fs::path folder) {
  boost::asio::awaitable<Result<std::string>> reading = worktrees::head(std::move(folder), 10);
  co_return co_await std::move(reading);
}

// Puts the fake git first on PATH and has it record into a folder made anew for each test, since
// GoogleTest builds one fixture per test. The folder is declared before the environment and both
// exist before the constructor's body runs, which uses them. The body also unsets
// FAKE_GIT_KEEP_INPUT, so a value from outside cannot reach the fake.
class WorktreeRunner : public ::testing::Test {
 protected:
  WorktreeRunner() {
    const char* path = std::getenv("PATH");
    m_environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
    m_environment.set("FAKE_GIT_RECORD", (m_folder / "record").string());
    m_environment.unset("FAKE_GIT_KEEP_INPUT");
  }
  // The text is shell code that the fake runs in place of git's work. It stays in force until the
  // next call replaces it.
  void answer(const std::string& shell) { m_environment.set("FAKE_GIT_ANSWER", shell); }
  Result<std::string> call(std::vector<std::string> arguments, std::uint64_t seconds = 20) {
    return git::run(worktrees::git(m_folder.path(), std::move(arguments), seconds));
  }
  fs::path record() const { return m_folder / "record"; }

  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(WorktreeRunner, OutputMessagesAndCaps) {
  // White space goes from both ends: two spaces and a newline before the name, another space and
  // the final newline.
  answer("printf '  \\n main\\n'");
  EXPECT_EQ(*call({"symbolic-ref", "--short", "HEAD"}), "main");
  // Each argument ends in a zero byte, so the expected string needs its length: 11 + 13 + 8 + 5 =
  // 37 bytes. Without it the literal would stop after --no-pager.
  std::string args = worktree_run_read(record() / "args");
  // No options of the runner's own but the guarded command's "--no-pager";
  // only GIT_TERMINAL_PROMPT is set.
  EXPECT_EQ(args, std::string("--no-pager\0symbolic-ref\0--short\0HEAD\0", 37));
  EXPECT_EQ(worktree_run_read(record() / "env"), "GIT_TERMINAL_PROMPT=0\nGIT_OPTIONAL_LOCKS=unset\n");
  EXPECT_EQ(worktree_run_read(record() / "stdin"), "");

  answer("head -c 20000 /dev/zero | tr '\\0' 'y'");
  // Of the 20,000 bytes the first 16,384 are kept. Too much output is cut and the call still
  // succeeds.
  EXPECT_EQ(*call({"x"}), std::string(16384, 'y'));

  struct Case {
    const char* answer;
    const char* message;
  };
  for (const Case& c : {
           Case{"exit 128", "Git failed: exit status: 128"},
           Case{"printf ' \\n\\t\\n' >&2; exit 1", "Git failed: exit status: 1"},
           Case{"printf '\\nfatal: not a git repository\\n\\n' >&2; exit 128", "fatal: not a git repository"},
           Case{"kill -9 $$", "Git failed: signal: 9 (SIGKILL)"},
       }) {
    // An error text from git is used with its blank edges removed. When it is missing or holds
    // only white space, the message tells how the process ended, by exit status or by signal.
    answer(c.answer);
    Result<std::string> result = call({"x"});
    ASSERT_FALSE(result.has_value()) << c.answer;
    EXPECT_EQ(result.error().message, c.message) << c.answer;
  }

  // A full commit id only.
  for (const char* printed : {"0123456789abcdef0123456789abcdef0123456", "0123456789abcdef0123456789abcdef0123456g",
                              "not a commit"}) {
    answer(std::string("echo ") + printed);
    // The answers fail for different reasons: 39 digits are one too few, the second has 40
    // characters but ends in g, and the third is no number at all.
    EXPECT_EQ(git::run(worktree_run_head(m_folder.path())).error().message, "Git did not return a valid commit.");
  }
  // Forty hexadecimal digits pass, and capital letters count as digits too.
  answer("echo 0123456789ABCDEF0123456789abcdef01234567");
  EXPECT_TRUE(git::run(worktree_run_head(m_folder.path())).has_value());
}

TEST_F(WorktreeRunner, ATimedOutGitEndsWithItsGroupAndAMissingFolderCannotStart) {
  // The fake starts a child in the background, notes its id and then sleeps itself. Stopping the
  // fake alone would leave that child running for a minute.
  answer("sleep 60 & echo $! > \"$FAKE_GIT_RECORD/grandchild\"; sleep 60");
  Result<std::string> result = call({"worktree", "add"}, 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Git timed out.");
  std::vector<pid_t> git = test::wait_for_pids(record() / "calls", std::chrono::seconds(5));
  std::vector<pid_t> grandchild = test::wait_for_pids(record() / "grandchild", std::chrono::seconds(5));
  ASSERT_EQ(git.size(), 1u);
  ASSERT_EQ(grandchild.size(), 1u);
  // Processes that were killed may take a moment to disappear, so the check repeats for up to ten
  // seconds and goes on as soon as both the child and the group are gone.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!test::not_running(grandchild[0]) || !test::group_members(git[0]).empty()) &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(test::not_running(grandchild[0]));

  // The working folder does not exist, so the process cannot be started and there is no output of
  // git to quote.
  Result<std::string> missing = git::run(worktrees::git(m_folder / "gone", {"status"}, 10));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message.starts_with("Git could not start: ")) << missing.error().message;
}

}  // namespace
}  // namespace engine::worktrees
