// The real program: its command line, its first window under a private X
// server, and its end when the window closes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/color/hsla.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;
using desktop::testing::write_bytes;

// Whether the screen's pixel is the palette's window colour, within the
// rounding of the way to the screen.
bool is_window_colour(const fendrel::testing::ScreenColor& pixel, tavrolith_ui::theme::ThemeChoice choice, bool dark) {
  const fendrel::Rgba want = tavrolith_ui::theme::Palette::for_theme(choice, dark).outer.to_rgba();
  auto near = [](int got, float channel) { return std::abs(got - static_cast<int>(channel * 255.0f + 0.5f)) <= 2; };
  return near(pixel.r, want.r) && near(pixel.g, want.g) && near(pixel.b, want.b);
}

std::string describe(const fendrel::testing::ScreenColor& pixel) {
  return std::to_string(pixel.r) + "," + std::to_string(pixel.g) + "," + std::to_string(pixel.b);
}

// Waits until the window's inside shows the preset's window colour; `seen`
// keeps the last colour read, for the failure message.
bool shows_window_colour(fendrel::testing::XClient& x, const desktop::testing::WindowFacts& facts,
                         tavrolith_ui::theme::ThemeChoice choice, bool dark, std::string& seen) {
  return desktop::testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> image = x.capture(facts.x + 20, facts.y + 20, 4, 4);
    if (!image)
      return false;
    seen = describe(image->at(1, 1));
    return is_window_colour(image->at(1, 1), choice, dark);
  });
}

// The command lines that end before anything starts, each with its output,
// stream and status.
TEST(Program, CommandLinesThatEndAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> data_dir;
    std::string out;
    std::string err;
    int status;
    const char* why;
  };
  const std::string usage = "Usage: tavrolith --self-test <receipt file>\n";
  const std::string data = "Set TAVROLITH_DATA_DIR to an empty folder first: the self-test never uses your data.\n";
  const std::vector<Case> cases = {
      {{"--version"}, std::nullopt, "Tavrolith 0.1.0\n", "", 0, "the version"},
      {{"--version", "--self-test"}, std::nullopt, "Tavrolith 0.1.0\n", "", 0, "only the first argument decides"},
      {{"--self-test"}, std::string("/tmp"), "", usage, 2, "no receipt"},
      {{"--self-test", "receipt.json"}, std::nullopt, "", data, 2, "no data folder"},
      {{"--self-test", "receipt.json"}, std::string(""), "", data, 2, "an empty data folder"},
      {{"--self-test"}, std::nullopt, "", usage, 2, "the usage comes first"},
  };
  for (const Case& c : cases) {
    DesktopRunOptions options;
    options.arguments = c.arguments;
    options.display = false;
    if (c.data_dir)
      options.environment["TAVROLITH_DATA_DIR"] = *c.data_dir;
    else
      options.unset.push_back("TAVROLITH_DATA_DIR");
    auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
    ASSERT_TRUE(run) << run.error().message;
    const desktop::testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
    EXPECT_EQ(exit.status, c.status) << c.why;
    EXPECT_EQ(exit.out, c.out) << c.why;
    EXPECT_EQ(exit.err, c.err) << c.why;
  }
}

// One run of the program under Xvfb: started with an argument that is not
// UTF-8 (unknown, so it starts normally), with a saved active tab; the
// window's size, place, minimum size, class and title; its background; and
// closing it ends the program with status 0 and no engine left.
TEST(Program, TheFirstWindowOpensCentredAndClosingItQuits) {
  desktop::testing::TempState state;
  const auto web = state.root() / "w/web";
  std::filesystem::create_directories(web);
  write_bytes(state.data() / "projects.json",
              "{\"tabs\": [{\"path\": \"" + web.string() + "\", \"mode\": \"Ai\", \"sidebar_open\": true}], "
              "\"active\": 0, \"recent\": []}");
  const std::string saved = R"({"theme": "gruvbox", "dark": true, "onboarding": {"step": "done", "outcome": "completed"}})";
  write_bytes(state.data() / "settings.json", saved);
  DesktopRunOptions options;
  options.arguments = {"\xff\xfe-not-text"};
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  std::optional<desktop::testing::WindowFacts> facts;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    base::Result<desktop::testing::WindowFacts> now = run->window_facts(*window);
    if (!now)
      return false;
    facts = *now;
    return facts->title == "web · Tavrolith" && facts->width == 1360;
  })) << (facts ? facts->title : std::string("no facts"));
  EXPECT_EQ(facts->width, 1360);
  EXPECT_EQ(facts->height, 860);
  EXPECT_EQ(facts->x, (1920 - 1360) / 2);
  EXPECT_EQ(facts->y, (1080 - 860) / 2);
  EXPECT_EQ(facts->min_size, (std::optional<std::pair<int, int>>{{840, 560}}));
  ASSERT_TRUE(facts->wm_class);
  EXPECT_EQ(facts->wm_class->second, "tavrolith");

  // The placeholder draws the palette's window colour across the window.
  fendrel::testing::XClient* x = run->client().value();
  std::string seen = "nothing";
  ASSERT_TRUE(shows_window_colour(*x, *facts, tavrolith_ui::theme::ThemeChoice::Gruvbox, true, seen))
      << "the window shows gruvbox's dark window colour, not " << seen;

  EXPECT_TRUE(run->engines().empty()) << "no engine is started before something needs it";
  x->request_close(*window);
  const desktop::testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(desktop::testing::file_bytes(state.data() / "settings.json"), saved) << "nothing changed, nothing written";
}

// Whether another process finds `folder` held: its own try at the hold fails
// because someone has it.
bool held_by_another(const std::filesystem::path& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = -1;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The very first start, on a data folder that is not made yet, nor the folder
// above it: the program makes it and holds it while its window shows, so a
// second program on it is told.
TEST(Program, AFirstStartOnADataFolderNotMadeYetMakesAndHoldsIt) {
  desktop::testing::TempState state;
  const std::filesystem::path folder = state.root() / "new/tavrolith";
  DesktopRunOptions options;
  options.environment["TAVROLITH_DATA_DIR"] = folder.string();
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  EXPECT_TRUE(desktop::testing::wait_for([&] { return std::filesystem::is_directory(folder) && held_by_another(folder); }))
      << (std::filesystem::is_directory(folder) ? "the folder is made but nobody holds it" : "no folder is made");
  run->client().value()->request_close(*window);
  const desktop::testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_FALSE(held_by_another(folder)) << "the hold goes with the program";
}

// A second saved preset, a light one, gives its own window colour (the first
// run above shows gruvbox dark).
TEST(Program, TheBackgroundIsTheSavedPresetsWindowColour) {
  desktop::testing::TempState state;
  write_bytes(state.data() / "settings.json",
              R"({"theme": "vs_code", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})");
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, DesktopRunOptions{});
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  std::optional<desktop::testing::WindowFacts> facts;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    base::Result<desktop::testing::WindowFacts> now = run->window_facts(*window);
    if (!now)
      return false;
    facts = *now;
    return facts->width == 1360;
  }));
  fendrel::testing::XClient* x = run->client().value();
  std::string seen = "nothing";
  EXPECT_TRUE(shows_window_colour(*x, *facts, tavrolith_ui::theme::ThemeChoice::VsCode, false, seen))
      << "the window shows vs_code's light window colour, not " << seen;
  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

}  // namespace
}  // namespace desktop
