// The real program on Wayland: under a Weston nested in the X server, with
// DISPLAY removed so only the compositor is left, its window maps and draws
// (read from Weston's X window, where nothing but Weston's plain background
// shows otherwise), and it ends with status 0 when asked to. Weston's
// --scale 2 draws the window at twice the size. Weston draws no decorations
// and offers no server-side ones, so the window's title bar is libdecor's:
// its maximize button makes the window fill the output, drawn at that size,
// and its close button ends the program with status 0. In a project's chat
// a click and typed text reach the composer, and the clipboard changes
// hands both ways with wl-copy and wl-paste.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "../ai/sidebar_window.h"

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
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

// The program under a Weston nested in the X server (the rest of `options`
// as given), and `x` connected to that server, where Weston's window is
// read; none, with a failure recorded, when either cannot be had. The run
// stays where it was made, as `x` is its own connection.
std::unique_ptr<DesktopRun> under_nested_weston(DesktopRunOptions options, fendrel::testing::XClient*& x) {
  options.compositor = fendrel::testing::WestonBackend::nested_x11;
  base::Result<DesktopRun> started = DesktopRun::start(TAVROLITH_PROGRAM, options);
  if (!started) {
    ADD_FAILURE() << started.error().message;
    return nullptr;
  }
  auto run = std::make_unique<DesktopRun>(std::move(*started));
  base::Result<fendrel::testing::XClient*> client = run->client();
  if (!client) {
    ADD_FAILURE() << client.error().message;
    return nullptr;
  }
  x = *client;
  return run;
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
    options.compositor_output.scale = scale;
    options.xvfb = {2100, 1600, 24};
    fendrel::testing::XClient* x = nullptr;
    std::unique_ptr<DesktopRun> run = under_nested_weston(options, x);
    ASSERT_TRUE(run);
    const fendrel::testing::WestonOptions& output = options.compositor_output;
    // The logo's count once two reads in a row agree (it fades in).
    int before = -1;
    const bool steady = desktop::testing::wait_for(
        [&] {
          const int now = logo_pixels(*x, output.width * scale, output.height * scale);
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

// Where the window lies on Weston's output, libdecor's title bar included:
// the rows and columns holding more of its pixels than the pointer, which
// Weston draws, could. Neither Weston's background nor libdecor's shadow
// over it (the background darkened towards black) counts. None while there
// is no such rectangle.
struct Placed {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

bool is_background_or_shadow(fendrel::testing::ScreenColor c) {
  // 0x204060 times a factor from 0 to 1.
  return std::abs(c.g - 2 * c.r) <= 4 && std::abs(c.b - 3 * c.r) <= 6 && c.r <= 0x20 + 8;
}

std::optional<Placed> placed_on(fendrel::testing::XClient& x, const fendrel::testing::WestonOptions& output) {
  base::Result<fendrel::testing::ScreenImage> image = x.capture(0, 0, output.width, output.height);
  if (!image)
    return std::nullopt;
  std::vector<int> in_column(static_cast<std::size_t>(image->width)), in_row(static_cast<std::size_t>(image->height));
  for (int y = 0; y < image->height; ++y)
    for (int column = 0; column < image->width; ++column)
      if (!is_background_or_shadow(image->at(column, y))) {
        ++in_column[static_cast<std::size_t>(column)];
        ++in_row[static_cast<std::size_t>(y)];
      }
  const auto many = [](int n) { return n > 64; };
  const auto first = [&](const std::vector<int>& counts) {
    return static_cast<int>(std::ranges::find_if(counts, many) - counts.begin());
  };
  const auto last = [&](const std::vector<int>& counts) {
    return static_cast<int>(counts.rend() - std::ranges::find_if(counts.rbegin(), counts.rend(), many)) - 1;
  };
  Placed placed{first(in_column), first(in_row), last(in_column), last(in_row)};
  if (placed.right < placed.left || placed.bottom < placed.top)
    return std::nullopt;
  return placed;
}

std::string where(const std::optional<Placed>& placed) {
  return placed ? fmt::format("({}, {}) to ({}, {})", placed->left, placed->top, placed->right, placed->bottom)
                : std::string("nowhere");
}

// libdecor's title bar: 24 px high along the top of the window, its buttons
// 32 px wide from its right end (close, maximize, minimize).
constexpr int k_title_bar = 24;
constexpr int k_button = 32;

// Whether the top rows of `placed` are a title bar: most of a row near its
// top in one dark colour, and the title's and the buttons' light strokes
// in it. `seen` says what was read.
bool shows_title_bar(fendrel::testing::XClient& x, const Placed& placed, std::string& seen) {
  base::Result<fendrel::testing::ScreenImage> bar = x.capture(placed.left, placed.top, placed.width(), k_title_bar);
  if (!bar)
    return false;
  std::map<std::tuple<int, int, int>, int> counts;
  for (int column = 0; column < bar->width; ++column) {
    const fendrel::testing::ScreenColor c = bar->at(column, 3);
    ++counts[{c.r, c.g, c.b}];
  }
  const auto most = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; });
  const auto [r, g, b] = most->first;
  int light = 0;
  for (int y = 0; y < bar->height; ++y)
    for (int column = 0; column < bar->width; ++column) {
      const fendrel::testing::ScreenColor c = bar->at(column, y);
      if (c.r + c.g + c.b > r + g + b + 3 * 96)
        ++light;
    }
  seen = fmt::format("a bar of ({}, {}, {}) on {} of {} columns with {} light pixels", r, g, b, most->second,
                     bar->width, light);
  return r + g + b < 3 * 96 && most->second * 10 > bar->width * 7 && light > 60;
}

// A button of the title bar and the colour libdecor fills it with while the
// pointer is over it.
struct TitleButton {
  int index = 0;  // from the right end
  fendrel::testing::ScreenColor hovered;
};
constexpr TitleButton k_close{0, {0xFB, 0x65, 0x42}};
constexpr TitleButton k_maximize{1, {0x23, 0x88, 0x23}};

// Presses and lets go of `button` as a user would: the pointer is moved
// onto it until libdecor shows it hovered (so the frame has the pointer),
// then pressed. Whether it showed hovered.
bool press(fendrel::testing::XClient& x, const Placed& placed, TitleButton button) {
  const int left = placed.right + 1 - (button.index + 1) * k_button;
  const int middle_y = placed.top + k_title_bar / 2;
  x.move_pointer(left + k_button / 2, middle_y);
  const bool hovered = desktop::testing::wait_for(
      [&] {
        base::Result<fendrel::testing::ScreenImage> image = x.capture(left, placed.top, k_button, k_title_bar);
        if (!image)
          return false;
        int filled = 0;
        for (const fendrel::testing::ScreenColor c : image->pixels)
          filled += std::abs(c.r - button.hovered.r) <= 8 && std::abs(c.g - button.hovered.g) <= 8 &&
                    std::abs(c.b - button.hovered.b) <= 8;
        return filled > k_button * k_title_bar / 3;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(50));
  if (!hovered)
    return false;
  x.button(1, true);
  x.button(1, false);
  return true;
}

// The program's window once it shows on Weston's output with its title bar
// and draws; none, with a failure recorded, when it never does. Weston puts
// a new window's content anywhere on the output, with the title bar above
// it: a title bar off the top of the output is brought onto it with Weston's
// own move (Super and a drag).
std::optional<Placed> shown_with_title_bar(DesktopRun& run, fendrel::testing::XClient& x,
                                           const fendrel::testing::WestonOptions& output) {
  std::optional<Placed> placed;
  Drawn drawn;
  std::string seen = "no title bar read";
  const auto framed = [&] {
    placed = placed_on(x, output);
    drawn = drawn_on(x, output.width, output.height);
    return placed && placed->width() > output.width / 2 && drawn.colours >= 16 && shows_title_bar(x, *placed, seen);
  };
  const bool shown = desktop::testing::wait_for(
      [&] { return framed() || (placed && placed->top == 0 && placed->width() > output.width / 2); },
      std::chrono::seconds(90), std::chrono::milliseconds(100));
  EXPECT_TRUE(shown) << "no window shows: " << where(placed) << ", " << seen << "\n"
                     << run.err_so_far() << "\nWeston's log:\n"
                     << run.compositor_log();
  if (!shown)
    return std::nullopt;
  if (framed())
    return placed;
  const Placed before = *placed;
  const std::pair<int, int> grip{before.left + before.width() / 2, before.top + before.height() / 2};
  EXPECT_TRUE(x.key("Super_L", true));
  x.move_pointer(grip.first, grip.second);
  x.button(1, true);
  x.move_pointer(grip.first, grip.second + 2 * k_title_bar);
  const bool moved = desktop::testing::wait_for(
      [&] {
        placed = placed_on(x, output);
        return placed && placed->top > 0 && placed->width() == before.width();
      },
      std::chrono::seconds(30), std::chrono::milliseconds(50));
  x.button(1, false);
  EXPECT_TRUE(x.key("Super_L", false));
  EXPECT_TRUE(moved) << "the window stays at the top: " << where(before) << ", then " << where(placed);
  if (!moved)
    return std::nullopt;
  const bool framed_now = desktop::testing::wait_for(framed, std::chrono::seconds(30), std::chrono::milliseconds(100));
  EXPECT_TRUE(framed_now) << where(placed) << ", " << seen;
  return framed_now ? placed : std::nullopt;
}

// A shell command's standard output and error.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char chunk[256];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    out.append(chunk, got);
  ::pclose(pipe);
  return out;
}

// `command` as another client of the run's compositor, with only it to
// reach.
std::string as_wayland_client(const DesktopRun& run, std::string_view command) {
  std::string line = "env -u DISPLAY";
  for (const std::string& entry : run.compositor_environment())
    line += " '" + entry + "'";
  return fmt::format("{} timeout 60 {} 2>&1", line, command);
}

// Weston's output is 1024 × 768, smaller than the window the program opens
// on a large display, so the window opens at nine tenths of it with room for
// libdecor's title bar. Its maximize button makes the window fill the
// output, and the program draws at that size; its close button then ends
// the program with status 0.
TEST(WaylandRun, LibdecorsMaximizeButtonResizesTheWindowAndItsCloseButtonEndsTheProgramWithZero) {
  desktop::testing::TempState state;
  fendrel::testing::XClient* x = nullptr;
  std::unique_ptr<DesktopRun> run = under_nested_weston({}, x);
  ASSERT_TRUE(run);
  const fendrel::testing::WestonOptions output;
  std::optional<Placed> placed = shown_with_title_bar(*run, *x, output);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->width(), output.width * 9 / 10) << where(placed);

  ASSERT_TRUE(press(*x, *placed, k_maximize)) << "the maximize button never showed hovered";
  std::string seen = "no title bar read";
  Drawn drawn;
  const bool maximized = desktop::testing::wait_for(
      [&] {
        placed = placed_on(*x, output);
        drawn = drawn_on(*x, output.width, output.height);
        return placed && placed->left == 0 && placed->top == 0 && placed->width() == output.width &&
               placed->height() == output.height && drawn.colours >= 16 && shows_title_bar(*x, *placed, seen);
      },
      std::chrono::seconds(30), std::chrono::milliseconds(100));
  ASSERT_TRUE(maximized) << where(placed) << ", " << drawn.colours << " colours, " << seen << "\n"
                         << run->err_so_far();

  ASSERT_TRUE(press(*x, *placed, k_close)) << "the close button never showed hovered";
  const desktop::testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err << "\nWeston's log:\n" << run->compositor_log();
}

// A user's session on Wayland in a project's chat: a click on the composer
// and typed text reach it, and the text selected with Ctrl+A and copied
// with Ctrl+C is what wl-paste, another client, reads. The clipboard then
// changes hands, twice: wl-copy puts newer text on it, Ctrl+V in the
// composer pastes that text (not what the program copied before), and the
// program's next copy takes the clipboard back, which ends wl-copy (it
// serves until another client's selection replaces its own) and is what
// wl-paste reads. wl-paste is run only once wl-copy has ended: each run
// takes the keyboard from the window, and Weston answers only the newest
// offer of a selection, so a run while the window still handles its keys
// would spoil the paste it checks.
TEST(WaylandRun, AChatsComposerSharesTheClipboardBothWaysWithWlCopyAndWlPaste) {
  desktop::testing::TempState state;
  desktop::testing::write_agent_tab(state.data(), state.root() / "work/api");
  fendrel::testing::XClient* x = nullptr;
  std::unique_ptr<DesktopRun> run = under_nested_weston({}, x);
  ASSERT_TRUE(run);
  const fendrel::testing::WestonOptions output;
  std::optional<Placed> placed = shown_with_title_bar(*run, *x, output);
  ASSERT_TRUE(placed);
  // The composer: along the bottom of the chat, right of the sidebar.
  const auto click_composer = [&] {
    x->move_pointer(placed->left + 440, placed->bottom - 90);
    x->button(1, true);
    x->button(1, false);
  };
  // Whether wl-paste comes to read `expected`.
  const auto wl_paste_reads = [&](const std::string& expected) {
    std::string pasted;
    const bool read = desktop::testing::wait_for(
        [&] { return (pasted = command_output(as_wayland_client(*run, "wl-paste --no-newline"))) == expected; },
        std::chrono::seconds(30), std::chrono::milliseconds(200));
    EXPECT_TRUE(read) << "wl-paste read \"" << pasted << "\", not \"" << expected << "\"\n" << run->err_so_far();
    return read;
  };
  click_composer();
  desktop::testing::type_text(*x, "typed here");
  desktop::testing::chord(*x, {"Control_L"}, "a");
  desktop::testing::chord(*x, {"Control_L"}, "c");
  ASSERT_TRUE(wl_paste_reads("typed here"));

  std::string composer = "typed here";
  for (const std::string_view given : {" and pasted", ", twice"}) {
    SCOPED_TRACE(fmt::format("wl-copy of \"{}\"", given));
    std::atomic<bool> copy_ended = false;
    int copy_status = -1;
    std::jthread wl_copy([&, command = as_wayland_client(*run, fmt::format("wl-copy --foreground -- '{}'", given))] {
      copy_status = std::system(command.c_str());
      copy_ended = true;
    });
    ASSERT_TRUE(wl_paste_reads(std::string(given)));
    click_composer();
    desktop::testing::chord(*x, {"Control_L"}, "End");
    desktop::testing::chord(*x, {"Control_L"}, "v");
    desktop::testing::chord(*x, {"Control_L"}, "a");
    desktop::testing::chord(*x, {"Control_L"}, "c");
    ASSERT_TRUE(desktop::testing::wait_for([&] { return copy_ended.load(); }, std::chrono::seconds(60),
                                           std::chrono::milliseconds(50)))
        << "wl-copy still owns the clipboard\n" << run->err_so_far();
    wl_copy.join();
    EXPECT_EQ(copy_status, 0);
    composer += given;
    ASSERT_TRUE(wl_paste_reads(composer));
  }

  const desktop::testing::DesktopExit exit = run->terminate(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
}

TEST(WaylandRun, UnderWestonTheWindowMapsAndDrawsThroughTheCompositor) {
  desktop::testing::TempState state;
  fendrel::testing::XClient* x = nullptr;
  std::unique_ptr<DesktopRun> run = under_nested_weston({}, x);
  ASSERT_TRUE(run);
  // The compositor's pointer is the only thing on its output before the
  // window maps; a drawn window covers a large part of it in many colours
  // (its text is smoothed).
  const fendrel::testing::WestonOptions output;
  Drawn drawn;
  const bool shown = desktop::testing::wait_for(
      [&] {
        drawn = drawn_on(*x, output.width, output.height);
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
