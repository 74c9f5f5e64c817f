// Agent child processes: every agent program the engine runs is started here,
// owned by one task, and ended together with everything it started.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::process {

// A program to start: what the agent builders prepare and `OwnedChild::spawn`
// completes. Environment changes apply on top of the engine's own
// environment; the last change of a name wins.
struct Command {
  // A path, or a bare name searched on the child's PATH.
  std::filesystem::path program{};
  // The arguments after the program (the program itself is the first entry
  // of the child's argument list).
  std::vector<std::string> arguments{};
  // The working folder; none keeps the engine's.
  std::optional<std::filesystem::path> folder{};
  // Name to value (set) or to nothing (removed). Raw bytes; no NUL, no "=" in names.
  std::map<std::string, std::optional<std::string>> environment{};

  Command& arg(std::string value);
  Command& set_env(std::string name, std::string value);
  Command& remove_env(std::string name);
};

// How a child ended: an exit code, or the signal that killed it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;

  bool success() const { return code == 0; }
};

// A start that failed. `error_number` is the operating system's error kind
// (0 when none applies), which `held` reads.
struct StartError {
  int error_number = 0;
  Error error;
};

// The environment variables that a Claude Code session passes down to the
// programs it starts; they are kept away from every agent child. The fixed
// names come first; when the engine itself runs inside such a session
// (CLAUDECODE is set), its related variables follow.
std::vector<std::string> host_variables();

// One running agent child, with its piped standard streams, leading a
// process group of its own. Move-only; single-sequence (owned by one task).
// Dropping it does what `terminate` does, and its exit is then collected in
// the background, so no zombie remains.
class OwnedChild {
 public:
  // Completes `command` (host variables removed unless the command sets
  // them, PATH led by the program's folder) and starts it with all three
  // streams piped, in a new process group, with every signal at its default, none
  // blocked, and a parent-death SIGKILL. A watcher process (a second child of the engine,
  // holding no descriptor but the engine's life line) joins the group before
  // the program runs and ends the whole group within a second when the
  // engine ends by any cause, so that nothing the agent started in its group
  // outlives the engine either. The agent itself stays the engine's direct
  // child: its pid, exit status, streams and environment are its own. The
  // command may be started again; completing it twice gives the same
  // command. Thread-safe; blocks only on the start itself.
  static std::expected<OwnedChild, StartError> spawn(Command& command);

  OwnedChild(OwnedChild&& other) noexcept;
  OwnedChild& operator=(OwnedChild&& other) noexcept;
  OwnedChild(const OwnedChild&) = delete;
  OwnedChild& operator=(const OwnedChild&) = delete;
  ~OwnedChild();

  // The child's process id, which is also its process group's id.
  std::uint32_t pid() const { return static_cast<std::uint32_t>(m_pid); }

  // The parent's ends of the standard streams, to hand to FdSink/FdSource.
  // Each can be taken once; later calls give an invalid Fd.
  system::Fd take_stdin() { return std::move(m_stdin); }
  system::Fd take_stdout() { return std::move(m_stdout); }
  system::Fd take_stderr() { return std::move(m_stderr); }

  // Kills the child's whole process group (its watcher included) and the
  // child with SIGKILL, at once, without waiting. Reports nothing (a group
  // that is gone already is not an error). The handle stays usable: the
  // pipes still deliver what the child wrote, and `wait` collects the exit.
  void terminate();

  // Blocks until the child ends and returns how. Collects the child once;
  // later calls give the same status. Run it on the blocking pool.
  Result<ExitStatus> wait();

  // The exit status when the child has ended, nothing while it runs.
  Result<std::optional<ExitStatus>> try_wait();

 private:
  OwnedChild(pid_t pid, pid_t watcher, system::Fd in, system::Fd out, system::Fd err);
  void drop();

  pid_t m_pid = 0;
  // The group's watcher, a member of the group, collected when the handle is
  // dropped.
  pid_t m_watcher = 0;
  std::optional<ExitStatus> m_status;
  bool m_kill_on_drop = true;
  system::Fd m_stdin;
  system::Fd m_stdout;
  system::Fd m_stderr;
};

// Whether a failed start looks like a passing state of the program file (busy,
// or changed within the last minute), so that the caller may try again.
bool held(const StartError& error, const Command& command);

}  // namespace engine::process
