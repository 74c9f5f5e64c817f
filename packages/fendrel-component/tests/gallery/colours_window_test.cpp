// The "colours" view in a real SDL window under a private Xvfb: the screen,
// read back through the test's own X connection, shows the reference
// picture of the headless run within the same tolerance.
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

TEST(ColoursWindow, TheScreenShowsTheReferencePicture) {
  ft::use_test_fonts();
  const base::Result<headless::Pixmap> reference =
      headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-colours.png");
  ASSERT_TRUE(reference) << reference.error().message;
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("colours");
  ASSERT_NE(view, nullptr);
  const int width = static_cast<int>(view->size.width.value());
  const int height = static_cast<int>(view->size.height.value());
  const std::size_t allowed = static_cast<std::size_t>(ft::k_pixel_share_tolerance * width * height);
  std::size_t fewest = SIZE_MAX;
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
      // Read the screen until the drawn window shows the picture: the first
      // frames may still be on their way to the X server.
      for (int attempt = 0; attempt < 200 && fewest > allowed; ++attempt) {
        co_await async.background_executor().timer(50ms);
        base::Result<ft::ScreenImage> image = client->capture(0, 0, width, height);
        if (image)
          fewest = std::min(fewest, ft::screen_pixels_beyond(*image, *reference));
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
  EXPECT_LE(fewest, allowed) << fmt::format("at best {} of {} pixels differed by more than {}/255", fewest,
                                            width * height, ft::k_channel_tolerance);
}

}  // namespace
}  // namespace fendrel_component::gallery
