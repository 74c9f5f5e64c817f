// Starting openbox and xcompmgr on a test's display and waiting for their
// announcements through a short-lived Xlib connection of the test's own.
#include "fendrel/testing/x11/window_manager.h"

#include <fcntl.h>
#include <signal.h>

#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fendrel::testing {

namespace {

// Lets a unique_ptr close the connection on every return. It is not called for a null pointer, so
// a display that failed to open is not closed.
struct WmDisplayCloser {
  void operator()(::Display* display) const { XCloseDisplay(display); }
};

// Runs `words` with DISPLAY set to `display_name`, in a process group of
// its own, silent, ended by SIGTERM with the starting thread.
base::Result<pid_t> wm_start(std::vector<std::string> words, std::span<const char* const> candidates,
                             const std::string& display_name) {
  // Opened for reading and writing, as the one descriptor serves as input and as both outputs.
  base::system::Fd null = TRY(base::system::open("/dev/null", O_RDWR));
  // These pointers lead into the strings of `words`, which is taken by value and so lives,
  // unchanged, until the program has been started.
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  // Old entries are dropped, not just followed by the new one: with two DISPLAY entries getenv
  // would find the first, and the program could reach the wrong server.
  for (std::string& entry : base::system::environment_entries())
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY="))
      environment.push_back(std::move(entry));
  environment.push_back("DISPLAY=" + display_name);
  // Taken only once `environment` is complete: a later push_back could move the strings and leave
  // the pointers dangling.
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.stdin_fd = null.get();
  setup.stdout_fd = null.get();
  setup.stderr_fd = null.get();
  setup.new_process_group = true;
  setup.parent_death_signal = SIGTERM;
  auto started = base::system::fork_exec(setup);
  if (!started)
    return base::failure(fmt::format("cannot start {}: {}", words.front(), started.error().error.message));
  return started->pid;
}

// SIGTERM, then SIGKILL after a grace, and reaped.
void wm_end(pid_t pid) {
  // Covers the -1 of a program that was not started. To kill(2), -1 means every process it may
  // signal and 0 the caller's own group.
  if (pid <= 0)
    return;
  (void)base::system::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // With WNOHANG a pid of 0 means the child still runs. An error also ends the wait, as there is
    // then no child to wait for.
    base::Result<base::system::WaitStatus> ended = base::system::waitpid(pid, WNOHANG);
    if (!ended || ended->pid != 0)
      return;
    // SIGKILL cannot be caught or ignored, so the waitpid after it may block without a time limit.
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)base::system::kill(pid, SIGKILL);
      (void)base::system::waitpid(pid);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Does not block: a pid of 0 means still running, and a failed waitpid counts as ended.
bool wm_exited(pid_t pid) {
  base::Result<base::system::WaitStatus> ended = base::system::waitpid(pid, WNOHANG);
  return !ended || ended->pid != 0;
}

bool wm_announced(::Display* display) {
  const ::Window root = DefaultRootWindow(display);
  ::Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Asks for one 32-bit unit of type WINDOW. A missing property is still a Success, with type None
  // and count 0, so the type and the count are tested as well as the status.
  const int status = XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                        False, XA_WINDOW, &type, &format, &count, &after, &data);
  // Xlib may hand over a buffer even when the value is empty or of another type, so it is freed
  // whatever the outcome.
  if (data != nullptr)
    XFree(data);
  return status == Success && type == XA_WINDOW && count == 1;
}

// The S0 stands for screen 0. The selection has no owner, which reads as 0, until a compositing
// manager takes it.
bool wm_compositing(::Display* display) {
  return XGetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False)) != 0;
}

// Polls until `ready` holds or `pid` ends or the time is up.
template <class F>
base::Result<void> wm_wait(const std::string& display_name, pid_t pid, std::string_view program,
                           std::chrono::milliseconds timeout, F&& ready) {
  // One connection serves all the polls of this wait and is closed on return.
  std::unique_ptr<::Display, WmDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display)
    return base::failure(fmt::format("no X server answers at {}", display_name));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the exit and the deadline, so it is tried at least once even with a timeout of
    // 0, and an announcement made during the last sleep still counts.
    if (ready(display.get()))
      return {};
    if (wm_exited(pid))
      return base::failure(fmt::format("{} ended before it announced itself", program));
    if (std::chrono::steady_clock::now() >= deadline)
      return base::failure(fmt::format("{} did not announce itself within {} ms", program, timeout.count()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

base::Result<WindowManager> WindowManager::start(const std::string& display_name,
                                                 const WindowManagerOptions& options) {
  // Takes each pid as soon as its program starts, so when a later step fails, destroying this
  // handle ends what already runs. xcompmgr starts only after openbox has announced itself.
  WindowManager manager;
  static constexpr const char* k_openbox[] = {"/usr/bin/openbox", "/usr/local/bin/openbox"};
  static constexpr const char* k_xcompmgr[] = {"/usr/bin/xcompmgr", "/usr/local/bin/xcompmgr"};
  manager.m_window_manager = TRY(wm_start({"openbox", "--sm-disable"}, k_openbox, display_name));
  TRY(wm_wait(display_name, manager.m_window_manager, "openbox", options.start_timeout, &wm_announced));
  if (options.compositor) {
    manager.m_compositor = TRY(wm_start({"xcompmgr"}, k_xcompmgr, display_name));
    TRY(wm_wait(display_name, manager.m_compositor, "xcompmgr", options.start_timeout, &wm_compositing));
  }
  return manager;
}

// Leaves -1 in `other`, which wm_end ignores, so just one handle ends the processes.
WindowManager::WindowManager(WindowManager&& other) noexcept
    : m_window_manager(std::exchange(other.m_window_manager, -1)), m_compositor(std::exchange(other.m_compositor, -1)) {}

WindowManager& WindowManager::operator=(WindowManager&& other) noexcept {
  if (this != &other) {
    // Ends the programs held so far before their pids are overwritten.
    stop();
    m_window_manager = std::exchange(other.m_window_manager, -1);
    m_compositor = std::exchange(other.m_compositor, -1);
  }
  return *this;
}

WindowManager::~WindowManager() { stop(); }

void WindowManager::stop() {
  // Each member is set to -1 before its process is ended, so a repeated stop() finds nothing to
  // do. Without a compositing manager the first call returns at once.
  wm_end(std::exchange(m_compositor, -1));
  wm_end(std::exchange(m_window_manager, -1));
}

}  // namespace fendrel::testing
