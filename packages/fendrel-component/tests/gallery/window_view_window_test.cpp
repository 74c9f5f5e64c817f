// The "window" view in a real SDL window under a private Xvfb, started as
// the gallery starts every window (the component library's start-up, the
// window root): it opens with the theme's background, a click on the theme
// switch through the X server repaints it dark on the next frames, and the
// focus stays in the field that had it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/reference_picture.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/screen_compare.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"
#include "gallery_views.h"
#include "window_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

TEST(WindowViewWindow, OpensOnTheThemeAndTheSwitchRepaintsItWithTheFocusKept) {
  ft::use_test_fonts();
  // The same pictures that the headless test compares against, so the real window is held to the
  // headless drawing. They are read before the X session starts, and a missing file ends the test
  // early.
  const auto light = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-window-light.png");
  const auto dark = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-window-dark.png");
  ASSERT_TRUE(light) << light.error().message;
  ASSERT_TRUE(dark) << dark.error().message;
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  // Points into the session, which must outlive the application's run below.
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("window");
  ASSERT_NE(view, nullptr);
  const int width = static_cast<int>(view->size.width.value());
  const int height = static_cast<int>(view->size.height.value());
  // The number of differing pixels that still counts as a match: the shared tolerance as a share
  // of the window's area, rounded down.
  const std::size_t allowed = static_cast<std::size_t>(ft::k_pixel_share_tolerance * width * height);
  // SIZE_MAX stands for "nothing captured yet". It is above the allowed count, so the polling
  // loops start, and if every capture fails the final comparison fails too.
  std::size_t fewest_light = SIZE_MAX;
  std::size_t fewest_dark = SIZE_MAX;
  std::optional<WindowViewStatus> before;
  std::optional<WindowViewStatus> after;
  bool had_state = false;
  bool dark_theme = false;
  // Results are gathered in these locals and checked after the run, because a fatal gtest
  // assertion returns from its function with a plain return, which a coroutine does not allow.
  std::string failure;
  // Declared outside the run so that the task outlives the start-up callback that spawns it.
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    // Without the quit the run would go on with no window and no task to end it.
    if (!opened) {
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    // Reads the view's state inside a window update. The result stays empty when the update does
    // not reach the window, which the assertions at the end then report.
    auto status = [handle](App& app) {
      std::optional<WindowViewStatus> read;
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        read = window_view_status(window, app);
      }));
      return read;
    };
    // The handle and the status reader are captured by value because they are locals of the
    // start-up callback, which returns while this task is still waiting. The results are captured
    // by reference, as they live in the test body.
    watching = app.spawn([&, status, handle](AsyncApp& async) -> Task<void> {
      // Looks up to 200 times at 50 ms intervals, about 10 seconds of waiting, and stops at the
      // first match. Keeping the lowest count lets a failure report the closest frame seen.
      for (int attempt = 0; attempt < 200 && fewest_light > allowed; ++attempt) {
        co_await async.background_executor().timer(50ms);
        if (base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height))
          fewest_light = std::min(fewest_light, ft::screen_pixels_beyond(*image, *light));
      }
      // Taken before the click, as the baseline that shows the field already had the focus.
      static_cast<void>(async.update([&](App& app) {
        before = status(app);
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
          had_state = root::WindowState::entity(window, app).has_value();
        }));
      }));
      // Clicks only once the light picture has settled. Otherwise fewest_dark keeps its starting
      // value and the dark check fails as well.
      if (fewest_light <= allowed) {
        // The switch's middle, in window coordinates (the window sits at the
        // screen's origin: there is no window manager).
        client->move_pointer(400, 114);
        co_await async.background_executor().timer(50ms);
        client->button(1, true);
        client->button(1, false);
        // The same search for the dark picture, at 25 ms intervals for about 5 seconds of waiting.
        for (int attempt = 0; attempt < 200 && fewest_dark > allowed; ++attempt) {
          co_await async.background_executor().timer(25ms);
          if (base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height))
            fewest_dark = std::min(fewest_dark, ft::screen_pixels_beyond(*image, *dark));
        }
      }
      // Runs whether or not the pictures matched, so the application always gets its quit. The
      // state is read first, while the window is still open.
      static_cast<void>(async.update([&](App& app) {
        after = status(app);
        dark_theme = theme::Theme::global(app).mode == theme::ThemeMode::Dark;
        app.platform()->quit();
      }));
    });
  });
  // Drops the task once the run is over, before the locals it refers to are checked.
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_TRUE(had_state) << "the window has no component state";
  EXPECT_LE(fewest_light, allowed) << fmt::format("light: at best {} of {} pixels differed", fewest_light,
                                                  width * height);
  EXPECT_TRUE(dark_theme);
  EXPECT_LE(fewest_dark, allowed) << fmt::format("dark: at best {} of {} pixels differed by more than {}/255",
                                                 fewest_dark, width * height, ft::k_channel_tolerance);
  ASSERT_TRUE(before);
  ASSERT_TRUE(after);
  // Index 0 is the first field. An empty optional, meaning no focused input, would fail here too.
  EXPECT_EQ(before->focused_input, std::optional<std::size_t>(0));
  EXPECT_EQ(after->focused_input, std::optional<std::size_t>(0)) << "the switch took the focus from the field";
  EXPECT_EQ(after->dialogs, 0u);
}

}  // namespace
}  // namespace fendrel_component::gallery
