/*
 * Creates a pseudo-terminal pair and launches a program on its slave end. open() prepares the pair
 * and applies the first size through resize(), which can be called again later with the master.
 * start() takes the slave, refuses a folder that enterable() rejects, and builds the argument and
 * environment arrays before handing them to fork_exec. Failures come back as error values, with no
 * retry here.
 */
#include "desktop/terminal/pty.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/text.h"

extern char** environ;

namespace desktop::terminal::pty {

namespace {

winsize to_winsize(WindowSize size) {
  winsize out{};
  out.ws_row = size.rows;
  out.ws_col = size.columns;
  out.ws_xpixel = size.pixel_width;
  out.ws_ypixel = size.pixel_height;
  return out;
}

}  // namespace

// Checked before the fork, because the child cannot report a folder of its
// own choosing once its start has failed.
bool enterable(const std::filesystem::path& folder) {
  if (folder.empty() || base::system::names_no_file(folder))
    return false;
  struct stat info{};
  // stat follows symbolic links, so a link to a directory passes.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  // For a directory, X_OK means search permission; access() tests it for the real user id, not the
  // effective one.
  return ::access(folder.c_str(), X_OK) == 0;
}

std::string folder_unavailable(const std::filesystem::path& folder) {
  return "The terminal's working folder is unavailable: " + base::unicode::lossy(folder.native()) +
         ". Restore it before opening a terminal; no other folder was used.";
}

base::Result<Pair> open(WindowSize size) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0)
    return std::unexpected(base::system::errno_error("posix_openpt", errno));
  Pair pair{base::system::Fd(master), {}};
  if (::grantpt(master) != 0)
    return std::unexpected(base::system::errno_error("grantpt", errno));
  // Must come before the slave is opened: Linux refuses to open the slave of a locked pair.
  if (::unlockpt(master) != 0)
    return std::unexpected(base::system::errno_error("unlockpt", errno));
  char name[128];
  // ptsname_r returns its error number, so that value is reported instead of errno.
  if (int failed = ::ptsname_r(master, name, sizeof name); failed != 0)
    return std::unexpected(base::system::errno_error("ptsname_r", failed));
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0)
    return std::unexpected(base::system::errno_error("open", errno));
  pair.slave = base::system::Fd(slave);
  // Sized before any program runs, so its first size query gets real dimensions.
  TRY(resize(master, size));
  // O_NONBLOCK is added to the flags already set, and only on the master; the slave was opened
  // separately and stays blocking for the program's standard streams.
  int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0)
    return std::unexpected(base::system::errno_error("fcntl", errno));
  return pair;
}

base::Result<void> resize(int master, WindowSize size) {
  winsize ws = to_winsize(size);
  if (::ioctl(master, TIOCSWINSZ, &ws) != 0)
    return std::unexpected(base::system::errno_error("ioctl(TIOCSWINSZ)", errno));
  return {};
}

base::Result<pid_t> start(const Command& command, int slave) {
  if (!enterable(command.folder))
    return base::failure(folder_unavailable(command.folder));
  // Everything the child reads is built here, before the fork.
  std::vector<std::string> argv_text;
  argv_text.push_back(command.program);
  argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_text is complete: a later push_back could move the strings
  // and leave them dangling.
  for (std::string& arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // An entry without '=' makes find return npos, so the whole entry counts as the name.
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    // With TERM=a inherited and {TERM, b} in the command, the inherited entry is skipped and only
    // TERM=b, appended below, reaches the child.
    for (const auto& [key, value] : command.environment)
      replaced = replaced || key == name;
    if (!replaced)
      env_text.emplace_back(text);
  }
  for (const auto& [key, value] : command.environment)
    env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_text)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  const char* candidate = command.program.c_str();
  base::system::ChildSetup setup;
  setup.candidates = std::span<const char* const>(&candidate, 1);
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.folder = command.folder.c_str();
  setup.stdin_fd = slave;
  setup.stdout_fd = slave;
  setup.stderr_fd = slave;
  // A process can acquire a controlling terminal only as a session leader, so the setting below
  // depends on this one.
  setup.new_session = true;
  setup.controlling_terminal = slave;
  setup.parent_death_signal = SIGHUP;
  auto started = base::system::fork_exec(setup);
  if (!started)
    return std::unexpected(std::move(started.error().error));
  return started->pid;
}

}  // namespace desktop::terminal::pty
