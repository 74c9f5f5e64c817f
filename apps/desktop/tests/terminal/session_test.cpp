// Real shells on pseudo-terminals: output, resizes, the order of events at
// exit, the shell's environment and start failures, and what a dropped
// session leaves behind.
#include "desktop/terminal/session.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/test_shell.h"
#include "desktop_testing/wait_for.h"
#include "support/inherited_signals.h"

namespace desktop::terminal::session {
namespace {

using namespace std::chrono_literals;

const Size k_session_size{24, 80, 8, 17};

Shell plain_sh() { return Shell{"sh", "/bin/sh", {"-l"}}; }
Shell sh_running(std::string script) { return Shell{"sh", "/bin/sh", {"-c", std::move(script)}}; }

// Whether a line of the live screen reads `text` exactly, rows the
// terminal wrapped it over joined: the folder `pwd` prints is the clone's,
// of any length.
bool screen_has(const Session& session, const std::string& text) {
  return testing::screen_reads_line(session.term(), text);
}

// Drains the channel into `events` until `done` holds or 20 s pass.
template <class F>
bool collect(const Session& session, fendrel::Receiver<core::Event>& receiver, std::vector<core::Event>& events,
             F&& done) {
  std::atomic<bool>* session_flag = &session.wakeup_pending();
  return testing::wait_for(
      [&] {
        while (auto event = receiver.try_recv()) {
          // As the view does: a handled wake-up lets the next one through.
          if (std::holds_alternative<core::event::Wakeup>(*event))
            session_flag->store(false);
          events.push_back(std::move(*event));
        }
        return done();
      },
      20s, 5ms);
}

// Waits for the shell's first prompt, so that what a test types is not echoed
// before it.
bool wait_for_prompt(const Session& session) {
  return testing::wait_for(
      [&] {
        core::Term& term = session.term();
        term.lock().lock();
        bool printed = !term.line_text(0).empty();
        term.lock().unlock();
        return printed;
      },
      20s);
}

template <class T>
bool has_event(const std::vector<core::Event>& events) {
  for (const auto& event : events)
    if (std::holds_alternative<T>(event))
      return true;
  return false;
}

// The pids whose process group is `group`, read from /proc.
std::vector<pid_t> group_members(pid_t group) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr)
    return out;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != 0)
      continue;
    // Plain reads: the process may end while it is read.
    const std::string text = desktop::testing::read_bytes(std::string("/proc/") + entry->d_name + "/stat");
    // pid (comm) state ppid pgrp ...: the name may hold spaces and parentheses.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group)
      out.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return out;
}

std::size_t thread_count() {
  std::size_t count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  while (tasks != nullptr && ::readdir(tasks) != nullptr)
    ++count;
  if (tasks != nullptr)
    ::closedir(tasks);
  return count;
}

TEST(TerminalShell, ChoiceFollowsShellVariable) {
  struct ShellCase {
    std::optional<std::string_view> value;
    const char* program;
    const char* name;
  };
  const ShellCase cases[] = {
      {std::nullopt, "/bin/sh", "sh"},
      {"", "/bin/sh", "sh"},
      {"zsh", "/bin/sh", "sh"},
      {"/usr/bin/\xff\xfe", "/bin/sh", "sh"},
      {"/usr/bin/fish", "/usr/bin/fish", "fish"},
      {"/", "/", "Shell"},
      {"/bin/", "/bin/", "Shell"},
  };
  for (const ShellCase& c : cases) {
    Shell shell = shell_from(c.value);
    EXPECT_EQ(shell.program, c.program) << (c.value ? std::string(*c.value) : "unset");
    EXPECT_EQ(shell.name, c.name) << (c.value ? std::string(*c.value) : "unset");
    EXPECT_EQ(shell.args, std::vector<std::string>{"-l"});
  }
  // Read once: the process-wide shell does not change with SHELL.
  const Shell& first = shell();
  ::setenv("SHELL", "/somewhere/else", 1);
  EXPECT_EQ(&shell(), &first);
  EXPECT_NE(shell().program, "/somewhere/else");
}

TEST(TerminalListener, CoalescesWakeUpsUntilHandled) {
  auto [sender, receiver] = fendrel::channel<core::Event>();
  Listener listener{std::move(sender), std::make_shared<std::atomic<bool>>(false)};
  listener.send_event(core::event::Wakeup{});
  listener.send_event(core::event::Wakeup{});
  listener.send_event(core::event::Bell{});
  ASSERT_TRUE(receiver.try_recv().has_value());
  auto second = receiver.try_recv();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<core::event::Bell>(*second));
  EXPECT_FALSE(receiver.try_recv().has_value());
  listener.wakeup_pending->store(false);
  listener.send_event(core::event::Wakeup{});
  EXPECT_TRUE(receiver.try_recv().has_value());
}

TEST(TerminalSession, EchoShowsItsOutputAndTheEnvironmentIsSet) {
  testing::TempState state;
  auto spawned = Session::spawn_shell(plain_sh(), state.root(), k_session_size);
  ASSERT_TRUE(spawned) << spawned.error().message;
  auto& [session, receiver] = *spawned;
  ASSERT_TRUE(wait_for_prompt(session));
  ASSERT_TRUE(session.write("echo hi\r"));
  EXPECT_TRUE(testing::wait_for([&] { return screen_has(session, "hi"); }, 20s));
  session.write("echo \"$TERM $COLORTERM $TERM_PROGRAM\"; pwd\r");
  EXPECT_TRUE(testing::wait_for([&] { return screen_has(session, "xterm-256color truecolor Tavrolith"); }, 20s));
  EXPECT_TRUE(screen_has(session, std::filesystem::canonical(state.root()).string()));
}

// Started as `nohup tavrolith &` starts it, by a caller that blocks a signal,
// the program still gives a terminal's shell every signal at its default and
// none blocked: Ctrl+C must end what runs there. The shell prints what its
// command inherited, tabs dropped so that the screen reads one word.
TEST(TerminalSession, TheShellInheritsNoIgnoredOrBlockedSignal) {
  testing::TempState state;
  std::optional<Spawned> spawned;
  {
    const base::test::InheritedSignals inherited;
    auto started = Session::spawn_shell(
        sh_running("grep -E '^Sig(Ign|Blk):' /proc/self/status | tr -d '\\t'; echo done; exec sleep 1000"),
        state.root(), k_session_size);
    ASSERT_TRUE(started) << started.error().message;
    spawned.emplace(std::move(*started));
  }
  auto& [session, receiver] = *spawned;
  ASSERT_TRUE(testing::wait_for([&] { return screen_has(session, "done"); }, 20s));
  EXPECT_TRUE(screen_has(session, "SigIgn:0000000000000000"));
  EXPECT_TRUE(screen_has(session, "SigBlk:0000000000000000"));
}

TEST(TerminalSession, ResizesOnceAndTheShellSeesTheNewSize) {
  testing::TempState state;
  auto spawned = Session::spawn_shell(plain_sh(), state.root(), k_session_size);
  ASSERT_TRUE(spawned) << spawned.error().message;
  auto& [session, receiver] = *spawned;
  ASSERT_TRUE(wait_for_prompt(session));
  session.write("stty size\r");
  EXPECT_TRUE(testing::wait_for([&] { return screen_has(session, "24 80"); }, 20s));
  session.resize(k_session_size);
  EXPECT_EQ(session.resize_messages(), 0u);
  const Size bigger{30, 100, 8, 17};
  session.resize(bigger);
  session.resize(bigger);
  EXPECT_EQ(session.resize_messages(), 1u);
  session.resize(k_session_size);
  session.resize(bigger);
  EXPECT_EQ(session.resize_messages(), 3u);
  session.write("clear; stty size\r");
  EXPECT_TRUE(testing::wait_for([&] { return screen_has(session, "30 100"); }, 20s));
}

TEST(TerminalSession, ExitReportsChildExitThenOutputThenExitThenWakeUp) {
  testing::TempState state;
  auto spawned = Session::spawn_shell(plain_sh(), state.root(), k_session_size);
  ASSERT_TRUE(spawned) << spawned.error().message;
  auto& [session, receiver] = *spawned;
  ASSERT_TRUE(wait_for_prompt(session));
  session.write("printf 'last words\\n'; exit 2\r");
  std::vector<core::Event> events;
  bool saw_output_at_exit = false;
  ASSERT_TRUE(collect(session, receiver, events, [&] {
    if (!has_event<core::event::Exit>(events))
      return false;
    saw_output_at_exit = saw_output_at_exit || screen_has(session, "last words");
    return true;
  }));
  collect(session, receiver, events, [&] { return std::holds_alternative<core::event::Wakeup>(events.back()); });
  EXPECT_TRUE(saw_output_at_exit);
  std::vector<std::size_t> order;
  int status = -1;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (auto* child = std::get_if<core::event::ChildExit>(&events[i])) {
      status = child->status;
      order.push_back(0);
    } else if (std::holds_alternative<core::event::Exit>(events[i])) {
      order.push_back(1);
    } else if (std::holds_alternative<core::event::Wakeup>(events[i]) && !order.empty() && order.back() == 1) {
      order.push_back(2);
    }
  }
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The session stays readable; input goes nowhere.
  EXPECT_TRUE(testing::wait_for([&] { return !session.write("x"); }, 20s));
  EXPECT_TRUE(group_members(session.pid()).empty());
}

TEST(TerminalSession, AShellThatEndsAtOnceOrByASignal) {
  testing::TempState state;
  {
    auto spawned = Session::spawn_shell(sh_running("exit 0"), state.root(), k_session_size);
    ASSERT_TRUE(spawned) << spawned.error().message;
    auto& [session, receiver] = *spawned;
    std::vector<core::Event> events;
    ASSERT_TRUE(collect(session, receiver, events, [&] { return has_event<core::event::Exit>(events); }));
    ASSERT_TRUE(has_event<core::event::ChildExit>(events));
  }
  {
    auto spawned = Session::spawn_shell(sh_running("kill -KILL $$"), state.root(), k_session_size);
    ASSERT_TRUE(spawned) << spawned.error().message;
    auto& [session, receiver] = *spawned;
    std::vector<core::Event> events;
    ASSERT_TRUE(collect(session, receiver, events, [&] { return has_event<core::event::Exit>(events); }));
    for (const auto& event : events) {
      if (auto* child = std::get_if<core::event::ChildExit>(&event)) {
        EXPECT_TRUE(WIFSIGNALED(child->status));
      }
    }
  }
}

// A shell anywhere else would run the user's commands in the wrong tree.
TEST(TerminalSession, AFolderThatCannotBeEnteredStartsNoShellAndSaysWhich) {
  testing::TempState state;
  const std::filesystem::path file = state.root() / "a file";
  { std::ofstream(file) << "x"; }
  const std::filesystem::path locked = state.root() / "locked";
  std::filesystem::create_directories(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  for (const std::filesystem::path& folder : {state.root() / "missing", file, locked, std::filesystem::path()}) {
    if (folder == locked && ::access(locked.c_str(), X_OK) == 0)
      continue;  // root enters any folder
    const std::size_t threads = thread_count();
    auto spawned = Session::spawn_shell(plain_sh(), folder, k_session_size);
    ASSERT_FALSE(spawned) << folder;
    EXPECT_EQ(spawned.error().message, "The terminal's working folder is unavailable: " + folder.string() +
                                           ". Restore it before opening a terminal; no other folder was used.");
    EXPECT_LE(thread_count(), threads);
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "no shell was started";
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(TerminalSession, StartFailuresLeaveNoThreadOrChild) {
  testing::TempState state;
  const std::size_t threads = thread_count();
  for (const char* program : {"/", "/nonexistent/shell"}) {
    auto spawned = Session::spawn_shell(Shell{"x", program, {"-l"}}, state.root(), k_session_size);
    ASSERT_FALSE(spawned) << program;
    EXPECT_FALSE(spawned.error().message.empty());
  }
  // Reader threads of earlier tests' sessions may end meanwhile: no thread
  // is added.
  EXPECT_LE(thread_count(), threads);
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left to reap
}

TEST(TerminalSession, DroppingEndsTheShellsGroupEvenWhenItIgnoresTheHangUp) {
  testing::TempState state;
  for (const char* script : {"while :; do sleep 1; done", "trap '' HUP; sleep 100 & while :; do sleep 1; done"}) {
    pid_t pid = 0;
    {
      auto spawned = Session::spawn_shell(sh_running(script), state.root(), k_session_size);
      ASSERT_TRUE(spawned) << spawned.error().message;
      pid = spawned->first.pid();
      ASSERT_TRUE(testing::wait_for([&] { return group_members(pid).size() >= 2; }, 20s)) << script;
    }
    EXPECT_TRUE(testing::wait_for([&] { return group_members(pid).empty(); }, 20s)) << script;
    // Reaped: no zombie under that pid.
    EXPECT_TRUE(testing::wait_for([&] { return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; },
                                  20s))
        << script;
  }
}

TEST(TerminalSession, FloodOfOutputLetsTheMainThreadIn) {
  testing::TempState state;
  auto spawned =
      Session::spawn_shell(sh_running("head -c 4000000 /dev/zero | tr '\\0' 'x'"), state.root(), k_session_size);
  ASSERT_TRUE(spawned) << spawned.error().message;
  auto& [session, receiver] = *spawned;
  // Each turn of the lock the reader parses at most one budget, so while the
  // twenty megabytes flow the main thread gets the lock many times over.
  std::vector<core::Event> events;
  std::size_t turns = 0;
  ASSERT_TRUE(collect(session, receiver, events, [&] {
    session.term().lock().lock();
    ++turns;
    session.term().lock().unlock();
    return has_event<core::event::Exit>(events);
  }));
  EXPECT_GT(turns, 10u);
}

}  // namespace
}  // namespace desktop::terminal::session
