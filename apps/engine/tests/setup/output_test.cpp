// Short runs of real programs: limits, exit statuses, closed input, lossy
// decoding, time-outs that take the whole process group down, and failures.
#include "engine/setup/output.h"

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/server/fd_stream.h"
#include "engine/setup/refresh_lock.h"
#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::setup {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

using namespace std::chrono_literals;
using runtime::test::eventually;
using runtime::test::hang_guard;
using runtime::test::ManualRuntime;
using runtime::test::run_guarded;

// Generous: these programs end on their own long before it.
constexpr std::uint64_t roomy_limit = 60;

// Runs the script as /bin/sh -c in the folder through capture. The parameters are taken by value
// because an asio coroutine does not start until it is awaited or spawned, by which time a
// caller's temporaries may be gone.
asio::awaitable<Result<Output>> shell(std::string script, fs::path folder, std::uint64_t seconds,
                                      std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments{"-c", std::move(script)};
  // What follows the script on a sh -c command line becomes $0, $1 and so on, so the first extra
  // argument is $0 and not $1.
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  asio::awaitable<Result<Output>> run = capture("/bin/sh", std::move(folder), std::move(arguments), seconds);
  // An asio awaitable can only be moved, and one co_await uses it up.
  Result<Output> result = co_await std::move(run);
  co_return result;
}

// GoogleTest builds a new fixture for each test, so no test sees another's runtime or files.
// Scripts go through capture by way of run_shell; tests that need their own Command go to output
// by way of run_command.
class OutputTest : public ::testing::Test {
 protected:
  // Two layers of failure meet here: the outer JoinResult says whether the task ended properly,
  // the inner Result whether the run gave output. ASSERT macros cannot be used in a function that
  // returns a value, so a lost task is recorded with ADD_FAILURE and turned into an error whose
  // text matches none that the tests expect.
  Result<Output> run_shell(const std::string& script, std::uint64_t seconds = roomy_limit,
                           std::vector<std::string> extra = {}) {
    runtime::JoinResult<Result<Output>> ended = run_guarded(m_runtime, shell(script, m_folder.path(), seconds, extra));
    if (!ended) {
      ADD_FAILURE() << "the run did not end: " << ended.error().message;
      return failure("the run did not end");
    }
    return std::move(*ended);
  }

  // Passes Settle::No, so a refresh lock on the machine running the tests plays no part in these
  // runs.
  Result<Output> run_command(process::Command command, std::uint64_t seconds = roomy_limit) {
    runtime::JoinResult<Result<Output>> ended =
        run_guarded(m_runtime, output(std::move(command), seconds, Settle::No));
    if (!ended) {
      ADD_FAILURE() << "the run did not end: " << ended.error().message;
      return failure("the run did not end");
    }
    return std::move(*ended);
  }

  runtime::Runtime m_runtime;
  test::TempFolder m_folder;
};

// A process that is gone, or dead and waiting to be collected by whoever
// adopted it, counts as ended.
bool process_ended(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  // Linux drops the /proc entry once a process has been collected, so a file that does not open
  // means the process is gone.
  if (!stat_file)
    return true;
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The second field is the program's name in parentheses and may itself hold spaces or
  // parentheses, so only the last ')' marks its end. In "12 (a) b) S 1" the state letter S stands
  // two characters after it.
  std::size_t after_name = stat.rfind(')');
  // An empty or cut-off read counts as ended too, since the process can vanish between the open
  // and the read. Z is a zombie, X a dead process.
  return after_name == std::string::npos || after_name + 2 >= stat.size() || stat[after_name + 2] == 'Z' ||
         stat[after_name + 2] == 'X';
}

// Gives nothing while the file is missing or still empty, which lets a test poll it until the
// script has written the pid. Zero and negative numbers are refused because they do not name a
// single process.
std::optional<pid_t> read_pid(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  if (!(in >> pid) || pid <= 0)
    return std::nullopt;
  return static_cast<pid_t>(pid);
}

// ---- Size limit ----------------------------------------------------------------

struct SizeCase {
  const char* why;
  // Placed at the very end of the script, so a row can also add commands after the redirection.
  const char* stream;  // the shell's redirection for the printed bytes
  std::size_t bytes;
  // False means that the whole run is an error, not an Output with shortened text.
  bool succeeds;
};

// The limit is inclusive and applies to either stream: 1048576 bytes pass and 1048577 fail.
TEST_F(OutputTest, OutputOfMoreThanOneMebibyteFails) {
  const SizeCase cases[] = {
      {"exactly the limit on standard output", "", 1048576, true},
      {"one byte over on standard output", "", 1048577, false},
      {"exactly the limit on standard error", ">&2", 1048576, true},
      {"one byte over on standard error", ">&2", 1048577, false},
      // The program keeps printing after the reader has stopped: it must not
      // stall until the time limit.
      {"far over on standard output", "", 8 * 1048576, false},
      // Past the cap the step has failed: the program is ended then, not
      // waited for while it runs on, holding the other stream open.
      {"over on standard output, then running on", "; exec sleep 1000", 2 * 1048576, false},
      {"over on standard error, then running on", ">&2; exec sleep 1000", 2 * 1048576, false},
  };
  for (const SizeCase& row : cases) {
    SCOPED_TRACE(row.why);
    // The zero bytes become the letter a, which is one byte of valid UTF-8, so decoding leaves the
    // length unchanged and the size can be compared with the count asked for. One row gives: head
    // -c 1048577 /dev/zero | tr '\0' a >&2
    std::string script = "head -c " + std::to_string(row.bytes) + " /dev/zero | tr '\\0' a " + row.stream;
    Result<Output> result = run_shell(script);
    if (row.succeeds) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_TRUE(result->success());
      std::size_t printed = std::string(row.stream).empty() ? result->standard_output.size()
                                                            : result->standard_error.size();
      EXPECT_EQ(printed, row.bytes);
    } else {
      ASSERT_FALSE(result);
      // The exact text matters: a run that stalled until the time limit would also fail, but with
      // the time-out message.
      EXPECT_EQ(result.error().message, "CLI check output exceeded 1 MiB");
    }
  }
}

// ---- What a finished run gives -----------------------------------------------

TEST_F(OutputTest, FailingExitIsOutputNotError) {
  // A non-zero exit still gives a full Output; only success() and the status code tell it from a
  // good run.
  Result<Output> result = run_shell("printf x; printf oops >&2; exit 3");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_FALSE(result->success());
  EXPECT_EQ(result->status.code, 3);
  EXPECT_EQ(result->standard_output, "x");
  EXPECT_EQ(result->standard_error, "oops");
}

// If standard input stayed open without data, both scripts would block until the time limit and
// come back as errors.
TEST_F(OutputTest, ProgramReadingItsInputSeesTheEnd) {
  struct {
    const char* script;
    const char* printed;
  } const cases[] = {
      {"cat", ""},
      {"read line; printf 'read:%s' \"$line\"", "read:"},
  };
  // At the end of input, read fails and leaves the variable empty, but the semicolon lets printf
  // run anyway. That gives "read:" and the exit status 0 of printf.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.script);
    Result<Output> result = run_shell(row.script);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(result->success());
    EXPECT_EQ(result->standard_output, row.printed);
  }
}

TEST_F(OutputTest, InvalidUtf8IsReplaced) {
  // The octal escapes give 0xFF and 0xC0, which never occur in UTF-8, and 0xE2 0x82, the start of
  // a three-byte character that is cut short. That unfinished pair becomes one replacement
  // character, not two.
  Result<Output> result = run_shell("printf 'a\\377b'; printf '\\300z\\342\\202' >&2");
  ASSERT_TRUE(result) << result.error().message;
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the \xBD escape.
  EXPECT_EQ(result->standard_output, "a\xEF\xBF\xBD"
                                     "b");
  EXPECT_EQ(result->standard_error, "\xEF\xBF\xBDz\xEF\xBF\xBD");
}

TEST_F(OutputTest, CaptureRunsInTheFolderWithTheArguments) {
  // The space in the second argument shows that arguments arrive whole and are not split into
  // words.
  Result<Output> result = run_shell("pwd; printf '%s|' \"$0\" \"$1\"", roomy_limit, {"first", "sec ond"});
  ASSERT_TRUE(result) << result.error().message;
  // The canonical path is expected because the temp folder's own path may lead through a symbolic
  // link.
  EXPECT_EQ(result->standard_output, fs::canonical(m_folder.path()).native() + "\nfirst|sec ond|");
}

TEST_F(OutputTest, CommandEnvironmentReachesTheProgram) {
  process::Command command{.program = "/bin/sh", .arguments = {"-c", "printf %s \"$TAVROLITH_CHECK_VALUE\""}};
  command.set_env("TAVROLITH_CHECK_VALUE", "seen");
  Result<Output> result = run_command(std::move(command));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->standard_output, "seen");
}

TEST_F(OutputTest, ProgramThatCannotStartIsAnError) {
  process::Command command{.program = m_folder / "no-such-program"};
  Result<Output> result = run_command(std::move(command));
  ASSERT_FALSE(result);
  // Only the start is compared, as the reason after it is not fixed by this test.
  EXPECT_TRUE(result.error().message.starts_with("Could not start the CLI: ")) << result.error().message;
}

// ---- Time limit --------------------------------------------------------------

struct HangCase {
  const char* why;
  const char* script;  // $0 is the file that receives the background process's pid
};

// The background sleep is a grandchild of the test. Killing the shell alone would leave it
// running, so its end shows that the whole group was hit.
TEST_F(OutputTest, ProgramPastTheLimitIsKilledWithItsGroup) {
  const HangCase cases[] = {
      {"the program and what it started both run on", "sleep 1000 & echo $! > \"$0\"; wait"},
      {"the program closed its streams and runs on",
       "sleep 1000 >/dev/null 2>&1 & echo $! > \"$0\"; exec >&- 2>&-; wait"},
  };
  // In the second row both output streams reach their end at once while the shell lives on, so the
  // time limit has to cover the wait for the exit as well as the reading.
  for (const HangCase& row : cases) {
    SCOPED_TRACE(row.why);
    fs::path pid_file = m_folder / "grandchild.pid";
    // Without this, the second row could read the pid left by the first.
    fs::remove(pid_file);
    Result<Output> result = run_shell(row.script, 1, {pid_file.native()});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The CLI check timed out after 1 seconds");
    std::optional<pid_t> grandchild = read_pid(pid_file);
    ASSERT_TRUE(grandchild);
    // Polled, because a killed process takes a moment to disappear from /proc.
    EXPECT_TRUE(eventually([&] { return process_ended(*grandchild); }));
  }
}

TEST_F(OutputTest, DroppedRunKillsItsGroup) {
  fs::path pid_file = m_folder / "grandchild.pid";
  runtime::JoinHandle<Result<Output>> run =
      m_runtime.spawn(shell("sleep 1000 & echo $! > \"$0\"; wait", m_folder.path(), roomy_limit, {pid_file.native()}));
  // The abort must hit a run whose background process already exists; an earlier one could end the
  // task before there was a group to kill.
  ASSERT_TRUE(eventually([&] { return read_pid(pid_file).has_value(); }));
  pid_t grandchild = *read_pid(pid_file);
  run.abort();
  runtime::JoinResult<Result<Output>> ended = run.join_blocking();
  ASSERT_FALSE(ended);
  // Tells a cancelled task apart from one that ended in some other failure.
  EXPECT_TRUE(ended.error().aborted());
  EXPECT_TRUE(eventually([&] { return process_ended(grandchild); }));
}

// ---- Refresh lock -------------------------------------------------------------

TEST(OutputSettleTest, RunWaitsForTheRefreshLockOnlyWhenAsked) {
  struct {
    const char* why;
    Settle settle;
    bool lock_held;
    // Whether at least refresh_lock_bound passes on the manual clock before the run ends.
    bool waits;
  } const cases[] = {
      {"asked, with a held lock", Settle::Yes, true, true},
      {"asked, with no lock", Settle::Yes, false, false},
      {"not asked, with a held lock", Settle::No, true, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    test::TempFolder temp;
    test::ScopedEnvironment environment;
    // This variable would take precedence over CLAUDE_CONFIG_DIR and point the run away from the
    // temp folder.
    environment.unset("CLAUDE_SECURESTORAGE_CONFIG_DIR");
    environment.set("CLAUDE_CONFIG_DIR", temp.path().native());
    if (row.lock_held) {
      fs::path lock = temp / ".oauth_refresh.lock";
      std::ofstream(lock) << "lock";
      // A lock dated in the future holds for as long as the wait lasts.
      fs::last_write_time(lock, fs::file_time_type::clock::now() + 1h);
    }

    ManualRuntime manual;
    runtime::Instant start = manual.clock->now();
    process::Command command{.program = "/bin/sh", .arguments = {"-c", "printf done"}};
    // The limit of 100000 seconds lies far beyond the one-second step allowed below, so the loop
    // cannot set off the time-out by itself.
    runtime::JoinHandle<Result<Output>> run = manual.runtime.spawn(output(std::move(command), 100000, row.settle));
    // Moves the manual clock to each short sleep of the run (its looks at the
    // exit and at the lock), never to the far time limit.
    auto give_up = std::chrono::steady_clock::now() + hang_guard;
    // The shell runs in real time while the sleeps run on the manual clock, so the loop serves
    // both: it advances to a near deadline, or else naps briefly to let the process get on. The
    // guard is measured in real time and stops a stuck run from looping forever.
    while (!run.is_finished() && std::chrono::steady_clock::now() < give_up) {
      std::optional<runtime::Instant> next = manual.clock->next_deadline();
      if (next && *next - manual.clock->now() <= 1s)
        manual.clock->advance_to(*next);
      else
        std::this_thread::sleep_for(100us);
    }
    // Checked first because join_blocking would hang on a run that the guard gave up on.
    ASSERT_TRUE(run.is_finished());
    runtime::JoinResult<Result<Output>> ended = run.join_blocking();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(*ended) << ended->error().message;
    EXPECT_EQ((*ended)->standard_output, "done");
    // Rows that do not wait may still move the clock by short polls for the exit, so the elapsed
    // time is compared with the bound and not with zero.
    EXPECT_EQ(manual.clock->now() - start >= refresh_lock_bound, row.waits);
  }
}

}  // namespace
}  // namespace engine::setup
