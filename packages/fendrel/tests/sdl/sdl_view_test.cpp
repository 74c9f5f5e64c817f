// A demo view drawn by the application's window in a real SDL window under a
// private Xvfb shows the same colours as its headless frame, at the scale of
// 1 and at the desktop's scale that Xft.dpi sets.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "demo_views.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"
#include "fendrel/window/window.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;

// The backdrop, the first card's white, its red bar, the green card and the
// white inside the ring of the "cards" view, in logical pixels.
struct Spot {
  int x;
  int y;
};
constexpr Spot k_spots[] = {{5, 5}, {100, 160}, {60, 80}, {250, 160}, {181, 59}};

// Opens "cards" through the application in a window of a fresh Xvfb whose
// desktop states `xft_dpi` (none: no resource), and expects the window's
// scale and its pixels, at each spot, to be those of the headless frame
// drawn at `scale`.
void expect_cards_like_headless(std::optional<std::string_view> xft_dpi, float scale) {
  const demo::DemoView* view = demo::find_demo_view("cards");
  ASSERT_NE(view, nullptr);
  base::Result<headless::Pixmap> reference = demo::draw_demo_view_headless(*view, scale);
  ASSERT_TRUE(reference) << reference.error().message;

  auto server = testing::XvfbServer::start();
  ASSERT_TRUE(server) << server.error().message;
  ASSERT_TRUE(server->make_default_display());
  if (xft_dpi) {
    auto merged = testing::merge_x_resources(server->display_name(), fmt::format("Xft.dpi: {}\n", *xft_dpi));
    ASSERT_TRUE(merged) << merged.error().message;
  }
  auto client = testing::XClient::connect(server->display_name());
  ASSERT_TRUE(client) << client.error().message;
  auto platform = sdl::SdlPlatform::create();
  ASSERT_TRUE(platform) << platform.error().message;
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);

  const int width = static_cast<int>(std::lround(view->size.width.value() * scale));
  const int height = static_cast<int>(std::lround(view->size.height.value() * scale));
  bool matched = false;
  std::string last = "nothing captured";
  std::optional<float> window_scale;
  std::optional<Size<Pixels>> viewport;
  std::optional<Task<void>> poll;
  Application::with_platform(shared).run([&](App& app) {
    base::Result<AnyWindowHandle> opened =
        app.open_window(demo::demo_view_options(*view, view->size), [&](Window&, App& app) { return view->make(app); });
    ASSERT_TRUE(opened) << opened.error().message;
    const AnyWindowHandle handle = *opened;
    poll = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      for (int attempt = 0; attempt < 300 && !matched; ++attempt) {
        co_await async.background_executor().timer(50ms);
        auto image = client->capture(0, 0, width, height);
        if (!image)
          continue;
        matched = true;
        last.clear();
        for (const Spot& spot : k_spots) {
          const int x = static_cast<int>(std::lround(static_cast<float>(spot.x) * scale));
          const int y = static_cast<int>(std::lround(static_cast<float>(spot.y) * scale));
          const testing::ScreenColor shown = image->at(x, y);
          const auto expected = reference->pixel(x, y);
          const bool close = std::abs(shown.r - int(expected[0])) <= 8 && std::abs(shown.g - int(expected[1])) <= 8 &&
                             std::abs(shown.b - int(expected[2])) <= 8;
          matched = matched && close;
          last += fmt::format("({}, {}): shown ({}, {}, {}), headless ({}, {}, {}); ", x, y, shown.r, shown.g, shown.b,
                              expected[0], expected[1], expected[2]);
        }
      }
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
          window_scale = window.scale_factor();
          viewport = window.viewport_size();
        }));
        app.platform()->quit();
      }));
    });
  });
  poll.reset();
  EXPECT_EQ(window_scale, scale);
  EXPECT_EQ(viewport, view->size) << "the window keeps its size in logical pixels";
  EXPECT_TRUE(matched) << last;
}

TEST(SdlViewWindow, ShowsTheColoursOfTheHeadlessFrame) { expect_cards_like_headless(std::nullopt, 1); }

// An X11 desktop at 192 dots per inch: the window opens at scale 2, twice as
// many of the server's pixels wide and high, and draws as the headless
// window does at scale 2.
TEST(SdlViewWindow, DrawsAtTheDesktopsXftDpiScaleLikeTheHeadlessFrame) { expect_cards_like_headless("192", 2); }

}  // namespace
}  // namespace fendrel
