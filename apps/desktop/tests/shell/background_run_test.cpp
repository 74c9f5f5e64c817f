// The real program under a private X server with no file-chooser portal:
// a gallery tile clicked on the settings page shows its picture behind the
// window, again after a restart; "Choose" without a chooser offers the path
// field, where a typed picture is installed, a typed video is declined with
// its message and a text file named .jpg fails, the picture staying.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "background_pictures.h"
#include "desktop/shell/background/video.h"
#include "desktop/shell/background/wallpaper.h"
#include "desktop_testing/desktop_run.h"
#include "gallery/window_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;
using desktop::testing::write_bytes;
namespace pics = shell::background_test;

constexpr int k_run_width = 1360;
constexpr int k_run_height = 1060;

// Where the settings page puts the element labelled `label` in a window of
// the run's size: the same page laid out headless over the same fonts.
std::optional<std::pair<int, int>> background_run_place(std::string_view label) {
  return desktop::testing::gallery_view_place("settings", {"--theme", "tavrolith", "--dark"}, k_run_width,
                                              k_run_height, label);
}

struct BackgroundRun : desktop::testing::ProgramWindow {
  bool start() {
    const base::Result<void> started =
        ProgramWindow::start(TAVROLITH_PROGRAM, DesktopRunOptions{}, k_run_width, k_run_height, true);
    if (!started)
      ADD_FAILURE() << started.error().message;
    return started.has_value();
  }
  // The colour at (px, py) of the window, as "r,g,b".
  std::array<int, 3> pixel(int px, int py) {
    const std::vector<int> got = region(px, py, 1, 1);
    if (got.size() != 3)
      return {-1, -1, -1};
    return {got[0], got[1], got[2]};
  }
  // The pixels of a strip of the page.
  std::vector<int> strip(int top, int height) { return region(300, top, 900, height); }
  // The colour at (px, py) once the window has drawn there: the server shows
  // white where nothing was drawn yet, which the title bar of the dark look
  // never is.
  std::optional<std::array<int, 3>> drawn_pixel(int px, int py) {
    std::array<int, 3> seen{};
    if (!desktop::testing::wait_for([&] {
          seen = pixel(px, py);
          return seen[0] >= 0 && seen[0] + seen[1] + seen[2] < 3 * 250;
        }))
      return std::nullopt;
    return seen;
  }
};

bool background_run_near(std::array<int, 3> a, std::array<int, 3> b) {
  return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
}

TEST(BackgroundRun, AGalleryTileAndTypedPathsChangeWhatShowsBehindTheWindow) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  const std::filesystem::path project = state.root() / "work/api";
  std::filesystem::create_directories(project);
  write_bytes(state.data() / "projects.json", "{\"tabs\": [{\"path\": \"" + project.string() +
                                                  "\", \"mode\": \"Files\", \"sidebar_open\": true}], \"active\": 0, "
                                                  "\"recent\": []}");
  // Motion reduced: a new picture replaces the old one at once instead of
  // fading in, so a colour read once it has changed is the one that stays.
  write_bytes(state.data() / "settings.json",
              R"({"theme": "tavrolith", "dark": true, "reduce_motion": true, )"
              R"("onboarding": {"step": "done", "outcome": "completed"}})");
  const std::optional<std::pair<int, int>> tile = background_run_place("ascii-03");
  const std::optional<std::pair<int, int>> choose = background_run_place("Choose");
  ASSERT_TRUE(tile && choose) << "the tile and the button have places on the page";
  const std::filesystem::path copy = state.data() / "backgrounds" / "ascii-03.jpg";
  // A point of the title bar, where the window colour or the picture shows.
  const std::pair<int, int> spot{600, 20};
  std::array<int, 3> gallery_colour{};
  std::array<int, 3> plain{};

  {
    BackgroundRun first;
    ASSERT_TRUE(first.start());
    // The window's own colour, read from its first frame: read before it,
    // the server's white would pass for it, and the title bar's colour
    // without the picture for the picture's.
    const std::optional<std::array<int, 3>> drawn = first.drawn_pixel(spot.first, spot.second);
    ASSERT_TRUE(drawn) << "the window draws";
    plain = *drawn;
    const std::vector<int> workspace = first.strip(60, 900);
    desktop::testing::chord(*first.x, {"Control_L"}, "comma");
    ASSERT_TRUE(desktop::testing::wait_for([&] { return first.strip(60, 900) != workspace; })) << "the page shows";
    first.click(*tile);
    ASSERT_TRUE(desktop::testing::wait_for([&] {
      return desktop::testing::read_settings(state.data()).background == copy;
    })) << desktop::testing::file_bytes(state.data() / "settings.json");
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_TRUE(desktop::testing::wait_for([&] {
      gallery_colour = first.pixel(spot.first, spot.second);
      return !background_run_near(gallery_colour, plain);
    })) << "the picture shows behind the title bar";
    EXPECT_EQ(first.stop(), 0);
  }

  BackgroundRun second;
  ASSERT_TRUE(second.start());
  std::array<int, 3> restarted{};
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    restarted = second.pixel(spot.first, spot.second);
    return background_run_near(restarted, gallery_colour);
  })) << "the chosen picture is back after the restart: " << restarted[0] << "," << restarted[1] << ","
      << restarted[2] << " where the first run showed " << gallery_colour[0] << "," << gallery_colour[1] << ","
      << gallery_colour[2] << " (without the picture " << plain[0] << "," << plain[1] << "," << plain[2] << ")";
  ASSERT_TRUE(second.drawn_pixel(spot.first, spot.second)) << "the window draws";
  const std::vector<int> workspace = second.strip(60, 900);
  desktop::testing::chord(*second.x, {"Control_L"}, "comma");
  ASSERT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 900) != workspace; })) << "the page shows";
  // The thumbnails come in the background; the page settles first.
  std::vector<int> settled = second.strip(60, 900);
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int> now = second.strip(60, 900);
    if (now == settled && i >= 5)
      break;
    settled = std::move(now);
  }
  // No portal on the bus: "Choose" (here "Change") offers the path field,
  // focused, and a picture's path typed there is installed.
  const std::vector<int> before_field = second.strip(60, 900);
  second.click(*choose);
  const std::filesystem::path red =
      pics::write(state.root() / "red.png", pics::png(64, 36, pics::flat(64, 36, {230, 20, 20})));
  // The chooser's failure arrives once the bus has said there is none; the
  // field, focused, then pushes the gallery down.
  ASSERT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 900) != before_field; },
                                         std::chrono::seconds(40)))
      << "the path field shows";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  desktop::testing::type_line(*second.x, red.string());
  // The picture is recorded as its copy in the data folder, as the
  // gallery's are, so the original may move or go.
  const auto kept_red = [&] {
    const std::optional<std::filesystem::path> recorded = desktop::testing::read_settings(state.data()).background;
    return recorded && recorded->parent_path() == state.data() / "backgrounds" &&
           recorded->filename().string().starts_with("own-") &&
           desktop::testing::file_bytes(*recorded) == desktop::testing::file_bytes(red);
  };
  std::array<int, 3> red_colour{};
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    red_colour = second.pixel(spot.first, spot.second);
    return kept_red() && red_colour[0] > red_colour[1] + 20 &&
           red_colour[0] > red_colour[2] + 20;
  })) << red_colour[0] << "," << red_colour[1] << "," << red_colour[2] << " "
       << desktop::testing::file_bytes(state.data() / "settings.json");
  // A video typed there: declined, with its message on the page; the
  // picture and the setting stay.
  const std::vector<int> page = second.strip(60, 400);
  desktop::testing::chord(*second.x, {"Control_L"}, "a");
  desktop::testing::type_line(*second.x, (state.root() / "clip.mp4").string());
  EXPECT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 400) != page; })) << "the message shows";
  EXPECT_TRUE(background_run_near(second.pixel(spot.first, spot.second), red_colour));
  EXPECT_TRUE(kept_red());
  // A text file named .jpg: the failure message, the picture stays.
  const std::vector<int> declined = second.strip(60, 400);
  write_bytes(state.root() / "notes.jpg", "not a picture\n");
  desktop::testing::chord(*second.x, {"Control_L"}, "a");
  desktop::testing::type_line(*second.x, (state.root() / "notes.jpg").string());
  EXPECT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 400) != declined; }))
      << "the other message shows";
  EXPECT_TRUE(background_run_near(second.pixel(spot.first, spot.second), red_colour));
  EXPECT_TRUE(kept_red());
  EXPECT_EQ(second.stop(), 0);
}

}  // namespace
}  // namespace desktop
