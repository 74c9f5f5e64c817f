// The real program under a private X server.
#include "desktop_testing/desktop_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/system.h"
#include "desktop_testing/sanitizer_symbols.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/nested_compositor.h"

// Runs a program as a child process with a prepared environment, on request under a private X
// server, a compositor or both, and watches it from outside. DesktopRun starts the servers first,
// then the child, whose output goes to files in a temporary folder. Two separate X connections,
// each opened on first use, serve input and window queries. The recorded exit marks the child as
// reaped, and waiting, terminating and destruction all check it before they touch the pid.
// ProgramWindow and the input helpers build on this to wait for a window, click, type and read
// pixels.
extern char** environ;

namespace desktop::testing {

// Owns the raw Xlib connection behind the window queries, apart from the XClient that client()
// hands out.
struct DesktopRun::Queries {
  Display* display = nullptr;
  ~Queries() {
    if (display != nullptr)
      XCloseDisplay(display);
  }
};

namespace {

std::string read_file(const std::filesystem::path& path) { return read_bytes(path); }

// SDL 2.26's Wayland driver, and the libdecor it draws its window frames
// with, keep a little of every start (a frame, its title and app id, SDL's
// copies of them) past their own shutdown, with no symbols to name them
// by. The driver also leaves the clipboard's data source and offers it was
// given, whose Wayland proxies libwayland-client allocates with no frame
// beyond its own to trace. A run under a compositor leaves their
// allocations out of its leak check and checks every other; the X11 runs
// check the same shell code without the exception.
constexpr std::string_view k_wayland_driver_leaks =
    "leak:libSDL2-2.0.so\nleak:libdecor\nleak:libwayland-client\n";

// `options` (LeakSanitizer's, "a=b:c=d") with its suppressions the ones of
// the file it names, if any, and `extra`, written to `file`.
base::Result<std::string> with_suppressions(std::string options, std::string_view extra,
                                            const std::filesystem::path& file) {
  static constexpr std::string_view k_key = "suppressions=";
  std::string listed;
  std::size_t at = 0;
  // Walks the colon-separated entries and cuts out those that name a suppression file.
  // "a=1:suppressions=/x:b=2" becomes "a=1:b=2", and the lines of /x go into `listed`.
  while (at < options.size()) {
    std::size_t end = options.find(':', at);
    if (end == std::string::npos)
      end = options.size();
    if (std::string_view(options).substr(at, end - at).starts_with(k_key)) {
      listed = read_bytes(options.substr(at + k_key.size(), end - at - k_key.size()));
      options.erase(at, end - at + (end < options.size() ? 1 : 0));
      // `at` stays put, because the erase has moved the next entry to this position.
      continue;
    }
    at = end + 1;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // A newline is added when the listed text lacks one; otherwise its last pattern and the first of
  // `extra` would merge into one line.
  out << listed << (listed.empty() || listed.ends_with('\n') ? "" : "\n") << extra;
  if (!out.flush())
    return base::failure("could not write the leak check's suppressions to " + file.string());
  // Cutting the last entry leaves its separator behind: "a=1:suppressions=/x" is now "a=1:".
  while (!options.empty() && options.back() == ':')
    options.pop_back();
  return options + (options.empty() ? "" : ":") + std::string(k_key) + file.string();
}

std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name) {
  // With True the atom is only looked up, not created, so a name that nobody on the server has
  // used yet gives None and no property can exist.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None)
    return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr)
    return std::nullopt;
  std::optional<unsigned long> value;
  // Xlib hands out 32-bit items as unsigned longs, even where a long has 64 bits, hence the cast.
  // A property of another type arrives with a count of 0 and gives no value.
  if (format == 32 && count == 1)
    value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

std::string text_property(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so up to 16384 bytes of the title are read. The older WM_NAME
  // below is asked only when this property gives no data.
  if (XGetWindowProperty(display, window, net_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// A window of the program can go between the tree's listing and the
// question about it; Xlib's own handler would end the test for that.
XErrorHandler run_previous_handler = nullptr;
int run_ignore_gone_windows(Display* display, XErrorEvent* error) {
  // The failed request then reports failure to its caller, which skips the window or gives up on
  // it. Other errors still go to the handler that was installed before.
  if (error->error_code == BadWindow || error->error_code == BadDrawable)
    return 0;
  return run_previous_handler != nullptr ? run_previous_handler(display, error) : 0;
}

// Lists a window before its children, so `out` is in tree order with the root first.
void collect_windows(Display* display, Window window, std::vector<Window>& out, int depth) {
  out.push_back(window);
  // The root has depth 0. A window at depth 4 is still listed, but its children are not. Going
  // below the root's own children matters because a window manager may put a program's window
  // inside a frame.
  if (depth > 3)
    return;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count))
    return;
  for (unsigned int i = 0; i < count; ++i)
    collect_windows(display, children[i], out, depth + 1);
  if (children != nullptr)
    XFree(children);
}

}  // namespace

// Every early return destroys the half-built run, whose destructor takes down whatever had been
// started by then. The environment is built in layers, and a later layer wins: inherited, display
// or compositor, `unset`, then `environment`.
base::Result<DesktopRun> DesktopRun::start(const std::filesystem::path& program, DesktopRunOptions options) {
  DesktopRun run;
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Split at the first equals sign only, so "A=b=c" keeps the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos)
      environment[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  // The display of the session that runs the test must not leak in; a run that asks for neither a
  // display nor a compositor gets none.
  environment.erase("DISPLAY");
  environment.erase("WAYLAND_DISPLAY");
  if (options.display || options.compositor) {
    if (options.display) {
      run.m_server = TRY(fendrel::testing::XvfbServer::start(options.xvfb));
      environment["DISPLAY"] = run.m_server->display_name();
      if (options.window_manager)
        run.m_window_manager = TRY(fendrel::testing::WindowManager::start(run.m_server->display_name()));
      if (options.pointer) {
        fendrel::testing::XClient* x = TRY(run.client());
        x->move_pointer(options.pointer->first, options.pointer->second);
        // A question's answer: the server has moved the pointer by then.
        (void)x->focused_window();
      }
    }
    if (options.compositor) {
      const bool nested = *options.compositor == fendrel::testing::WestonBackend::nested_x11;
      if (nested && !run.m_server)
        return base::failure("a nested compositor needs the private X server");
      fendrel::testing::WestonOptions weston = options.compositor_output;
      weston.backend = *options.compositor;
      if (nested)
        weston.x_display = run.m_server->display_name();
      run.m_compositor = TRY(fendrel::testing::WestonServer::start(weston));
      for (const std::string& entry : run.m_compositor->environment())
        environment[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
      if (nested) {
        // The program should reach only the compositor, not the X server beneath it. The run
        // itself still connects to that server by its name.
        environment.erase("DISPLAY");
        fendrel::testing::XClient* x = TRY(run.client());
        TRY(fendrel::testing::ready_nested_compositor(*x, options.xvfb, weston));
      }
      // The window shell chooses between the two itself.
      environment.erase("SDL_VIDEODRIVER");
    } else {
      environment["SDL_VIDEODRIVER"] = "x11";
    }
  }
  // Removal comes before the caller's own settings, so a name given in both ends up set.
  for (const std::string& name : options.unset)
    environment.erase(name);
  for (const auto& [name, value] : options.environment)
    environment[name] = value;

  const std::filesystem::path folder = TRY(base::system::mkdtemp(std::filesystem::temp_directory_path() /
                                                                 "tavrolith-run-XXXXXX"));
  // Both files must sit directly in the temporary folder, since the destructor finds the folder to
  // delete as the parent of `m_out`.
  run.m_out = folder / "out";
  run.m_err = folder / "err";
  // The leak check at the program's exit would otherwise read the debug
  // sections of every library to match a suppressed system leak; what it
  // reports gets its names back when read (with_symbols).
  std::string& asan = environment["ASAN_OPTIONS"];
  // Appended after the caller's options, so they are kept: "a=1" becomes "a=1:symbolize=0".
  asan += (asan.empty() ? "" : ":") + std::string("symbolize=0");
  // The merged list lives in the run's folder, so it is still there for the leak check when the
  // program exits and goes away with the run.
  if (options.compositor)
    environment["LSAN_OPTIONS"] =
        TRY(with_suppressions(environment["LSAN_OPTIONS"], k_wayland_driver_leaks, folder / "lsan.supp"));

  std::vector<std::string> env_lines;
  for (const auto& [name, value] : environment)
    env_lines.push_back(name + "=" + value);
  // Pointers are taken only once `env_lines` is complete. A later push_back could move the strings
  // and leave these pointers dangling. The same holds for `words` and `argv` below.
  std::vector<char*> envp;
  for (std::string& line : env_lines)
    envp.push_back(line.data());
  // exec finds the end of the list by this null pointer.
  envp.push_back(nullptr);
  std::string program_text = program.string();
  std::vector<std::string> words = {program_text};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  // Files instead of pipes: the program cannot block on a full pipe that nobody drains, and its
  // errors can be read while it still runs.
  base::system::Fd out = TRY(base::system::open(run.m_out, O_WRONLY | O_CREAT | O_TRUNC, 0600));
  base::system::Fd err = TRY(base::system::open(run.m_err, O_WRONLY | O_CREAT | O_TRUNC, 0600));
  // The program sees end of file at once if it reads its standard input.
  base::system::Fd in = TRY(base::system::open("/dev/null", O_RDONLY));
  const char* candidates[] = {program_text.c_str()};
  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.stdin_fd = in.get();
  setup.stdout_fd = out.get();
  setup.stderr_fd = err.get();
  // Asks for the child to be killed if the test process dies, as the destructor would not run
  // then.
  setup.parent_death_signal = SIGKILL;
  // `setup` holds only a pointer to the text, so the string must live until fork_exec has
  // returned.
  const std::string folder_text = options.folder ? options.folder->string() : std::string();
  if (options.folder)
    setup.folder = folder_text.c_str();
  auto started = base::system::fork_exec(setup);
  if (!started)
    return std::unexpected(started.error().error);
  run.m_pid = started->pid;
  return run;
}

// The pid is swapped for -1 so that the moved-from run neither kills nor reaps the child that now
// belongs to the new one.
DesktopRun::DesktopRun(DesktopRun&& other) noexcept
    : m_server(std::move(other.m_server)),
      m_window_manager(std::move(other.m_window_manager)),
      m_compositor(std::move(other.m_compositor)),
      m_client(std::move(other.m_client)),
      m_queries(std::move(other.m_queries)),
      m_pid(std::exchange(other.m_pid, -1)),
      m_out(std::move(other.m_out)),
      m_err(std::move(other.m_err)),
      m_exit(std::move(other.m_exit)) {}

DesktopRun::~DesktopRun() {
  // Once an exit is recorded the child has been reaped and the system may give its pid to another
  // process, so it must not be signalled again.
  if (m_pid > 0 && !m_exit) {
    ::kill(m_pid, SIGKILL);
    // Reaping leaves no zombie and makes sure the child is gone before its folder is removed.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  // The X connections close while the server still runs, as `m_server` is destroyed only after
  // this body. Xlib ends the whole process when it finds its connection broken.
  m_queries.reset();
  m_client.reset();
  m_window_manager.reset();
  if (!m_out.empty()) {
    // The overload with an error code does not throw on a file system error, which would end the
    // process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_out.parent_path(), ignored);
  }
}

std::string DesktopRun::display_name() const {
  return m_server ? m_server->display_name() : std::string();
}

std::string DesktopRun::compositor_log() const { return m_compositor ? m_compositor->log() : std::string(); }

std::vector<std::string> DesktopRun::compositor_environment() const {
  return m_compositor ? m_compositor->environment() : std::vector<std::string>();
}

// The first call connects and later ones return the same client. The run keeps ownership, so the
// pointer must not outlive it.
base::Result<fendrel::testing::XClient*> DesktopRun::client() {
  if (!m_server)
    return base::failure("the program runs without a display");
  if (!m_client)
    m_client = TRY(fendrel::testing::XClient::connect(m_server->display_name()));
  return &*m_client;
}

base::Result<void> DesktopRun::connect_queries() {
  if (!m_server)
    return base::failure("the program runs without a display");
  if (!m_queries) {
    // Built in a local first: if the display cannot be opened, `m_queries` stays empty and the
    // next call tries again.
    auto queries = std::make_unique<Queries>();
    queries->display = XOpenDisplay(m_server->display_name().c_str());
    if (queries->display == nullptr)
      return base::failure("cannot connect to " + m_server->display_name());
    // Xlib's error handler is shared by the whole process, so it is installed once for all runs. A
    // second installation would save this handler as its own predecessor, and an unexpected error
    // would then recurse without end.
    static const bool installed = [] {
      run_previous_handler = XSetErrorHandler(&run_ignore_gone_windows);
      return true;
    }();
    (void)installed;
    m_queries = std::move(queries);
  }
  return {};
}

base::Result<std::vector<unsigned long>> DesktopRun::windows() {
  TRY(connect_queries());
  Display* display = m_queries->display;
  std::vector<Window> all;
  collect_windows(display, DefaultRootWindow(display), all, 0);
  std::vector<unsigned long> shown;
  for (Window window : all) {
    // A window without the property gives an empty optional, which equals no pid, so it is skipped
    // too.
    if (cardinal_property(display, window, "_NET_WM_PID") != static_cast<unsigned long>(m_pid))
      continue;
    XWindowAttributes attributes{};
    // IsViewable means that the window and all its ancestors are mapped; a window inside a hidden
    // frame does not count.
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
      shown.push_back(window);
  }
  return shown;
}

base::Result<unsigned long> DesktopRun::find_window(std::chrono::milliseconds limit) {
  // Connecting first makes a run without a display fail at once instead of polling until the
  // limit.
  TRY(connect_queries());
  unsigned long found = 0;
  const bool seen = wait_for(
      [&] {
        base::Result<std::vector<unsigned long>> shown = windows();
        if (!shown || shown->empty())
          return false;
        // When several windows are shown, the first in tree order is taken.
        found = shown->front();
        return true;
      },
      limit, std::chrono::milliseconds(50));
  if (!seen)
    return base::failure("the program showed no window");
  return found;
}

base::Result<WindowFacts> DesktopRun::window_facts(unsigned long window) {
  TRY(connect_queries());
  Display* display = m_queries->display;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes))
    return base::failure("the window is gone");
  WindowFacts facts;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame.
  // Translating the window's origin gives screen coordinates: at (5, 25) inside a borderless frame
  // at (100, 80) it is (105, 105).
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &facts.x, &facts.y, &child);
  facts.width = attributes.width;
  facts.height = attributes.height;
  facts.title = text_property(display, window);
  XSizeHints hints{};
  long supplied = 0;
  // The minimum is meaningful only when its flag is set; otherwise `min_size` is left as it was.
  if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PMinSize))
    facts.min_size = std::pair(hints.min_width, hints.min_height);
  if (base::Result<fendrel::testing::XClient*> x = client())
    facts.wm_class = (*x)->window_class(window);
  return facts;
}

// Scans /proc for direct children of the program that run the engine's executable; deeper
// descendants are not found.
std::vector<pid_t> DesktopRun::engines() const {
  std::vector<pid_t> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string stat = read_file(entry.path() / "stat");
    // The name in parentheses may itself hold spaces or parentheses, so the last one marks its
    // end. In "42 (a b) S 7" it is at index 7 and the parent's pid starts at 11.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size())
      continue;
    // After ") S " comes the parent's pid.
    const pid_t parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
    if (parent != m_pid)
      continue;
    std::error_code link_error;
    // The link gives the full file name, whereas the name in stat is cut to 15 characters, one
    // short of this one. A process that has ended meanwhile gives an error and is skipped.
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", link_error);
    if (!link_error && exe.filename() == "tavrolith-engine")
      out.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
  }
  return out;
}

DesktopExit DesktopRun::wait(std::chrono::milliseconds limit) {
  // A child can be reaped only once, so later calls return the stored result.
  if (m_exit)
    return *m_exit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, and the poll goes on.
  const bool ended = wait_for([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit);
  if (!ended) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
  }
  DesktopExit exit;
  // Follows the shell's convention: exit code 3 gives 3, SIGTERM gives 128 + 15 = 143, and a child
  // killed above at the limit gives 137.
  exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  exit.out = read_file(m_out);
  exit.err = with_symbols(read_file(m_err));
  m_exit = exit;
  return exit;
}

std::string DesktopRun::err_so_far() const { return with_symbols(read_file(m_err)); }

DesktopExit DesktopRun::terminate(std::chrono::milliseconds limit) {
  // No signal goes to a child already reaped. One that ignores SIGTERM is killed by wait() at the
  // limit.
  if (!m_exit)
    ::kill(m_pid, SIGTERM);
  return wait(limit);
}

// Gives an empty string when the file cannot be opened and what was read so far when a read fails,
// so callers cannot tell a missing file from an empty one.
std::string read_bytes(const std::filesystem::path& path) {
  // Plain reads: a /proc file of a process that ends while it is read fails
  // with ESRCH, which a stream turns into an exception.
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // An interrupted read is tried again; end of file and any other error end the loop.
    if (got < 0 && errno == EINTR)
      continue;
    break;
  }
  ::close(fd);
  return out;
}

bool process_alive(pid_t pid) {
  const std::string text = read_bytes(fmt::format("/proc/{}/stat", pid));
  if (text.empty())
    return false;
  const std::size_t close = text.rfind(')');
  // The state letter stands two places after the name's closing parenthesis. A zombie, state Z,
  // counts as not alive although its /proc entry remains until it is reaped.
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Polls until `ready` accepts the facts and returns those it accepted. A failed query counts as
// not ready yet.
std::optional<WindowFacts> wait_for_facts(DesktopRun& run, unsigned long window,
                                          const std::function<bool(const WindowFacts&)>& ready) {
  std::optional<WindowFacts> facts;
  const bool shown = wait_for([&] {
    base::Result<WindowFacts> now = run.window_facts(window);
    if (now)
      facts = *now;
    return now && ready(*now);
  });
  return shown ? facts : std::nullopt;
}

base::Result<void> ProgramWindow::start(const std::filesystem::path& program, DesktopRunOptions options, int width,
                                        int height, bool resize) {
  const char* fonts = std::getenv("FONTCONFIG_FILE");
  // Replaces an entry the caller may have given and, set through `environment`, outlasts `unset`.
  // Without the variable in the test's own environment, the program gets an empty value.
  options.environment["FONTCONFIG_FILE"] = fonts ? fonts : "";
  run.emplace(TRY(DesktopRun::start(program, std::move(options))));
  base::Result<unsigned long> found = run->find_window();
  // The program is stopped before its error output is read, so the message carries all it wrote up
  // to its end.
  if (!found)
    return base::failure(found.error().message + "\n" + run->terminate().err);
  window = *found;
  x = TRY(run->client());
  if (resize)
    x->resize(window, width, height);
  // This check runs without a resize too, so the program must then open at exactly `width` by
  // `height` by itself.
  std::optional<WindowFacts> sized =
      wait_for_facts(*run, window, [&](const WindowFacts& now) { return now.width == width && now.height == height; });
  if (!sized)
    return base::failure(fmt::format("the window never showed at {} × {}", width, height));
  // region() and click() add this position to their coordinates. It is not refreshed, so a window
  // that moves later needs new facts.
  facts = *sized;
  x->focus(window);
  return {};
}

// Returns red, green and blue in turn, row by row: in a region 10 wide, the pixel at column 2 of
// row 1 starts at index 3 * (10 + 2) = 36. A failed capture gives an empty list.
std::vector<int> ProgramWindow::region(int left, int top, int width, int height) {
  std::vector<int> out;
  base::Result<fendrel::testing::ScreenImage> shot = x->capture(facts.x + left, facts.y + top, width, height);
  if (!shot)
    return out;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      for (const int channel : {shot->at(column, row).r, shot->at(column, row).g, shot->at(column, row).b})
        out.push_back(channel);
  return out;
}

void ProgramWindow::click(std::pair<int, int> at) {
  x->move_pointer(facts.x + at.first, facts.y + at.second);
  x->button(1, true);
  x->button(1, false);
}

// Asks the window to close as a user would. A result of 137 means the program was killed, as
// happens when it has not ended within 60 seconds.
int ProgramWindow::stop() {
  x->request_close(window);
  return run->wait(std::chrono::seconds(60)).status;
}

// The modifiers go down before the key and come up after it, so that both the key's press and its
// release happen with them held.
void chord(fendrel::testing::XClient& x, std::initializer_list<std::string_view> modifiers, std::string_view key) {
  for (const std::string_view modifier : modifiers)
    (void)x.key(modifier, true);
  (void)x.key(key, true);
  (void)x.key(key, false);
  for (const std::string_view modifier : modifiers)
    (void)x.key(modifier, false);
}

// Shift is held only around a character that needs it, so none carries over to the next.
void type_text(fendrel::testing::XClient& x, std::string_view text) {
  for (const char c : text) {
    const auto [name, shift] = fendrel::testing::keysym_for(c);
    if (shift)
      (void)x.key("Shift_L", true);
    (void)x.key(name, true);
    // Holds each key for at least 3 ms, so 100 characters take 0.3 s or more.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    (void)x.key(name, false);
    if (shift)
      (void)x.key("Shift_L", false);
  }
}

void type_line(fendrel::testing::XClient& x, std::string_view text) {
  type_text(x, text);
  (void)x.key("Return", true);
  (void)x.key("Return", false);
}

int red_pixels(fendrel::testing::XClient& x, int left, int top, int width, int height) {
  base::Result<fendrel::testing::ScreenImage> image = x.capture(left, top, width, height);
  // -1 sets a failed capture apart from an image without red, which gives 0.
  if (!image)
    return -1;
  int red = 0;
  for (int y = 0; y < image->height; ++y)
    for (int column = 0; column < image->width; ++column) {
      const fendrel::testing::ScreenColor color = image->at(column, y);
      // Red must exceed both other channels by more than 60: (200, 130, 100) counts, (200, 140,
      // 100) does not.
      red += color.r > color.g + 60 && color.r > color.b + 60;
    }
  return red;
}

}  // namespace desktop::testing
