// The real program under a private X server: a key that exists only in
// builds with tests, when the environment asks for it, freezes the window
// for 11 s, after which hang.json says
// the program recovered; the next start takes the record (the first window
// shows its notice) and removes it; closing the only window ends the
// program with status 0, leaving no engine behind. A project whose chat
// runs on the fake Codex, its tab dragged with real pointer events
// onto a second window opened by its key, arrives there with the same chat
// and the same engine; the first window, its only tab gone, closes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../ai/sidebar_window.h"

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;
using desktop::testing::write_bytes;

// Starts the program over `state` and waits for its window; none when it
// has no window, with the reason recorded as a failure.
std::optional<std::pair<DesktopRun, unsigned long>> windows_run_start(const desktop::testing::TempState&) {
  DesktopRunOptions options;
  options.environment["TAVROLITH_TEST_FREEZE_KEY"] = "1";
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  EXPECT_TRUE(run) << run.error().message;
  if (!run)
    return std::nullopt;
  base::Result<unsigned long> window = run->find_window();
  EXPECT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  if (!window)
    return std::nullopt;
  return std::optional<std::pair<DesktopRun, unsigned long>>(std::in_place, std::move(*run), *window);
}

// The file's bytes, or none while it does not exist (or is being replaced).
std::string windows_run_bytes(const std::filesystem::path& path) {
  try {
    return desktop::testing::file_bytes(path);
  } catch (const std::exception&) {
    return {};
  }
}

TEST(WindowsRun, AFreezeIsRecordedTakenAtTheNextStartAndClosingTheLastWindowEndsCleanly) {
  desktop::testing::TempState state;
  desktop::testing::write_agent_tab(state.data(), state.root() / "work/api");
  const std::filesystem::path hang = state.data() / "hang.json";
  {
    std::optional<std::pair<DesktopRun, unsigned long>> first = windows_run_start(state);
    ASSERT_TRUE(first);
    auto& [run, window] = *first;
    fendrel::testing::XClient* x = run.client().value();
    x->focus(window);
    // The window's keys are bound once it has drawn its title.
    ASSERT_TRUE(desktop::testing::wait_for([&] {
      base::Result<desktop::testing::WindowFacts> facts = run.window_facts(window);
      return facts && facts->title == "api · Tavrolith";
    }));
    desktop::testing::chord(*x, {"Control_L", "Alt_L", "Shift_L"}, "F12");
    EXPECT_TRUE(desktop::testing::wait_for(
        [&] { return windows_run_bytes(hang).find("\"recovered\":true") != std::string::npos; },
        std::chrono::seconds(90)))
        << windows_run_bytes(hang);
    x->request_close(window);
    const desktop::testing::DesktopExit exit = run.wait(std::chrono::seconds(60));
    EXPECT_EQ(exit.status, 0) << exit.err;
  }
  ASSERT_TRUE(std::filesystem::exists(hang)) << "the record outlives its run";
  std::optional<std::pair<DesktopRun, unsigned long>> second = windows_run_start(state);
  ASSERT_TRUE(second);
  auto& [run, window] = *second;
  EXPECT_TRUE(desktop::testing::wait_for([&] { return !std::filesystem::exists(hang); }, std::chrono::seconds(60)))
      << "the record is taken once, at start";
  // Every engine the run started, seen while its window is up.
  const std::vector<pid_t> engines = run.engines();
  run.client().value()->request_close(window);
  const desktop::testing::DesktopExit exit = run.wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  for (const pid_t pid : engines)
    EXPECT_FALSE(desktop::testing::process_alive(pid)) << "engine " << pid << " outlived the program";
}

// The title bar's height, over the page.
constexpr int k_windows_run_title_bar = 44;

// The page below the title bar, left of the composer's row, as the screen
// shows it for the window at `facts`.
std::optional<fendrel::testing::ScreenImage> windows_run_page(fendrel::testing::XClient& x,
                                                             const desktop::testing::WindowFacts& facts) {
  base::Result<fendrel::testing::ScreenImage> image =
      x.capture(facts.x, facts.y + k_windows_run_title_bar, facts.width, facts.height - k_windows_run_title_bar - 160);
  if (!image)
    return std::nullopt;
  return std::move(*image);
}

// How many pixels two pictures of one size differ in; every pixel for two
// sizes.
std::size_t windows_run_differing(const fendrel::testing::ScreenImage& a, const fendrel::testing::ScreenImage& b) {
  if (a.width != b.width || a.height != b.height)
    return std::max(a.pixels.size(), b.pixels.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const fendrel::testing::ScreenColor p = a.pixels[i];
    const fendrel::testing::ScreenColor q = b.pixels[i];
    differing += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30;
  }
  return differing;
}

// The page once the program's windows are at rest, read while no frame
// came out (the run traces its frames).
std::optional<fendrel::testing::ScreenImage> windows_run_settled_page(const DesktopRun& run,
                                                                     fendrel::testing::XClient& x,
                                                                     const desktop::testing::WindowFacts& facts) {
  return desktop::testing::traced_still(run, [&] { return windows_run_page(x, facts); });
}

// The saved messages of the conversations file: each one's thread and
// search text, in order; none while the file cannot be read.
std::vector<std::pair<std::int64_t, std::string>> windows_run_messages(const std::filesystem::path& file) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  if (!std::filesystem::exists(file))
    return out;
  base::Result<ai::storage::sqlite::Connection> connection = ai::storage::sqlite::Connection::open(file.native());
  if (!connection)
    return out;
  connection->busy_timeout(1000);
  base::Result<ai::storage::sqlite::Statement> select =
      connection->prepare("SELECT thread, search FROM conversation_messages ORDER BY thread, position");
  if (!select)
    return out;
  while (select->step().value_or(false))
    out.emplace_back(select->column_int64(0), select->column_text(1));
  return out;
}

TEST(WindowsRun, ATabDraggedOntoASecondWindowArrivesWithItsChatAndItsEngine) {
  desktop::testing::TempState state;
  desktop::testing::write_agent_tab(state.data(), state.root() / "work/api");
  // Reduced motion: no caret blinks and nothing slides, so two pictures of
  // one chat agree.
  write_bytes(state.data() / "settings.json",
              R"({"theme": "tavrolith", "dark": false, "reduce_motion": true, )"
              R"("onboarding": {"step": "done", "outcome": "completed"}})");
  const std::filesystem::path conversations = state.data() / "conversations.sqlite3";
  DesktopRunOptions options;
  options.environment = {
      {"TZ", "UTC0"}, {"TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX}, {desktop::testing::k_frame_trace, "1"}};
  base::Result<DesktopRun> started = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(started) << started.error().message;
  DesktopRun& run = *started;
  base::Result<unsigned long> found = run.find_window();
  ASSERT_TRUE(found) << found.error().message << "\n" << run.terminate().err;
  const unsigned long first = *found;
  fendrel::testing::XClient* x = run.client().value();
  // A window smaller than the screen, so that the second one, opened a
  // little lower and to the right, stays on it.
  const std::size_t unsized = desktop::testing::traced_count(run);
  x->resize(first, 1100, 720);
  std::optional<desktop::testing::WindowFacts> first_facts =
      desktop::testing::wait_for_facts(run, first, [](const desktop::testing::WindowFacts& facts) {
        return facts.width == 1100 && facts.height == 720 && facts.title == "api · Tavrolith";
      });
  ASSERT_TRUE(first_facts) << run.terminate().err;

  // 1. A turn from the composer starts the engine and fills the chat. The
  // composer takes text once the window has drawn at its new size; what is
  // typed shows there before it is sent.
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> image =
        x->capture(first_facts->x, first_facts->y, first_facts->width, first_facts->height);
    return image && desktop::testing::SidebarShot{std::move(*image), k_windows_run_title_bar}.titled(0);
  })) << "the saved conversations are read: the new thread's row";
  // A click is placed by the last frame the program drew: the composer
  // takes it once a frame at the new size, which the platform asks for,
  // is out.
  ASSERT_TRUE(desktop::testing::wait_for(
      [&] { return desktop::testing::traced_at_rest(run, "the platform (a render it must have)", unsized); }))
      << "the window draws at its new size";
  ASSERT_TRUE(windows_run_settled_page(run, *x, *first_facts)) << "the window rests at its new size";
  const auto composer = [&] {
    return x->capture(first_facts->x + 260, first_facts->y + first_facts->height - 130, 400, 60);
  };
  const base::Result<fendrel::testing::ScreenImage> empty_composer = composer();
  ASSERT_TRUE(empty_composer);
  x->focus(first);
  x->move_pointer(first_facts->x + 440, first_facts->y + first_facts->height - 90);
  x->button(1, true);
  x->button(1, false);
  desktop::testing::type_text(*x, "hi");
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    const base::Result<fendrel::testing::ScreenImage> now = composer();
    return now && windows_run_differing(*empty_composer, *now) > 20;
  })) << "the composer shows what was typed";
  desktop::testing::chord(*x, {}, "Return");
  std::vector<pid_t> engines;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    engines = run.engines();
    return !engines.empty();
  })) << "the chat's engine";
  std::optional<std::uint64_t> thread;
  std::vector<std::pair<std::int64_t, std::string>> messages;
  ASSERT_TRUE(desktop::testing::wait_for(
      [&] {
        const std::optional<ai::storage::Snapshot> stored = desktop::testing::stored_row(conversations).second;
        messages = windows_run_messages(conversations);
        if (!stored || stored->threads.size() != 1 || messages.size() < 2)
          return false;
        thread = stored->threads[0].id;
        return true;
      },
      std::chrono::seconds(60)))
      << "the turn's question and answer are saved: " << messages.size();
  x->move_pointer(first_facts->x + first_facts->width - 20, first_facts->y + 10);
  const std::optional<fendrel::testing::ScreenImage> before = windows_run_settled_page(run, *x, *first_facts);
  ASSERT_TRUE(before) << "the chat settles";
  // The inside of the composer while the first window has the keyboard:
  // its caret drawn. Its border is left out: the focus ring around it shows
  // while keys are in use, and the pointer's move above may or may not have
  // reached the window yet.
  const auto composer_inside = [&] {
    return x->capture(first_facts->x + 300, first_facts->y + first_facts->height - 92, 300, 24);
  };
  const base::Result<fendrel::testing::ScreenImage> focused_composer = composer_inside();
  ASSERT_TRUE(focused_composer);

  // 2. The second window, by its key.
  desktop::testing::chord(*x, {"Control_L", "Shift_L"}, "n");
  unsigned long second = 0;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    const base::Result<std::vector<unsigned long>> shown = run.windows();
    if (!shown || shown->size() != 2)
      return false;
    second = shown->front() == first ? shown->back() : shown->front();
    return true;
  })) << "a second window";
  std::optional<desktop::testing::WindowFacts> second_facts =
      desktop::testing::wait_for_facts(run, second, [&](const desktop::testing::WindowFacts& facts) {
        return facts.width == first_facts->width && facts.title == "Tavrolith";
      });
  ASSERT_TRUE(second_facts);
  ASSERT_GT(second_facts->x + second_facts->width, first_facts->x + first_facts->width + 10)
      << "the second window reaches past the first one's right edge";
  // Its first frame: the title bar's grey where the server's white stood.
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> image = x->capture(second_facts->x + 600, second_facts->y + 20, 1, 1);
    if (!image)
      return false;
    const fendrel::testing::ScreenColor c = image->at(0, 0);
    return c.r + c.g + c.b < 3 * 250;
  })) << "the second window draws";

  // 3. The tab, pressed in the first window's strip above the second
  // window, let go over the second window's title bar, outside the first.
  const int from_x = first_facts->x + 300;
  const int from_y = first_facts->y + 20;
  const int to_x = first_facts->x + first_facts->width + 10;
  const int to_y = second_facts->y + 22;
  ASSERT_LT(from_y, second_facts->y) << "the second window leaves the first one's tabs in sight";
  // The window sees each step of the way: a drag begins only once the
  // pointer has moved with the button held. The first window takes the
  // keyboard back from the second, as a click to focus gives it: the
  // pointer stays with the window that has the keyboard while the button
  // is held, so the press waits until the first window has it, which its
  // composer's caret shows.
  x->raise(first);
  x->focus(first);
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    const base::Result<fendrel::testing::ScreenImage> now = composer_inside();
    return now && windows_run_differing(*focused_composer, *now) == 0;
  })) << "the first window has the keyboard again";
  // At a hand's pace.
  x->move_pointer(from_x, from_y);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  x->button(1, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int step = 1; step <= 20; ++step) {
    x->move_pointer(from_x + (to_x - from_x) * step / 20, from_y + (to_y - from_y) * step / 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  x->button(1, false);
  x->move_pointer(second_facts->x + second_facts->width - 20, second_facts->y + 10);

  // 4. The first window closes; the second shows the project.
  std::size_t shown_count = 0;
  const bool moved = desktop::testing::wait_for([&] {
    const base::Result<std::vector<unsigned long>> shown = run.windows();
    shown_count = shown ? shown->size() : 0;
    return shown && shown->size() == 1 && shown->front() == second;
  });
  EXPECT_TRUE(moved) << "the first window, its only tab gone, closes; windows shown: " << shown_count;
  second_facts = desktop::testing::wait_for_facts(
      run, second, [](const desktop::testing::WindowFacts& facts) { return facts.title == "api · Tavrolith"; });
  ASSERT_TRUE(second_facts) << "the moved tab is the second window's active one";

  // 5. Its chat as it was: the same engines still running and the page
  // drawn as before.
  EXPECT_EQ(run.engines(), engines) << "the engine carries on";
  std::optional<fendrel::testing::ScreenImage> after;
  const bool same = desktop::testing::wait_for([&] {
    after = windows_run_settled_page(run, *x, *second_facts);
    // The thread's age may have ticked over meanwhile.
    return after && windows_run_differing(*before, *after) < before->pixels.size() / 200;
  });
  EXPECT_TRUE(same) << (after ? windows_run_differing(*before, *after) : before->pixels.size())
                    << " pixels differ from the chat before the move";

  // 6. Closing the last window ends the program, and its engines with it.
  x->request_close(second);
  const desktop::testing::DesktopExit exit = run.wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  for (const pid_t pid : engines)
    EXPECT_TRUE(desktop::testing::wait_for([&] { return !desktop::testing::process_alive(pid); }))
        << "engine " << pid << " outlived the program";
  // What the second window saved at the end is the chat the first one had.
  const std::optional<ai::storage::Snapshot> stored = desktop::testing::stored_row(conversations).second;
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->threads.size(), 1u);
  EXPECT_EQ(stored->threads[0].id, thread);
  EXPECT_EQ(windows_run_messages(conversations), messages);
}

}  // namespace
}  // namespace desktop
