// A demo view drawn by the application's window in a real SDL window under a
// private Xvfb shows the same colours as its headless frame.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "demo_views.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/window/window.h"
#include "support/gl_driver.h"
#include "support/x_client.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;

TEST(SdlViewWindow, ShowsTheColoursOfTheHeadlessFrame) {
  testing::keep_gl_driver_mapped();
  const demo::DemoView* view = demo::find_demo_view("cards");
  ASSERT_NE(view, nullptr);
  base::Result<headless::Pixmap> reference = demo::draw_demo_view_headless(*view, 1);
  ASSERT_TRUE(reference) << reference.error().message;

  auto server = testing::XvfbServer::start();
  ASSERT_TRUE(server) << server.error().message;
  ASSERT_TRUE(server->make_default_display());
  auto client = testing::XClient::connect(server->display_name());
  ASSERT_TRUE(client) << client.error().message;
  auto platform = sdl::SdlPlatform::create();
  ASSERT_TRUE(platform) << platform.error().message;
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);

  // The backdrop, the first card's white, its red bar, the green card and
  // the white inside the ring.
  struct Point {
    int x;
    int y;
  };
  const Point points[] = {{5, 5}, {100, 160}, {60, 80}, {250, 160}, {181, 59}};
  bool matched = false;
  std::string last = "nothing captured";
  std::optional<Task<void>> poll;
  Application::with_platform(shared).run([&](App& app) {
    base::Result<AnyWindowHandle> opened =
        app.open_window(demo::demo_view_options(*view, view->size), [&](Window&, App& app) { return view->make(app); });
    ASSERT_TRUE(opened) << opened.error().message;
    poll = app.spawn([&](AsyncApp& async) -> Task<void> {
      for (int attempt = 0; attempt < 300 && !matched; ++attempt) {
        co_await async.background_executor().timer(50ms);
        auto image = client->capture(0, 0, 320, 200);
        if (!image)
          continue;
        matched = true;
        last.clear();
        for (const Point& p : points) {
          const testing::ScreenColor shown = image->at(p.x, p.y);
          const auto expected = reference->pixel(p.x, p.y);
          const bool close = std::abs(shown.r - int(expected[0])) <= 8 && std::abs(shown.g - int(expected[1])) <= 8 &&
                             std::abs(shown.b - int(expected[2])) <= 8;
          matched = matched && close;
          last += fmt::format("({}, {}): shown ({}, {}, {}), headless ({}, {}, {}); ", p.x, p.y, shown.r, shown.g,
                              shown.b, expected[0], expected[1], expected[2]);
        }
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  poll.reset();
  EXPECT_TRUE(matched) << last;
}

}  // namespace
}  // namespace fendrel
