// The kit gallery's "controls" and "edges" views in real SDL windows under
// a private Xvfb, driven through XTest at the bounds the headless
// accessibility tree gives: a click flips a switch and its thumb travels
// over several frames; Tab and Space toggle a switch, Tab and Enter pick a
// segment; a copy button's text is what xclip reads back, and after two
// clicks the check returns 1.5 s after the first; Down in the edges menu
// keeps the selected row clear of the bottom fade. One application per
// view; each control's changes are read from what the view prints.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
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

  bool has(std::string_view line) const {
    std::ifstream in(m_path);
    std::string read;
    while (std::getline(in, read))
      if (read == line)
        return true;
    return false;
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

// Waits until `lines` holds `line`, for at most 5 s.
Task<bool> x_printed(AsyncApp& async, const PrintedLines& lines, std::string line) {
  for (int attempt = 0; attempt < 200; ++attempt) {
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

struct ControlsSeen {
  bool space_toggled = false;
  bool enter_picked = false;
  bool click_toggled = false;
  int thumb_frames = 0;
  std::string clipboard;
  bool check_shown = false;
  bool still_check_before_reset = false;
  std::optional<double> returned_after;  // seconds after the first copy
  double second_click_at = 0;
  bool copy_printed = false;
  double copy_answered_after = 0;  // seconds from the first copy to its printed line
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
      Task<void> settle = x_wait(async, 500ms);
      co_await std::move(settle);
      client.focus(x_window(async, handle));
      Task<void> focused = x_wait(async, 150ms);
      co_await std::move(focused);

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

      // A click flips the Small switch; its track changes over several
      // frames while the thumb travels.
      base::Result<ft::ScreenImage> before = client.capture(small.x, small.y, small.w, small.h);
      Task<void> click = x_click(async, client, small.cx(), small.cy());
      co_await std::move(click);
      std::vector<ft::ScreenImage> frames;
      for (int i = 0; i < 30; ++i) {
        if (base::Result<ft::ScreenImage> image = client.capture(small.x, small.y, small.w, small.h))
          if (frames.empty() || !same_image(frames.back(), *image))
            frames.push_back(std::move(*image));
        Task<void> tick = x_wait(async, 8ms);
        co_await std::move(tick);
      }
      seen.thumb_frames = static_cast<int>(frames.size());
      if (before && !frames.empty() && same_image(*before, frames.front()))
        --seen.thumb_frames;  // the first capture came before the click showed
      Task<bool> clicked = x_printed(async, lines, "switch Small on");
      seen.click_toggled = co_await std::move(clicked);

      // The copy button: the clipboard holds its text; the check shows,
      // a second click 1 s later keeps it, and it goes 1.5 s after the first.
      // The icon is compared as it shows under the pointer, hover and all.
      client.move_pointer(copy.cx(), copy.cy());
      Task<void> hovered = x_wait(async, 500ms);
      co_await std::move(hovered);
      base::Result<ft::ScreenImage> copy_icon = client.capture(copy.x, copy.y, copy.w, copy.h);
      const auto t0 = std::chrono::steady_clock::now();
      Task<void> first = x_click(async, client, copy.cx(), copy.cy());
      co_await std::move(first);
      Task<bool> printed_copy = x_printed(async, lines, "copy one copied");
      seen.copy_printed = co_await std::move(printed_copy);
      seen.copy_answered_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      Task<void> pop = x_wait(async, 300ms);
      co_await std::move(pop);
      if (base::Result<ft::ScreenImage> image = client.capture(copy.x, copy.y, copy.w, copy.h))
        seen.check_shown = copy_icon && !same_image(*copy_icon, *image);
      while (std::chrono::steady_clock::now() - t0 < 1000ms) {
        Task<void> tick = x_wait(async, 20ms);
        co_await std::move(tick);
      }
      seen.second_click_at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      Task<void> second = x_click(async, client, copy.cx(), copy.cy());
      co_await std::move(second);
      while (std::chrono::steady_clock::now() - t0 < 1350ms) {
        Task<void> tick = x_wait(async, 20ms);
        co_await std::move(tick);
      }
      if (base::Result<ft::ScreenImage> image = client.capture(copy.x, copy.y, copy.w, copy.h))
        seen.still_check_before_reset = copy_icon && !same_image(*copy_icon, *image);
      // The icon comes back 1.5 s after the second click; a busy machine
      // answers that click late, so the look-out goes on well past it.
      while (std::chrono::steady_clock::now() - t0 < 8000ms && !seen.returned_after) {
        if (base::Result<ft::ScreenImage> image = client.capture(copy.x, copy.y, copy.w, copy.h))
          if (copy_icon && same_image(*copy_icon, *image))
            seen.returned_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Task<void> tick = x_wait(async, 20ms);
        co_await std::move(tick);
      }
      // Read after the timed part, which a slow xclip would stretch.
      // xclip asks this very application for the clipboard, so it runs off
      // the main thread, which answers it.
      Task<std::string> read = async.background_executor().spawn(
          [display]() -> Task<std::string> { co_return read_clipboard_with_xclip(display); });
      seen.clipboard = co_await std::move(read);
      Task<void> drain = x_wait(async, 1500ms);
      co_await std::move(drain);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  driving.reset();
  printed.reset();
  ASSERT_TRUE(x.failure.empty()) << x.failure;
  EXPECT_TRUE(seen.space_toggled) << "Tab then Space did not toggle the first switch";
  EXPECT_TRUE(seen.enter_picked) << "Tab through the segments then Enter did not pick one";
  EXPECT_TRUE(seen.click_toggled);
  // The thumb's travel and the check's 1.5 s run on the real clock: they are
  // judged only when the window answered the copy click within a few frames.
  // On a machine so busy that it did not, a frame comes late by as much as
  // the margins below, and a pass or a failure would tell nothing.
  const bool responsive = seen.copy_answered_after < 0.4;
  if (!responsive)
    std::cerr << "the window took " << seen.copy_answered_after
              << " s to answer a click: its frame timing is not judged\n";
  if (responsive) {
    EXPECT_GE(seen.thumb_frames, 3) << "the thumb should travel over several frames";
  }
  EXPECT_EQ(seen.clipboard, "The first copied text");
  EXPECT_TRUE(seen.copy_printed);
  EXPECT_TRUE(seen.check_shown);
  // Read 1.35 s after the first click: only meaningful when the window kept up.
  if (responsive) {
    EXPECT_TRUE(seen.still_check_before_reset) << "the check stays while the first copy's 1.5 s run";
  }
  ASSERT_TRUE(seen.returned_after.has_value()) << "the copy icon never came back";
  EXPECT_GE(*seen.returned_after, 1.5);
  if (responsive) {
    EXPECT_LT(*seen.returned_after, seen.second_click_at + 1.5) << "back before the second click's own reset";
  }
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
      Task<void> settle = x_wait(async, 500ms);
      co_await std::move(settle);
      client.focus(x_window(async, handle));
      Task<void> focused = x_wait(async, 150ms);
      co_await std::move(focused);
      for (int i = 2; i <= 14; ++i) {
        Task<void> down = x_key(async, client, "Down");
        co_await std::move(down);
        Task<bool> moved = x_printed(async, lines, fmt::format("edges selected {}", i));
        all_moved = all_moved && co_await std::move(moved);
      }
      Task<void> shown = x_wait(async, 400ms);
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
