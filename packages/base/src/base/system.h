// The one wrapper layer over the POSIX calls that the engine uses. Each call
// keeps its name, returns a Result, and its error names the call.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "base/result.h"

namespace base::system {

// An owned file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release() { return std::exchange(m_fd, -1); }
  void reset();

 private:
  int m_fd = -1;
};

// The message of the last failed call: "<call>: <strerror(errno)>".
Error errno_error(std::string_view call, int error_number);

// Paths and NUL bytes: the kernel reads a path only up to its first NUL byte,
// so "<project>\0/../../etc" would name <project>. A path that holds a NUL
// names no file: every call here that takes a path treats it as a path that
// does not exist (ENOENT), and the checks of paths from outside (folders,
// attachments, accounts) go through `status` and `symlink_status`.
bool names_no_file(const std::filesystem::path& path);

// What `path` names, links followed (`status`) or not (`symlink_status`): its
// type and permissions; std::filesystem::file_type::not_found when nothing is
// there, which is not an error. Other failures (a folder that cannot be
// searched, a loop of links) are errors.
Result<std::filesystem::file_status> status(const std::filesystem::path& path);
Result<std::filesystem::file_status> symlink_status(const std::filesystem::path& path);

Result<Fd> open(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Writes all of `data`, retrying short writes and EINTR.
Result<void> write_all(int fd, std::string_view data);

// Reads everything up to end of file.
Result<std::string> read_all(int fd);

Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> unlink(const std::filesystem::path& path);

// Size of a regular file; the error of stat otherwise.
Result<std::uint64_t> file_size(const std::filesystem::path& path);

// Creates `path` and every missing parent (mode 0777 before the umask).
Result<void> create_directories(const std::filesystem::path& path);

// Creates a new folder from `name_template`, whose last six characters must be
// "XXXXXX", and returns its path.
Result<std::filesystem::path> mkdtemp(const std::filesystem::path& name_template);

// One read of at most `buffer.size()` bytes, retrying EINTR; 0 means end of file.
Result<std::size_t> read(int fd, std::span<char> buffer);

// Moves the file offset to the first byte at or after `from` that the file
// system holds data for (lseek with SEEK_DATA) and returns it: a hole of a
// sparse file is passed over unread. Nothing when only a hole follows, up to
// the end. A file system that cannot tell holes counts every byte as data.
Result<std::optional<off_t>> seek_data(int fd, off_t from);

// Both ends of a new pipe. O_CLOEXEC is always added, so a child keeps only the
// ends that it dup2s onto its standard streams.
struct Pipe {
  Fd read;
  Fd write;
};
Result<Pipe> pipe2(int flags = 0);

Result<void> dup2(int from, int to);

// Waits for events on `fds`, retrying EINTR; returns how many have events.
Result<int> poll(std::span<pollfd> fds, int timeout_ms);

// A socket with close-on-exec set.
Result<Fd> socket(int domain, int type, int protocol);

// Connects the socket; an interrupted connect is an error (EINTR).
Result<void> connect(int fd, const sockaddr* address, socklen_t length);

// In the child the result is 0, in the parent the child's process id.
Result<pid_t> fork();

// Returns only when the program could not be started.
Result<void> execve(const std::filesystem::path& program, char* const argv[], char* const envp[]);

struct WaitStatus {
  pid_t pid = 0;
  int status = 0;  // as from waitpid: read it with WIFEXITED and the other macros
};
// Retries EINTR. With WNOHANG a child that has not ended gives pid 0.
Result<WaitStatus> waitpid(pid_t pid, int options = 0);

// Sets the disposition of `signal_number` (SIG_IGN, SIG_DFL or a handler).
Result<void> signal(int signal_number, sighandler_t handler);

// Environment changes. Values are raw bytes; neither may contain a NUL byte.
Result<void> setenv(const std::string& name, const std::string& value);
Result<void> unsetenv(const std::string& name);

// The broken-down local time of `time`. The zone is read again from the
// environment (TZ) on every call, so that a changed TZ takes effect at once.
Result<std::tm> localtime_r(std::time_t time);

// Fills `out` from the operating system's random source, retrying EINTR and
// short reads: the getrandom call, or the kernel's random device
// (/dev/urandom) on a system without that call.
Result<void> getrandom(std::span<std::byte> out);

// The calling process's id; cannot fail.
pid_t getpid();

// Sets the scheduling policy (SCHED_FIFO, SCHED_OTHER, ...) and priority of
// the calling thread. Real-time policies need a privilege that ordinary users
// usually lack: the error then names the call and EPERM.
Result<void> pthread_setschedparam(int policy, int priority);

// ---- Child processes -------------------------------------------------------

// The entries of the process's environment ("NAME=value", raw bytes), in the
// environment's order. Reads the live environment, so it sees setenv.
std::vector<std::string> environment_entries();

Result<void> kill(pid_t pid, int signal_number);

// A descriptor that polls readable once the child `pid` has ended (it stays
// so while the child waits to be collected). It does not collect the child.
Result<Fd> pidfd_open(pid_t pid);

// The last-modification time of `path`, following links.
Result<struct timespec> modification_time(const std::filesystem::path& path);

// ---- Folders and files relative to an open folder --------------------------

// `name` relative to the open folder `folder` (AT_FDCWD for the working one).
Result<Fd> openat(int folder, const char* name, int flags, mode_t mode = 0);

// The metadata of `name` relative to `folder`; AT_SYMLINK_NOFOLLOW in `flags`
// reads a link itself.
Result<struct stat> fstatat(int folder, const char* name, int flags);

// `name` relative to `folder` removed: a file or link, or with AT_REMOVEDIR
// in `flags` an empty folder. A link is removed itself, never what it names.
Result<void> unlinkat(int folder, const char* name, int flags);

// The metadata of an open file.
Result<struct stat> fstat(int fd);

// Flushes the file's data and metadata to the disk.
Result<void> fsync(int fd);

// An advisory lock on the whole file (LOCK_EX, LOCK_SH, LOCK_UN, with
// LOCK_NB for a try), retrying EINTR.
Result<void> flock(int fd, int operation);

// One entry of a folder listing: its name and the kind the listing tells
// (a DT_ constant; DT_UNKNOWN where the file system does not say).
struct DirectoryEntry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// An open folder, read entry by entry and used as the base of openat and
// fstatat calls. Move-only; closed when dropped.
class Directory {
 public:
  // O_RDONLY, O_DIRECTORY and O_CLOEXEC are always added to `flags`.
  static Result<Directory> open(const std::filesystem::path& path, int flags = 0);
  // Takes over `fd`, an open folder (a descriptor opened relative to another
  // folder, for walks that must not follow links).
  static Result<Directory> adopt(Fd fd);

  Directory(Directory&& other) noexcept : m_stream(std::exchange(other.m_stream, nullptr)) {}
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // The descriptor of the folder, owned by this object.
  int fd() const;

  // Appends the entries not read yet to `out`, leaving out "." and "..", in
  // the order the file system lists them. On an error the entries read before
  // it stay in `out`.
  Result<void> read_all(std::vector<DirectoryEntry>& out);

 private:
  explicit Directory(DIR* stream) : m_stream(stream) {}
  DIR* m_stream = nullptr;
};

// The resolution of `clock`, as clock_getres reports it.
Result<struct timespec> clock_getres(clockid_t clock);

// What a freshly forked child does before it runs its program. Every pointer
// must stay valid until fork_exec returns; the child touches nothing else,
// because between fork and exec only async-signal-safe calls are allowed.
struct ChildSetup {
  // Paths to try, in order, until one is executed (a bare program name gives
  // one candidate per PATH entry). At least one.
  std::span<const char* const> candidates;
  char* const* argv = nullptr;  // null-terminated
  char* const* envp = nullptr;  // null-terminated
  const char* folder = nullptr;  // working folder, or null to keep the current one
  // Descriptors that become the child's standard input, output and error.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // When set, the child leads a new process group whose id is its pid.
  bool new_process_group = false;
  // When set, the child leads a new session (and so a new process group),
  // detached from the caller's controlling terminal.
  bool new_session = false;
  // When valid (with `new_session`), a terminal descriptor that becomes the
  // child's controlling terminal before its streams are placed.
  int controlling_terminal = -1;
  // When non-zero, the signal the child receives when the forking thread ends.
  int parent_death_signal = 0;
  // When valid (with `new_process_group`), a watcher process joins the
  // child's group before the program starts and keeps watching this
  // descriptor: the read end of a pipe whose write end stays in the calling
  // process alone (close-on-exec, so no program inherits it). At its end of
  // file, that is when the calling process has ended by whatever cause,
  // SIGKILL included, the watcher ends the whole group: SIGTERM, then SIGKILL
  // after `group_grace_ms`, which ends the watcher too. The parent-death
  // signal reaches only the child itself; this reaches what the child started
  // in its group. A process that leaves the group (setsid, setpgid) is out of
  // its reach.
  int group_watch_fd = -1;
  int group_grace_ms = 500;
  // When set, the watcher executes this small program (the life line on its
  // standard input, the group and the grace as its two arguments) instead
  // of watching in a copy of the caller, which would keep the caller's
  // whole memory mapped for as long as the child runs. A program that cannot
  // be executed leaves the copy watching.
  const char* watcher_program = nullptr;
};

// A started child: its pid (which leads its process group when one was asked
// for) and the pid of its group's watcher, 0 when none was asked for. Both
// are children of the caller, to be collected with waitpid.
struct Started {
  pid_t pid = 0;
  pid_t watcher = 0;
};

// A start that failed: the operating system's error number (0 when none
// applies) and a message naming the call.
struct StartFailure {
  int error_number = 0;
  Error error;
};

// Forks a child that applies `setup` and executes the program, and its
// group's watcher when one is asked for. The program starts with every
// signal at its default disposition and none blocked, whatever the caller
// ignores or blocks. Returns once the program runs (the
// watcher is in the group by then); when the child could not reach it, the
// child and its watcher have been reaped and the error comes back. The
// parent-death signal is tied to the calling thread, so call this from a
// thread that lives as long as the children should.
std::expected<Started, StartFailure> fork_exec(const ChildSetup& setup);

}  // namespace base::system
