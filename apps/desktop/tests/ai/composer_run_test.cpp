// The composer of the real program under a private X server, typed into
// through XTest, over the real engine: with the engine tests' fake Claude
// Code the typed text reaches the agent exactly, a task list continued with
// Shift+Enter and indented with Tab arrives as written, and during a turn
// that waits the send button is the stop square whose click stops the turn;
// with the real Claude Code against the loopback model server a typed
// message gives a finished turn and the server sees the request. Under
// openbox, keys typed from the first frame on, on a first start and on a
// restart while the saved conversations load, reach the composer without a
// click, and an Enter and Control+K typed while they load act once they
// have loaded; at 200 % in the smallest window the paperclip menu scrolls under a
// scrollbar, shown while it scrolls, whose thumb follows the wheel. Text selected in the composer is
// the X primary selection, and a middle click pastes it.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent_run.h"
#include "desktop/ai/storage/sqlite.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace desktop {
namespace {

using testing::agent_run_start;
using testing::agent_run_type;
using testing::ComposerBand;
using testing::composer_band_of;
using testing::focus_composer;
using testing::SidebarShot;
using testing::SidebarWindowRun;
using testing::stop_square;

std::vector<std::string> composer_run_prompts(const std::filesystem::path& file) {
  return testing::received_prompts(file);
}

TEST(ComposerRun, TypedTextListsAndTheStopSquareThroughTheRealEngine) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                 {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const ComposerBand band = composer_band_of(run.facts());

  focus_composer(run);
  agent_run_type(run, "Hello there. A-Z");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).front(), "Hello there. A-Z") << "the text arrives exactly";

  // A task list: Shift+Enter continues it with an empty box, Tab indents.
  agent_run_type(run, "- [x] a");
  run.press("Return", {"Shift_L"});
  run.press("Tab");
  agent_run_type(run, "b");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 2; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).back(), "- [x] a\n  - [ ] b");

  // A turn that waits for its stop: the send button becomes the stop square.
  agent_run_type(run, "HANG");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 3; }, std::chrono::seconds(60)))
      << run.stop();
  std::optional<std::pair<int, int>> square;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    square = stop_square(shot, band);
    return square.has_value();
  })) << "the send button shows the stop square while the turn runs";

  run.click(square->first, square->second);
  // Stopped: the square is gone, the arrow is back.
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !stop_square(shot, band); }))
      << "the arrow is back";
  EXPECT_EQ(run.close(), 0);
}

// A user types as soon as the window shows, before any click: on the first
// start of a chat tab and on a restart, while the saved conversations load.
// Openbox gives the window the keyboard as a desktop does; the keys go in
// from the first frame on, and without a click Return sends what they
// typed, in order.
TEST(ComposerRun, KeysTypedFromTheFirstFrameOnReachTheComposerAtEveryStart) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  struct Case {
    const char* what;
    const char* early;
    const char* later;
  };
  const std::vector<Case> cases = {
      {"the first start of a chat tab", "typed at once", ", then more"},
      {"a restart over the saved conversation", "again at once", ", and then"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    SidebarWindowRun run;
    run.managed();
    ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                   {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
    fendrel::testing::XClient& x = run.x();
    // The window manager's focus and the first frame, nothing more.
    ASSERT_TRUE(testing::wait_for([&] { return x.focused_window() == run.window(); }))
        << "openbox gives the new window the keyboard\n" << run.stop();
    ASSERT_TRUE(testing::wait_for([&] { return !testing::traced_frames(run.run()).empty(); })) << run.stop();
    testing::type_text(x, c.early);
    // Once the window rests (the conversations loaded), more keys and Return.
    ASSERT_TRUE(testing::wait_for([&] { return testing::traced_windows_rest(testing::traced_frames(run.run())); }))
        << run.stop();
    testing::type_line(x, c.later);
    ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == i + 1; },
                                  std::chrono::seconds(60)))
        << "Return sent nothing: the composer never had the keys\n" << run.stop();
    EXPECT_EQ(composer_run_prompts(prompts).back(), std::string(c.early) + c.later);
    EXPECT_EQ(run.close(), 0);
  }
}

// Keys typed while the saved conversations load (held back by a lock the
// test keeps on their database): the Enter typed with the text sends it
// once they are there, and Control+K does nothing while they load, nor
// later; typed once they have loaded it opens the thread search. A zoom key
// typed last shows once the window has handled all of them, all while the
// conversations still load.
TEST(ComposerRun, EnterTypedWhileTheConversationsLoadSendsOnceTheyHaveLoadedAndTheSearchKeyDoesNothing) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path project = state.root() / "project";
  std::filesystem::create_directories(project);
  testing::write_bytes(state.data() / "projects.json",
                       "{\"tabs\": [{\"path\": \"" + project.string() +
                           "\", \"mode\": \"Ai\", \"sidebar_open\": false}], \"active\": 0, \"recent\": []}");
  testing::write_bytes(state.data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  testing::write_bytes(state.data() / "conversations.sqlite3", "");
  std::optional<ai::storage::sqlite::Connection> lock;
  {
    base::Result<ai::storage::sqlite::Connection> opened =
        ai::storage::sqlite::Connection::open((state.data() / "conversations.sqlite3").native());
    ASSERT_TRUE(opened) << opened.error().message;
    lock.emplace(std::move(*opened));
    const base::Result<void> held = lock->exec("BEGIN EXCLUSIVE");
    ASSERT_TRUE(held) << held.error().message;
  }

  testing::RecordedWindow run;
  testing::DesktopRunOptions options;
  options.environment = {{"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE},
                         {"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}};
  const base::Result<void> started =
      run.start_recording(TAVROLITH_PROGRAM, state.root() / "text", std::move(options), 1100, 700);
  ASSERT_TRUE(started) << started.error().message;
  const auto loading = [](const fendrel::SavedTextRecord& frame) {
    return testing::painted_place(frame, "ai-loading").has_value();
  };
  // The loading view pulses, so its frames never come to rest: the newest
  // one is read as it comes.
  const auto newest = [&](const std::function<bool(const fendrel::SavedTextRecord&)>& ready) {
    std::optional<fendrel::SavedTextRecord> found;
    testing::wait_for([&] {
      found = testing::program_text_record(run.folder);
      return found && ready(*found);
    });
    return found && ready(*found) ? found : std::nullopt;
  };
  const std::optional<fendrel::SavedTextRecord> shown = newest(loading);
  ASSERT_TRUE(shown) << "the conversations load";
  // The composer has the keyboard from the start; its place holds it while
  // they load.
  testing::type_text(*run.x, "sent while loading");
  testing::chord(*run.x, {}, "Return");
  testing::chord(*run.x, {"Control_L"}, "k");
  testing::chord(*run.x, {"Control_L"}, "equal");
  const std::optional<fendrel::SavedTextRecord> handled =
      newest([&](const fendrel::SavedTextRecord& frame) { return frame.scale > shown->scale && loading(frame); });
  ASSERT_TRUE(handled) << "the window handles the keys while the conversations still load";
  EXPECT_TRUE(testing::received_prompts(prompts).empty()) << "nothing is sent before they load";

  lock.reset();
  EXPECT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "sent while loading"); },
                                std::chrono::seconds(60)))
      << "the Enter typed while they loaded sends once they have\n" << run.run->err_so_far();
  EXPECT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) {
    return !testing::painted_place(frame, "ai-search-new-thread").has_value();
  })) << "the Control+K typed while they loaded opened the thread search later";
  testing::chord(*run.x, {"Control_L"}, "k");
  EXPECT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) {
    return testing::painted_place(frame, "ai-search-new-thread").has_value();
  })) << "Control+K opens the thread search once they have loaded";
  EXPECT_EQ(run.stop(), 0);
}

// A vertical run of at least `rows` pixels in the window column `x` that
// are darker than the pixels 4 px to either side, which are themselves
// darker than the menu's white: a scrollbar's thumb in its track, where a
// tile's border has the white surface on both sides and no glyph's stem is
// as long. Its top and bottom rows.
std::optional<std::pair<int, int>> composer_run_thumb_at(const SidebarShot& shot, int x, int y0, int y1, int rows) {
  std::optional<std::pair<int, int>> longest;
  int start = -1;
  for (int y = y0; y <= y1; ++y) {
    const int left = y < y1 ? shot.luma(x - 4, y) : 0;
    const int right = y < y1 ? shot.luma(x + 4, y) : 0;
    const bool darker = y < y1 && shot.luma(x, y) + 12 < left && shot.luma(x, y) + 12 < right && left < 250 && right < 250;
    if (darker && start < 0)
      start = y;
    if (!darker && start >= 0) {
      if (y - start >= rows && (!longest || y - start > longest->second - longest->first))
        longest = std::pair{start, y - 1};
      start = -1;
    }
  }
  return longest;
}

// Text selected in the composer by a drag or a double click stays out of
// the X primary selection another program holds, and a middle click pastes
// nothing: only the copy takes the text out. Return then sends what the
// composer holds.
TEST(ComposerRun, TheComposersSelectionLeavesThePrimarySelectionAloneAndAMiddleClickPastesNothing) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                              {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  focus_composer(run);
  agent_run_type(run, "alpha beta gamma");
  fendrel::testing::XClient& x = run.x();
  const testing::WindowFacts& facts = run.facts();
  // Typing shows the composer's focus ring; the pointer's move puts it
  // away, so that only the text's ink is measured below.
  x.move_pointer(facts.x + facts.width / 2, facts.y + 60);
  const std::string display = run.run().display_name();
  // The typed text's ink above the point that focused the input, read once
  // the window rests: presses land on the text itself, not on the padding
  // around it.
  const auto [start, below] = testing::composer_point(facts);
  int left = facts.width, right = -1, top = facts.height, bottom = -1;
  ASSERT_TRUE(testing::wait_for([&] {
    const std::optional<SidebarShot> shot = testing::traced_still(run.run(), [&] { return run.shot(); });
    if (!shot)
      return false;
    const int surface = shot->luma(start, below);
    left = facts.width;
    right = -1;
    top = facts.height;
    bottom = -1;
    for (int cx = start - 100; cx < facts.width - 80; ++cx)
      for (int cy = below - 40; cy < below; ++cy)
        if (std::abs(shot->luma(cx, cy) - surface) > 80) {
          left = std::min(left, cx);
          right = std::max(right, cx);
          top = std::min(top, cy);
          bottom = std::max(bottom, cy);
        }
    // "alpha beta gamma" is about 110 px wide at 14 px.
    return right - left > 80 && right - left < 200;
  })) << "the typed text shows on the input's row (" << left << " to " << right << ")";
  const int row = (top + bottom) / 2;
  // Presses at least the double-click time apart, or they would count on
  // from the one before.
  const auto apart = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
  // The copy that follows a gesture shows the window has handled it; the
  // primary selection is still the other program's.
  const auto copied_and_primary_kept = [&](const std::string& text) {
    run.press("c", {"Control_L"});
    const bool copied = testing::wait_for([&] { return testing::x_clipboard(display) == text; },
                                          std::chrono::seconds(30), std::chrono::milliseconds(100));
    if (!copied)
      ADD_FAILURE() << "the clipboard holds [" << testing::x_clipboard(display) << "], not [" << text << "]";
    const std::string primary = testing::x_primary(display);
    if (primary != "other ")
      ADD_FAILURE() << "the primary selection holds [" << primary << "]";
    return copied && primary == "other ";
  };

  ASSERT_TRUE(testing::set_x_primary(display, "other "));
  apart();
  x.move_pointer(facts.x + left + 1, facts.y + row);
  x.button(1, true);
  x.move_pointer(facts.x + (left + right) / 2, facts.y + row);
  x.move_pointer(facts.x + right + 6, facts.y + row);
  x.button(1, false);
  EXPECT_TRUE(copied_and_primary_kept("alpha beta gamma")) << "a drag over the text";

  apart();
  x.move_pointer(facts.x + left + 1, facts.y + row);
  x.click(2, 1);
  apart();
  x.click(1, 2);
  EXPECT_TRUE(copied_and_primary_kept("alpha")) << "a middle click, then a double click";

  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).front(), "alpha beta gamma");
  EXPECT_EQ(run.close(), 0);
}

// The thumb anywhere in the right half of the window's columns `x0` … `x1`;
// `column`, when given, learns the column it stands in.
std::optional<std::pair<int, int>> composer_run_thumb(const SidebarShot& shot, int x0, int x1, int y0, int y1,
                                                      int* column = nullptr) {
  for (int x = x0; x < x1; ++x)
    if (std::optional<std::pair<int, int>> found = composer_run_thumb_at(shot, x, y0, y1, 60)) {
      if (column)
        *column = x;
      return found;
    }
  return std::nullopt;
}

// At 200 % in the smallest window the paperclip menu is taller than the
// window: it scrolls under a scrollbar whose thumb follows the wheel.
TEST(ComposerRun, ThePaperclipMenuTallerThanTheSmallestWindowAtDoubleZoomScrollsUnderABar) {
  testing::TempState state;
  const std::filesystem::path project = state.root() / "project";
  testing::write_agent_tab(state.data(), project);
  testing::write_bytes(state.data() / "settings.json",
                       R"({"theme": "tavrolith", "dark": false, "zoom_percent": 200,)"
                       R"( "onboarding": {"step": "done", "outcome": "completed"}})");
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE, {}));
  run.x().resize(run.window(), 840, 560);
  ASSERT_TRUE(testing::wait_for([&] { return run.refresh_facts() && run.facts().width == 840 && run.facts().height == 560; }))
      << run.stop();
  // The paperclip at the composer's lower left, once the window rests at
  // its new size.
  ASSERT_TRUE(testing::traced_still(run.run(), [&] { return run.shot(); })) << run.stop();
  // Linux shows a bar while it is hovered or scrolled, and hides it two
  // seconds after the last scroll: until a picture shows the thumb, every
  // look turns the wheel one notch over where the menu's rows stand, down
  // and up by turns, so that the bar stays shown however slowly the
  // pictures come.
  std::optional<std::pair<int, int>> thumb;
  bool opened = false;
  fendrel::testing::XClient& x = run.x();
  int notches = 0;
  int column = 0;
  const auto turn = [&](bool down) {
    x.move_pointer(run.facts().x + 380, run.facts().y + 300);
    x.button(down ? 5 : 4, true);
    x.button(down ? 5 : 4, false);
  };
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    run.click(102, 402);
    ASSERT_TRUE(testing::traced_still(run.run(), [&] { return run.shot(); })) << run.stop();
    opened = run.until(
        [&](const SidebarShot& shot) {
          if ((thumb = composer_run_thumb(shot, 420, 740, 40, 540, &column)))
            return true;
          turn(notches++ % 2 == 0);
          return false;
        },
        std::chrono::seconds(20));
  }
  ASSERT_TRUE(opened) << "the scrolled menu shows a scrollbar's thumb\n" << run.stop();
  // The pointer rests on the bar's strip, where the bar stays shown however
  // slowly the pictures come; the looks above may have left the menu a
  // notch down, so the wheel first takes it back to its top.
  x.move_pointer(run.facts().x + column, run.facts().y + thumb->first + 4);
  const auto notch = [&](bool down) {
    x.button(down ? 5 : 4, true);
    x.button(down ? 5 : 4, false);
  };
  for (int turn_up = 0; turn_up < 6; ++turn_up)
    notch(false);
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    thumb = composer_run_thumb(shot, 420, 740, 40, 540);
    return thumb && thumb->first < 120;
  })) << "at the menu's top the thumb stands at the top";
  ASSERT_TRUE(thumb);
  // The wheel over the bar: the thumb goes down.
  const std::pair<int, int> top = *thumb;
  for (int turn_down = 0; turn_down < 3; ++turn_down)
    notch(true);
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    thumb = composer_run_thumb(shot, 420, 740, 40, 540);
    return thumb && thumb->first > top.first + 20;
  })) << "the thumb follows the scroll";
  EXPECT_EQ(run.close(), 0);
}

// A slash menu longer than its box: each Down moves the highlight one row,
// and the list scrolls so that the highlighted row stays whole in view,
// down to the last row.
TEST(ComposerRun, ArrowingThroughASlashMenuLongerThanItsBoxKeepsTheHighlightInView) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path frames = state.root() / "frames";
  std::filesystem::create_directories(frames);
  nlohmann::json commands = nlohmann::json::array();
  constexpr int k_commands = 12;
  for (int i = 0; i < k_commands; ++i)
    commands.push_back({{"name", "command" + std::to_string(i)}, {"description", "Command number " + std::to_string(i)}});
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                              {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
                               {"TAVROLITH_FAKE_CLAUDE_COMMANDS", commands.dump()},
                               {testing::k_text_record, frames.string()}}));
  focus_composer(run);
  // The agent lists its commands as its session starts.
  agent_run_type(run, "hello");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run.stop();
  agent_run_type(run, "/");
  // Whether row `row` shows whole in the newest frame, which rests.
  const auto whole = [&](int row) {
    const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
    if (!frame || !frame->at_rest)
      return false;
    const std::string id = "ai-slash-" + std::to_string(row);
    const testing::ShownMarks marks =
        testing::shown_marks(*frame, [&](std::string_view owner) { return testing::names_element(owner, id); });
    return marks.visible > 0 && marks.cut == 0;
  };
  const auto shown = [&](int row) {
    const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
    return frame && testing::painted_place(*frame, "ai-slash-" + std::to_string(row)).has_value();
  };
  ASSERT_TRUE(testing::wait_for([&] { return whole(0); }, std::chrono::seconds(60)))
      << "the menu lists the agent's commands\n" << run.stop();
  ASSERT_FALSE(shown(k_commands - 1)) << "the box holds only some of the rows";
  for (int row = 1; row < k_commands; ++row) {
    run.press("Down");
    EXPECT_TRUE(testing::wait_for([&] { return whole(row); }, std::chrono::seconds(20)))
        << "row " << row << " is highlighted and shows whole";
  }
  EXPECT_FALSE(shown(0)) << "the first rows scrolled out at the top";
  EXPECT_EQ(run.close(), 0);
}

TEST(ComposerRun, TheMainRoadWithTheRealClaudeCode) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::FakeModelServer server(state.root() / "requests.log", "echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  const std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, claude, environment));
  const ComposerBand band = composer_band_of(run.facts());
  focus_composer(run);
  agent_run_type(run, "Say hello");
  run.press("Return");
  // The server's log names each request's method and path.
  const auto asked = [&] {
    const std::string log = server.requests();
    std::size_t count = 0;
    for (std::size_t at = log.find("POST /v1/messages"); at != std::string::npos; at = log.find("POST /v1/messages", at + 1))
      ++count;
    return count;
  };
  ASSERT_TRUE(testing::wait_for([&] { return asked() > 0; }, std::chrono::seconds(120)))
      << server.requests() << "\n" << run.stop();
  // The turn ends: the stop square gives way to the idle arrow over an
  // empty draft.
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !stop_square(shot, band); },
                        std::chrono::seconds(120)))
      << server.requests();

  // The input kept the focus: a second message typed straight away goes
  // out, and its finished turn leaves the composer as the first did.
  const std::size_t first = asked();
  agent_run_type(run, "Say hello again");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return asked() > first; }, std::chrono::seconds(120)))
      << server.requests() << "\n" << run.stop();
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !stop_square(shot, band); },
                        std::chrono::seconds(120)))
      << server.requests();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
