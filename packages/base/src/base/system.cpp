// POSIX wrappers.
#include "base/system.h"
#include "base/private_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <fmt/format.h>

namespace base::system {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

Error errno_error(std::string_view call, int error_number) {
  return Error(fmt::format("{}: {}", call, std::strerror(error_number)));
}

bool names_no_file(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

namespace {

Result<std::filesystem::file_status> checked_status(const std::filesystem::path& path, bool follow) {
  if (names_no_file(path))
    return std::filesystem::file_status(std::filesystem::file_type::not_found);
  std::error_code error;
  std::filesystem::file_status found =
      follow ? std::filesystem::status(path, error) : std::filesystem::symlink_status(path, error);
  if (found.type() == std::filesystem::file_type::not_found)
    return found;
  if (error)
    return std::unexpected(errno_error(follow ? "stat" : "lstat", error.value()));
  return found;
}

}  // namespace

Result<std::filesystem::file_status> status(const std::filesystem::path& path) { return checked_status(path, true); }

Result<std::filesystem::file_status> symlink_status(const std::filesystem::path& path) {
  return checked_status(path, false);
}

Result<Fd> open(const std::filesystem::path& path, int flags, mode_t mode) {
  if (names_no_file(path))
    return std::unexpected(errno_error("open", ENOENT));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return std::unexpected(errno_error("open", errno));
  return Fd(fd);
}

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_error("write", errno));
    }
    if (written == 0)
      return failure("write: no bytes were accepted");
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::string> read_all(int fd) {
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_error("read", errno));
    }
    if (got == 0)
      return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (names_no_file(from) || names_no_file(to))
    return std::unexpected(errno_error("rename", ENOENT));
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(errno_error("rename", errno));
  return {};
}

Result<void> unlink(const std::filesystem::path& path) {
  if (names_no_file(path))
    return std::unexpected(errno_error("unlink", ENOENT));
  if (::unlink(path.c_str()) != 0)
    return std::unexpected(errno_error("unlink", errno));
  return {};
}

Result<std::uint64_t> file_size(const std::filesystem::path& path) {
  if (names_no_file(path))
    return std::unexpected(errno_error("stat", ENOENT));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(errno_error("stat", errno));
  return static_cast<std::uint64_t>(info.st_size);
}

Result<void> create_directories(const std::filesystem::path& path) {
  if (names_no_file(path))
    return failure(fmt::format("mkdir {}: {}", path.string(), std::strerror(ENOENT)));
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return failure(fmt::format("mkdir {}: {}", path.string(), error.message()));
  return {};
}

Result<void> create_private_directories(const std::filesystem::path& path) {
  // Parents first, so each folder is made by this call with the owner-only
  // mode rather than by a helper with 0777.
  std::filesystem::path partial;
  for (const auto& component : path) {
    partial /= component;
    if (component.empty() || partial == partial.root_path())
      continue;
    if (::mkdir(partial.c_str(), 0700) == 0)
      continue;
    const int error_number = errno;
    struct stat status {};
    if (error_number == EEXIST && ::stat(partial.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
      continue;
    return failure(std::generic_category().message(error_number == EEXIST ? ENOTDIR : error_number));
  }
  return {};
}

Result<std::filesystem::path> mkdtemp(const std::filesystem::path& name_template) {
  std::string name = name_template.native();
  if (::mkdtemp(name.data()) == nullptr)
    return std::unexpected(errno_error("mkdtemp", errno));
  return std::filesystem::path(std::move(name));
}

Result<void> pthread_setschedparam(int policy, int priority) {
  sched_param parameters{};
  parameters.sched_priority = priority;
  // Returns the error number instead of setting errno.
  if (int error = ::pthread_setschedparam(::pthread_self(), policy, &parameters); error != 0)
    return std::unexpected(errno_error("pthread_setschedparam", error));
  return {};
}

Result<std::size_t> read(int fd, std::span<char> buffer) {
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return std::unexpected(errno_error("read", errno));
  }
}

Result<std::optional<off_t>> seek_data(int fd, off_t from) {
  off_t at = ::lseek(fd, from, SEEK_DATA);
  if (at >= 0)
    return std::optional<off_t>(at);
  if (errno == ENXIO)
    return std::optional<off_t>();
  return std::unexpected(errno_error("lseek", errno));
}

Result<Pipe> pipe2(int flags) {
  int fds[2];
  if (::pipe2(fds, flags | O_CLOEXEC) != 0)
    return std::unexpected(errno_error("pipe2", errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

Result<void> dup2(int from, int to) {
  int result;
  do {
    result = ::dup2(from, to);
  } while (result < 0 && errno == EINTR);
  if (result < 0)
    return std::unexpected(errno_error("dup2", errno));
  return {};
}

Result<int> poll(std::span<pollfd> fds, int timeout_ms) {
  for (;;) {
    int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready >= 0)
      return ready;
    if (errno != EINTR)
      return std::unexpected(errno_error("poll", errno));
  }
}

Result<pid_t> fork() {
  pid_t pid = ::fork();
  if (pid < 0)
    return std::unexpected(errno_error("fork", errno));
  return pid;
}

Result<void> execve(const std::filesystem::path& program, char* const argv[], char* const envp[]) {
  if (names_no_file(program))
    return std::unexpected(errno_error("execve", ENOENT));
  ::execve(program.c_str(), argv, envp);
  return std::unexpected(errno_error("execve", errno));
}

Result<WaitStatus> waitpid(pid_t pid, int options) {
  for (;;) {
    int status = 0;
    pid_t ended = ::waitpid(pid, &status, options);
    if (ended >= 0)
      return WaitStatus{ended, status};
    if (errno != EINTR)
      return std::unexpected(errno_error("waitpid", errno));
  }
}

Result<void> signal(int signal_number, sighandler_t handler) {
  if (::signal(signal_number, handler) == SIG_ERR)
    return std::unexpected(errno_error("signal", errno));
  return {};
}

Result<Fd> socket(int domain, int type, int protocol) {
  int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (fd < 0)
    return std::unexpected(errno_error("socket", errno));
  return Fd(fd);
}

Result<void> connect(int fd, const sockaddr* address, socklen_t length) {
  // Not retried on EINTR: the connection goes on in the background then, and
  // a second call would report EALREADY.
  if (::connect(fd, address, length) != 0)
    return std::unexpected(errno_error("connect", errno));
  return {};
}

Result<void> setenv(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0)
    return std::unexpected(errno_error("setenv", errno));
  return {};
}

Result<void> unsetenv(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0)
    return std::unexpected(errno_error("unsetenv", errno));
  return {};
}

Result<std::tm> localtime_r(std::time_t time) {
  // localtime_r, unlike localtime, need not look at TZ again; tzset makes it.
  ::tzset();
  std::tm fields{};
  if (::localtime_r(&time, &fields) == nullptr)
    return std::unexpected(errno_error("localtime_r", errno));
  return fields;
}

// The kernel's random device, for a system without the getrandom call.
static Result<void> read_random_device(std::span<std::byte> out) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(errno_error("open /dev/urandom", errno));
  Fd device(fd);
  while (!out.empty()) {
    ssize_t got = ::read(device.get(), out.data(), out.size());
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_error("read /dev/urandom", errno));
    }
    if (got == 0)
      return std::unexpected(Error("read /dev/urandom: the device gave no bytes"));
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

Result<void> getrandom(std::span<std::byte> out) {
  while (!out.empty()) {
    ssize_t got = ::getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      if (errno == ENOSYS)
        return read_random_device(out);
      return std::unexpected(errno_error("getrandom", errno));
    }
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

pid_t getpid() { return ::getpid(); }

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

Result<void> kill(pid_t pid, int signal_number) {
  if (::kill(pid, signal_number) != 0)
    return std::unexpected(errno_error("kill", errno));
  return {};
}

Result<Fd> pidfd_open(pid_t pid) {
  // Through syscall(): Debian 12's <sys/pidfd.h> declares its wrapper
  // without C linkage.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0)
    return std::unexpected(errno_error("pidfd_open", errno));
  return Fd(fd);
}

Result<struct timespec> modification_time(const std::filesystem::path& path) {
  if (names_no_file(path))
    return std::unexpected(errno_error("stat", ENOENT));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(errno_error("stat", errno));
  return info.st_mtim;
}

Result<Fd> openat(int folder, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return std::unexpected(errno_error("openat", errno));
  return Fd(fd);
}

Result<struct stat> fstatat(int folder, const char* name, int flags) {
  struct stat info {};
  if (::fstatat(folder, name, &info, flags) != 0)
    return std::unexpected(errno_error("fstatat", errno));
  return info;
}

Result<void> unlinkat(int folder, const char* name, int flags) {
  if (::unlinkat(folder, name, flags) != 0)
    return std::unexpected(errno_error("unlinkat", errno));
  return {};
}

Result<struct stat> fstat(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::unexpected(errno_error("fstat", errno));
  return info;
}

Result<void> fsync(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return std::unexpected(errno_error("fsync", errno));
  return {};
}

Result<void> flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0)
    return std::unexpected(errno_error("flock", errno));
  return {};
}

Result<Directory> Directory::adopt(Fd fd) {
  DIR* stream = ::fdopendir(fd.get());
  if (stream == nullptr)
    return std::unexpected(errno_error("fdopendir", errno));
  fd.release();
  return Directory(stream);
}

Result<Directory> Directory::open(const std::filesystem::path& path, int flags) {
  Fd fd = TRY(system::open(path, flags | O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* stream = ::fdopendir(fd.get());
  if (stream == nullptr)
    return std::unexpected(errno_error("fdopendir", errno));
  // The stream owns the descriptor from here on and closes it with itself.
  fd.release();
  return Directory(stream);
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (m_stream != nullptr)
      ::closedir(m_stream);
    m_stream = std::exchange(other.m_stream, nullptr);
  }
  return *this;
}

Directory::~Directory() {
  if (m_stream != nullptr)
    ::closedir(m_stream);
}

int Directory::fd() const { return ::dirfd(m_stream); }

Result<void> Directory::read_all(std::vector<DirectoryEntry>& out) {
  for (;;) {
    // readdir tells the end from an error only through errno.
    errno = 0;
    const dirent* entry = ::readdir(m_stream);
    if (entry == nullptr) {
      if (errno != 0)
        return std::unexpected(errno_error("readdir", errno));
      return {};
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
      continue;
    out.push_back(DirectoryEntry{std::string(name), entry->d_type});
  }
}

Result<struct timespec> clock_getres(clockid_t clock) {
  struct timespec resolution {};
  if (::clock_getres(clock, &resolution) != 0)
    return std::unexpected(errno_error("clock_getres", errno));
  return resolution;
}

namespace {

// Which step of the child's set-up failed; the child reports it with errno.
enum class ChildStep : int { SignalMask, Signal, ProcessGroup, ParentDeath, Dup, Folder, Exec, Session, Terminal };

// The descriptors that tie a child to the watcher of its group.
struct Gate {
  int read = -1;
  int write = -1;
};

const char* child_step_call(ChildStep step) {
  switch (step) {
    case ChildStep::SignalMask:
      return "sigprocmask";
    case ChildStep::Signal:
      return "sigaction";
    case ChildStep::ProcessGroup:
      return "setpgid";
    case ChildStep::ParentDeath:
      return "prctl";
    case ChildStep::Dup:
      return "dup2";
    case ChildStep::Folder:
      return "chdir";
    case ChildStep::Exec:
      return "execve";
    case ChildStep::Session:
      return "setsid";
    case ChildStep::Terminal:
      return "ioctl(TIOCSCTTY)";
  }
  return "start";
}

// Sends the failed step and errno to the parent, then ends the child without
// running the parent's exit handlers. Async-signal-safe.
[[noreturn]] void child_fail(int report_fd, ChildStep step, int error_number) {
  int message[2] = {static_cast<int>(step), error_number};
  ssize_t ignored = ::write(report_fd, message, sizeof message);
  (void)ignored;
  ::_exit(127);
}

// Puts `fd` onto `target`. A descriptor already in place only loses its
// close-on-exec flag, since dup2 onto itself would leave that flag set.
bool child_place(int fd, int target) {
  if (fd == target) {
    int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  }
  int result;
  do {
    result = ::dup2(fd, target);
  } while (result < 0 && errno == EINTR);
  return result >= 0;
}

// The child's side of fork_exec. Only async-signal-safe calls: the parent may
// have other threads, whose locks the child inherits held. It writes nothing
// to memory but its own stack and errno, since without a watcher it runs in
// the parent's memory until its exec.
[[noreturn]] void run_child(const ChildSetup& setup, int report_fd, pid_t parent, Gate gate) {
  // Every signal at its default before any is let through: an ignored signal
  // survives exec, and the caller may ignore several (the engine SIGPIPE, a
  // program started as a shell's background job SIGINT and SIGQUIT, one
  // under nohup SIGHUP), which a shell, an agent or a tool must not inherit:
  // Ctrl+C in a terminal would then end nothing. A caught signal would be
  // reset by the exec itself, but until then this child may run in the
  // caller's memory, where the caller's handler must not run. The caller
  // holds every signal back across the fork, so none arrives before this.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  for (int number = 1; number < NSIG; ++number) {
    if (number == SIGKILL || number == SIGSTOP)
      continue;
    struct sigaction current {};
    // The C library keeps a few real-time signals to itself and refuses them.
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_DFL)
      continue;
    if (::sigaction(number, &default_action, nullptr) != 0)
      child_fail(report_fd, ChildStep::Signal, errno);
  }
  // The forking thread may block signals; a program must start with none blocked.
  sigset_t none;
  ::sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
    child_fail(report_fd, ChildStep::SignalMask, errno);
  if (setup.new_session) {
    if (::setsid() < 0)
      child_fail(report_fd, ChildStep::Session, errno);
    if (setup.controlling_terminal >= 0 && ::ioctl(setup.controlling_terminal, TIOCSCTTY, 0) != 0)
      child_fail(report_fd, ChildStep::Terminal, errno);
  } else if (setup.new_process_group && ::setpgid(0, 0) != 0) {
    child_fail(report_fd, ChildStep::ProcessGroup, errno);
  }
  if (setup.parent_death_signal != 0) {
    if (::prctl(PR_SET_PDEATHSIG, setup.parent_death_signal) != 0)
      child_fail(report_fd, ChildStep::ParentDeath, errno);
    // The parent may have died before the request took effect.
    if (::getppid() != parent)
      ::_exit(127);
  }
  // With a watcher, the program starts only once the watcher is in the
  // group, so that nothing the program starts can escape it. An end of file
  // instead of the go-ahead means the parent gave up or died: leave quietly.
  if (gate.read >= 0) {
    ::close(gate.write);
    char go = 0;
    ssize_t got;
    do {
      got = ::read(gate.read, &go, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1)
      ::_exit(127);
  }
  // The report pipe could sit on 0, 1 or 2 only if those were closed; the
  // engine keeps them open, so placing the streams cannot overwrite it.
  if (!child_place(setup.stdin_fd, 0) || !child_place(setup.stdout_fd, 1) ||
      !child_place(setup.stderr_fd, 2))
    child_fail(report_fd, ChildStep::Dup, errno);
  if (setup.folder != nullptr && ::chdir(setup.folder) != 0)
    child_fail(report_fd, ChildStep::Folder, errno);
  // As a shell's path search: a candidate that is missing moves on to the
  // next; permission denied is remembered so it wins over a later "missing".
  int error_number = ENOENT;
  bool denied = false;
  for (const char* candidate : setup.candidates) {
    ::execve(candidate, setup.argv, setup.envp);
    int failed = errno;
    if (failed == EACCES)
      denied = true;
    else if (failed != ENOENT && failed != ENOTDIR)
      child_fail(report_fd, ChildStep::Exec, failed);
    error_number = failed;
  }
  child_fail(report_fd, ChildStep::Exec, denied ? EACCES : error_number);
}

// Closes every descriptor but `keep`. close_range needs Linux 5.9; before
// that, each descriptor up to `limit` is closed one by one.
void close_all_but(int keep, int limit) {
  bool closed = (keep == 0 || ::close_range(0, static_cast<unsigned>(keep) - 1, 0) == 0) &&
                ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0;
  if (closed)
    return;
  for (int fd = 0; fd < limit; ++fd)
    if (fd != keep)
      ::close(fd);
}

// The watcher of a child's process group: a forked copy of the caller that
// never executes a program, so only async-signal-safe calls, like the child.
// It waits for the end of file on `watch_fd`, which comes when every write end
// has closed, that is when the caller has ended, and then ends the group it
// is a member of, itself last.
// The command line of the watcher's own small program, made before the fork.
struct WatcherExec {
  const char* program = nullptr;
  char group[24] = {};
  char grace[24] = {};
  // Set when the watcher runs in the caller's memory (vfork): it may only
  // execute its program, and marks here that it could not, before it ends.
  volatile bool* exec_failed = nullptr;
};

[[noreturn]] void run_watcher(pid_t group, int watch_fd, int fd_limit, int grace_ms, WatcherExec& exec) {
  // First of all: the watcher must hold no end of the child's pipes, of the
  // engine's standard streams or of any other pipe, or their readers would
  // wait for it.
  close_all_but(watch_fd, fd_limit);
  // Named so that ps tells it from the engine. The raw system call: a
  // sanitizer's prctl would take a lock that another thread of the parent
  // may have held at the fork.
  (void)::syscall(SYS_prctl, PR_SET_NAME, "agent-watcher", 0, 0, 0);
  // The parent makes the same call, whichever comes first; failing, the group
  // is gone already and there is nothing to watch.
  if (::setpgid(0, group) != 0)
    ::_exit(0);
  // Signals sent to the whole group, by the agent or by a terminal, must not
  // end the watcher; only SIGKILL does (and SIGSTOP pauses it). Faults keep
  // their default.
  for (int number = 1; number < NSIG; ++number) {
    switch (number) {
      case SIGKILL:
      case SIGSTOP:
      case SIGSEGV:
      case SIGBUS:
      case SIGFPE:
      case SIGILL:
      case SIGTRAP:
      case SIGSYS:
      case SIGABRT:
        continue;
      default:
        (void)::signal(number, SIG_IGN);
    }
  }
  sigset_t none;
  ::sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The group and the ignored signals are set already and survive the exec;
  // the small program only waits and ends the group. The life line goes on
  // its standard input, without close-on-exec.
  if (exec.program != nullptr) {
    bool placed = watch_fd == 0 ? child_place(0, 0) : ::dup2(watch_fd, 0) == 0;
    if (placed) {
      char* argv[] = {const_cast<char*>("agent-watcher"), exec.group, exec.grace, nullptr};
      char* envp[] = {nullptr};
      ::execve(exec.program, argv, envp);
      // Not executable: this copy watches instead, on the same line.
      if (watch_fd != 0)
        ::close(0);
    }
    // Borrowing the caller's memory, which waits for the exec, this process
    // cannot be the watcher: the caller makes a copy of its own instead.
    if (exec.exec_failed != nullptr) {
      *exec.exec_failed = true;
      ::_exit(0);
    }
  }
  // Nothing is ever written to the pipe; a read returns only at its end.
  for (;;) {
    char byte;
    ssize_t got = ::read(watch_fd, &byte, 1);
    if (got == 0)
      break;
    if (got < 0 && errno != EINTR)
      ::_exit(0);
  }
  // A polite request first, so that a dev server can clean up; then the end
  // for whatever ignored it, the watcher included. The group is named, not
  // taken as the caller's own, and while the watcher is in it its id cannot
  // pass to another group.
  (void)::kill(-group, SIGTERM);
  timespec left{grace_ms / 1000, static_cast<long>(grace_ms % 1000) * 1'000'000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  (void)::kill(-group, SIGKILL);
  ::_exit(0);
}

// Starts the watcher of `group`; its pid, or -1 with errno. A copy of a
// large process costs a copy of its page tables, made only to be thrown
// away by the exec: a watcher that executes its own small program borrows
// the caller's memory until then (the calling thread waits), and only one
// that must stay a copy is forked.
pid_t start_watcher(pid_t group, int watch_fd, int fd_limit, int grace_ms, WatcherExec& exec) {
  if (exec.program != nullptr) {
    volatile bool exec_failed = false;
    exec.exec_failed = &exec_failed;
    const pid_t borrowed = ::vfork();
    if (borrowed == 0)
      run_watcher(group, watch_fd, fd_limit, grace_ms, exec);
    exec.exec_failed = nullptr;
    if (borrowed < 0 || !exec_failed)
      return borrowed;
    int status = 0;
    while (::waitpid(borrowed, &status, 0) < 0 && errno == EINTR) {
    }
  }
  const pid_t copy = ::fork();
  if (copy == 0)
    run_watcher(group, watch_fd, fd_limit, grace_ms, exec);
  return copy;
}

// Kills and collects a child that was not handed out.
void abandon(pid_t pid) {
  (void)::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The highest number of descriptors the process may hold, for close_all_but.
int descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1 << 20)
    return 1 << 20;
  return static_cast<int>(limit.rlim_cur);
}

// The fork or vfork and the child's side, in a frame of their own: after a
// vfork the child runs on this thread's stack until its exec, so nothing of
// the caller's may live in registers the child could overwrite (the
// optimiser would otherwise keep the caller's values there).
[[gnu::noinline]] pid_t spawn_child(const ChildSetup& setup, int report_fd, pid_t parent, Gate gate, bool copy) {
  pid_t pid = copy ? ::fork() : ::vfork();
  if (pid == 0)
    run_child(setup, report_fd, parent, gate);
  return pid;
}

// Holds every signal back on the calling thread while alive: a child that
// shares this process's memory must not run one of its handlers before it
// has set them to their defaults, and lets them through itself.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    m_held = ::pthread_sigmask(SIG_SETMASK, &all, &m_previous) == 0;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() {
    if (m_held)
      (void)::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }

 private:
  sigset_t m_previous{};
  bool m_held = false;
};

}  // namespace

std::expected<Started, StartFailure> fork_exec(const ChildSetup& setup) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int failed = errno;
    return std::unexpected(StartFailure{failed, errno_error("pipe2", failed)});
  }
  Fd report_read(report[0]);
  Fd report_write(report[1]);
  const bool watched = setup.new_process_group && setup.group_watch_fd >= 0;
  Fd gate_read;
  Fd gate_write;
  if (watched) {
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
      int failed = errno;
      return std::unexpected(StartFailure{failed, errno_error("pipe2", failed)});
    }
    gate_read = Fd(gate[0]);
    gate_write = Fd(gate[1]);
  }
  const int fd_limit = watched ? descriptor_limit() : 0;
  pid_t parent = ::getpid();
  // A child without a watcher waits for nothing of ours before its exec, so
  // it borrows this process's memory until then (this thread waits) rather
  // than copying its page tables to throw them away; one with a watcher
  // waits at the gate for this thread's go-ahead, so it must be a copy.
  pid_t pid;
  int failed = 0;
  {
    const SignalsHeld held;
    pid = spawn_child(setup, report_write.get(), parent, Gate{gate_read.get(), gate_write.get()}, watched);
    failed = errno;
  }
  if (pid < 0)
    return std::unexpected(StartFailure{failed, errno_error(watched ? "fork" : "vfork", failed)});
  Started started{pid, 0};
  if (watched) {
    // The group exists from here on, whichever of the two gets to it first,
    // so that the watcher can join it at once.
    (void)::setpgid(pid, pid);
    WatcherExec exec;
    exec.program = setup.watcher_program;
    std::snprintf(exec.group, sizeof exec.group, "%d", static_cast<int>(pid));
    std::snprintf(exec.grace, sizeof exec.grace, "%d", setup.group_grace_ms);
    pid_t watcher;
    {
      const SignalsHeld held;
      watcher = start_watcher(pid, setup.group_watch_fd, fd_limit, setup.group_grace_ms, exec);
      failed = errno;
    }
    if (watcher < 0) {
      abandon(pid);
      return std::unexpected(StartFailure{failed, errno_error("fork", failed)});
    }
    started.watcher = watcher;
    // A watcher that has executed its program already is in the group: it
    // joined before the exec, after which the call fails with EACCES.
    if (::setpgid(watcher, pid) != 0 && !(errno == EACCES && ::getpgid(watcher) == pid)) {
      failed = errno;
      abandon(watcher);
      abandon(pid);
      return std::unexpected(StartFailure{failed, errno_error("setpgid", failed)});
    }
    // The go-ahead. The parent still holds the gate's read end, so the write
    // cannot meet a pipe without readers even when the child died already.
    char go = 1;
    ssize_t written;
    do {
      written = ::write(gate_write.get(), &go, 1);
    } while (written < 0 && errno == EINTR);
    gate_write.reset();
    gate_read.reset();
  }
  report_write.reset();
  // The report pipe closes on exec without a word, or carries the failure.
  int message[2] = {0, 0};
  std::size_t got = 0;
  while (got < sizeof message) {
    ssize_t part = ::read(report_read.get(), reinterpret_cast<char*>(message) + got, sizeof message - got);
    if (part < 0 && errno == EINTR)
      continue;
    if (part <= 0)
      break;
    got += static_cast<std::size_t>(part);
  }
  if (got == 0)
    return started;
  // The child ends right after its report; collect it so no zombie remains.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (started.watcher > 0)
    abandon(started.watcher);
  if (got < sizeof message)
    return std::unexpected(StartFailure{0, Error("start: the child ended before it reported")});
  const char* call = child_step_call(static_cast<ChildStep>(message[0]));
  return std::unexpected(StartFailure{message[1], errno_error(call, message[1])});
}

}  // namespace base::system
