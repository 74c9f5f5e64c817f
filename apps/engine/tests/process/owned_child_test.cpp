// Agent child processes, run against real programs through /bin/sh.
#include "engine/process/owned_child.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "runtime/runtime_fixture.h"
#include "support/processes.h"

#include "base/system.h"
#include "engine/base_names.h"

namespace engine::process {
namespace {

namespace fs = std::filesystem;

// An empty result means that no stat could be read for the pid. A zombie still has its entry in
// /proc until its parent collects it, so waiting for an empty result checks the collection as well
// as the death.
std::optional<char> process_state(pid_t pid) {
  auto stat = test::process_stat(pid);
  if (!stat)
    return std::nullopt;
  return stat->state;
}

// Zero stands for a process whose stat cannot be read. It equals no real child's pid, so a
// comparison with the expected leader fails instead of passing by chance.
pid_t process_group(pid_t pid) {
  auto stat = test::process_stat(pid);
  return stat ? stat->group : 0;
}

using test::not_running;

// The members of `group` that are this process's own children: the agent
// child and its watcher, never what they started.
std::vector<pid_t> own_children_in(pid_t group) {
  std::vector<pid_t> own;
  for (pid_t member : test::group_members(group)) {
    auto stat = test::process_stat(member);
    // What the child starts inherits its group but has the child as parent, so the parent check
    // leaves it out. A member that ends between the listing and this look has no stat and is
    // skipped.
    if (stat && stat->parent == system::getpid())
      own.push_back(member);
  }
  return own;
}

// Reads byte by byte so that nothing behind the newline is taken from the pipe: a later read on
// the same descriptor goes on with the next line. The newline is dropped. An end of stream or a
// failed read returns what came so far, so an empty string can mean either an empty line or no
// line at all.
std::string read_line(int fd) {
  std::string line;
  char c;
  std::array<char, 1> buffer;
  for (;;) {
    auto got = system::read(fd, buffer);
    if (!got || *got == 0)
      return line;
    c = buffer[0];
    if (c == '\n')
      return line;
    line.push_back(c);
  }
}

// Takes the descriptor over and closes it on return. The read ends only when every write end of
// the pipe is closed, so a child that keeps running with its stream open would block the test
// here.
std::string read_everything(system::Fd fd) {
  auto text = system::read_all(fd.get());
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

Command shell(std::string script) {
  return Command{.program = "/bin/sh", .arguments = {"-c", std::move(script)}};
}

// The command is taken by reference because a start may change it: the PATH tests below read the
// change back. A failed start is recorded before value() is called, since there is then no child
// to return.
OwnedChild start(Command& command) {
  auto child = OwnedChild::spawn(command);
  if (!child)
    ADD_FAILURE() << child.error().error.message;
  return std::move(child).value();
}

// Sets an environment variable of the test process for one test, restoring
// the old state afterwards.
class ScopedVariable {
 public:
  // An empty `value` unsets the variable. The environment belongs to the whole process, so objects
  // for the same name must end in reverse order of creation, as locals of one scope do: each then
  // puts back what it found.
  ScopedVariable(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    // The text is copied before the change below, because the pointer from getenv may no longer
    // hold after a setenv or unsetenv.
    if (const char* old = std::getenv(m_name.c_str()))
      m_old = old;
    if (value)
      EXPECT_TRUE(system::setenv(m_name, *value));
    else
      EXPECT_TRUE(system::unsetenv(m_name));
  }
  // A variable that was not set before is unset again, not left behind with an empty value. A
  // failure here is dropped, as the test body is already over.
  ~ScopedVariable() {
    if (m_old)
      (void)system::setenv(m_name, *m_old);
    else
      (void)system::unsetenv(m_name);
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Run without arguments, env prints its environment as one NAME=value line each. The newline put
// in front gives the first entry the same left border as the others, which has_entry and has_name
// rely on. The output is read before the wait, so a large environment cannot fill the pipe and
// keep the child from ending.
std::string child_environment(Command& command) {
  command.program = "/usr/bin/env";
  OwnedChild child = start(command);
  std::string text = "\n" + read_everything(child.take_stdout());
  EXPECT_TRUE(child.wait().has_value());
  return text;
}

// Matches a whole line: "AI_AGENT=yes" is not found in "XAI_AGENT=yes" or in "AI_AGENT=yes2",
// because a newline must stand on both sides.
bool has_entry(const std::string& environment, const std::string& entry) {
  return environment.find("\n" + entry + "\n") != std::string::npos;
}

// The newline before and the equals sign after make the name match in full: "CLAUDE_CONFIG" would
// not be found in a line that starts with "CLAUDE_CONFIG_DIR=". The value does not matter, so an
// entry with an empty value counts too.
bool has_name(const std::string& environment, const std::string& name) {
  return environment.find("\n" + name + "=") != std::string::npos;
}

TEST(OwnedChild, ReportsTheExitCode) {
  Command command = shell("exit 3");
  OwnedChild child = start(command);
  auto status = child.wait();
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_EQ(status->code, 3);
  EXPECT_FALSE(status->success());
  // The kernel hands out the status of an ended child only once, so a second wait can only answer
  // from what the handle kept of the first.
  auto again = child.wait();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->code, 3);
}

TEST(OwnedChild, ReportsTheSignalThatEndedTheChild) {
  // Here $$ is the shell's own pid, so the shell itself dies by the signal. Such an end has no
  // exit code, and the code must stay empty rather than read as some number.
  Command command = shell("kill -TERM $$");
  OwnedChild child = start(command);
  auto status = child.wait();
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_FALSE(status->code.has_value());
  EXPECT_EQ(status->signal, SIGTERM);
}

TEST(OwnedChild, PipesAllThreeStreams) {
  Command command = shell("read line; echo \"out:$line\"; echo \"err:$line\" >&2");
  OwnedChild child = start(command);
  system::Fd input = child.take_stdin();
  ASSERT_TRUE(system::write_all(input.get(), "hello\n"));
  input.reset();
  // Reading one stream to its end before the other works because the child writes just a few bytes
  // to each. A child that filled the stderr pipe would block there and never close stdout.
  EXPECT_EQ(read_everything(child.take_stdout()), "out:hello\n");
  EXPECT_EQ(read_everything(child.take_stderr()), "err:hello\n");
  auto status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
  EXPECT_FALSE(child.take_stdout().valid()) << "a stream is handed out once";
}

TEST(OwnedChild, FindsABareProgramNameOnPath) {
  Command command{.program = "sh", .arguments = {"-c", "exit 4"}};
  OwnedChild child = start(command);
  auto status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 4);
}

TEST(OwnedChild, RunsInTheGivenFolder) {
  auto folder = system::mkdtemp(fs::temp_directory_path() / "owned-child-XXXXXX");
  ASSERT_TRUE(folder.has_value());
  Command command = shell("pwd -P");
  command.folder = *folder;
  OwnedChild child = start(command);
  // pwd -P prints the path with symbolic links resolved, so the expected side has to be resolved
  // too: the temporary folder may itself be reached through a link.
  EXPECT_EQ(read_everything(child.take_stdout()), fs::canonical(*folder).native() + "\n");
  EXPECT_TRUE(child.wait().has_value());
  fs::remove_all(*folder);
}

TEST(OwnedChild, LeadsAProcessGroupOfItsOwn) {
  // The exec lets sleep take the shell's place under the same pid, so there is one process to look
  // at. The line "ready" shows that the program is running before its group is read.
  Command command = shell("echo ready; exec sleep 1000");
  OwnedChild child = start(command);
  system::Fd out = child.take_stdout();
  EXPECT_EQ(read_line(out.get()), "ready");
  auto pid = static_cast<pid_t>(child.pid());
  // A group carries the pid of its leader as its number, so equality means that the child leads.
  EXPECT_EQ(process_group(pid), pid);
  EXPECT_NE(process_group(pid), process_group(system::getpid()));
  child.terminate();
}

TEST(OwnedChild, StartsWithSigpipeAtItsDefault) {
  // The engine ignores SIGPIPE; an ignored signal would survive exec.
  ASSERT_TRUE(system::signal(SIGPIPE, SIG_IGN));
  Command command = shell("grep SigIgn /proc/$$/status");
  OwnedChild child = start(command);
  std::string line = read_everything(child.take_stdout());
  EXPECT_TRUE(child.wait().has_value());
  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  // The first 7 characters are the label "SigIgn:"; stoull skips the blank space behind it and
  // reads the rest as a hexadecimal mask.
  unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  // Signal n has bit n - 1 in the mask. With SIGPIPE as 13 on Linux that is bit 12, or 0x1000,
  // which must be clear; other signals may be ignored without failing the test.
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << line;
}

TEST(OwnedChild, TerminateEndsTheWholeGroupEvenWhenSigtermIsIgnored) {
  // The child and its grandchild both ignore SIGTERM; only the group kill ends them.
  Command command = shell("trap '' TERM; sh -c \"trap '' TERM; exec sleep 1000\" & echo $!; wait");
  OwnedChild child = start(command);
  system::Fd out = child.take_stdout();
  std::string line = read_line(out.get());
  ASSERT_FALSE(line.empty());
  // The shell prints $! only after it has forked the background job, so the pid is known to the
  // test before anything is terminated.
  pid_t grandchild = std::stoi(line);
  EXPECT_EQ(process_group(grandchild), static_cast<pid_t>(child.pid()));

  child.terminate();
  auto status = child.wait();
  ASSERT_TRUE(status.has_value()) << status.error().message;
  // SIGKILL can be neither ignored nor trapped, so it is the one signal here that can have ended
  // the shell.
  EXPECT_EQ(status->signal, SIGKILL);
  // The grandchild is not a child of this process and cannot be waited for, so its end is polled.
  EXPECT_TRUE(runtime::test::eventually([&] { return not_running(grandchild); })) << "grandchild " << grandchild;
}

TEST(OwnedChild, TerminateAfterTheExitWasCollectedDoesNothingVisible) {
  Command command = shell("exit 0");
  OwnedChild child = start(command);
  ASSERT_TRUE(child.wait().has_value());
  // Once the exit is collected the kernel may give the pid to another process. Both calls must
  // leave the stored result alone: it still reads as exit code 0, not as an end by signal.
  child.terminate();
  child.terminate();
  auto status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
}

TEST(OwnedChild, TryWaitSeesARunningChildThenItsEnd) {
  Command command = shell("exec sleep 1000");
  OwnedChild child = start(command);
  auto running = child.try_wait();
  ASSERT_TRUE(running.has_value());
  // The answer has two layers: the outer one says whether asking worked, the inner one is empty
  // while the child still runs.
  EXPECT_FALSE(running->has_value());
  child.terminate();
  ASSERT_TRUE(runtime::test::eventually([&] {
    auto ended = child.try_wait();
    return ended.has_value() && ended->has_value();
  }));
  // The polling above has already collected the child, so this wait must return the kept status.
  EXPECT_EQ(child.wait()->signal, SIGKILL);
}

TEST(OwnedChild, DroppingKillsTheGroupAndLeavesNoZombie) {
  Command command = shell("sleep 1000 & echo $!; wait");
  pid_t pid = 0;
  pid_t grandchild = 0;
  {
    // The inner block ends the handle's life while the pids live on outside it, so the checks
    // below see what the destructor brings about. No terminate or wait is called here.
    OwnedChild child = start(command);
    pid = static_cast<pid_t>(child.pid());
    system::Fd out = child.take_stdout();
    grandchild = std::stoi(read_line(out.get()));
  }
  // Gone entirely from /proc: killed and collected in the background, and so
  // is the group's watcher.
  EXPECT_TRUE(runtime::test::eventually([&] { return !process_state(pid).has_value(); })) << "child " << pid;
  // The child led its group, so its pid still serves as the group's number after it is gone.
  EXPECT_TRUE(runtime::test::eventually([&] { return own_children_in(pid).empty(); })) << "the watcher is collected";
  EXPECT_TRUE(runtime::test::eventually([&] { return not_running(grandchild); })) << "grandchild " << grandchild;
}

TEST(OwnedChild, DroppingAfterTerminateLeavesNoZombie) {
  Command command = shell("exec sleep 1000");
  pid_t pid = 0;
  {
    OwnedChild child = start(command);
    pid = static_cast<pid_t>(child.pid());
    // The child is killed but never waited for, so dropping the handle is what still has to lead
    // to its collection.
    child.terminate();
  }
  EXPECT_TRUE(runtime::test::eventually([&] { return !process_state(pid).has_value(); })) << "child " << pid;
}

TEST(OwnedChild, MovedFromHandleOwnsNothing) {
  Command command = shell("exit 5");
  OwnedChild first = start(command);
  // The moved-from handle is still destroyed at the end of the test, after the second one, so its
  // destructor runs over the emptied state.
  OwnedChild second = std::move(first);
  auto status = second.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 5);
}

TEST(OwnedChild, NothingTheChildStartedOutlivesAKilledParent) {
  Command command{.program = TAVROLITH_PROCESS_PARENT_FIXTURE};
  OwnedChild parent = start(command);
  system::Fd out = parent.take_stdout();
  std::istringstream line(read_line(out.get()));
  pid_t child = 0;
  pid_t grandchild = 0;
  line >> child >> grandchild;
  // Both pids start at 0 and stay without a positive value when the line is short or not numeric,
  // so this catches a fixture that did not get its child going. The stream text is evaluated only
  // on failure, so the fixture's stderr is not read, and cannot block, on the good path.
  ASSERT_TRUE(child > 0 && grandchild > 0) << line.str() << read_everything(parent.take_stderr());
  ASSERT_FALSE(not_running(child));
  ASSERT_FALSE(not_running(grandchild));
  // The members are listed while all of them run, because the group can no longer be asked for
  // them once they have ended. The watcher is a child of the fixture here, so own_children_in
  // would not find it.
  std::vector<pid_t> group = test::group_members(child);
  EXPECT_EQ(group.size(), 3u) << "the child, its grandchild and the group's watcher";

  // Only the parent itself is killed; the child follows by the parent-death
  // signal, and the rest of its group by the watcher.
  ASSERT_TRUE(system::kill(static_cast<pid_t>(parent.pid()), SIGKILL));
  auto status = parent.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);
  for (pid_t member : group) {
    EXPECT_TRUE(runtime::test::eventually([&] { return not_running(member); })) << "group member " << member;
    // A failed run leaves nothing behind either.
    if (!not_running(member))
      (void)system::kill(member, SIGKILL);
  }
}

TEST(OwnedChild, TheGroupsWatcherHoldsNoDescriptorOfTheChild) {
  Command command = shell("echo ready; exec sleep 1000");
  OwnedChild child = start(command);
  system::Fd out = child.take_stdout();
  EXPECT_EQ(read_line(out.get()), "ready");
  auto pid = static_cast<pid_t>(child.pid());
  std::vector<pid_t> own = own_children_in(pid);
  ASSERT_EQ(own.size(), 2u) << "the child and its watcher";
  // The group listing promises no order here, so the watcher is the one of the two that is not the
  // child.
  pid_t watcher = own[0] == pid ? own[1] : own[0];
  EXPECT_EQ(process_group(watcher), pid);
  // Only the engine's life line stays open in the watcher: no end of the
  // child's pipes, nor of this process's standard streams.
  std::vector<std::string> open;
  // This folder has one entry for each descriptor the watcher has open. The iterator's own
  // descriptor belongs to this process and is not counted.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(watcher) + "/fd"))
    open.push_back(entry.path().filename().string());
  EXPECT_EQ(open.size(), 1u);
  child.terminate();
  EXPECT_TRUE(runtime::test::eventually([&] { return not_running(watcher); })) << "the group kill ends the watcher";
}

TEST(OwnedChild, TheGroupsWatcherIsTheSmallWatcherProgram) {
  // Beside the running executable (as beside the engine) the watcher runs
  // its own small program, not a copy of this process and its memory.
  Command command = shell("echo ready; exec sleep 1000");
  OwnedChild child = start(command);
  system::Fd out = child.take_stdout();
  EXPECT_EQ(read_line(out.get()), "ready");
  auto pid = static_cast<pid_t>(child.pid());
  std::vector<pid_t> own = own_children_in(pid);
  ASSERT_EQ(own.size(), 2u) << "the child and its watcher";
  pid_t watcher = own[0] == pid ? own[1] : own[0];
  const std::string proc = "/proc/" + std::to_string(watcher);
  // Polled, since right after the start the watcher may not have reached its exec yet. With the
  // error argument a link that cannot be read gives an empty path and another try, not an
  // exception.
  EXPECT_TRUE(runtime::test::eventually([&] {
    std::error_code error;
    return fs::read_symlink(proc + "/exe", error).filename() == "tavrolith-agent-watcher";
  })) << "the watcher executes its program";
  // The program names itself first thing, a moment after the exec gave it
  // its file's name ("tavrolith-agent", cut to the kernel's 15 characters).
  std::string name;
  EXPECT_TRUE(runtime::test::eventually([&] {
    // If the file cannot be opened, getline leaves the string as it was. Clearing it keeps the
    // name from an earlier round from passing for a new reading.
    name.clear();
    std::getline(std::ifstream(proc + "/comm"), name);
    return name == "agent-watcher";
  })) << "the watcher names itself; its name reads " << name;
  EXPECT_EQ(process_group(watcher), pid);
  child.terminate();
  EXPECT_TRUE(runtime::test::eventually([&] { return not_running(watcher); })) << "the group kill ends the watcher";
}

// The watcher's cases, each with a program that cannot be executed (the
// copy of the caller then watches) and with the small watcher program: at
// the end of its life line the whole group ends, after the grace.
TEST(OwnedChild, TheGroupsWatcherEndsTheGroupAtTheEndOfItsLine) {
  std::error_code error;
  // The link names the running test executable, so the watcher program is looked up in the same
  // build folder whatever the working directory is.
  const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / "tavrolith-agent-watcher";
  ASSERT_FALSE(error);
  for (const fs::path& program : {fs::path("/nonexistent/tavrolith-agent-watcher"), beside}) {
    SCOPED_TRACE(program.string());
    system::Pipe line = MUST(system::pipe2());
    system::Pipe out = MUST(system::pipe2());
    system::Fd nothing = MUST(system::open("/dev/null", O_RDONLY));
    const char* candidates[] = {"/bin/sh"};
    // The script is a string of its own because argv needs writable characters: `script.data()`
    // points into it, so it has to live until the program has been started.
    std::string script = "sleep 1000 & echo $!; exec sleep 1000";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    char* envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    system::ChildSetup setup{
        .candidates = candidates,
        .argv = argv,
        .envp = envp,
        .stdin_fd = nothing.get(),
        .stdout_fd = out.write.get(),
        .stderr_fd = 2,
        .new_process_group = true,
        .group_watch_fd = line.read.get(),
        .group_grace_ms = 50,
        .watcher_program = program.c_str(),
    };
    auto started = system::fork_exec(setup);
    ASSERT_TRUE(started.has_value()) << started.error().error.message;
    // With this process's copy of the write end closed, a child that dies early leads to an end of
    // stream in read_line instead of a read that never returns.
    out.write.reset();
    line.read.reset();
    const pid_t grandchild = std::stoi(read_line(out.read.get()));
    EXPECT_EQ(process_group(started->watcher), started->pid);
    EXPECT_EQ(process_group(grandchild), started->pid);
    // As when the caller ends: the last write end of the line closes.
    line.write.reset();
    // These two were started through fork_exec without an OwnedChild, so nothing else collects
    // them and the test has to do it itself.
    for (pid_t member : {started->pid, started->watcher}) {
      int status = 0;
      EXPECT_EQ(::waitpid(member, &status, 0), member);
      // Two ends are accepted: killed by a signal, or a plain exit with 0, which leaves the
      // watcher free to go by itself. Any other exit code fails and shows the raw status.
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    }
    EXPECT_TRUE(runtime::test::eventually([&] { return not_running(grandchild); })) << "grandchild " << grandchild;
  }
}

TEST(OwnedChild, TheGroupsWatcherIgnoresSignalsSentToTheGroup) {
  // An agent that sends SIGTERM to its own group on its way out, as some do
  // to end their tools, must not take the watcher with it.
  Command command = shell("sleep 1000 & echo $!; trap '' TERM; kill -TERM 0; echo sent; exec sleep 1000");
  OwnedChild child = start(command);
  system::Fd out = child.take_stdout();
  // The background sleep is started before the shell sets its trap, so it keeps the default action
  // and dies from the SIGTERM that "kill -TERM 0" sends to the whole group. The shell ignores the
  // signal, and sleep inherits that through the exec.
  pid_t grandchild = std::stoi(read_line(out.get()));
  EXPECT_EQ(read_line(out.get()), "sent");
  // The grandchild's end shows that the signal has reached the group, so the count below is taken
  // after the delivery and not before it.
  EXPECT_TRUE(runtime::test::eventually([&] { return not_running(grandchild); }));
  auto pid = static_cast<pid_t>(child.pid());
  EXPECT_EQ(own_children_in(pid).size(), 2u) << "the child and its watcher still run";
  child.terminate();
}

TEST(OwnedChild, StartFailureIsReturnedWithItsKind) {
  Command command{.program = "/nonexistent-folder/agent"};
  auto child = OwnedChild::spawn(command);
  ASSERT_FALSE(child.has_value());
  // The number is kept apart from the message so that held() can decide by it: a missing program
  // is not a case of a file that is only busy for now.
  EXPECT_EQ(child.error().error_number, ENOENT);
  EXPECT_NE(child.error().error.message.find("execve"), std::string::npos) << child.error().error.message;
  EXPECT_FALSE(held(child.error(), command));
}

// ---- Host variables -------------------------------------------------------------

TEST(HostVariables, AreTheFixedNamesOutsideAClaudeSession) {
  ScopedVariable session("CLAUDECODE", std::nullopt);
  ScopedVariable config("CLAUDE_CONFIG_DIR", "/config");
  std::vector<std::string> names = host_variables();
  // The config folder is set in the environment, yet outside a session it must not add a name to
  // the list. The first and last names are checked along with the size.
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names.front(), "CLAUDECODE");
  EXPECT_EQ(names.back(), "CLAUDE_PID");
}

TEST(HostVariables, OutsideASessionOnlyTheFixedNamesAreKeptAway) {
  ScopedVariable session("CLAUDECODE", std::nullopt);
  ScopedVariable config("CLAUDE_CONFIG_DIR", "/config");
  ScopedVariable token("ANTHROPIC_AUTH_TOKEN", "token");
  ScopedVariable agent("AI_AGENT", "yes");
  ScopedVariable session_id("CLAUDE_CODE_SESSION_ID", "id");
  Command command;
  std::string environment = child_environment(command);
  EXPECT_TRUE(has_entry(environment, "CLAUDE_CONFIG_DIR=/config"));
  EXPECT_TRUE(has_entry(environment, "ANTHROPIC_AUTH_TOKEN=token"));
  EXPECT_TRUE(has_entry(environment, "AI_AGENT=yes"));
  // This name is kept away without any session, unlike the three above it, which pass through
  // although they look related.
  EXPECT_FALSE(has_name(environment, "CLAUDE_CODE_SESSION_ID"));
}

TEST(HostVariables, InsideASessionItsRelatedVariablesAreKeptAway) {
  ScopedVariable session("CLAUDECODE", "1");
  ScopedVariable config("CLAUDE_CONFIG_DIR", "/config");
  ScopedVariable token("ANTHROPIC_AUTH_TOKEN", "token");
  ScopedVariable agent("AI_AGENT", "yes");
  ScopedVariable key("ANTHROPIC_API_KEY", "key");
  ScopedVariable inner("XCLAUDE_THING", "inner");
  ScopedVariable lower("claude_lower", "lower");
  ScopedVariable anthropic_lower("Anthropic_Thing", "mixed");
  Command command;
  // Set on the command and not in the test's environment, so the entry in the child can come from
  // nowhere else.
  command.set_env("CLAUDE_EFFORT", "high");
  std::string environment = child_environment(command);
  EXPECT_FALSE(has_name(environment, "CLAUDECODE"));
  EXPECT_FALSE(has_name(environment, "CLAUDE_CONFIG_DIR"));
  EXPECT_FALSE(has_name(environment, "ANTHROPIC_AUTH_TOKEN"));
  EXPECT_FALSE(has_name(environment, "AI_AGENT"));
  // This name shares its prefix with ANTHROPIC_AUTH_TOKEN and still passes through. The three
  // entries after it show that the match is by the start of the name and by case: "XCLAUDE_THING"
  // holds the word further in, the others spell it in other letters.
  EXPECT_TRUE(has_entry(environment, "ANTHROPIC_API_KEY=key"));
  EXPECT_TRUE(has_entry(environment, "XCLAUDE_THING=inner"));
  EXPECT_TRUE(has_entry(environment, "claude_lower=lower"));
  EXPECT_TRUE(has_entry(environment, "Anthropic_Thing=mixed"));
  EXPECT_TRUE(has_entry(environment, "CLAUDE_EFFORT=high")) << "the command's own setting wins";
}

TEST(HostVariables, ACommandThatSetsAFixedNameKeepsItsValue) {
  // The two values differ on purpose: "engine" would mean that the host's value leaked through,
  // and no entry that the command's own was removed as well.
  ScopedVariable session("CLAUDECODE", std::nullopt);
  ScopedVariable effort("CLAUDE_EFFORT", "engine");
  Command command;
  command.set_env("CLAUDE_EFFORT", "command");
  std::string environment = child_environment(command);
  EXPECT_TRUE(has_entry(environment, "CLAUDE_EFFORT=command"));
}

// ---- PATH -----------------------------------------------------------------------

// Starts `program` (missing, so the start fails) and returns the PATH change
// the start left on the command: nothing when it made none.
std::optional<std::optional<std::string>> path_after_start(Command& command) {
  auto child = OwnedChild::spawn(command);
  EXPECT_FALSE(child.has_value());
  // The start writes its PATH change into the command's own environment before it fails, so it can
  // be read here without a running child. The outer optional says whether there is an entry, the
  // inner one is empty when the entry removes the variable.
  auto path = command.environment.find("PATH");
  if (path == command.environment.end())
    return std::nullopt;
  return path->second;
}

TEST(OwnedChildPath, IsUnchangedWhenTheFolderIsListedInAnotherSpelling) {
  // The trailing slash here, and the doubled slash and "." component in the second case, still
  // name the folder /nonexistent-opt/agent/bin. Adding it again would only repeat an entry.
  ScopedVariable path("PATH", "/usr/bin:/nonexistent-opt/agent/bin/");
  Command command{.program = "/nonexistent-opt/agent/bin/codex"};
  EXPECT_EQ(path_after_start(command), std::nullopt);
  // This covers the value set above while both objects live. It is destroyed first and puts that
  // value back, and then the first one restores the state from before the test.
  ScopedVariable dotted("PATH", "/usr/bin:/nonexistent-opt//agent/./bin");
  Command again{.program = "/nonexistent-opt/agent/bin/codex"};
  EXPECT_EQ(path_after_start(again), std::nullopt);
}

TEST(OwnedChildPath, PutsTheProgramFolderFirst) {
  ScopedVariable path("PATH", "/usr/bin");
  Command command{.program = "/nonexistent-opt/agent/bin/codex"};
  // The folder goes in front of the inherited value, so tools beside the program are found before
  // those of the same name in /usr/bin.
  EXPECT_EQ(path_after_start(command), std::optional<std::string>("/nonexistent-opt/agent/bin:/usr/bin"));
  // Starting the same command again changes nothing more.
  EXPECT_EQ(path_after_start(command), std::optional<std::string>("/nonexistent-opt/agent/bin:/usr/bin"));
}

TEST(OwnedChildPath, BuildsOnTheCommandsOwnPath) {
  ScopedVariable path("PATH", "/usr/bin");
  Command command{.program = "/nonexistent-opt/bin/codex"};
  command.set_env("PATH", "/custom");
  // The command's own PATH takes the place of the inherited one as the base, so /usr/bin does not
  // appear in the result.
  EXPECT_EQ(path_after_start(command), std::optional<std::string>("/nonexistent-opt/bin:/custom"));
}

TEST(OwnedChildPath, IsUnchangedForBareNamesRelativePathsAndARemovedPath) {
  ScopedVariable path("PATH", "/usr/bin");
  Command bare{.program = "nonexistent-claude"};
  EXPECT_EQ(path_after_start(bare), std::nullopt);
  Command relative{.program = "bin/nonexistent-claude"};
  EXPECT_EQ(path_after_start(relative), std::nullopt);
  Command removed{.program = "/nonexistent-opt/bin/claude"};
  removed.remove_env("PATH");
  // The outer optional is filled and the inner one empty: the removal the command asked for is
  // still there, and the start did not turn it into a PATH with the program's folder.
  EXPECT_EQ(path_after_start(removed), std::optional<std::optional<std::string>>(std::optional<std::string>()));
}

TEST(OwnedChildPath, IsUnchangedWhenTheFolderHoldsAColon) {
  ScopedVariable path("PATH", "/usr/bin");
  Command command{.program = "/nonexistent:opt/bin/claude"};
  // A colon separates the entries of PATH and cannot be escaped. This folder would be read as two,
  // "/nonexistent" and the relative "opt/bin", so nothing is added.
  EXPECT_EQ(path_after_start(command), std::nullopt);
}

// ---- held -----------------------------------------------------------------------

class Held : public ::testing::Test {
 protected:
  // Each test gets a new folder, so the file names and times that one test sets cannot influence
  // another.
  void SetUp() override {
    auto made = system::mkdtemp(fs::temp_directory_path() / "owned-child-held-XXXXXX");
    ASSERT_TRUE(made.has_value());
    m_folder = *made;
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
};

TEST_F(Held, ABusyProgramFileIsHeld) {
  fs::path program = m_folder / "agent";
  // Open for writing, the file cannot be executed.
  auto writer = system::open(program, O_WRONLY | O_CREAT, 0755);
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(system::write_all(writer->get(), "#!/bin/sh\nexit 0\n"));
  Command command{.program = program};
  // The writer is still open at this point and has to be: on Linux execve refuses a file that is
  // open for writing with ETXTBSY. The file was created with mode 0755, so missing permission is
  // not what stops the start.
  auto child = OwnedChild::spawn(command);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().error_number, ETXTBSY);
  EXPECT_TRUE(held(child.error(), command));
}

TEST_F(Held, PermissionDeniedOnAFreshFileIsHeldButNotOnAnOldOne) {
  fs::path program = m_folder / "agent";
  // The stream is a temporary and closes at the end of the statement. If it stayed open, the start
  // could fail as busy instead of for the missing execute permission.
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  Command command{.program = program};
  auto child = OwnedChild::spawn(command);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().error_number, EACCES);
  // The same error is judged twice with only the file's time changed, so held() looks at the time
  // when it is called and not at the start. Ten seconds counts as fresh and two minutes as old;
  // where the limit lies between them is not tested.
  fs::last_write_time(program, fs::file_time_type::clock::now() - std::chrono::seconds(10));
  EXPECT_TRUE(held(child.error(), command));
  fs::last_write_time(program, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  EXPECT_FALSE(held(child.error(), command));
}

TEST_F(Held, OtherErrorsAreNotHeld) {
  Command command{.program = m_folder / "missing"};
  // The errors are built by hand, so no program is started. The file does not exist in any of
  // these cases: that makes EACCES not held, while EINTR and EBUSY are held by their number alone.
  EXPECT_FALSE(held(StartError{ENOENT, Error("execve")}, command));
  EXPECT_FALSE(held(StartError{EACCES, Error("execve")}, command)) << "no file to read a time from";
  EXPECT_TRUE(held(StartError{EINTR, Error("execve")}, command));
  EXPECT_TRUE(held(StartError{EBUSY, Error("execve")}, command));
}

}  // namespace
}  // namespace engine::process
