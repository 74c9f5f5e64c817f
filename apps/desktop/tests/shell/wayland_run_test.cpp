// The real program on Wayland: under a Weston nested in the X server, with
// DISPLAY removed so only the compositor is left, its window maps and draws
// (read from Weston's X window, where nothing but Weston's plain background
// shows otherwise), and it ends with status 0 when asked to. Weston's
// --scale 2 draws the window at twice the size.
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// The background the test compositor is configured with (0x204060).
bool is_compositor_background(fendrel::testing::ScreenColor color) {
  return std::abs(color.r - 0x20) <= 8 && std::abs(color.g - 0x40) <= 8 && std::abs(color.b - 0x60) <= 8;
}

// What the program drew on Weston's output: the pixels that are not its
// background, and how many colours they have.
struct Drawn {
  int pixels = 0;
  std::size_t colours = 0;
};

Drawn drawn_on(fendrel::testing::XClient& x, int width, int height) {
  Drawn drawn;
  base::Result<fendrel::testing::ScreenImage> image = x.capture(0, 0, width, height);
  if (!image)
    return drawn;
  std::set<std::tuple<int, int, int>> colours;
  for (int y = 0; y < image->height; ++y)
    for (int column = 0; column < image->width; ++column) {
      const fendrel::testing::ScreenColor color = image->at(column, y);
      if (is_compositor_background(color))
        continue;
      ++drawn.pixels;
      colours.emplace(color.r, color.g, color.b);
    }
  drawn.colours = colours.size();
  return drawn;
}

// The welcome page's logo (a violet square) as many output pixels as it
// covers.
int logo_pixels(fendrel::testing::XClient& x, int width, int height) {
  base::Result<fendrel::testing::ScreenImage> image = x.capture(0, 0, width, height);
  if (!image)
    return -1;
  int count = 0;
  for (int y = 0; y < image->height; ++y)
    for (int column = 0; column < image->width; ++column) {
      const fendrel::testing::ScreenColor c = image->at(column, y);
      if (c.b > 150 && c.b - c.g > 80 && c.r - c.g > 20)
        ++count;
    }
  return count;
}

// Under Weston's --scale 2 the program draws at a scale of 2: the same
// logo covers four times the output pixels it covers at scale 1.
TEST(WaylandRun, UnderWestonsScaleTwoTheWindowDrawsAtTwiceTheSize) {
  std::map<int, int> logo;
  for (int scale : {1, 2}) {
    SCOPED_TRACE(fmt::format("scale {}", scale));
    desktop::testing::TempState state;
    DesktopRunOptions options;
    options.compositor = fendrel::testing::WestonBackend::nested_x11;
    options.compositor_output.scale = scale;
    options.xvfb = {2100, 1600, 24};
    auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
    ASSERT_TRUE(run) << run.error().message;
    base::Result<fendrel::testing::XClient*> x = run->client();
    ASSERT_TRUE(x) << x.error().message;
    const fendrel::testing::WestonOptions& output = options.compositor_output;
    // The logo's count once two reads in a row agree (it fades in).
    int before = -1;
    const bool steady = desktop::testing::wait_for(
        [&] {
          const int now = logo_pixels(**x, output.width * scale, output.height * scale);
          const bool same = now > 1000 && now == before;
          before = now;
          return same;
        },
        std::chrono::seconds(90), std::chrono::milliseconds(500));
    ASSERT_TRUE(steady) << before << " logo pixels\n" << run->terminate().err << "\nWeston's log:\n"
                        << run->compositor_log();
    logo[scale] = before;
    const desktop::testing::DesktopExit exit = run->terminate(std::chrono::seconds(60));
    EXPECT_EQ(exit.status, 0) << exit.err;
  }
  const double ratio = static_cast<double>(logo[2]) / logo[1];
  EXPECT_GT(ratio, 3.6) << logo[1] << " and " << logo[2] << " pixels";
  EXPECT_LT(ratio, 4.4) << logo[1] << " and " << logo[2] << " pixels";
}

TEST(WaylandRun, UnderWestonTheWindowMapsAndDrawsThroughTheCompositor) {
  desktop::testing::TempState state;
  DesktopRunOptions options;
  options.compositor = fendrel::testing::WestonBackend::nested_x11;
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<fendrel::testing::XClient*> x = run->client();
  ASSERT_TRUE(x) << x.error().message;
  // The compositor's pointer is the only thing on its output before the
  // window maps; a drawn window covers a large part of it in many colours
  // (its text is smoothed).
  const fendrel::testing::WestonOptions output;
  Drawn drawn;
  const bool shown = desktop::testing::wait_for(
      [&] {
        drawn = drawn_on(**x, output.width, output.height);
        return drawn.pixels >= 300 * 200 && drawn.colours >= 16;
      },
      std::chrono::seconds(90), std::chrono::milliseconds(100));
  EXPECT_TRUE(shown) << drawn.pixels << " pixels in " << drawn.colours << " colours drawn\n"
                     << run->terminate().err << "\nWeston's log:\n"
                     << run->compositor_log();
  const desktop::testing::DesktopExit exit = run->terminate(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
}

}  // namespace
}  // namespace desktop
