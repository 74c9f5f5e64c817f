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
#include <vector>

#include <gtest/gtest.h>

#include "background_pictures.h"
#include "desktop/shell/background/video.h"
#include "desktop/shell/background/wallpaper.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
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
  // With the frame trace on: what a picture's load or the page's work has
  // drawn is read from it.
  bool start() {
    DesktopRunOptions options;
    options.environment[desktop::testing::k_frame_trace] = "1";
    const base::Result<void> started =
        ProgramWindow::start(TAVROLITH_PROGRAM, std::move(options), k_run_width, k_run_height, true);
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
  // Whether the window has drawn what `site` asked for after the first
  // `after` frames and has come to rest since (see frame_trace.h).
  bool rested(std::string_view site, std::size_t after = 0) {
    return desktop::testing::traced_at_rest(*run, site, after);
  }
  std::size_t frames() { return desktop::testing::traced_count(*run); }
  // Types `path` into the focused field a key at a time, each once the
  // field has drawn the key before, then Return: a busy program takes the
  // keys of a long path over many seconds, and what a test waits for after
  // Return is then what the path did, not the keys still queued.
  bool type_path(std::string_view path) {
    const bool typed = desktop::testing::traced_type_answered(
        *run, path, [&](std::string_view key) { desktop::testing::type_text(*x, key); },
        [&](std::size_t mark) { return rested("replace_in_line", mark); });
    if (typed)
      desktop::testing::chord(*x, {}, "Return");
    return typed;
  }
  // Waits until the loaded picture is installed and drawn, the window at
  // rest, then for the colour at (px, py) to pass `check` (the server may
  // show the frame a moment after the program has logged it).
  template <class F>
  bool picture_drawn(std::size_t after, int px, int py, std::array<int, 3>& seen, F&& check) {
    if (!desktop::testing::wait_for([&] { return rested(k_installed, after); }, std::chrono::seconds(60)))
      return false;
    return desktop::testing::wait_for([&] {
      seen = pixel(px, py);
      return check(seen);
    });
  }
  // Where the program installs a decoded background and asks for the
  // frame that shows it.
  static constexpr std::string_view k_installed = "Desktop::finish_background";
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
  const std::optional<std::pair<int, int>> tile = background_run_place("Pink and lavender character pattern");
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
    const std::size_t clicked = first.frames();
    first.click(*tile);
    ASSERT_TRUE(desktop::testing::wait_for([&] {
      return desktop::testing::read_settings(state.data()).background == copy;
    })) << desktop::testing::file_bytes(state.data() / "settings.json");
    EXPECT_TRUE(std::filesystem::exists(copy));
    // Read once the installed picture's frames are all out: a frame between
    // (the look's colours taken from the picture before every part of the
    // window has redrawn in them) is not what a restart shows.
    EXPECT_TRUE(first.picture_drawn(clicked, spot.first, spot.second, gallery_colour,
                                    [&](std::array<int, 3> seen) { return !background_run_near(seen, plain); }))
        << "the picture shows behind the title bar";
    EXPECT_EQ(first.stop(), 0);
  }

  BackgroundRun second;
  ASSERT_TRUE(second.start());
  std::array<int, 3> restarted{};
  EXPECT_TRUE(second.picture_drawn(0, spot.first, spot.second, restarted, [&](std::array<int, 3> seen) {
    return background_run_near(seen, gallery_colour);
  })) << "the chosen picture is back after the restart: " << restarted[0] << "," << restarted[1] << ","
      << restarted[2] << " where the first run showed " << gallery_colour[0] << "," << gallery_colour[1] << ","
      << gallery_colour[2] << " (without the picture " << plain[0] << "," << plain[1] << "," << plain[2] << ")";
  ASSERT_TRUE(second.drawn_pixel(spot.first, spot.second)) << "the window draws";
  const std::vector<int> workspace = second.strip(60, 900);
  const std::size_t opened = second.frames();
  desktop::testing::chord(*second.x, {"Control_L"}, "comma");
  ASSERT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 900) != workspace; })) << "the page shows";
  // The thumbnails come in the background; the page has drawn them and
  // come to rest first.
  ASSERT_TRUE(desktop::testing::wait_for([&] { return second.rested("Desktop::load_gallery", opened); },
                                         std::chrono::seconds(60)))
      << "the gallery's thumbnails are drawn";
  // No portal on the bus: "Choose" (here "Change") offers the path field,
  // focused, and a picture's path typed there is installed.
  const std::vector<int> before_field = second.strip(60, 900);
  const std::size_t chosen = second.frames();
  second.click(*choose);
  const std::filesystem::path red =
      pics::write(state.root() / "red.png", pics::png(64, 36, pics::flat(64, 36, {230, 20, 20})));
  // The chooser's failure arrives once the bus has said there is none; the
  // field then pushes the gallery down, and is focused once drawn: the
  // window has come to rest after the frame the failure asked for.
  ASSERT_TRUE(desktop::testing::wait_for(
      [&] { return second.rested("Desktop::choose_background", chosen) && second.strip(60, 900) != before_field; },
      std::chrono::seconds(40)))
      << "the path field shows";
  const std::size_t typed = second.frames();
  ASSERT_TRUE(second.type_path(red.string())) << "the field takes the path\n" << second.run->err_so_far();
  // The picture is recorded where it lies: nothing is copied.
  const auto kept_red = [&] {
    const std::optional<std::filesystem::path> recorded = desktop::testing::read_settings(state.data()).background;
    return recorded == std::optional<std::filesystem::path>(red);
  };
  std::array<int, 3> red_colour{};
  ASSERT_TRUE(desktop::testing::wait_for(kept_red))
      << desktop::testing::file_bytes(state.data() / "settings.json") << "\nthe program's output:\n"
      << second.run->err_so_far();
  ASSERT_TRUE(second.picture_drawn(typed, spot.first, spot.second, red_colour, [&](std::array<int, 3> seen) {
    return seen[0] > seen[1] + 20 && seen[0] > seen[2] + 20;
  })) << red_colour[0] << "," << red_colour[1] << "," << red_colour[2] << " "
       << desktop::testing::file_bytes(state.data() / "settings.json");
  // A video typed there: declined, with its message on the page; the
  // picture and the setting stay.
  const std::vector<int> page = second.strip(60, 400);
  desktop::testing::chord(*second.x, {"Control_L"}, "a");
  ASSERT_TRUE(second.type_path((state.root() / "clip.mp4").string())) << "the field takes the path";
  EXPECT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 400) != page; })) << "the message shows";
  EXPECT_TRUE(background_run_near(second.pixel(spot.first, spot.second), red_colour));
  EXPECT_TRUE(kept_red());
  // A text file named .jpg: the failure message, the picture stays.
  const std::vector<int> declined = second.strip(60, 400);
  write_bytes(state.root() / "notes.jpg", "not a picture\n");
  desktop::testing::chord(*second.x, {"Control_L"}, "a");
  ASSERT_TRUE(second.type_path((state.root() / "notes.jpg").string())) << "the field takes the path";
  EXPECT_TRUE(desktop::testing::wait_for([&] { return second.strip(60, 400) != declined; }))
      << "the other message shows";
  EXPECT_TRUE(background_run_near(second.pixel(spot.first, spot.second), red_colour));
  EXPECT_TRUE(kept_red());
  EXPECT_EQ(second.stop(), 0);
}

}  // namespace
}  // namespace desktop
