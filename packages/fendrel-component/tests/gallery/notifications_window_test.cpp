// The "notifications" view in a real SDL window under a private Xvfb,
// driven through XTest: a pushed toast shows at the top right, stays past
// its five seconds while the pointer is over its stack, and leaves five
// seconds after the pointer goes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"
#include "gallery_views.h"
#include "notifications_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;
using notification::NotificationList;
using notification::ToastPhase;

struct NotificationsSession {
  ft::XClient& client;
  AsyncApp& async;
  AnyWindowHandle handle;
  unsigned long x_window;

  // The phases of the window's toasts, oldest first.
  std::vector<ToastPhase> phases() {
    std::vector<ToastPhase> found;
    static_cast<void>(async.update([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        const NotificationList& list = app.read_entity(root::WindowState::read(window, app).notifications());
        for (const auto& entry : list.manager())
          found.push_back(entry.phase);
      }));
    }));
    return found;
  }
  Task<void> wait(Duration duration) { co_await async.background_executor().timer(duration); }
};

void notifications_in_window(std::function<Task<void>(NotificationsSession&)> script) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("notifications");
  ASSERT_NE(view, nullptr);
  std::string failure;
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    app.set_reduced_motion(true);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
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
      NotificationsSession session{*client, async, handle, x_window};
      co_await script(session);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
}

std::size_t notifications_changed(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    changed += (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b)
                   ? 1
                   : 0;
  return changed;
}

TEST(NotificationsWindow, AToastShowsAtTheTopRightStaysWhileHoveredAndLeavesAfterThePointerGoes) {
  std::size_t top_right = 0;
  std::size_t elsewhere = 0;
  std::vector<ToastPhase> pushed, hovered, after_four, after_six;
  notifications_in_window([&](NotificationsSession& s) -> Task<void> {
    s.client.focus(s.x_window);
    co_await s.wait(100ms);
    // The stack's place at the top right of the 1100-pixel window, and a
    // place at the bottom left with nothing in it.
    base::Result<ft::ScreenImage> before = s.client.capture(720, 60, 340, 50);
    base::Result<ft::ScreenImage> before_left = s.client.capture(16, 500, 340, 50);
    if (!before || !before_left)
      co_return;
    // The "Info" button.
    s.client.move_pointer(static_cast<int>(k_notifications_left + 40), static_cast<int>(k_notifications_top + 12));
    co_await s.wait(60ms);
    s.client.button(1, true);
    co_await s.wait(60ms);
    s.client.button(1, false);
    co_await s.wait(800ms);
    pushed = s.phases();
    if (base::Result<ft::ScreenImage> shown = s.client.capture(720, 60, 340, 50))
      top_right = notifications_changed(*before, *shown);
    if (base::Result<ft::ScreenImage> shown = s.client.capture(16, 500, 340, 50))
      elsewhere = notifications_changed(*before_left, *shown);
    // Over the toast for six and a half seconds.
    s.client.move_pointer(900, 80);
    co_await s.wait(6500ms);
    hovered = s.phases();
    // Away: it counts its five seconds down from here.
    s.client.move_pointer(300, 500);
    co_await s.wait(4000ms);
    after_four = s.phases();
    co_await s.wait(2000ms);
    after_six = s.phases();
  });
  EXPECT_EQ(pushed, std::vector<ToastPhase>{ToastPhase::Shown});
  // The card is white on white: its border, icon and text change.
  EXPECT_GT(top_right, 500u);
  EXPECT_EQ(elsewhere, 0u);
  EXPECT_EQ(hovered, std::vector<ToastPhase>{ToastPhase::Shown});
  EXPECT_EQ(after_four, std::vector<ToastPhase>{ToastPhase::Shown});
  EXPECT_TRUE(after_six.empty()) << after_six.size();
}

}  // namespace
}  // namespace fendrel_component::gallery
