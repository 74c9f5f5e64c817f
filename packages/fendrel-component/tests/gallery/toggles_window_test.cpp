// The "toggles" view in a real SDL window under a private Xvfb, driven
// through XTest at the places its headless accessibility tree gives: clicks
// toggle a check box and a switch, Space toggles the focused switch, a
// dragged thumb moves the slider (each change read from the lines the view
// prints), and the wheel scrolls the list vertically while a sideways wheel
// leaves it still.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// A control's box in window pixels (scale 1; no window manager, so the
// window sits at the screen's origin).
struct TogglesBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

// The boxes of the named nodes, from a headless run with --a11y.
std::map<std::string, TogglesBox> toggles_bounds() {
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("toggles");
  fendrel_base::gallery::ShellRunOptions options;
  options.a11y = true;
  std::map<std::string, TogglesBox> found;
  const base::Result<fendrel_base::gallery::HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
  if (!drawn || !drawn->a11y)
    return found;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.label && node.bounds)
      found[*node.label] = {static_cast<int>(node.bounds->x0), static_cast<int>(node.bounds->y0),
                            static_cast<int>(node.bounds->x1), static_cast<int>(node.bounds->y1)};
  return found;
}

// The window a script drives: its X window, and waits on its own state.
struct TogglesWindow {
  unsigned long x_window = 0;
  AnyWindowHandle handle;

  // Whether `holds(window)` came true, read every 10 ms for up to 30 s.
  Task<bool> until(AsyncApp& async, std::function<bool(Window&)> holds) const {
    for (int turn = 0; turn < 3000; ++turn) {
      bool held = false;
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) { held = holds(window); }));
      }));
      if (held)
        co_return true;
      co_await async.background_executor().timer(10ms);
    }
    co_return false;
  }
  // Whether the window came to rest: nothing dirty, its last frame
  // presented and no callback waiting for the next one.
  Task<bool> rests(AsyncApp& async) const {
    return until(async, [](Window& window) { return !window.needs_frame(); });
  }
  // Whether the window saw the pointer at (x, y) over what its last frame
  // drew there.
  Task<bool> pointer_over_drawn(AsyncApp& async, int x, int y) const {
    return until(async, [x, y](Window& window) {
      const Point<Pixels> at = window.mouse_position();
      return static_cast<int>(at.x.value()) == x && static_cast<int>(at.y.value()) == y &&
             !window.rendered_frame().hit_test(at).ids.empty() && !window.invalidator().is_dirty();
    });
  }
};

using TogglesScript = std::function<Task<void>(ft::XClient&, AsyncApp&, const TogglesWindow&)>;

// Runs the view in a window with `script` driving it once it has drawn;
// what the view printed meanwhile.
std::string toggles_in_window(TogglesScript script) {
  ft::use_test_fonts();
  auto server = ft::XvfbServer::start();
  EXPECT_TRUE(server) << server.error().message;
  if (!server || !server->make_default_display())
    return {};
  auto client = ft::XClient::connect(server->display_name());
  EXPECT_TRUE(client && client->has_xtest());
  if (!client)
    return {};
  sdl::SdlPlatformOptions options;
  options.text_system = std::make_shared<fonts::FontSystem>();
  auto platform = sdl::SdlPlatform::create(std::move(options));
  EXPECT_TRUE(platform) << platform.error().message;
  if (!platform)
    return {};
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("toggles");
  std::optional<Task<void>> watching;
  ::testing::internal::CaptureStdout();
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window&, App& app) { return view->make(app); });
    if (!opened) {
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    watching = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      co_await async.background_executor().timer(1500ms);
      TogglesWindow window{0, handle};
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& shown, App&) {
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&shown.platform_window()))
            window.x_window = ft::x_window_of(sdl->sdl_window());
        }));
      }));
      co_await script(*client, async, window);
      co_await async.background_executor().timer(200ms);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  return ::testing::internal::GetCapturedStdout();
}

Task<void> toggles_click(ft::XClient& client, AsyncApp& async, int x, int y) {
  client.move_pointer(x, y);
  co_await async.background_executor().timer(60ms);
  client.button(1, true);
  co_await async.background_executor().timer(30ms);
  client.button(1, false);
  co_await async.background_executor().timer(150ms);
}

std::vector<std::string> toggles_lines(const std::string& printed, std::string_view prefix) {
  std::vector<std::string> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix))
      lines.push_back(line);
  return lines;
}

std::size_t toggles_changed(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    changed += a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b;
  return changed;
}

TEST(TogglesWindow, ClicksAndSpaceToggleACheckBoxAndASwitch) {
  const std::map<std::string, TogglesBox> bounds = toggles_bounds();
  ASSERT_TRUE(bounds.contains("Sign off") && bounds.contains("Wrap lines"));
  const TogglesBox box = bounds.at("Sign off");
  const TogglesBox wrap = bounds.at("Wrap lines");
  const std::string printed = toggles_in_window([&](ft::XClient& client, AsyncApp& async, const TogglesWindow& window) -> Task<void> {
    client.focus(window.x_window);
    co_await toggles_click(client, async, box.x0 + 8, box.cy());
    co_await toggles_click(client, async, box.x0 + 8, box.cy());
    // The switch's track, at its left end.
    co_await toggles_click(client, async, wrap.x0 + 18, wrap.cy());
    // The click focused the switch: Space toggles it back.
    static_cast<void>(client.key("space", true));
    co_await async.background_executor().timer(40ms);
    static_cast<void>(client.key("space", false));
    co_await async.background_executor().timer(200ms);
  });
  EXPECT_EQ(toggles_lines(printed, "checkbox sign-off"),
            (std::vector<std::string>{"checkbox sign-off: true", "checkbox sign-off: false"}))
      << printed;
  EXPECT_EQ(toggles_lines(printed, "switch wrap"), (std::vector<std::string>{"switch wrap: false", "switch wrap: true"}))
      << printed;
}

TEST(TogglesWindow, DraggingTheThumbChangesThePrintedValue) {
  const std::map<std::string, TogglesBox> bounds = toggles_bounds();
  ASSERT_TRUE(bounds.contains("Font size"));
  const TogglesBox s = bounds.at("Font size");
  const int width = s.x1 - s.x0;
  const std::string printed = toggles_in_window([&](ft::XClient& client, AsyncApp& async, const TogglesWindow&) -> Task<void> {
    // The thumb stands at 40 %.
    client.move_pointer(s.x0 + width * 40 / 100, s.cy());
    co_await async.background_executor().timer(80ms);
    client.button(1, true);
    for (int step = 1; step <= 8; ++step) {
      co_await async.background_executor().timer(30ms);
      client.move_pointer(s.x0 + width * (40 + 5 * step) / 100, s.cy());
    }
    co_await async.background_executor().timer(80ms);
    client.button(1, false);
  });
  const std::vector<std::string> lines = toggles_lines(printed, "slider font-size: ");
  ASSERT_FALSE(lines.empty()) << printed;
  const int last = std::atoi(lines.back().substr(std::string_view("slider font-size: ").size()).c_str());
  EXPECT_GE(last, 76) << lines.back();
  EXPECT_LE(last, 84) << lines.back();
}

TEST(TogglesWindow, TheWheelScrollsTheListVerticallyOnly) {
  const std::map<std::string, TogglesBox> bounds = toggles_bounds();
  ASSERT_TRUE(bounds.contains("Rows"));
  const TogglesBox rows = bounds.at("Rows");
  // The rows, short of the scrollbar's strip along the right edge.
  const int x = rows.x0 + 2;
  const int y = rows.y0 + 2;
  const int w = rows.x1 - rows.x0 - 20;
  const int h = rows.y1 - rows.y0 - 4;
  std::optional<std::size_t> sideways;
  std::optional<std::size_t> downwards;
  bool over = false;
  bool moved_on = false;
  toggles_in_window([&](ft::XClient& client, AsyncApp& async, const TogglesWindow& window) -> Task<void> {
    // The wheel goes where the window last saw the pointer: it waits until
    // the window has drawn the list and seen the pointer over it.
    const int px = rows.cx() - 20;
    client.move_pointer(px, rows.cy());
    Task<bool> pointed = window.pointer_over_drawn(async, px, rows.cy());
    over = co_await std::move(pointed);
    if (!over)
      co_return;
    base::Result<ft::ScreenImage> before = client.capture(x, y, w, h);
    if (!before)
      co_return;
    for (int turn = 0; turn < 3; ++turn) {
      client.button(7, true);
      client.button(7, false);
    }
    // A pointer move after the sideways wheel: once the window has seen it
    // and drawn all it asked for, it has handled the wheel too.
    client.move_pointer(px, rows.cy() + 1);
    Task<bool> handled = window.pointer_over_drawn(async, px, rows.cy() + 1);
    moved_on = co_await std::move(handled);
    if (!moved_on)
      co_return;
    Task<bool> still = window.rests(async);
    moved_on = co_await std::move(still);
    if (base::Result<ft::ScreenImage> after = client.capture(x, y, w, h))
      sideways = toggles_changed(*before, *after);
    for (int turn = 0; turn < 3; ++turn) {
      client.button(5, true);
      client.button(5, false);
    }
    // The list glides, a step each frame, asking for the next frame until
    // it stands: once the window has seen the move after the wheel and
    // asks for no frame, the picture is the glide's end.
    client.move_pointer(px, rows.cy() + 2);
    Task<bool> wheeled = window.pointer_over_drawn(async, px, rows.cy() + 2);
    if (!co_await std::move(wheeled))
      co_return;
    Task<bool> stood = window.rests(async);
    if (!co_await std::move(stood))
      co_return;
    if (base::Result<ft::ScreenImage> after = client.capture(x, y, w, h))
      downwards = toggles_changed(*before, *after);
  });
  ASSERT_TRUE(over) << "the window saw the pointer over the drawn list";
  ASSERT_TRUE(moved_on) << "the window saw the pointer move after the sideways wheel and came to rest";
  ASSERT_TRUE(sideways && downwards) << "the window saw the move after the wheel and came to rest";
  EXPECT_EQ(*sideways, 0u) << "a sideways wheel leaves a vertical list still";
  EXPECT_GT(*downwards, 500u) << "the wheel scrolls it";
}

}  // namespace
}  // namespace fendrel_component::gallery
