// The real `tavrolith` program for one test: started with the test's
// arguments and environment, optionally under a private Xvfb and a private
// Weston, its window
// found by _NET_WM_PID, its window's properties read through the X server,
// its child processes listed, and its end collected with the exit status
// and what it wrote. GoogleTest-free.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "base/result.h"
#include "fendrel/testing/weston_server.h"
#include "fendrel/testing/x11/window_manager.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"

namespace desktop::testing {

// How to start the program. Plain value.
struct DesktopRunOptions {
  std::vector<std::string> arguments;
  // Set in the child's environment, over the test's own.
  std::map<std::string, std::string> environment;
  // Removed from the child's environment.
  std::vector<std::string> unset;
  // The child's working folder; none keeps the test's.
  std::optional<std::filesystem::path> folder;
  // Start a private X server and point DISPLAY at it; without, DISPLAY and
  // WAYLAND_DISPLAY are removed.
  bool display = true;
  fendrel::testing::XvfbOptions xvfb{1920, 1080, 24};
  // Run openbox on the private server before the program starts, so that
  // its window is managed (focused, activated, decorated) as on a desktop.
  bool window_manager = false;
  // Where the private server's pointer is put before the program starts.
  // A window that never had the pointer over it draws no frame for the
  // pointer's leaving, which would otherwise come out at a time of its own
  // and pass for the frame of whatever the test did next.
  std::optional<std::pair<int, int>> pointer;
  // A private Weston for the program, with WAYLAND_DISPLAY pointing at it:
  // nested in the private X server (which `display` must start; a desktop
  // with a seat, its window given the X input focus and the X pointer put
  // outside it, so `xvfb` must be larger than the output), then with DISPLAY
  // removed; or headless (a compositor without a seat), beside the X server
  // when `display` starts one.
  std::optional<fendrel::testing::WestonBackend> compositor;
  // The compositor's output: its size and scale (the back end and the X
  // server to nest in come from `compositor` and the private server).
  fendrel::testing::WestonOptions compositor_output;
};

// What an X window shows of itself. Plain value.
struct WindowFacts {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string title;
  std::optional<std::pair<std::string, std::string>> wm_class;
  // WM_NORMAL_HINTS' minimum size, when set.
  std::optional<std::pair<int, int>> min_size;
};

// How the program ended. Plain value.
struct DesktopExit {
  int status = -1;  // the exit status; 128 + the signal for a killed program
  std::string out;
  std::string err;
};

// Move-only; dropping it kills a program still running and its X server.
class DesktopRun {
 public:
  static base::Result<DesktopRun> start(const std::filesystem::path& program, DesktopRunOptions options);

  DesktopRun(DesktopRun&& other) noexcept;
  DesktopRun& operator=(DesktopRun&&) = delete;
  DesktopRun(const DesktopRun&) = delete;
  DesktopRun& operator=(const DesktopRun&) = delete;
  ~DesktopRun();

  pid_t pid() const { return m_pid; }
  // The private server's display name, empty without one.
  std::string display_name() const;
  // The private compositor's log, empty without one.
  std::string compositor_log() const;
  // What another client of the private compositor needs in its environment
  // (NAME=value), empty without one: for wl-copy and wl-paste.
  std::vector<std::string> compositor_environment() const;
  // A connection to the private server (made on first use).
  base::Result<fendrel::testing::XClient*> client();

  // The program's top-level window with a mapped size, by _NET_WM_PID.
  base::Result<unsigned long> find_window(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Every such window now, in the X server's stacking order (bottom first);
  // empty while the program shows none.
  base::Result<std::vector<unsigned long>> windows();
  base::Result<WindowFacts> window_facts(unsigned long window);

  // The program's children now that run the engine's executable. The
  // executable tells them apart: a child forked but not yet exec'd bears the
  // name of the thread that forked it (the engine client's "tavrolith-engin…")
  // and still shows the program's own first environment.
  std::vector<pid_t> engines() const;

  // What the program wrote to its standard error so far.
  std::string err_so_far() const;

  // Waits for the end (killing the program after `limit`).
  DesktopExit wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Asks the program to end with SIGTERM, then waits.
  DesktopExit terminate(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  DesktopRun() = default;

  struct Queries;
  base::Result<void> connect_queries();

  std::optional<fendrel::testing::XvfbServer> m_server;
  std::optional<fendrel::testing::WindowManager> m_window_manager;
  // Stopped before the X server it may be nested in.
  std::optional<fendrel::testing::WestonServer> m_compositor;
  std::optional<fendrel::testing::XClient> m_client;
  std::unique_ptr<Queries> m_queries;
  pid_t m_pid = -1;
  std::filesystem::path m_out;
  std::filesystem::path m_err;
  std::optional<DesktopExit> m_exit;
};

// The program's window for a test that clicks and types into it: the run,
// its window and what it showed of itself once it had the size asked for,
// and the private server's connection.
struct ProgramWindow {
  std::optional<DesktopRun> run;
  unsigned long window = 0;
  WindowFacts facts;
  fendrel::testing::XClient* x = nullptr;

  // Starts `program` with `options` and the test's FONTCONFIG_FILE, finds
  // its window, resizes it to `width` × `height` when `resize` (else waits
  // for the size it opens at), waits for that size and focuses the window.
  // Fails with what went wrong and what the program wrote.
  base::Result<void> start(const std::filesystem::path& program, DesktopRunOptions options, int width, int height,
                           bool resize = false);
  // The red, green and blue of each pixel of the window's rectangle, row by
  // row; empty when it cannot be read.
  std::vector<int> region(int left, int top, int width, int height);
  // A left click at `at` of the window.
  void click(std::pair<int, int> at);
  // Asks the window to close; the program's exit status.
  int stop();
};

// The window's facts once `ready` holds for them, read every 20 ms for up
// to 30 s; none when it never did.
std::optional<WindowFacts> wait_for_facts(DesktopRun& run, unsigned long window,
                                          const std::function<bool(const WindowFacts&)>& ready);

// The whole of a file read with plain reads, or what could be read before
// an error; empty when it cannot be opened. For /proc files of processes
// that may end meanwhile.
std::string read_bytes(const std::filesystem::path& path);

// Whether a process with this pid is alive (a zombie counts as gone).
bool process_alive(pid_t pid);

// A chord: the modifiers (X keysym names: "Control_L", "comma") held
// around one key, all let go again.
void chord(fendrel::testing::XClient& x, std::initializer_list<std::string_view> modifiers, std::string_view key);

// Types `text` into the focused window, one key press per character (the
// characters `keysym_for` knows). The window drops a text key's release that
// comes in the same millisecond as its press, so the two are sent apart.
void type_text(fendrel::testing::XClient& x, std::string_view text);
// `text` and Return.
void type_line(fendrel::testing::XClient& x, std::string_view text);

// The pixels of the screen's rectangle that are clearly red (the palette's
// red or error colour, whatever its exact shade); -1 when it cannot be read.
int red_pixels(fendrel::testing::XClient& x, int left, int top, int width, int height);

}  // namespace desktop::testing
