// The kit gallery's "soft" and "rims" views in real SDL windows under a
// private Xvfb, driven through XTest: one wheel notch over the first list
// shows its top fade, and scrolling back to the top removes it (screen
// crops of the top edge); after "g" the rims' glint sweeps once over the
// dark palette's light lines and the window then stops drawing (two
// screenshots 2 s apart are equal).
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
#include "kit_gallery_views.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

using testing::GalleryUnderX;
using testing::x_wait;

// One wheel notch: X buttons 4 (up) and 5 (down).
Task<void> soft_x_notch(AsyncApp& async, ft::XClient& client, bool down) {
  // Buttons 4 and 5 carry a wheel notch as a press and a release. The button stays down for 20 ms,
  // and the 200 ms after the release let the view scroll and redraw before the caller sends
  // another notch or captures the screen.
  client.button(down ? 5 : 4, true);
  Task<void> pressed = x_wait(async, 20ms);
  co_await std::move(pressed);
  client.button(down ? 5 : 4, false);
  Task<void> released = x_wait(async, 200ms);
  co_await std::move(released);
}

// Finds the X window id behind a framework handle by going through the app and then the window to
// its SDL platform window. `found` keeps its 0 when the update doesn't reach the window or when
// the platform window isn't an SDL one, because both results are discarded.
unsigned long soft_x_window(AsyncApp& async, AnyWindowHandle handle) {
  unsigned long found = 0;
  static_cast<void>(async.update([&](App& app) {
    static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
      if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
        found = ft::x_window_of(sdl->sdl_window());
    }));
  }));
  return found;
}

// Exact comparison with no tolerance: one channel of one pixel off by 1 makes the images differ.
// The length check comes first because the loop indexes `b` by `a`'s size.
bool soft_x_same(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  if (a.pixels.size() != b.pixels.size())
    return false;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b)
      return false;
  return true;
}

// Sums the absolute differences of the three channels, so (10, 20, 30) against (13, 18, 30) gives
// 3 + 2 + 0 = 5.
int soft_x_distance(const ft::ScreenColor& a, const ft::ScreenColor& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Runs `drive(async, client, handle)` in the view's window, then quits.
template <class Drive>
void soft_x_run(GalleryUnderX& x, const char* view_name, bool dark, Drive drive) {
  // The shell, the view pointer and the task live in this frame, outside the `run` callback,
  // because the spawned coroutine goes on using them by reference after that callback has
  // returned. A failed ASSERT here leaves only this helper, so the tests still check their
  // captures afterwards.
  GalleryShell shell = kit_gallery_shell();
  if (dark) {
    const base::Result<bool> taken = shell.parse_option("--dark", []() -> base::Result<std::string_view> {
      return std::string_view();
    });
    ASSERT_TRUE(taken && *taken);
  }
  const GalleryView* view = shell.find_view(view_name);
  ASSERT_NE(view, nullptr);
  std::optional<Task<void>> driving;
  Application::with_platform(x.platform).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    // With no window there is nothing to drive, so the reason goes to `x.failure` for the test to
    // report, and quitting lets `run` return instead of waiting for a task that was never spawned.
    if (!opened) {
      x.failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    // The handle is captured by value since `opened` is a local of the callback, which ends while
    // this coroutine is still waiting. Key events go to the focused X window, hence the focus call
    // and its short wait before `drive` starts.
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      ft::XClient& client = *x.client;
      Task<void> settle = x_wait(async, 500ms);
      co_await std::move(settle);
      client.focus(soft_x_window(async, handle));
      Task<void> focused = x_wait(async, 150ms);
      co_await std::move(focused);
      Task<void> driven = drive(async, client);
      co_await std::move(driven);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  driving.reset();
}

// The first list's panel lies at (24, 24), 220 × 300; its rows carry a
// faint band, and a fade blends the top rows into the panel's own colour.
TEST(SoftWindow, AWheelNotchShowsTheTopFadeAndTheTopShowsNone) {
  // The pointer moves over the list before the first capture and then stays put, so whatever
  // hovering changes is the same in all three crops. Each crop is one pixel wide and four high,
  // starting a pixel below the panel's top edge at y = 24. Six notches up after one down overshoot
  // on purpose, so that the list ends at its top.
  GalleryUnderX x;
  ASSERT_TRUE(x.start()) << x.failure;
  std::optional<ft::ScreenImage> rest, scrolled, back;
  soft_x_run(x, "soft", false, [&](AsyncApp& async, ft::XClient& client) -> Task<void> {
    client.move_pointer(200, 170);
    Task<void> moved = x_wait(async, 200ms);
    co_await std::move(moved);
    if (base::Result<ft::ScreenImage> image = client.capture(200, 25, 1, 4))
      rest = std::move(*image);
    Task<void> notch = soft_x_notch(async, client, true);
    co_await std::move(notch);
    if (base::Result<ft::ScreenImage> image = client.capture(200, 25, 1, 4))
      scrolled = std::move(*image);
    for (int i = 0; i < 6; ++i) {
      Task<void> up = soft_x_notch(async, client, false);
      co_await std::move(up);
    }
    if (base::Result<ft::ScreenImage> image = client.capture(200, 25, 1, 4))
      back = std::move(*image);
  });
  ASSERT_TRUE(x.failure.empty()) << x.failure;
  ASSERT_TRUE(rest && scrolled && back);
  // `at(0, 1)` is the crop's second pixel, at y = 26. The bound is on the sum over the channels: a
  // change of 4 in each gives 12 and fails, 5 in each gives 15 and passes.
  EXPECT_GT(soft_x_distance(rest->at(0, 1), scrolled->at(0, 1)), 12) << "the top fade covers the rows' band";
  EXPECT_TRUE(soft_x_same(*rest, *back)) << "back at the top: no fade";
}

// Counting the waits from the key press, the captures come at about 420 ms, 1.9 s and 3.9 s:
// during the sweep, after it, and 2 s later. The results of `key` are dropped because a key that
// never arrives leaves `during` equal to `after`, which fails the first comparison.
TEST(RimsWindow, TheGlintSweepsOnceAndTheWindowThenStopsDrawing) {
  GalleryUnderX x;
  ASSERT_TRUE(x.start()) << x.failure;
  std::optional<ft::ScreenImage> during, after, later;
  soft_x_run(x, "rims", true, [&](AsyncApp& async, ft::XClient& client) -> Task<void> {
    static_cast<void>(client.key("g", true));
    Task<void> pressed = x_wait(async, 20ms);
    co_await std::move(pressed);
    static_cast<void>(client.key("g", false));
    Task<void> sweeping = x_wait(async, 400ms);
    co_await std::move(sweeping);
    if (base::Result<ft::ScreenImage> image = client.capture(0, 0, 800, 400))
      during = std::move(*image);
    Task<void> done = x_wait(async, 1500ms);
    co_await std::move(done);
    if (base::Result<ft::ScreenImage> image = client.capture(0, 0, 800, 400))
      after = std::move(*image);
    Task<void> idle = x_wait(async, 2000ms);
    co_await std::move(idle);
    if (base::Result<ft::ScreenImage> image = client.capture(0, 0, 800, 400))
      later = std::move(*image);
  });
  ASSERT_TRUE(x.failure.empty()) << x.failure;
  ASSERT_TRUE(during && after && later);
  EXPECT_FALSE(soft_x_same(*during, *after)) << "the sweep lit the rims on its way";
  EXPECT_TRUE(soft_x_same(*after, *later)) << "after the sweep the window stops drawing";
}

}  // namespace
}  // namespace tavrolith_ui::gallery
