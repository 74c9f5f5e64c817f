// The "window-frame" view in a real SDL window under a private Xvfb with
// openbox, driven through XTest and read back through the window manager's
// own view of the window (xdotool, xprop): dragging the bar moves the
// window by the drag, a double click maximises it and a second one gives
// its size back, dragging the right edge widens it, the minimise control
// iconifies it and the close control ends the gallery; without a
// compositing manager the content reaches the window's corner, and with
// xcompmgr the band is see-through and announced as the frame's extents.
#include <array>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/window_manager.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/window/window.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// The output of a command on the test's display; empty when it fails.
std::string frame_command(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe)
    return output;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe.get()) != nullptr)
    output += chunk.data();
  return output;
}

// Where the window manager has the window and how large. Plain value.
struct FrameGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

std::optional<FrameGeometry> frame_geometry(unsigned long window) {
  const std::string shell = frame_command(fmt::format("xdotool getwindowgeometry --shell {}", window));
  FrameGeometry g;
  int found = 0;
  for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
    const std::size_t at = shell.find(std::string("\n") + key);
    const std::size_t start = at == std::string::npos ? (shell.starts_with(key) ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos)
      continue;
    const int value = std::atoi(shell.c_str() + start + std::string(key).size());
    const std::string k = key;
    (k == "X=" ? g.x : k == "Y=" ? g.y : k == "WIDTH=" ? g.width : g.height) = value;
    ++found;
  }
  if (found != 4)
    return std::nullopt;
  return g;
}

Task<void> frame_pause(AsyncApp& async, std::chrono::milliseconds time) { co_await async.background_executor().timer(time); }

Task<void> frame_drag(ft::XClient& x, AsyncApp& async, int x0, int y0, int dx, int dy) {
  x.move_pointer(x0, y0);
  co_await frame_pause(async, 80ms);
  x.button(1, true);
  co_await frame_pause(async, 80ms);
  for (int step = 1; step <= 8; ++step) {
    x.move_pointer(x0 + dx * step / 8, y0 + dy * step / 8);
    co_await frame_pause(async, 40ms);
  }
  x.button(1, false);
  co_await frame_pause(async, 500ms);
}

// The presses of a double click go together: the window counts them by
// when it takes them in, and on a loaded machine a slow frame between two
// presses sent apart would make them two single clicks.
Task<void> frame_click(ft::XClient& x, AsyncApp& async, int px_, int py_, int count = 1) {
  x.move_pointer(px_, py_);
  co_await frame_pause(async, 80ms);
  x.click(1, count);
  co_await frame_pause(async, 600ms);
}

// The window's geometry once the window manager has moved it off `from`
// (read every 50 ms for up to 30 s); the last one read when it never did.
Task<std::optional<FrameGeometry>> frame_geometry_off(AsyncApp& async, unsigned long window, FrameGeometry from) {
  std::optional<FrameGeometry> now = frame_geometry(window);
  for (int look = 0; look < 600 && now && *now == from; ++look) {
    co_await frame_pause(async, 50ms);
    now = frame_geometry(window);
  }
  co_return now;
}

// What the run saw. Plain value.
struct FrameRun {
  std::optional<FrameGeometry> start, dragged, maximized, restored, widened;
  std::string state_after_minimize;
  std::string state_after_map;
  std::string extents;
  std::optional<ft::ScreenColor> corner;
  std::optional<ft::ScreenColor> band;
  // The desktop far from the window, as the screen shows it.
  std::optional<ft::ScreenColor> desktop;
  bool closed = false;
  std::optional<fendrel::WindowControls> controls_without_manager;
  std::string failure;
};

enum class FrameMode : std::uint8_t { Openbox, Compositor, ManagerDies };

FrameRun frame_run(FrameMode mode) {
  const bool compositor = mode == FrameMode::Compositor;
  FrameRun run;
  ft::use_test_fonts();
  auto server = ft::XvfbServer::start();
  if (!server || !server->make_default_display()) {
    run.failure = server ? "no default display" : server.error().message;
    return run;
  }
  // A root colour of its own, so a band painted black would show.
  static_cast<void>(frame_command("xsetroot -solid '#3366aa'"));
  auto started = ft::WindowManager::start(server->display_name(), {.compositor = compositor});
  if (!started) {
    run.failure = started.error().message;
    return run;
  }
  std::optional<ft::WindowManager> manager(std::move(*started));
  auto client = ft::XClient::connect(server->display_name());
  if (!client || !client->has_xtest()) {
    run.failure = client ? "no XTest" : client.error().message;
    return run;
  }
  sdl::SdlPlatformOptions options;
  options.text_system = std::make_shared<fonts::FontSystem>();
  auto platform = sdl::SdlPlatform::create(std::move(options));
  if (!platform) {
    run.failure = platform.error().message;
    return run;
  }
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("window-frame");
  if (view == nullptr) {
    run.failure = "no window-frame view";
    return run;
  }
  std::optional<Task<void>> driving;
  bool close_clicked = false;
  bool quit_by_test = false;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    if (!opened) {
      run.failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      ft::XClient& x = *client;
      co_await frame_pause(async, 1500ms);
      unsigned long id = 0;
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
            id = ft::x_window_of(sdl->sdl_window());
        }));
      }));
      run.start = frame_geometry(id);
      if (!run.start) {
        run.failure = "xdotool gives no geometry";
        quit_by_test = true;
        static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
        co_return;
      }
      const FrameGeometry g = *run.start;
      const int band = compositor ? 20 : 0;
      if (base::Result<ft::ScreenImage> shot = x.capture(g.x, g.y, g.width, g.height)) {
        run.corner = shot->at(band + 3, band + 3);
        run.band = shot->at(1, 1);
      }
      if (base::Result<ft::ScreenImage> far = x.capture(1270, 1014, 4, 4))
        run.desktop = far->at(1, 1);
      run.extents = frame_command(fmt::format("xprop -id {} _GTK_FRAME_EXTENTS", id));
      // The bar: below the band and the line, right of the tabs.
      const int bar_y = band + 1 + 17;
      if (mode == FrameMode::ManagerDies) {
        // A press on the bar, the manager gone before the drag moves, then
        // the drag: the move goes nowhere and the window stays usable.
        x.move_pointer(g.x + g.width - band - 200, g.y + bar_y);
        co_await frame_pause(async, 80ms);
        x.button(1, true);
        co_await frame_pause(async, 80ms);
        manager.reset();
        co_await frame_pause(async, 200ms);
        for (int step = 1; step <= 4; ++step) {
          x.move_pointer(g.x + g.width - band - 200 + 10 * step, g.y + bar_y + 5 * step);
          co_await frame_pause(async, 40ms);
        }
        x.button(1, false);
        co_await frame_pause(async, 500ms);
        static_cast<void>(async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
            run.controls_without_manager = window.platform_window().window_controls();
          }));
        }));
        run.dragged = frame_geometry(id);
        close_clicked = true;
        const FrameGeometry now = run.dragged.value_or(g);
        co_await frame_click(x, async, now.x + now.width - band - 1 - 17, now.y + bar_y);
        co_await frame_pause(async, 1000ms);
        static_cast<void>(async.update([&](App& app) {
          quit_by_test = true;
          app.platform()->quit();
        }));
        co_return;
      }
      // Each step's geometry is read once the window manager has applied it.
      co_await frame_drag(x, async, g.x + g.width - band - 200, g.y + bar_y, 80, 40);
      run.dragged = co_await frame_geometry_off(async, id, g);
      const FrameGeometry d = run.dragged.value_or(g);
      co_await frame_click(x, async, d.x + d.width - band - 200, d.y + bar_y, 2);
      run.maximized = co_await frame_geometry_off(async, id, d);
      const FrameGeometry m = run.maximized.value_or(d);
      // A window that fills the screen has no band: its bar is at the top.
      co_await frame_click(x, async, m.x + 400, m.y + 18, 2);
      run.restored = co_await frame_geometry_off(async, id, m);
      const FrameGeometry r = run.restored.value_or(d);
      // The right edge, straddled by its zone.
      co_await frame_drag(x, async, r.x + r.width - band - 1, r.y + r.height / 2, 60, 0);
      run.widened = co_await frame_geometry_off(async, id, r);
      const FrameGeometry w = run.widened.value_or(r);
      // Minimise: the third control from the right, inside the line.
      co_await frame_click(x, async, w.x + w.width - band - 1 - 34 * 2 - 17, w.y + bar_y);
      run.state_after_minimize = frame_command(fmt::format("xprop -id {} WM_STATE _NET_WM_STATE", id));
      static_cast<void>(frame_command(fmt::format("xdotool windowmap --sync {}", id)));
      static_cast<void>(frame_command(fmt::format("xdotool windowactivate {} 2>/dev/null", id)));
      co_await frame_pause(async, 800ms);
      const FrameGeometry back = frame_geometry(id).value_or(w);
      run.state_after_map = fmt::format("{},{} {}x{} {}", back.x, back.y, back.width, back.height,
                                        frame_command(fmt::format("xprop -id {} WM_STATE _NET_WM_STATE", id)));
      close_clicked = true;
      co_await frame_click(x, async, back.x + back.width - band - 1 - 17, back.y + bar_y);
      co_await frame_pause(async, 1000ms);
      // Still here: the window did not close.
      static_cast<void>(async.update([&](App& app) {
        quit_by_test = true;
        app.platform()->quit();
      }));
    });
  });
  driving.reset();
  // Closing the gallery's only window ends its run before the test quits.
  run.closed = close_clicked && !quit_by_test;
  return run;
}

TEST(WindowFrameWindow, UnderOpenboxTheBarMovesZoomsAndClosesAndTheEdgeResizes) {
  const FrameRun run = frame_run(FrameMode::Openbox);
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  ASSERT_TRUE(run.start && run.dragged && run.maximized && run.restored && run.widened);
  EXPECT_NEAR(run.dragged->x - run.start->x, 80, 3);
  EXPECT_NEAR(run.dragged->y - run.start->y, 40, 3);
  EXPECT_GT(run.maximized->width, run.dragged->width) << "a double click maximises";
  EXPECT_EQ(run.restored->width, run.dragged->width) << "a second one gives the old size back";
  EXPECT_EQ(run.restored->height, run.dragged->height);
  EXPECT_NEAR(run.widened->width - run.restored->width, 60, 3);
  EXPECT_NE(run.state_after_minimize.find("Iconic"), std::string::npos) << run.state_after_minimize;
  EXPECT_TRUE(run.closed) << "the close control ends the window; shown again at " << run.state_after_map;
  ASSERT_TRUE(run.corner.has_value());
  EXPECT_FALSE(run.corner->r == 0 && run.corner->g == 0 && run.corner->b == 0)
      << "without a compositor the content reaches the corner, no black band";
}

TEST(WindowFrameWindow, WithACompositorTheBandIsSeeThroughAndTheFrameExtentsAreTheBand) {
  const FrameRun run = frame_run(FrameMode::Compositor);
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_NE(run.extents.find("= 20, 20, 20, 20"), std::string::npos) << run.extents;
  ASSERT_TRUE(run.band.has_value() && run.desktop.has_value());
  // The band's outer pixels show the desktop the compositing manager paints,
  // not black and not the page.
  EXPECT_NEAR(run.band->r, run.desktop->r, 12);
  EXPECT_NEAR(run.band->g, run.desktop->g, 12);
  EXPECT_NEAR(run.band->b, run.desktop->b, 12);
  EXPECT_FALSE(run.band->r == 0 && run.band->g == 0 && run.band->b == 0);
}

// The manager ends between the press and the drag: no move happens, no
// button is left held, the controls fall back to every one offered with no
// window menu, and the close control still ends the gallery.
TEST(WindowFrameWindow, AWindowManagerThatDiesWhileAMoveIsPendingLeavesTheWindowUsable) {
  const FrameRun run = frame_run(FrameMode::ManagerDies);
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  ASSERT_TRUE(run.start && run.dragged);
  EXPECT_EQ(run.dragged->x, run.start->x) << "no manager, no move";
  EXPECT_EQ(run.dragged->y, run.start->y);
  ASSERT_TRUE(run.controls_without_manager.has_value());
  EXPECT_TRUE(run.controls_without_manager->minimize && run.controls_without_manager->maximize);
  EXPECT_FALSE(run.controls_without_manager->window_menu);
  EXPECT_TRUE(run.closed) << "the window still answers its close control";
}

}  // namespace
}  // namespace fendrel_component::gallery
