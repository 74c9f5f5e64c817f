// The git runner against a fake git put first on PATH: the command line and
// environment it gets, its input, the caps, the messages, the time limit and
// the process group it leaves behind (nothing).
#include "engine/git/run.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/processes.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string and not as a failure.
std::string run_test_read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fake git of tests/git/fake_bin first on PATH, recording into a folder
// of the test and playing the answer that the test sets.
class FakeGit : public ::testing::Test {
 protected:
  FakeGit() {
    // The rest of PATH stays behind the fake, because the answers use real programs such as head,
    // tr and sleep. The fallback serves an environment without PATH.
    const char* path = std::getenv("PATH");
    m_environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
    m_environment.set("FAKE_GIT_RECORD", record().string());
    // A value left in the surrounding environment would keep the fake from reading its input in
    // tests that expect it recorded.
    m_environment.unset("FAKE_GIT_KEEP_INPUT");
    answer("exit 0");
  }

  fs::path record() const { return m_folder / "record"; }
  fs::path work() const { return m_folder.path(); }
  // The text is run as shell code by the fake and holds until the next call of answer(); the
  // constructor sets a silent success.
  void answer(const std::string& shell) { m_environment.set("FAKE_GIT_ANSWER", shell); }
  test::ScopedEnvironment& environment() { return m_environment; }

  // exec() describes the command and run() carries it out. The defaults suit a quick answer; tests
  // of the limits pass their own seconds or cap.
  Result<Captured> call(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
                        std::uint64_t seconds = 20, std::size_t cap = output_cap) {
    return git::run(git::exec(work(), std::move(arguments), std::move(input), seconds, cap));
  }

  // The fake ends each argument with a zero byte, so blanks and newlines inside one survive, and
  // an empty argument is read back as an empty string and not lost.
  std::vector<std::string> recorded_arguments() const {
    std::vector<std::string> arguments;
    std::string bytes = run_test_read(record() / "args");
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find('\0', at);
      arguments.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    return arguments;
  }

 private:
  // Members are destroyed in reverse order, so m_environment goes before the folder that
  // FAKE_GIT_RECORD points into.
  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(FakeGit, LeadingOptionsComeFirstAndTheCallersArgumentsFollowUnchanged) {
  // A blank, a star, an empty word and a word like an option must reach git as they are; a shell
  // in between would change or drop some of them.
  ASSERT_TRUE(call({"status", "--porcelain=v2", "a b", "*.txt", "", "-n"}).has_value());
  std::vector<std::string> expected = {"--no-pager", "--literal-pathspecs", "-c", "core.quotepath=false",
                                       "-c", "color.ui=false", "status", "--porcelain=v2", "a b", "*.txt", "", "-n"};
  EXPECT_EQ(recorded_arguments(), expected);
  EXPECT_EQ(run_test_read(record() / "env"), "GIT_TERMINAL_PROMPT=0\nGIT_OPTIONAL_LOCKS=0\n");
  // On the user's word the command goes to git unguarded, as from a terminal.
  ASSERT_TRUE(git::run(git::exec(work(), {"commit"}, std::nullopt, 20, output_cap, Caller::User)).has_value());
  // Of the leading options only --no-pager is gone; the pathspec, quoting and colour settings
  // stay. The record holds the latest call alone, so nothing of the status call is left in it.
  expected = {"--literal-pathspecs", "-c", "core.quotepath=false", "-c", "color.ui=false", "commit"};
  EXPECT_EQ(recorded_arguments(), expected);
}

TEST_F(FakeGit, InputIsWrittenAndClosedAndNoInputIsAnEndAtOnce) {
  // Three items, each ended by a zero byte, with a blank, a leading dash and characters of several
  // bytes.
  std::string list = git::nul_list({"a b", "-x", "名前"});
  ASSERT_TRUE(call({"add"}, list).has_value());
  EXPECT_EQ(run_test_read(record() / "stdin"), list);

  // The fake reads its input to the end before answering: without the end
  // at once this would run into the limit.
  Result<Captured> none = call({"status"}, std::nullopt, 5);
  ASSERT_TRUE(none.has_value()) << none.error().message;
  // An empty record, not the list of the first call: the second run had its own input, which ended
  // at once.
  EXPECT_EQ(run_test_read(record() / "stdin"), "");
}

TEST_F(FakeGit, InputThatGitNeverReadsIsNoFailure) {
  environment().set("FAKE_GIT_KEEP_INPUT", "1");
  answer("exit 0");
  // 4 MiB is more than a pipe holds, so the write cannot finish before the fake exits, and then
  // fails for lack of a reader. That alone must not turn an exit status of 0 into an error.
  Result<Captured> result = call({"add"}, std::string(4 * 1024 * 1024, 'x'));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  answer("exit 3");
  // The exit status still decides: the unread input neither hides the failure nor replaces its
  // message.
  EXPECT_EQ(call({"add"}, std::string(4 * 1024 * 1024, 'x')).error().message, "Git failed: exit status: 3");
}

TEST_F(FakeGit, StandardOutputIsKeptUpToTheCap) {
  struct Case {
    std::size_t printed;
    std::size_t cap;
    bool truncated;
  };
  // Past one read and past a pipe's buffer, so the cap falls mid-stream.
  const std::size_t cap = 100000;
  // Output of exactly the cap is complete; the first byte past it sets truncated. With a cap of 0
  // a single byte is enough, and nothing is kept.
  for (Case c : {Case{0, cap, false}, Case{cap - 1, cap, false}, Case{cap, cap, false}, Case{cap + 1, cap, true},
                 Case{3 * cap, cap, true}, Case{1, 0, true}}) {
    // The closing exit 0 makes the status a success whatever becomes of head when its output is no
    // longer wanted.
    answer("head -c " + std::to_string(c.printed) + " /dev/zero; exit 0");
    Result<Captured> result = call({"log"}, std::nullopt, 20, c.cap);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->stdout.size(), std::min(c.printed, c.cap)) << c.printed;
    EXPECT_EQ(result->truncated, c.truncated) << c.printed;
    // Every byte printed is zero, so this finds anything foreign among the bytes kept. It holds
    // for empty output too.
    EXPECT_EQ(result->stdout.find_first_not_of('\0'), std::string::npos);
  }
}

TEST_F(FakeGit, StandardErrorIsCappedBeforeItBecomesTheMessage) {
  // 70,000 letters on one line, then a line past the cap that must not show.
  answer("head -c 70000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'fatal: past the cap' >&2; exit 1");
  // The cut comes first and the message is made from what is left, so the "fatal:" line is gone
  // before it could be picked out.
  Result<Captured> result = call({"push"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, std::string(error_cap, 'x'));
}

TEST_F(FakeGit, FailuresWithoutWordsGiveTheExitStatus) {
  struct Case {
    std::string answer;
    std::string message;
  };
  // Blank lines and hints do not count as words, so the second case falls back to the exit status.
  // $$ is the fake's own shell, which thereby ends by a signal; its number and name are given in
  // place of a status. The octal \377 is not valid UTF-8 and becomes the replacement character.
  for (const Case& c : {
           Case{"exit 1", "Git failed: exit status: 1"},
           Case{"printf '\\n  \\nhint: try again\\n' >&2; exit 128", "Git failed: exit status: 128"},
           Case{"kill -9 $$", "Git failed: signal: 9 (SIGKILL)"},
           Case{"kill -TERM $$", "Git failed: signal: 15 (SIGTERM)"},
           Case{"printf 'hint: a hint\\nfatal: not possible\\n' >&2; exit 128", "not possible"},
           Case{"printf 'bad \\377 byte\\n' >&2; exit 1", "bad \xEF\xBF\xBD byte"},
       }) {
    answer(c.answer);
    Result<Captured> result = call({"fetch"});
    ASSERT_FALSE(result.has_value()) << c.answer;
    EXPECT_EQ(result.error().message, c.message) << c.answer;
  }
}

TEST_F(FakeGit, ALongRunIsStoppedAndItsWholeGroupEnds) {
  // A helper left in git's group that holds git's output open, as a
  // credential helper or an ssh connection may.
  answer("sleep 60 & echo $! > \"$FAKE_GIT_RECORD/grandchild\"; sleep 60");
  auto started = std::chrono::steady_clock::now();
  Result<Captured> result = call({"fetch"}, std::nullopt, 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Git took too long and was stopped.");
  // With a limit of 1 second, 20 leaves room for a slow machine but stays well under 60, the time
  // it would take if the runner waited for the helper to close git's output.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  std::vector<pid_t> git = test::wait_for_pids(record() / "calls", std::chrono::seconds(5));
  std::vector<pid_t> grandchild = test::wait_for_pids(record() / "grandchild", std::chrono::seconds(5));
  // One call gives one process id. It also serves as the id of the group, since git leads a group
  // of its own.
  ASSERT_EQ(git.size(), 1u);
  ASSERT_EQ(grandchild.size(), 1u);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stopped processes may take a moment to disappear, so this looks every 10 milliseconds for up
  // to 10 seconds and leaves the verdict to the checks after it.
  while ((!test::not_running(grandchild[0]) || !test::group_members(git[0]).empty()) &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(test::not_running(grandchild[0]));
  // A process that has ended can still be listed in the group, so a member left over is accepted
  // as long as it is not running.
  for (pid_t member : test::group_members(git[0]))
    EXPECT_TRUE(test::not_running(member)) << member;
}

TEST_F(FakeGit, AHelperLeftInTheGroupEndsAfterASuccessToo) {
  // Unlike the helper above, this one has all its streams on /dev/null. Git's output therefore
  // closes when the fake exits, and the run succeeds without waiting for the helper.
  answer("sleep 60 </dev/null >/dev/null 2>&1 & echo $! > \"$FAKE_GIT_RECORD/grandchild\"; echo done; exit 0");
  Result<Captured> result = call({"fetch"});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->stdout, "done\n");
  std::vector<pid_t> grandchild = test::wait_for_pids(record() / "grandchild", std::chrono::seconds(5));
  ASSERT_EQ(grandchild.size(), 1u);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The helper would sleep for 60 seconds, so its end within 10 is the runner's doing.
  while (!test::not_running(grandchild[0]) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(test::not_running(grandchild[0]));
}

TEST_F(FakeGit, NoGitOnPathAndAMissingFolderAreNotFound) {
  test::TempFolder empty;
  {
    // PATH is one empty folder here, so neither the fake nor a real git can be found. The working
    // folder exists, which leaves the missing program as the only cause.
    test::ScopedEnvironment no_git;
    no_git.set("PATH", empty.path().string());
    EXPECT_EQ(call({"status"}).error().message, not_found_message);
    EXPECT_EQ(git::run(git::text(work(), {"rev-parse"}, 5)).error().message, not_found_message);
  }
  // Here the folder is missing instead. Both causes give the same message, so a caller cannot tell
  // them apart by it.
  Result<Captured> missing = git::run(git::exec(work() / "gone", {"status"}, std::nullopt, 5, output_cap));
  EXPECT_EQ(missing.error().message, not_found_message);
}

TEST_F(FakeGit, TextIsDecodedAndTrimmed) {
  answer("printf '  main\\n'");
  EXPECT_EQ(git::run(git::text(work(), {"branch"}, 5)).value(), "main");
  answer("printf 'a\\377b\\n'");
  // The expected text is split in two because b is a hexadecimal digit and would otherwise be read
  // as part of the \xBD escape.
  EXPECT_EQ(git::run(git::text(work(), {"branch"}, 5)).value(), "a\xEF\xBF\xBD" "b");
  answer("exit 0");
  // No output is an empty text and a success, not an error.
  EXPECT_EQ(git::run(git::text(work(), {"branch"}, 5)).value(), "");
}

TEST(GitCleanError, KeepsWhatTheUserShouldRead) {
  struct Case {
    std::string error;
    std::string message;
  };
  // Each line is trimmed first and then loses one leading "fatal: " or "error: ", so "error:
  // fatal: twice" keeps its second word. The blank belongs to the prefix: a bare "fatal:" stays,
  // and "fatal:  inner blank" keeps one of its two blanks. Prefixes and "hint:" match in lower
  // case only. Blank lines and hints are dropped before counting, and the first six lines left are
  // kept, so 7 and 8 go.
  for (const Case& c : {
           Case{"hint: do this\nfatal: the real problem\n", "the real problem"},
           Case{"error: fatal: twice\n", "fatal: twice"},
           Case{"Fatal: capitals\n", "Fatal: capitals"},
           Case{"fatal:\n", "fatal:"},
           Case{"  fatal: trimmed first  \r\n", "trimmed first"},
           Case{"fatal:  inner blank\n", " inner blank"},
           Case{"Hint: not a hint\n", "Hint: not a hint"},
           Case{"1\n\n2\nhint: x\n3\n4\n \n5\n6\n7\n8\n", "1\n2\n3\n4\n5\n6"},
           Case{"", ""},
           Case{"\n \nhint: only hints\n", ""},
           Case{"no newline at the end", "no newline at the end"},
       }) {
    EXPECT_EQ(git::clean_error(c.error), c.message) << c.error;
  }
}

TEST(GitOutside, TellsAMissingRepositoryFromARealFailure) {
  test::TempFolder root;
  fs::create_directories(root / "repository/.git");
  fs::create_directories(root / "repository/a/b");
  // In "linked" the .git is a file and not a folder, as git has it in linked work trees and
  // submodules; it has to count as a repository as well.
  fs::create_directories(root / "linked/deep");
  { std::ofstream(root / "linked/.git") << "gitdir: elsewhere\n"; }
  fs::create_directories(root / "plain/deep");

  struct Case {
    fs::path folder;
    std::string message;
    bool outside;
  };
  // Git's own words decide first: the first two messages mean outside even though a .git is there.
  // For other messages the disk decides, by a .git in the folder or above it. The search also
  // works from a folder that does not exist. The words match in lower case only, so the last case
  // falls to the disk and is inside.
  for (const Case& c : {
           Case{root / "repository/a/b", "fatal: not a git repository (or any parent)", true},
           Case{root / "repository", "fatal: this operation must be run in a work tree", true},
           Case{root / "repository/a/b", "fatal: bad revision", false},
           Case{root / "repository", "fatal: bad revision", false},
           Case{root / "linked/deep", "fatal: bad revision", false},
           Case{root / "plain/deep", "fatal: bad revision", true},
           Case{root / "plain/missing/deeper", "fatal: bad revision", true},
           Case{root / "repository/a/b", "Not A Git Repository", false},
       }) {
    EXPECT_EQ(git::outside(c.folder, c.message), c.outside) << c.folder << " " << c.message;
  }
}

TEST(GitNulList, EachItemEndsWithOneZeroByte) {
  // The lengths are written out because a literal with zero bytes would otherwise end at the
  // first: "a b", zero, "c", zero is 6 bytes.
  EXPECT_EQ(git::nul_list({"a b", "c"}), std::string("a b\0c\0", 6));
  EXPECT_EQ(git::nul_list(std::vector<std::string>{}), "");
  // An empty item is still an item and gives one zero byte, while the empty list above gives no
  // bytes at all.
  EXPECT_EQ(git::nul_list({""}), std::string("\0", 1));
  EXPECT_EQ(git::nul_list({"new\nline", "\xFF"}), std::string("new\nline\0\xFF\0", 11));
}

TEST(GitArgs, CopiesTheWordsInOrder) {
  std::vector<std::string> list = git::args({"reset", "--soft", "HEAD~1"});
  EXPECT_EQ(list, (std::vector<std::string>{"reset", "--soft", "HEAD~1"}));
  // The result is a vector of the caller's own, so more words can be added after the fixed ones.
  list.push_back("--");
  EXPECT_EQ(list.size(), 4u);
  EXPECT_TRUE(git::args({}).empty());
}

}  // namespace
}  // namespace engine::git
