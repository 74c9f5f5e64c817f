// The "overlays" view in a real SDL window under a private Xvfb, with the
// component root around it, driven through XTest at the places its
// headless accessibility tree gives: no tooltip 500 ms after the pointer
// came onto a tool, one at 900 ms, the neighbour's at once; and the popover
// at the right edge read back inside the window.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

struct OverlaysBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};

std::map<std::string, OverlaysBox> overlays_bounds() {
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("overlays");
  fendrel_base::gallery::ShellRunOptions options;
  options.a11y = true;
  std::map<std::string, OverlaysBox> found;
  const base::Result<fendrel_base::gallery::HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
  if (!drawn || !drawn->a11y)
    return found;
  // A popover's panel is named by its trigger too: the trigger is the
  // control of that name.
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.label && node.bounds && node.role != fendrel::A11yRole::Dialog)
      found[*node.label] = {static_cast<int>(node.bounds->x0), static_cast<int>(node.bounds->y0),
                            static_cast<int>(node.bounds->x1), static_cast<int>(node.bounds->y1)};
  return found;
}

using OverlaysScript = std::function<Task<void>(ft::XClient&, AsyncApp&)>;

// Runs the view in a window, under the component root, with `script`
// driving it once it has drawn.
void overlays_in_window(OverlaysScript script) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("overlays");
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    if (!opened) {
      app.platform()->quit();
      return;
    }
    watching = app.spawn([&](AsyncApp& async) -> Task<void> {
      co_await async.background_executor().timer(1500ms);
      co_await script(*client, async);
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
}

std::size_t overlays_changed(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    changed += a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b;
  return changed;
}

TEST(OverlaysWindow, ATooltipWaitsThenTheNeighboursComesAtOnce) {
  const std::map<std::string, OverlaysBox> bounds = overlays_bounds();
  ASSERT_TRUE(bounds.contains("Bold") && bounds.contains("Italic"));
  const OverlaysBox bold = bounds.at("Bold");
  const OverlaysBox italic = bounds.at("Italic");
  // The band under the tools, where their tooltips come up (there is no
  // room above them), clear of the tools themselves.
  const int band_top = bold.y1 + 2;
  const int band_height = 28;
  std::size_t at_500 = 0;
  std::size_t at_900 = 0;
  std::size_t neighbour = 0;
  bool captured = false;
  overlays_in_window([&](ft::XClient& client, AsyncApp& async) -> Task<void> {
    client.move_pointer(700, 410);
    co_await async.background_executor().timer(300ms);
    base::Result<ft::ScreenImage> rest = client.capture(0, band_top, 300, band_height);
    client.move_pointer(bold.cx(), bold.cy());
    co_await async.background_executor().timer(500ms);
    base::Result<ft::ScreenImage> early = client.capture(0, band_top, 300, band_height);
    // A busy machine draws late, never early: the tooltip is looked for
    // from 900 ms on until it shows, and the neighbour's for less than the
    // first wait.
    co_await async.background_executor().timer(400ms);
    base::Result<ft::ScreenImage> late = client.capture(0, band_top, 300, band_height);
    for (int tries = 0; rest && late && overlays_changed(*rest, *late) <= 100 && tries < 40; ++tries) {
      co_await async.background_executor().timer(100ms);
      late = client.capture(0, band_top, 300, band_height);
    }
    client.move_pointer(italic.cx(), italic.cy());
    co_await async.background_executor().timer(250ms);
    base::Result<ft::ScreenImage> next = client.capture(0, band_top, 300, band_height);
    for (int tries = 0; late && next && overlays_changed(*late, *next) <= 100 && tries < 3; ++tries) {
      co_await async.background_executor().timer(100ms);
      next = client.capture(0, band_top, 300, band_height);
    }
    if (rest && early && late && next) {
      captured = true;
      at_500 = overlays_changed(*rest, *early);
      at_900 = overlays_changed(*rest, *late);
      neighbour = overlays_changed(*late, *next);
    }
  });
  ASSERT_TRUE(captured);
  EXPECT_EQ(at_500, 0u) << "no tooltip at 500 ms";
  EXPECT_GT(at_900, 100u) << "a tooltip from 900 ms on";
  EXPECT_GT(neighbour, 100u) << "the neighbour's tooltip within 550 ms, without a new wait";
}

TEST(OverlaysWindow, APopoverOpenedAtTheRightEdgeStaysInsideTheWindow) {
  const std::map<std::string, OverlaysBox> bounds = overlays_bounds();
  ASSERT_TRUE(bounds.contains("Below end"));
  const OverlaysBox trigger = bounds.at("Below end");
  std::optional<int> rightmost;
  bool captured = false;
  overlays_in_window([&](ft::XClient& client, AsyncApp& async) -> Task<void> {
    client.move_pointer(360, 410);
    co_await async.background_executor().timer(300ms);
    // A row through the open panel, 40 px under the trigger.
    base::Result<ft::ScreenImage> row = client.capture(0, trigger.y1 + 40, 720, 1);
    if (row) {
      captured = true;
      const ft::ScreenColor ground = row->at(719, 0);
      for (int x = 719; x >= 400; --x) {
        const ft::ScreenColor c = row->at(x, 0);
        if (c.r != ground.r || c.g != ground.g || c.b != ground.b) {
          rightmost = x;
          break;
        }
      }
    }
  });
  ASSERT_TRUE(captured);
  ASSERT_TRUE(rightmost) << "the panel is drawn";
  // Its border lies inside the window, not cut at its edge.
  EXPECT_LT(*rightmost, 719);
  EXPECT_GE(*rightmost, trigger.x1 - 3);
}

}  // namespace
}  // namespace fendrel_component::gallery
