// The interactive demo view in a real SDL window under a private Xvfb, with
// the pointer moved, pressed and wheeled through XTest: hover styles,
// tooltips and wheel scrolling show in the screen's pixels.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// Drives the demo view with a scripted pointer and judges it only by captured screen pixels. The
// loop runs on the test's thread while a coroutine on it goes through the steps in order: it
// performs a step's action once, then captures the screen again and again until the step's check
// holds or its attempts run out. The first step stores the picture at rest, and later checks
// compare against it. The first step that fails ends the script and leaves its name and last
// reading as the failure.
int brightness(testing::ScreenColor c) { return c.r + c.g + c.b; }

std::string describe(testing::ScreenColor c) { return fmt::format("({}, {}, {})", c.r, c.g, c.b); }

// One step of the script: an action, then a check polled until it holds.
struct Step {
  const char* name;
  std::function<void(testing::XClient&)> act;
  // Called once for each captured image. It writes what it saw into the string, so the last
  // attempt explains a failure.
  std::function<bool(const testing::ScreenImage&, std::string&)> holds;
};

TEST(SdlPointer, HoverTooltipsAndWheelScrollingShowOnScreen) {
  const demo::DemoView* view = demo::find_demo_view("interactive");
  ASSERT_NE(view, nullptr);
  auto server = testing::XvfbServer::start();
  ASSERT_TRUE(server) << server.error().message;
  ASSERT_TRUE(server->make_default_display());
  auto client = testing::XClient::connect(server->display_name());
  ASSERT_TRUE(client) << client.error().message;
  ASSERT_TRUE(client->has_xtest());
  auto platform = sdl::SdlPlatform::create();
  ASSERT_TRUE(platform) << platform.error().message;
  std::shared_ptr<sdl::SdlPlatform> shared = std::move(*platform);

  // Pixels of the first button, a spot beside the pointer over it, and a
  // column of the scroll area.
  std::optional<testing::ScreenColor> button_at_rest;
  // Filled by the first step's check and read without a test by later ones, which holds because no
  // later step runs unless the first one passed.
  std::optional<testing::ScreenImage> area_at_rest;
  // Compares one column, x = 30, over the 86 rows from 82 to 167, and needs at least 11 changed
  // rows, so a few stray pixels do not count as scrolling.
  auto area_changed = [&](const testing::ScreenImage& image, std::string& why) {
    int differing = 0;
    for (int y = 82; y < 168; ++y) {
      const testing::ScreenColor now = image.at(30, y);
      const testing::ScreenColor then = area_at_rest->at(30, y);
      // The comparison binds last, so each row adds 0 or 1. Channel differences of 12, 10 and 9
      // sum to 31 and count; 10, 10 and 10 do not.
      differing += std::abs(now.r - then.r) + std::abs(now.g - then.g) + std::abs(now.b - then.b) > 30;
    }
    why = fmt::format("{} rows of the scroll area changed", differing);
    return differing > 10;
  };
  const Step steps[] = {
      {"the view is drawn",
       [](testing::XClient& x) { x.move_pointer(300, 280); },
       [&](const testing::ScreenImage& image, std::string& why) {
         button_at_rest = image.at(30, 25);
         area_at_rest = image;
         why = describe(*button_at_rest);
         // Strong blue with little red rejects both a black and a white screen, so the rest
         // picture is not taken before the view is drawn.
         return button_at_rest->b > 150 && button_at_rest->r < 100;
       }},
      {"hovering darkens the button",
       [](testing::XClient& x) { x.move_pointer(50, 35); },
       [&](const testing::ScreenImage& image, std::string& why) {
         why = describe(image.at(30, 25)) + " against " + describe(*button_at_rest);
         return brightness(image.at(30, 25)) < brightness(*button_at_rest) - 60;
       }},
      {"a tooltip shows beside the resting pointer",
       [](testing::XClient&) {},
       [&](const testing::ScreenImage& image, std::string& why) {
         // This spot is 10 pixels right of and 7 below the pointer, which the previous step left
         // at (50, 35).
         const testing::ScreenColor c = image.at(60, 42);
         why = describe(c);
         return c.r > 200 && c.g > 170 && c.b < 90;
       }},
      {"leaving the button hides the tooltip",
       [](testing::XClient& x) { x.move_pointer(80, 160); },
       [&](const testing::ScreenImage& image, std::string& why) {
         const testing::ScreenColor c = image.at(60, 42);
         why = describe(c);
         // The button must also be back near its rest brightness. With a rest sum of 400, hovering
         // needs less than 340 and leaving needs more than 380.
         return !(c.r > 200 && c.g > 170 && c.b < 90) && brightness(image.at(30, 25)) > brightness(*button_at_rest) - 20;
       }},
      {"the wheel scrolls the area under the pointer",
       [](testing::XClient& x) {
         // X reports one notch of the wheel down as a press and release of button 5. The previous
         // step left the pointer at (80, 160), within the rows that are compared.
         x.button(5, true);
         x.button(5, false);
       },
       area_changed},
  };

  std::string failure;
  std::optional<Task<void>> script;
  Application::with_platform(shared).run([&](App& app) {
    base::Result<AnyWindowHandle> opened =
        app.open_window(demo::demo_view_options(*view, view->size), [&](Window&, App& app) { return view->make(app); });
    ASSERT_TRUE(opened) << opened.error().message;
    script = app.spawn([&](AsyncApp& async) -> Task<void> {
      for (const Step& step : steps) {
        step.act(*client);
        bool held = false;
        std::string why = "nothing captured";
        // Gives each step at least five seconds (200 waits of 25 ms). The wait comes before the
        // capture so that the loop can handle the input and draw.
        for (int attempt = 0; attempt < 200 && !held; ++attempt) {
          co_await async.background_executor().timer(25ms);
          auto image = client->capture(0, 0, 400, 300);
          if (image)
            held = step.holds(*image, why);
        }
        if (!held) {
          failure = fmt::format("{}: {}", step.name, why);
          // Later steps rely on the pointer position and pictures of earlier ones, so going on
          // would only add misleading failures.
          break;
        }
      }
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  script.reset();
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace fendrel
