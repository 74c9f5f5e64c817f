// POSIX wrappers.
#include "engine/base/system.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

namespace engine::system {

// The descriptor held before is closed first, and `other` is left with -1 so that its destructor
// closes nothing. Without the self-test, assigning an object to itself would close its own
// descriptor.
Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

Fd::~Fd() { reset(); }

// -1 stands for no descriptor. Setting it after the close makes a second reset, or the destructor,
// do nothing rather than close a number that may since belong to another file.
void Fd::reset() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

Error errno_error(std::string_view call, int error_number) {
  return Error(fmt::format("{}: {}", call, std::strerror(error_number)));
}

// O_CLOEXEC is added to whatever flags the caller gives, so the descriptor does not leak into a
// program started by execve. `mode` counts only when the flags can create a file.
Result<Fd> open(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return std::unexpected(errno_error("open", errno));
  return Fd(fd);
}

// write may accept only part of the data, so the loop drops what was taken and offers the rest.
// After an error, an earlier part may already have been written.
Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_error("write", errno));
    }
    // Zero bytes accepted for non-empty data would make the loop spin forever, so it is reported
    // as a failure.
    if (written == 0)
      return failure("write: no bytes were accepted");
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Reads until end of file with no bound on size. On a pipe that means waiting until every write
// end is closed. An error discards what was read so far.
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

// An existing file at `to` is replaced in one step. The kernel refuses a rename across file
// systems.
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

// stat follows symbolic links, so this is the size of the target and not of the link.
Result<std::uint64_t> file_size(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::unexpected(errno_error("stat", errno));
  return static_cast<std::uint64_t>(info.st_size);
}

// The error_code overload reports failure without throwing. Directories that exist already are not
// an error.
Result<void> create_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return failure(fmt::format("mkdir {}: {}", path.string(), error.message()));
  return {};
}

// The C call overwrites the trailing XXXXXX of the template in place, so it works on a copy, which
// then holds the real name.
Result<std::filesystem::path> mkdtemp(const std::filesystem::path& name_template) {
  std::string name = name_template.native();
  if (::mkdtemp(name.data()) == nullptr)
    return std::unexpected(errno_error("mkdtemp", errno));
  return std::filesystem::path(std::move(name));
}

// One read, which may return less than the buffer holds. Zero means end of file, or an empty
// buffer.
Result<std::size_t> read(int fd, std::span<char> buffer) {
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return std::unexpected(errno_error("read", errno));
  }
}

// fds[0] is the read end and fds[1] the write end. Each goes into an Fd at once, so both are
// closed when the Pipe goes away.
Result<Pipe> pipe2(int flags) {
  int fds[2];
  if (::pipe2(fds, flags | O_CLOEXEC) != 0)
    return std::unexpected(errno_error("pipe2", errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Unless the two numbers are equal, the copy at `to` lacks the close-on-exec flag that open and
// pipe2 set here. That lets a descriptor survive execve.
Result<void> dup2(int from, int to) {
  int result;
  do {
    result = ::dup2(from, to);
  } while (result < 0 && errno == EINTR);
  if (result < 0)
    return std::unexpected(errno_error("dup2", errno));
  return {};
}

// Returns how many entries have events, or 0 when the timeout passed first.
Result<int> poll(std::span<pollfd> fds, int timeout_ms) {
  for (;;) {
    int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready >= 0)
      return ready;
    if (errno != EINTR)
      return std::unexpected(errno_error("poll", errno));
  }
}

// On success it returns in both processes: 0 in the child, the child's id in the parent.
Result<pid_t> fork() {
  pid_t pid = ::fork();
  if (pid < 0)
    return std::unexpected(errno_error("fork", errno));
  return pid;
}

Result<void> execve(const std::filesystem::path& program, char* const argv[], char* const envp[]) {
  ::execve(program.c_str(), argv, envp);
  // A successful execve never returns, so reaching this line already means failure.
  return std::unexpected(errno_error("execve", errno));
}

// With WNOHANG an id of 0 means that no child has changed state yet, and the status then says
// nothing.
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

// The 1 makes setenv replace a value that is already there.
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

// The kernel may deliver fewer bytes than asked, so the loop goes on with the unfilled rest. An
// empty span succeeds without a call.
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

}  // namespace engine::system
