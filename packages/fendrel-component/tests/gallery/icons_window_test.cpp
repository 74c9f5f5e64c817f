// The "icons" view in a real SDL window under a private Xvfb, read back
// through the test's own X connection: Tab puts the focus on the first box,
// whose ring then shows; and the spinners turn between two screenshots.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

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

// Where the view puts its spinners and its focusable boxes (the window sits
// at the screen's origin: there is no window manager).
struct IconsRegion {
  int x, y, width, height;
};
constexpr IconsRegion k_icons_spinners{0, 800, 110, 50};
constexpr IconsRegion k_icons_boxes{300, 840, 420, 70};

std::size_t icons_changed(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    changed += (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b)
                   ? 1
                   : 0;
  return changed;
}

// The region once two looks 200 ms apart agree, or nothing after 5 s: on a
// loaded machine the first screenshot may come before the window's first
// frame has reached the server. Something that keeps moving never settles.
Task<std::optional<ft::ScreenImage>> icons_settled(ft::XClient& client, AsyncApp& async, IconsRegion r) {
  base::Result<ft::ScreenImage> earlier = client.capture(r.x, r.y, r.width, r.height);
  for (int look = 0; look < 25; ++look) {
    co_await async.background_executor().timer(200ms);
    base::Result<ft::ScreenImage> now = client.capture(r.x, r.y, r.width, r.height);
    if (earlier && now && icons_changed(*earlier, *now) == 0)
      co_return std::move(*now);
    earlier = std::move(now);
  }
  co_return std::nullopt;
}

// Runs the view in a window and `script(client, async, x_window)` once it
// has drawn; `reduced` turns the user's reduced-motion setting on first.
void icons_in_window(bool reduced,
                     std::function<Task<void>(ft::XClient&, AsyncApp&, unsigned long)> script) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("icons");
  ASSERT_NE(view, nullptr);
  std::string failure;
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    if (reduced)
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
      // Let the first frames reach the server.
      co_await async.background_executor().timer(1500ms);
      unsigned long x_window = 0;
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
            x_window = ft::x_window_of(sdl->sdl_window());
        }));
      }));
      co_await script(*client, async, x_window);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
}

TEST(IconsWindow, TabOntoABoxShowsItsRing) {
  std::size_t changed = 0;
  bool captured = false;
  icons_in_window(true, [&](ft::XClient& client, AsyncApp& async, unsigned long x_window) -> Task<void> {
    const IconsRegion r = k_icons_boxes;
    // Nothing moves under reduced motion: the boxes' row stands still.
    Task<std::optional<ft::ScreenImage>> settling = icons_settled(client, async, r);
    std::optional<ft::ScreenImage> before = co_await std::move(settling);
    if (!before)
      co_return;
    captured = true;
    client.focus(x_window);
    co_await async.background_executor().timer(100ms);
    static_cast<void>(client.key("Tab", true));
    co_await async.background_executor().timer(50ms);
    static_cast<void>(client.key("Tab", false));
    for (int attempt = 0; attempt < 100 && changed == 0; ++attempt) {
      co_await async.background_executor().timer(50ms);
      if (base::Result<ft::ScreenImage> after = client.capture(r.x, r.y, r.width, r.height))
        changed = icons_changed(*before, *after);
    }
  });
  EXPECT_TRUE(captured) << "the boxes' row never stood still before Tab";
  // A ring 3 pixels wide around a 60 × 28 box.
  EXPECT_GT(changed, 400u);
}

TEST(IconsWindow, ASpinnerTurnsBetweenTwoScreenshots) {
  std::size_t changed = 0;
  icons_in_window(false, [&](ft::XClient& client, AsyncApp& async, unsigned long) -> Task<void> {
    const IconsRegion r = k_icons_spinners;
    base::Result<ft::ScreenImage> first = client.capture(r.x, r.y, r.width, r.height);
    // A loaded machine may draw no frame for a while, so a turning spinner
    // gets several looks.
    for (int look = 0; look < 20 && changed == 0; ++look) {
      co_await async.background_executor().timer(200ms);
      base::Result<ft::ScreenImage> second = client.capture(r.x, r.y, r.width, r.height);
      if (first && second)
        changed = icons_changed(*first, *second);
    }
  });
  EXPECT_GT(changed, 0u);
}

TEST(IconsWindow, UnderReducedMotionASpinnerStandsStill) {
  bool settled = false;
  std::size_t changed_later = 1;
  icons_in_window(true, [&](ft::XClient& client, AsyncApp& async, unsigned long) -> Task<void> {
    const IconsRegion r = k_icons_spinners;
    Task<std::optional<ft::ScreenImage>> settling = icons_settled(client, async, k_icons_spinners);
    std::optional<ft::ScreenImage> earlier = co_await std::move(settling);
    settled = earlier.has_value();
    if (!settled)
      co_return;
    // Then it stays still over several frames' time.
    changed_later = 0;
    for (int look = 0; look < 3; ++look) {
      co_await async.background_executor().timer(200ms);
      if (base::Result<ft::ScreenImage> later = client.capture(r.x, r.y, r.width, r.height))
        changed_later += icons_changed(*earlier, *later);
    }
  });
  EXPECT_TRUE(settled) << "the spinners' row kept changing under reduced motion";
  EXPECT_EQ(changed_later, 0u);
}

}  // namespace
}  // namespace fendrel_component::gallery
