// The kit gallery's "controls" and "edges" views in real SDL windows under
// a private Xvfb, driven through XTest at the bounds the headless
// accessibility tree gives: a click flips a switch and its thumb travels
// over frames of its own; Tab and Space toggle a switch, Tab and Enter pick
// a segment; a copy button's text is what xclip reads back, its check
// shows, and after two clicks each ends its own 1.5 s and the copy icon
// returns; Down in the edges menu keeps the selected row clear of the
// bottom fade. One application per view; each control's changes are read
// from what the view prints, and the window's frames from its frame trace.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/util/frame_trace.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "gallery_under_x.h"
#include "gallery_script.h"
#include "kit_gallery_views.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;
using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Standard output sent into a file for the test's length, read back while
// the application runs.
class PrintedLines {
 public:
  PrintedLines() : m_path(std::filesystem::temp_directory_path() / fmt::format("kit-controls-{}.out", ::getpid())) {
    std::fflush(stdout);
    m_saved = ::dup(1);
    std::FILE* file = std::fopen(m_path.c_str(), "w");
    ::dup2(::fileno(file), 1);
    std::fclose(file);
  }
  ~PrintedLines() {
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
    std::filesystem::remove(m_path);
  }
  PrintedLines(const PrintedLines&) = delete;
  PrintedLines& operator=(const PrintedLines&) = delete;

  bool has(std::string_view line) const { return count(line) > 0; }
  // How many times `line` was printed.
  std::size_t count(std::string_view line) const {
    std::ifstream in(m_path);
    std::size_t found = 0;
    for (std::string read; std::getline(in, read);)
      found += read == line;
    return found;
  }

 private:
  std::filesystem::path m_path;
  int m_saved = -1;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

// The bounds of every named node of the view drawn headless after `script`.
std::map<std::string, Rect> a11y_bounds(const GalleryShell& shell, const GalleryView& view, std::string_view script) {
  ShellRunOptions options;
  options.a11y = true;
  if (!script.empty())
    options.script = *fendrel_base::gallery::parse_script(script);
  std::map<std::string, Rect> out;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, view, options);
  if (!drawn || !drawn->a11y)
    return out;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.label && node.bounds)
      out[*node.label] = Rect{static_cast<int>(node.bounds->x0), static_cast<int>(node.bounds->y0),
                              static_cast<int>(node.bounds->x1 - node.bounds->x0),
                              static_cast<int>(node.bounds->y1 - node.bounds->y0)};
  return out;
}

bool same_image(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  if (a.pixels.size() != b.pixels.size())
    return false;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b)
      return false;
  return true;
}

using testing::GalleryUnderX;
using testing::x_pointer_rests;
using testing::x_rests;
using testing::x_until;
using testing::x_wait;

// Presses and releases a key through the X server.
Task<void> x_key(AsyncApp& async, ft::XClient& client, const char* keysym) {
  static_cast<void>(client.key(keysym, true));
  Task<void> down = x_wait(async, 20ms);
  co_await std::move(down);
  static_cast<void>(client.key(keysym, false));
  Task<void> up = x_wait(async, 40ms);
  co_await std::move(up);
}

Task<void> x_click(AsyncApp& async, ft::XClient& client, int x, int y) {
  client.move_pointer(x, y);
  Task<void> moved = x_wait(async, 40ms);
  co_await std::move(moved);
  client.button(1, true);
  Task<void> down = x_wait(async, 30ms);
  co_await std::move(down);
  client.button(1, false);
  Task<void> up = x_wait(async, 40ms);
  co_await std::move(up);
}

// Waits until `lines` holds `line`, for at most 30 s.
Task<bool> x_printed(AsyncApp& async, const PrintedLines& lines, std::string line) {
  for (int attempt = 0; attempt < 1200; ++attempt) {
    if (lines.has(line))
      co_return true;
    Task<void> wait = x_wait(async, 25ms);
    co_await std::move(wait);
  }
  co_return false;
}

std::string read_clipboard_with_xclip(const std::string& display) {
  std::string out;
  if (std::FILE* pipe = ::popen(fmt::format("DISPLAY={} timeout 5 xclip -o -selection clipboard", display).c_str(), "r")) {
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

unsigned long x_window(AsyncApp& async, AnyWindowHandle handle) {
  unsigned long found = 0;
  static_cast<void>(async.update([&](App& app) {
    static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
      if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
        found = ft::x_window_of(sdl->sdl_window());
    }));
  }));
  return found;
}

// Whether the window has drawn, come to rest and taken the keyboard, given
// to it once it rests: keys sent before that would reach nothing.
Task<bool> x_ready(AsyncApp& async, ft::XClient& client, AnyWindowHandle handle) {
  Task<bool> drawn = x_until(async, handle, [](Window& window) { return window.frames_drawn() > 0 && !window.needs_frame(); });
  if (!co_await std::move(drawn))
    co_return false;
  client.focus(x_window(async, handle));
  Task<bool> active = x_until(async, handle, [](Window& window) { return window.is_window_active(); });
  co_return co_await std::move(active);
}

// The frame trace of the application's windows while the test runs: the
// line each window logs for a frame it draws, naming who asked for it.
// Every other record goes on to the sink that was there before.
// Threading: thread-safe.
class ControlsTrace final : public LogSink {
 public:
  void write(LogLevel level, std::string_view target, std::string_view message) override {
    if (target == k_frame_trace_target) {
      std::lock_guard lock(m_mutex);
      m_lines.emplace_back(message);
    } else if (m_previous) {
      m_previous->write(level, target, message);
    }
  }
  // The lines from the `from`th on.
  std::vector<std::string> lines(std::size_t from = 0) const {
    std::lock_guard lock(m_mutex);
    return {m_lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_lines.size())), m_lines.end()};
  }
  std::size_t count() const {
    std::lock_guard lock(m_mutex);
    return m_lines.size();
  }
  void set_previous(std::shared_ptr<LogSink> previous) { m_previous = std::move(previous); }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::shared_ptr<LogSink> m_previous;
};

// Installs a ControlsTrace for its own life.
class ControlsTracing {
 public:
  ControlsTracing() {
    set_frame_trace_enabled(true);
    m_previous = set_log_sink(trace);
    trace->set_previous(m_previous);
  }
  ~ControlsTracing() {
    set_log_sink(m_previous);
    set_frame_trace_enabled(false);
  }
  ControlsTracing(const ControlsTracing&) = delete;
  ControlsTracing& operator=(const ControlsTracing&) = delete;

  std::shared_ptr<ControlsTrace> trace = std::make_shared<ControlsTrace>();

 private:
  std::shared_ptr<LogSink> m_previous;
};

// How many of `lines` name `what` among their requests.
std::size_t controls_asked(const std::vector<std::string>& lines, std::string_view what) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(what) != std::string::npos; }));
}

struct ControlsSeen {
  bool space_toggled = false;
  bool enter_picked = false;
  bool click_toggled = false;
  bool switch_rested = false;
  bool switch_changed = false;
  // The switch's frames from the click on, as the trace logged them.
  std::vector<std::string> switch_frames;
  std::string clipboard;
  bool copy_printed = false;
  bool check_shown = false;
  // Whether the first copy's end came before the check could be read.
  bool check_missed = false;
  bool second_printed = false;
  std::optional<double> returned_after;  // seconds after the first copy was sent
  bool both_reset = false;
  bool still_copy_icon = false;
  std::vector<std::string> copy_frames;
};

TEST(ControlsWindow, SwitchesSegmentsAndCopyButtonsThroughTheXServer) {
  GalleryUnderX x;
  ASSERT_TRUE(x.start()) << x.failure;
  GalleryShell shell = kit_gallery_shell();
  const GalleryView* view = shell.find_view("controls");
  ASSERT_NE(view, nullptr);
  const std::map<std::string, Rect> bounds = a11y_bounds(shell, *view, "");
  ASSERT_TRUE(bounds.contains("switch Small") && bounds.contains("Copy the first text")) << bounds.size();
  const Rect small = bounds.at("switch Small");
  const Rect copy = bounds.at("Copy the first text");
  const std::string display = x.server->display_name();

  auto printed = std::make_unique<PrintedLines>();
  const PrintedLines& lines = *printed;
  ControlsTracing tracing;
  const ControlsTrace& trace = *tracing.trace;
  ControlsSeen seen;
  std::optional<Task<void>> driving;
  Application::with_platform(x.platform).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    if (!opened) {
      x.failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      ft::XClient& client = *x.client;
      const auto quit = [&] { static_cast<void>(async.update([](App& app) { app.platform()->quit(); })); };
      Task<bool> ready = x_ready(async, client, handle);
      if (!co_await std::move(ready)) {
        x.failure = "the window never drew, rested and took the keyboard";
        quit();
        co_return;
      }

      // Tab reaches the first switch; Space toggles it.
      Task<void> tab = x_key(async, client, "Tab");
      co_await std::move(tab);
      Task<void> space = x_key(async, client, "space");
      co_await std::move(space);
      Task<bool> toggled = x_printed(async, lines, "switch XSmall on");
      seen.space_toggled = co_await std::move(toggled);

      // Past the other 21 switches that take focus to the second segment
      // of the first segmented control; Enter picks it.
      for (int i = 0; i < 23; ++i) {
        Task<void> next = x_key(async, client, "Tab");
        co_await std::move(next);
      }
      Task<void> enter = x_key(async, client, "Return");
      co_await std::move(enter);
      Task<bool> picked = x_printed(async, lines, "segmented Fixed 160 picked 1");
      seen.enter_picked = co_await std::move(picked);

      // A click flips the Small switch, pressed once the window has drawn
      // the pointer over it; the thumb's travel asks for frames of its own
      // until it stands at the other end.
      client.move_pointer(small.cx(), small.cy());
      Task<bool> hovered = x_pointer_rests(async, handle, small.cx(), small.cy());
      co_await std::move(hovered);
      base::Result<ft::ScreenImage> before = client.capture(small.x, small.y, small.w, small.h);
      const std::size_t switch_mark = trace.count();
      Task<void> click = x_click(async, client, small.cx(), small.cy());
      co_await std::move(click);
      Task<bool> clicked = x_printed(async, lines, "switch Small on");
      seen.click_toggled = co_await std::move(clicked);
      Task<bool> stood = x_rests(async, handle);
      seen.switch_rested = co_await std::move(stood);
      seen.switch_frames = trace.lines(switch_mark);
      if (base::Result<ft::ScreenImage> after = client.capture(small.x, small.y, small.w, small.h))
        seen.switch_changed = before && !same_image(*before, *after);

      // The copy button: the clipboard holds its text, and the check shows
      // in the icon's place. The icon is compared as it shows under the
      // pointer, hover and all.
      client.move_pointer(copy.cx(), copy.cy());
      Task<bool> over_copy = x_pointer_rests(async, handle, copy.cx(), copy.cy());
      co_await std::move(over_copy);
      base::Result<ft::ScreenImage> copy_icon = client.capture(copy.x, copy.y, copy.w, copy.h);
      const auto shows_copy_icon = [&] {
        base::Result<ft::ScreenImage> image = client.capture(copy.x, copy.y, copy.w, copy.h);
        return copy_icon && image && same_image(*copy_icon, *image);
      };
      const std::size_t copy_mark = trace.count();
      const auto t0 = std::chrono::steady_clock::now();
      Task<void> first = x_click(async, client, copy.cx(), copy.cy());
      co_await std::move(first);
      Task<bool> printed_copy = x_printed(async, lines, "copy one copied");
      seen.copy_printed = co_await std::move(printed_copy);
      // The check is on the screen: read while the click's frame is out and
      // neither copy's end has come, so that no later frame is taken for it.
      for (int turn = 0; turn < 3000 && !seen.check_shown && !seen.check_missed; ++turn) {
        const std::vector<std::string> since = trace.lines(copy_mark);
        if (controls_asked(since, "copy_reset") > 0) {
          seen.check_missed = true;
          break;
        }
        if (controls_asked(since, "components/copy_button.cpp") > 0) {
          const bool differs = copy_icon && !shows_copy_icon();
          seen.check_shown = differs && controls_asked(trace.lines(copy_mark), "copy_reset") == 0;
        }
        Task<void> tick = x_wait(async, 10ms);
        co_await std::move(tick);
      }
      // A second copy while the check shows; each copy starts its own
      // 1.5 s, and the first to end takes the check away.
      Task<void> second = x_click(async, client, copy.cx(), copy.cy());
      co_await std::move(second);
      for (int turn = 0; turn < 3000 && !seen.second_printed; ++turn) {
        seen.second_printed = lines.count("copy one copied") == 2;
        Task<void> tick = x_wait(async, 10ms);
        co_await std::move(tick);
      }
      for (int turn = 0; turn < 3000 && !seen.returned_after; ++turn) {
        if (shows_copy_icon())
          seen.returned_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Task<void> tick = x_wait(async, 10ms);
        co_await std::move(tick);
      }
      // Both copies' ends have come, and the window rests on the copy icon.
      for (int turn = 0; turn < 3000 && !seen.both_reset; ++turn) {
        seen.both_reset = controls_asked(trace.lines(copy_mark), "copy_reset") >= 2;
        Task<void> tick = x_wait(async, 10ms);
        co_await std::move(tick);
      }
      Task<bool> copy_rested = x_rests(async, handle);
      seen.still_copy_icon = co_await std::move(copy_rested) && shows_copy_icon();
      seen.copy_frames = trace.lines(copy_mark);
      // xclip asks this very application for the clipboard, so it runs off
      // the main thread, which answers it.
      Task<std::string> read = async.background_executor().spawn(
          [display]() -> Task<std::string> { co_return read_clipboard_with_xclip(display); });
      seen.clipboard = co_await std::move(read);
      quit();
    });
  });
  driving.reset();
  printed.reset();
  ASSERT_TRUE(x.failure.empty()) << x.failure;
  EXPECT_TRUE(seen.space_toggled) << "Tab then Space did not toggle the first switch";
  EXPECT_TRUE(seen.enter_picked) << "Tab through the segments then Enter did not pick one";
  EXPECT_TRUE(seen.click_toggled);
  const auto listing = [](const std::vector<std::string>& frames) {
    std::string out;
    for (std::size_t i = 0; i < frames.size() && i < 12; ++i)
      out += "\n  " + frames[i];
    return out;
  };
  // The thumb travels: after the click's own frames, the switch asks for
  // animation frames until it stands, whatever the time each frame took.
  EXPECT_TRUE(seen.switch_rested) << "the switch comes to rest";
  EXPECT_TRUE(seen.switch_changed) << "the switch shows the other end";
  EXPECT_GE(controls_asked(seen.switch_frames, "(animation frame)"), 1u)
      << "the thumb should travel over frames of its own:" << listing(seen.switch_frames);
  EXPECT_EQ(seen.clipboard, "The first copied text");
  EXPECT_TRUE(seen.copy_printed);
  EXPECT_FALSE(seen.check_missed) << "the first copy's end came before the window drew its check:"
                                   << listing(seen.copy_frames);
  EXPECT_TRUE(seen.check_shown) << "the check shows after the copy";
  EXPECT_TRUE(seen.second_printed) << "the second copy was made";
  ASSERT_TRUE(seen.returned_after.has_value()) << "the copy icon never came back";
  // No timer ends early: the check stays at least 1.5 s from the first
  // copy. When within that it goes is the virtual-clock unit test's case.
  EXPECT_GE(*seen.returned_after, 1.5);
  EXPECT_TRUE(seen.both_reset) << "each copy ends its own 1.5 s:" << listing(seen.copy_frames);
  EXPECT_TRUE(seen.still_copy_icon) << "the second copy's end leaves the copy icon";
}

TEST(EdgesWindow, DownKeepsTheSelectedRowClearOfTheBottomFade) {
  GalleryUnderX x;
  ASSERT_TRUE(x.start()) << x.failure;
  GalleryShell shell = kit_gallery_shell();
  const GalleryView* view = shell.find_view("edges");
  ASSERT_NE(view, nullptr);
  const std::map<std::string, Rect> bounds = a11y_bounds(shell, *view, "");
  ASSERT_TRUE(bounds.contains("edges menu"));
  const Rect menu = bounds.at("edges menu");

  auto printed = std::make_unique<PrintedLines>();
  const PrintedLines& lines = *printed;
  bool all_moved = true;
  std::optional<ft::ScreenImage> column;
  Hsla row_fill;
  std::optional<Task<void>> driving;
  Application::with_platform(x.platform).run([&](App& app) {
    shell.start(app);
    const theme::Palette& p = app.global<theme::Palette>();
    row_fill = tavrolith_components::kit::over(p.hover, p.raised);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    if (!opened) {
      x.failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      ft::XClient& client = *x.client;
      Task<bool> ready = x_ready(async, client, handle);
      if (!co_await std::move(ready)) {
        x.failure = "the window never drew, rested and took the keyboard";
        static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
        co_return;
      }
      for (int i = 2; i <= 14; ++i) {
        Task<void> down = x_key(async, client, "Down");
        co_await std::move(down);
        Task<bool> moved = x_printed(async, lines, fmt::format("edges selected {}", i));
        all_moved = all_moved && co_await std::move(moved);
      }
      // The menu's scroll to the last row has ended.
      Task<bool> shown = x_rests(async, handle);
      co_await std::move(shown);
      if (base::Result<ft::ScreenImage> image = client.capture(menu.x + menu.w * 2 / 3, menu.y, 1, menu.h))
        column = std::move(*image);

      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  driving.reset();
  printed.reset();
  ASSERT_TRUE(x.failure.empty()) << x.failure;
  EXPECT_TRUE(all_moved);
  ASSERT_TRUE(column.has_value());
  // The selected row is the longest run of its fill down the menu, between
  // the labels and the check: whole
  // (34 high, so nothing of it faded) and ending 24 or more above the
  // menu's bottom.
  const Rgba want = row_fill.to_rgba();
  const auto near = [&](const ft::ScreenColor& c) {
    return std::abs(c.r - static_cast<int>(std::lround(want.r * 255))) <= 3 &&
           std::abs(c.g - static_cast<int>(std::lround(want.g * 255))) <= 3 &&
           std::abs(c.b - static_cast<int>(std::lround(want.b * 255))) <= 3;
  };
  int first = -1, last = -1;
  for (int y = 0, start = -1; y < column->height; ++y) {
    if (!near(column->at(0, y))) {
      start = -1;
      continue;
    }
    if (start < 0)
      start = y;
    if (first < 0 || y - start > last - first) {
      first = start;
      last = y;
    }
  }
  ASSERT_GE(first, 0) << "the selected row is not on screen";
  EXPECT_GE(last - first + 1, 34) << "the row is whole";
  EXPECT_LE(last + 1, menu.h - 24) << "the row ends clear of the bottom fade";
}

}  // namespace
}  // namespace tavrolith_ui::gallery
