// The "theme-switch" view in a real SDL window under a private Xvfb: it
// shows the light picture, and a click on the toggle through the X server
// repaints the list, the scrollbar and the text view dark at once: every
// screen read after the click shows either the light or the dark picture,
// never a mix, and the window ends on the headless --theme dark picture
// within the reference tolerance.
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
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

TEST(ThemeSwitchWindow, AClickOnTheToggleRepaintsTheWindowDark) {
  ft::use_test_fonts();
  const auto light = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-theme-switch-light.png");
  const auto dark = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-theme-switch-dark.png");
  ASSERT_TRUE(light) << light.error().message;
  ASSERT_TRUE(dark) << dark.error().message;
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("theme-switch");
  ASSERT_NE(view, nullptr);
  const int width = static_cast<int>(view->size.width.value());
  const int height = static_cast<int>(view->size.height.value());
  const std::size_t allowed = static_cast<std::size_t>(ft::k_pixel_share_tolerance * width * height);
  std::size_t fewest_light = SIZE_MAX;
  std::size_t fewest_dark = SIZE_MAX;
  std::size_t mixed = 0;
  std::string failure;
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window&, App& app) { return view->make(app); });
    if (!opened) {
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    watching = app.spawn([&](AsyncApp& async) -> Task<void> {
      for (int attempt = 0; attempt < 200 && fewest_light > allowed; ++attempt) {
        co_await async.background_executor().timer(50ms);
        if (base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height))
          fewest_light = std::min(fewest_light, ft::screen_pixels_beyond(*image, *light));
      }
      if (fewest_light <= allowed) {
        // The toggle's middle, in window coordinates (the window sits at
        // the screen's origin: there is no window manager).
        client->move_pointer(64, 31);
        co_await async.background_executor().timer(50ms);
        client->button(1, true);
        client->button(1, false);
        for (int attempt = 0; attempt < 200 && fewest_dark > allowed; ++attempt) {
          co_await async.background_executor().timer(25ms);
          base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height);
          if (!image)
            continue;
          const std::size_t to_dark = ft::screen_pixels_beyond(*image, *dark);
          fewest_dark = std::min(fewest_dark, to_dark);
          if (to_dark > allowed && ft::screen_pixels_beyond(*image, *light) > allowed)
            ++mixed;
        }
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_LE(fewest_light, allowed) << fmt::format("light: at best {} of {} pixels differed", fewest_light,
                                                  width * height);
  EXPECT_LE(fewest_dark, allowed) << fmt::format("dark: at best {} of {} pixels differed by more than {}/255",
                                                 fewest_dark, width * height, ft::k_channel_tolerance);
  EXPECT_EQ(mixed, 0u) << "screens that were neither the light nor the dark picture";
}

}  // namespace
}  // namespace fendrel_component::gallery
