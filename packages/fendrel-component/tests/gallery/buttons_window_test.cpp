// The "buttons" view in a real SDL window under a private Xvfb, driven
// through XTest: clicks on each kind of button change only the counters the
// click rules allow, and Tab then Space presses the focused button, whose
// focus ring shows in the pixels read back through the test's own X
// connection.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "buttons_view.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

// What a script can ask of the running view.
struct ButtonsSession {
  ft::XClient& client;
  AsyncApp& async;
  AnyWindowHandle handle;
  unsigned long x_window;

  std::optional<ButtonsViewState> state() {
    std::optional<ButtonsViewState> found;
    static_cast<void>(async.update([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView& view, Window&, App& app) {
        found = buttons_view_state(view, app);
      }));
    }));
    return found;
  }
};

// Runs the view in a window (reduced motion: nothing moves on its own) and
// `script` once it has drawn.
void buttons_in_window(std::function<Task<void>(ButtonsSession&)> script) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("buttons");
  ASSERT_NE(view, nullptr);
  std::string failure;
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    app.set_reduced_motion(true);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window&, App& app) { return view->make(app); });
    if (!opened) {
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    watching = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      co_await async.background_executor().timer(1500ms);
      unsigned long x_window = 0;
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
            x_window = ft::x_window_of(sdl->sdl_window());
        }));
      }));
      ButtonsSession session{*client, async, handle, x_window};
      co_await script(session);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
}

Task<void> buttons_click(ButtonsSession& s, int x, int y) {
  s.client.move_pointer(x, y);
  co_await s.async.background_executor().timer(60ms);
  s.client.button(1, true);
  co_await s.async.background_executor().timer(60ms);
  s.client.button(1, false);
  co_await s.async.background_executor().timer(120ms);
}

TEST(ButtonsWindow, ClicksChangeOnlyTheCountersTheRulesAllow) {
  // Primary in each look, then Ghost and Link outline loading.
  struct Target {
    int row, column;
    const char* name;
    ButtonCounts counts;
  };
  const Target targets[] = {
      {1, 0, "Primary rest", {1, 1}},          {1, 1, "Primary selected", {1, 1}},
      {1, 2, "Primary disabled", {0, 0}},      {1, 3, "Primary loading", {0, 0}},
      {1, 4, "Primary outline", {1, 1}},       {7, 7, "Ghost outline loading", {0, 0}},
      {8, 6, "Link outline disabled", {0, 0}}, {10, 5, "Custom outline selected", {1, 1}},
  };
  std::optional<ButtonsViewState> state;
  buttons_in_window([&](ButtonsSession& s) -> Task<void> {
    s.client.focus(s.x_window);
    co_await s.async.background_executor().timer(100ms);
    for (const Target& t : targets)
      co_await buttons_click(s, static_cast<int>(k_buttons_grid_left + k_buttons_cell_width * t.column + 8),
                             static_cast<int>(k_buttons_grid_top + k_buttons_cell_height * t.row + 10));
    co_await s.async.background_executor().timer(200ms);
    state = s.state();
  });
  ASSERT_TRUE(state);
  for (const Target& t : targets) {
    const auto found = state->counts.find(t.name);
    const ButtonCounts counts = found == state->counts.end() ? ButtonCounts{} : found->second;
    EXPECT_EQ(counts.clicks, t.counts.clicks) << t.name;
    EXPECT_EQ(counts.presses, t.counts.presses) << t.name;
  }
  // No other counter moved.
  for (const auto& [name, counts] : state->counts) {
    bool targeted = false;
    for (const Target& t : targets)
      targeted = targeted || name == t.name;
    if (!targeted) {
      EXPECT_EQ(counts, ButtonCounts{}) << name;
    }
  }
}

std::size_t buttons_changed(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    changed += (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b)
                   ? 1
                   : 0;
  return changed;
}

TEST(ButtonsWindow, TabThenSpacePressesTheFocusedButtonAndItsRingShows) {
  std::size_t ring = 0;
  std::optional<ButtonsViewState> after;
  buttons_in_window([&](ButtonsSession& s) -> Task<void> {
    // The "Skin" toggle and a margin around it, where the ring is drawn.
    const int x = 4, y = static_cast<int>(k_buttons_toggle_top) - 4, width = 84, height = 36;
    s.client.focus(s.x_window);
    co_await s.async.background_executor().timer(100ms);
    base::Result<ft::ScreenImage> before = s.client.capture(x, y, width, height);
    if (!before)
      co_return;
    static_cast<void>(s.client.key("Tab", true));
    co_await s.async.background_executor().timer(50ms);
    static_cast<void>(s.client.key("Tab", false));
    for (int attempt = 0; attempt < 60 && ring == 0; ++attempt) {
      co_await s.async.background_executor().timer(50ms);
      if (base::Result<ft::ScreenImage> focused = s.client.capture(x, y, width, height))
        ring = buttons_changed(*before, *focused);
    }
    static_cast<void>(s.client.key("space", true));
    co_await s.async.background_executor().timer(50ms);
    static_cast<void>(s.client.key("space", false));
    // A busy machine answers late: the state is read until the press shows.
    for (int attempt = 0; attempt < 60; ++attempt) {
      co_await s.async.background_executor().timer(50ms);
      after = s.state();
      if (after && after->skin)
        break;
    }
    co_await s.async.background_executor().timer(200ms);
    after = s.state();
  });
  // A ring 3 pixels wide around a 24-pixel-high button.
  EXPECT_GT(ring, 300u);
  ASSERT_TRUE(after);
  // Space clicked the focused toggle, and only it.
  EXPECT_TRUE(after->skin);
  EXPECT_FALSE(after->bare);
  for (const auto& [name, counts] : after->counts)
    EXPECT_EQ(counts, ButtonCounts{}) << name;
}

}  // namespace
}  // namespace fendrel_component::gallery
