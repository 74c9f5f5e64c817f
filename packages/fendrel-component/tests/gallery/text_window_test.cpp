// The "text" view in a real SDL window under a private Xvfb: the shimmer's
// band moves between two screenshots and stands still under reduced
// motion; the key cap shows the gallery action's shortcut, and after a
// click on "Rebind" through the X server it shows the new one (the left
// column compared with the headless pictures, whose shimmers stand still).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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

// A box of the screen, in window coordinates.
struct TextWindowBox {
  int x, y, width, height;
};

// The two boxes share no column: this one starts at x 660, the left one ends before 640. The wait
// for a known picture can therefore look at the left box while the band is moving in this one.
constexpr TextWindowBox k_text_window_shimmers{660, 45, 260, 180};
constexpr TextWindowBox k_text_window_left{0, 0, 640, 280};

// Pixels of `box` where `screen` differs from `picture` beyond the
// reference tolerance.
std::size_t text_window_beyond(const ft::ScreenImage& screen, const headless::Pixmap& picture, TextWindowBox box) {
  std::size_t beyond = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) {
      const ft::ScreenColor s = screen.at(x, y);
      const auto p = picture.pixel(x, y);
      // A pixel counts once however many of its channels are off, and a difference equal to the
      // tolerance still passes.
      if (std::abs(s.r - p[0]) > ft::k_channel_tolerance || std::abs(s.g - p[1]) > ft::k_channel_tolerance ||
          std::abs(s.b - p[2]) > ft::k_channel_tolerance)
        ++beyond;
    }
  return beyond;
}

// Exact, unlike text_window_beyond: both images are captures of the same window, so with nothing
// moving the count has to be 0. Both must cover the whole box.
std::size_t text_window_changed(const ft::ScreenImage& a, const ft::ScreenImage& b, TextWindowBox box) {
  std::size_t changed = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) {
      const ft::ScreenColor p = a.at(x, y);
      const ft::ScreenColor q = b.at(x, y);
      changed += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return changed;
}

using TextWindowScript = std::function<Task<void>(AsyncApp&, ft::XClient&, int width, int height)>;

// Runs the view in a window on a private Xvfb with `script` watching it.
void text_window_run(bool reduce_motion, TextWindowScript script) {
  auto session = ft::XSession::start();
  // A fatal assertion leaves only this function, not the test that called it. The callers
  // therefore check what their script recorded, such as `changed` or `clicked`, before relying on
  // it.
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("text");
  ASSERT_NE(view, nullptr);
  const int width = static_cast<int>(view->size.width.value());
  const int height = static_cast<int>(view->size.height.value());
  std::string failure;
  // Keeps the task alive after the startup callback has returned. The coroutine refers to client,
  // script, width and height, which are declared outside the run and outlast it.
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    // Set before the window opens, so the view is already built and first drawn with reduced
    // motion.
    if (reduce_motion)
      app.set_reduced_motion(true);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window&, App& app) { return view->make(app); });
    if (!opened) {
      // The message is kept and asserted after the run, because an assertion in this callback
      // would only leave the callback. The quit lets run return.
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    watching = app.spawn([&](AsyncApp& async) -> Task<void> {
      // The quit below follows however the script finishes, so a script may give up with co_return
      // and the event loop still ends.
      co_await script(async, *client, width, height);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
}

// Waits until the left column shows `picture`; the screen it ends on.
Task<std::optional<ft::ScreenImage>> text_window_wait_for(AsyncApp& async, ft::XClient& client, int width, int height,
                                                         const headless::Pixmap& picture, std::size_t& fewest) {
  // The limit is a share of the whole window's pixels, although the comparison below counts those
  // of the left column.
  const std::size_t allowed = static_cast<std::size_t>(ft::k_pixel_share_tolerance * width * height);
  // At most 200 attempts 50 ms apart, so about 10 s plus the time for the captures. The wait comes
  // first in each round, which also gives the window time to draw.
  for (int attempt = 0; attempt < 200; ++attempt) {
    co_await async.background_executor().timer(50ms);
    base::Result<ft::ScreenImage> image = client.capture(0, 0, width, height);
    // A failed capture uses up an attempt but does not end the wait.
    if (!image)
      continue;
    // Keeps the lowest count seen, which the caller reports when the picture never appears.
    // Callers must pass in SIZE_MAX: with a value already within the limit, the first capture
    // would be accepted whatever it shows.
    fewest = std::min(fewest, text_window_beyond(*image, picture, k_text_window_left));
    if (fewest <= allowed)
      co_return std::move(*image);
  }
  // Empty means the time ran out; `fewest` then tells how close the screen came.
  co_return std::nullopt;
}

TEST(TextWindow, TheBandMovesAndStandsStillUnderReducedMotion) {
  const auto light = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-text-light.png");
  ASSERT_TRUE(light) << light.error().message;
  // Each round starts its own session and window, with `fewest` and `changed` fresh, so nothing
  // carries over from the moving case to the still one.
  for (bool reduce_motion : {false, true}) {
    std::size_t fewest = SIZE_MAX;
    std::optional<std::size_t> changed;
    text_window_run(reduce_motion, [&](AsyncApp& async, ft::XClient& client, int width, int height) -> Task<void> {
      std::optional<ft::ScreenImage> first = co_await text_window_wait_for(async, client, width, height, *light, fewest);
      if (!first)
        co_return;
      // Starts only after the left column has matched, so the first image is of a drawn view and
      // the difference does not come from the window still appearing.
      co_await async.background_executor().timer(300ms);
      base::Result<ft::ScreenImage> second = client.capture(0, 0, width, height);
      if (second)
        changed = text_window_changed(*first, *second, k_text_window_shimmers);
    });
    // Stays empty when the view was not recognised or the second capture failed; this also guards
    // the dereferences below.
    ASSERT_TRUE(changed) << "the view never showed; at best " << fewest << " pixels differed";
    if (reduce_motion)
      EXPECT_EQ(*changed, 0u) << "reduced motion: plain text, nothing moves";
    else
      EXPECT_GT(*changed, 20u) << "the band moved in 300 ms";
  }
}

TEST(TextWindow, TheKeyCapFollowsARebind) {
  const auto light = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-text-light.png");
  const auto rebound = headless::read_png(std::string(FENDREL_COMPONENT_REFERENCES) + "/gallery-text-rebound.png");
  ASSERT_TRUE(light && rebound);
  std::size_t fewest_before = SIZE_MAX;
  std::size_t fewest_after = SIZE_MAX;
  bool clicked = false;
  text_window_run(false, [&](AsyncApp& async, ft::XClient& client, int width, int height) -> Task<void> {
    // The old key cap must be on the screen before the click. Otherwise a window that showed the
    // new shortcut from the start could pass.
    if (!co_await text_window_wait_for(async, client, width, height, *light, fewest_before))
      co_return;
    // "Rebind", in window coordinates (no window manager: the window sits
    // at the screen's origin).
    client.move_pointer(268, 110);
    // Lets the application handle the move before the press, so the button is under the pointer
    // when it is pressed.
    co_await async.background_executor().timer(50ms);
    client.button(1, true);
    client.button(1, false);
    clicked = true;
    // The returned image is not needed: fewest_after carries the outcome and stays SIZE_MAX, which
    // fails the check below, if no capture succeeded.
    co_await text_window_wait_for(async, client, width, height, *rebound, fewest_after);
  });
  // The same formula as in text_window_wait_for, with the size written out because width and
  // height exist only inside the script. It has to be kept equal to the view's size.
  const std::size_t allowed = static_cast<std::size_t>(ft::k_pixel_share_tolerance * 1000 * 440);
  EXPECT_LE(fewest_before, allowed) << "Ctrl+Shift+P at first";
  // Without the click fewest_after would still be SIZE_MAX, and the last check would report a
  // meaningless number.
  ASSERT_TRUE(clicked);
  EXPECT_LE(fewest_after, allowed) << "Ctrl+Alt+K after the click; at best " << fewest_after << " pixels differed";
}

}  // namespace
}  // namespace fendrel_component::gallery
