// Agent child processes: starting, owning and ending them.
#include "engine/process/owned_child.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace engine::process {

namespace {

// ---- Long-lived worker threads ----------------------------------------------

// A thread that runs posted jobs one at a time and never ends. The spawner
// must never end: the kernel sends a child its parent-death signal when the
// thread that forked it ends, not only when the engine does.
class Worker {
 public:
  Worker() : m_thread([this] { run(); }) { m_thread.detach(); }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
  }

 private:
  [[noreturn]] void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_jobs.empty(); });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      job();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::thread m_thread;
};

// Both workers are made on first use and deliberately never destroyed: a
// detached thread still uses them while static destructors run at exit.
Worker& spawner() {
  static Worker& worker = *new Worker();
  return worker;
}

// Collects dropped children. A separate thread, so that a child that is slow
// to die never delays the start of another.
Worker& reaper() {
  static Worker& worker = *new Worker();
  return worker;
}

// ---- The engine's life line ---------------------------------------------------

// A pipe on which nothing is ever written. Its write end stays in the engine
// alone (close-on-exec, so no program inherits it) for as long as the engine
// lives; its read end goes to the watcher of every agent's process group,
// which sees the end of file when the engine has ended, however it ended, and
// then ends the group. Made on the spawner thread at its first start and
// never closed; a failure to make it fails that start, and the next start
// tries again.
Result<int> life_line() {
  // Both ends are released from their owners on purpose: they must stay open
  // until the engine itself ends.
  static int read_end = -1;
  if (read_end < 0) {
    auto made = system::pipe2();
    if (!made)
      return std::unexpected(std::move(made).error());
    made->write.release();
    read_end = made->read.release();
  }
  return read_end;
}

// The watcher's own small program beside the running executable, found
// once; empty when there is none, and the watcher then stays a copy of
// this process.
const std::string& watcher_program() {
  static const std::string program = [] {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
      return std::string();
    const std::filesystem::path candidate = executable.parent_path() / "tavrolith-agent-watcher";
    auto found = system::status(candidate);
    if (!found || !std::filesystem::is_regular_file(*found) || ::access(candidate.c_str(), X_OK) != 0)
      return std::string();
    return candidate.string();
  }();
  return program;
}

// How long the watcher waits after SIGTERM before it sends SIGKILL. With the
// end of file noticed at once, everything in the group has ended well within
// two seconds of the engine's end.
constexpr int k_group_grace_ms = 500;

// ---- Host variables ----------------------------------------------------------

constexpr std::array<std::string_view, 18> fixed_host_variables = {
    "CLAUDECODE",
    "CLAUDE_CODE_ENTRYPOINT",
    "CLAUDE_CODE_SSE_PORT",
    "CLAUDE_AGENT_SDK_VERSION",
    "CLAUDE_CODE_CHILD_SESSION",
    "CLAUDE_CODE_SESSION_ID",
    "CLAUDE_CODE_BRIDGE_SESSION_ID",
    "CLAUDE_CODE_HOST_SESSION_ID",
    "CLAUDE_CODE_SDK_HAS_HOST_AUTH_REFRESH",
    "CLAUDE_CODE_SDK_HAS_OAUTH_REFRESH",
    "CLAUDE_CODE_MESSAGING_SOCKET",
    "CLAUDE_CODE_MESSAGING_TOKEN",
    "CLAUDE_CODE_SIMPLE",
    "CLAUDE_CODE_DESKTOP_APP_VERSION",
    "CLAUDE_CODE_EXECPATH",
    "CLAUDE_CODE_SESSION_ATTENDED",
    "CLAUDE_EFFORT",
    "CLAUDE_PID",
};

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t point;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      point = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      point = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      point = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size())
      return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// ---- PATH --------------------------------------------------------------------

// A path's components without empty and "." ones, so that "/a//b/./" and
// "/a/b" compare equal; the leading "/" is kept as a marker.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/'))
    parts.push_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".")
      parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::vector<std::string_view> split_path_list(std::string_view list) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) {
      entries.push_back(list.substr(start));
      return entries;
    }
    entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<std::string> engine_variable(const std::vector<std::string>& entries, std::string_view name) {
  for (const std::string& entry : entries)
    if (entry_name(entry) == name)
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// Puts the program's own folder first on PATH, so that the programs an agent
// starts by name are found beside it first.
void lead_path_with_program_folder(Command& command, const std::vector<std::string>& engine_entries) {
  std::string folder = command.program.parent_path().native();
  if (folder.empty() || !folder.starts_with('/'))
    return;
  std::string current;
  if (auto own = command.environment.find("PATH"); own != command.environment.end()) {
    if (!own->second)
      return;
    current = *own->second;
  } else {
    current = engine_variable(engine_entries, "PATH").value_or("");
  }
  auto wanted = path_components(folder);
  for (std::string_view entry : split_path_list(current))
    if (path_components(entry) == wanted)
      return;
  if (folder.find(':') != std::string::npos)
    return;
  command.environment["PATH"] = folder + ":" + current;
}

// ---- Start -------------------------------------------------------------------

// The child's environment: the engine's, with the command's changes.
std::vector<std::string> child_environment(const Command& command, const std::vector<std::string>& engine_entries) {
  std::vector<std::string> out;
  for (const std::string& entry : engine_entries) {
    if (entry.find('=') == std::string::npos)
      continue;
    if (!command.environment.contains(std::string(entry_name(entry))))
      out.push_back(entry);
  }
  for (const auto& [name, value] : command.environment)
    if (value)
      out.push_back(name + "=" + *value);
  return out;
}

// The paths to try for the program: itself when it holds a "/", otherwise
// one per entry of the child's PATH (an empty entry meaning the current
// folder, as in a shell).
std::vector<std::string> program_candidates(const Command& command, const std::vector<std::string>& environment) {
  const std::string& program = command.program.native();
  if (program.find('/') != std::string::npos)
    return {program};
  std::string path = engine_variable(environment, "PATH").value_or("/bin:/usr/bin");
  std::vector<std::string> candidates;
  for (std::string_view entry : split_path_list(path))
    candidates.push_back((entry.empty() ? std::string(".") : std::string(entry)) + "/" + program);
  return candidates;
}

std::vector<char*> null_terminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

StartError start_error(system::StartFailure failure) {
  return StartError{failure.error_number, std::move(failure.error)};
}

StartError start_error(Error error) { return StartError{0, std::move(error)}; }

ExitStatus exit_status(int status) {
  ExitStatus result;
  if (WIFEXITED(status))
    result.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

// ---- Command -------------------------------------------------------------------

Command& Command::arg(std::string value) {
  arguments.push_back(std::move(value));
  return *this;
}

Command& Command::set_env(std::string name, std::string value) {
  environment[std::move(name)] = std::move(value);
  return *this;
}

Command& Command::remove_env(std::string name) {
  environment[std::move(name)] = std::nullopt;
  return *this;
}

// ---- Host variables ------------------------------------------------------------

std::vector<std::string> host_variables() {
  std::vector<std::string> names(fixed_host_variables.begin(), fixed_host_variables.end());
  std::vector<std::string> entries = system::environment_entries();
  bool inside_session = false;
  for (const std::string& entry : entries)
    if (entry_name(entry) == "CLAUDECODE")
      inside_session = true;
  if (!inside_session)
    return names;
  for (const std::string& entry : entries) {
    std::string_view name = entry_name(entry);
    if (!valid_utf8(name))
      continue;
    if (name == "AI_AGENT" || name.starts_with("CLAUDE") ||
        (name.starts_with("ANTHROPIC") && name != "ANTHROPIC_API_KEY"))
      names.emplace_back(name);
  }
  return names;
}

// ---- OwnedChild ----------------------------------------------------------------

std::expected<OwnedChild, StartError> OwnedChild::spawn(Command& command) {
  std::vector<std::string> engine_entries = system::environment_entries();

  // 1. Host variables: removed unless the command sets them itself, since the
  // caller's explicit setting wins.
  for (std::string& name : host_variables()) {
    auto own = command.environment.find(name);
    if (own == command.environment.end() || !own->second)
      command.environment[std::move(name)] = std::nullopt;
  }
  // 2. PATH led by the program's folder.
  lead_path_with_program_folder(command, engine_entries);

  // A program or folder whose text holds a NUL names no file: the kernel
  // would read another path, the part before the NUL.
  if (system::names_no_file(command.program))
    return std::unexpected(StartError{ENOENT, system::errno_error("execve", ENOENT)});
  if (command.folder && system::names_no_file(*command.folder))
    return std::unexpected(StartError{ENOENT, system::errno_error("chdir", ENOENT)});

  // 3. Standard streams, all piped. Every end is close-on-exec; the child
  // keeps only the copies it places on 0, 1 and 2.
  auto in = system::pipe2();
  if (!in)
    return std::unexpected(start_error(std::move(in).error()));
  auto out = system::pipe2();
  if (!out)
    return std::unexpected(start_error(std::move(out).error()));
  auto err = system::pipe2();
  if (!err)
    return std::unexpected(start_error(std::move(err).error()));

  std::vector<std::string> environment = child_environment(command, engine_entries);
  std::vector<std::string> candidates = program_candidates(command, environment);
  std::vector<std::string> argv_strings;
  argv_strings.push_back(command.program.native());
  argv_strings.insert(argv_strings.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv = null_terminated(argv_strings);
  std::vector<char*> envp = null_terminated(environment);
  std::vector<const char*> candidate_pointers;
  for (const std::string& candidate : candidates)
    candidate_pointers.push_back(candidate.c_str());
  std::string folder = command.folder ? command.folder->native() : std::string();

  // The agent leads a group of its own, killed whole by `terminate`. The
  // parent-death signal ends the agent with the engine, and the group's
  // watcher (which fork_exec places in the group before the agent runs) ends
  // everything the agent started in its group. A descendant that leaves the
  // group on purpose (setsid, as a daemon does) is beyond both: no process
  // group or parent-death signal reaches it.
  system::ChildSetup setup{
      .candidates = candidate_pointers,
      .argv = argv.data(),
      .envp = envp.data(),
      .folder = command.folder ? folder.c_str() : nullptr,
      .stdin_fd = in->read.get(),
      .stdout_fd = out->write.get(),
      .stderr_fd = err->write.get(),
      .new_process_group = true,
      .parent_death_signal = SIGKILL,
  };

  // 4. Start on the spawner thread, which outlives every child, together with
  // the watcher that ends the group when the engine ends.
  using Outcome = std::expected<system::Started, system::StartFailure>;
  std::promise<Outcome> started;
  std::future<Outcome> result = started.get_future();
  spawner().post([&setup, &started] {
    Result<int> line = life_line();
    if (!line) {
      started.set_value(std::unexpected(system::StartFailure{0, std::move(line).error()}));
      return;
    }
    setup.group_watch_fd = *line;
    setup.group_grace_ms = k_group_grace_ms;
    if (const std::string& watcher = watcher_program(); !watcher.empty())
      setup.watcher_program = watcher.c_str();
    started.set_value(system::fork_exec(setup));
  });
  Outcome child = result.get();
  if (!child)
    return std::unexpected(start_error(std::move(child).error()));
  if (child->pid <= 0)
    return std::unexpected(start_error(Error("child has no PID")));
  return OwnedChild(child->pid, child->watcher, std::move(in->write), std::move(out->read), std::move(err->read));
}

OwnedChild::OwnedChild(pid_t pid, pid_t watcher, system::Fd in, system::Fd out, system::Fd err)
    : m_pid(pid), m_watcher(watcher), m_stdin(std::move(in)), m_stdout(std::move(out)), m_stderr(std::move(err)) {}

OwnedChild::OwnedChild(OwnedChild&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)),
      m_watcher(std::exchange(other.m_watcher, 0)),
      m_status(std::move(other.m_status)),
      m_kill_on_drop(other.m_kill_on_drop),
      m_stdin(std::move(other.m_stdin)),
      m_stdout(std::move(other.m_stdout)),
      m_stderr(std::move(other.m_stderr)) {}

OwnedChild& OwnedChild::operator=(OwnedChild&& other) noexcept {
  if (this != &other) {
    drop();
    m_pid = std::exchange(other.m_pid, 0);
    m_watcher = std::exchange(other.m_watcher, 0);
    m_status = std::move(other.m_status);
    m_kill_on_drop = other.m_kill_on_drop;
    m_stdin = std::move(other.m_stdin);
    m_stdout = std::move(other.m_stdout);
    m_stderr = std::move(other.m_stderr);
  }
  return *this;
}

OwnedChild::~OwnedChild() { drop(); }

void OwnedChild::drop() {
  if (m_pid <= 0)
    return;
  terminate();
  if (!m_status) {
    // Nobody will wait for this child any more; the reaper does, so that it
    // leaves no zombie. It was just killed, so the wait is short.
    pid_t pid = m_pid;
    reaper().post([pid] { (void)system::waitpid(pid); });
  }
  if (m_watcher > 0) {
    // The group kill has ended the watcher already; the kill by its pid, safe
    // because only the reaper collects it, covers a watcher that never got
    // into the group.
    pid_t watcher = m_watcher;
    (void)system::kill(watcher, SIGKILL);
    reaper().post([watcher] { (void)system::waitpid(watcher); });
  }
  m_pid = 0;
  m_watcher = 0;
  m_stdin.reset();
  m_stdout.reset();
  m_stderr.reset();
}

void OwnedChild::terminate() {
  if (m_pid <= 0)
    return;
  // The group first: everything the agent started dies with it. The group
  // may be gone already, which is fine.
  (void)system::kill(-m_pid, SIGKILL);
  // The child itself only while it is not collected: afterwards its pid may
  // belong to another process.
  if (!m_status && m_kill_on_drop && system::kill(m_pid, SIGKILL))
    m_kill_on_drop = false;
}

Result<ExitStatus> OwnedChild::wait() {
  if (m_status)
    return *m_status;
  if (m_pid <= 0)
    return failure("wait: the child is not owned");
  auto waited = system::waitpid(m_pid);
  if (!waited)
    return std::unexpected(std::move(waited).error());
  m_status = exit_status(waited->status);
  return *m_status;
}

Result<std::optional<ExitStatus>> OwnedChild::try_wait() {
  if (m_status)
    return m_status;
  if (m_pid <= 0)
    return failure("wait: the child is not owned");
  auto waited = system::waitpid(m_pid, WNOHANG);
  if (!waited)
    return std::unexpected(std::move(waited).error());
  if (waited->pid == 0)
    return std::optional<ExitStatus>();
  m_status = exit_status(waited->status);
  return m_status;
}

// ---- held ----------------------------------------------------------------------

bool held(const StartError& error, const Command& command) {
  switch (error.error_number) {
    case EBUSY:
    case ETXTBSY:
    case EINTR:
      return true;
    case EACCES:
    case EPERM:
      break;
    default:
      return false;
  }
  // Permission denied right after the file changed usually means an update
  // is still writing it.
  auto modified = system::modification_time(command.program);
  if (!modified)
    return false;
  auto since_epoch = std::chrono::seconds(modified->tv_sec) + std::chrono::nanoseconds(modified->tv_nsec);
  std::chrono::system_clock::time_point changed(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
  auto now = std::chrono::system_clock::now();
  return changed <= now && now - changed < std::chrono::seconds(60);
}

}  // namespace engine::process
