// POSIX wrappers.
#include "base/system.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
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

Result<Fd> open(const std::filesystem::path& path, int flags, mode_t mode) {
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
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(errno_error("rename", errno));
  return {};
}

Result<void> unlink(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0)
    return std::unexpected(errno_error("unlink", errno));
  return {};
}

Result<std::uint64_t> file_size(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(errno_error("stat", errno));
  return static_cast<std::uint64_t>(info.st_size);
}

Result<void> create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return failure(fmt::format("mkdir {}: {}", path.string(), error.message()));
  return {};
}

Result<std::filesystem::path> mkdtemp(const std::filesystem::path& name_template) {
  std::string name = name_template.native();
  if (::mkdtemp(name.data()) == nullptr)
    return std::unexpected(errno_error("mkdtemp", errno));
  return std::filesystem::path(std::move(name));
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

Result<void> getrandom(std::span<std::byte> out) {
  while (!out.empty()) {
    ssize_t got = ::getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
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

Result<struct timespec> modification_time(const std::filesystem::path& path) {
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
enum class ChildStep : int { SignalMask, Signal, ProcessGroup, ParentDeath, Dup, Folder, Exec };

const char* child_step_call(ChildStep step) {
  switch (step) {
    case ChildStep::SignalMask:
      return "sigprocmask";
    case ChildStep::Signal:
      return "signal";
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
// have other threads, whose locks the child inherits held.
[[noreturn]] void run_child(const ChildSetup& setup, int report_fd, pid_t parent) {
  // The forking thread may block signals; a program must start with none blocked.
  sigset_t none;
  ::sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
    child_fail(report_fd, ChildStep::SignalMask, errno);
  // The engine ignores SIGPIPE for itself; an ignored signal survives exec,
  // and programs expect to die on a broken pipe.
  if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR)
    child_fail(report_fd, ChildStep::Signal, errno);
  if (setup.new_process_group && ::setpgid(0, 0) != 0)
    child_fail(report_fd, ChildStep::ProcessGroup, errno);
  if (setup.parent_death_signal != 0) {
    if (::prctl(PR_SET_PDEATHSIG, setup.parent_death_signal) != 0)
      child_fail(report_fd, ChildStep::ParentDeath, errno);
    // The parent may have died before the request took effect.
    if (::getppid() != parent)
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

}  // namespace

std::expected<pid_t, StartFailure> fork_exec(const ChildSetup& setup) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int failed = errno;
    return std::unexpected(StartFailure{failed, errno_error("pipe2", failed)});
  }
  Fd report_read(report[0]);
  Fd report_write(report[1]);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int failed = errno;
    return std::unexpected(StartFailure{failed, errno_error("fork", failed)});
  }
  if (pid == 0)
    run_child(setup, report_write.get(), parent);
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
    return pid;
  // The child ends right after its report; collect it so no zombie remains.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got < sizeof message)
    return std::unexpected(StartFailure{0, Error("start: the child ended before it reported")});
  const char* call = child_step_call(static_cast<ChildStep>(message[0]));
  return std::unexpected(StartFailure{message[1], errno_error(call, message[1])});
}

}  // namespace base::system
