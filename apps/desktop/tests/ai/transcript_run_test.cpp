// The desktop's main road in the real program under a private X server:
// a message typed into the composer and sent with Enter goes through the
// real engine to the real Claude Code talking to the loopback model
// server; the reply streams into the transcript, where a click, Control+A
// and Control+C put it on the X clipboard; the window's close ends the
// program with status 0, and started again on the same data folder the
// program shows the thread in the sidebar and its prompt and reply in the
// transcript. After two turns, the first reply's fork button makes a thread
// nested under its parent, whose own message is answered in a session of
// its own. With the engine tests' fake Claude Code: a reply's line and a
// word of it are copied after a drag and a double click, as a prompt's
// are, and so are the cells of a reply's table that a drag crosses; a
// refused picture's alternative text is drawn as a line of the reply; and,
// streaming without end, the window keeps drawing while the reply grows,
// another thread's row selects it while the stream runs on, the wheel
// scrolls up and the view stays there while text arrives, and
// "Jump to latest" returns to the end. Started on a data folder whose saved
// thread holds a reply nested 10,000 lists and quotes deep, one of a
// line of two million letters without a space, or a table of a quarter of
// a million cells, the window draws the reply's lines, the wheel scrolls
// them and a message typed into its composer reaches the agent, with its
// memory in proportion to the reply; over a saved nested reply, a flat list
// or a line of two million letters, every burst of ten wheel notches moves
// the reply by their 200 px.
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop_testing/hostile_replies.h"
#include "desktop_testing/temp_state.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace desktop {
namespace {

using testing::SidebarShot;
using testing::SidebarWindowRun;

// The program's title bar stands above the agent page.
constexpr int k_title_bar = 44;
// The loopback model server's answer to every turn.
constexpr const char* k_reply = "Hello from the loopback mock.";

using testing::Column;
using testing::InkLine;
using testing::ink_lines;

Column transcript_column(const testing::WindowFacts& facts) { return testing::transcript_column(facts, k_title_bar); }

// The transcript's lines once `ready` holds for them, read while the window
// rests, so that a click aimed at one lands on the frame on the screen and
// not on one still moving (a row's fade, the composer settling after a
// send); none when it never did.
template <class F>
std::optional<std::vector<InkLine>> lines_once(SidebarWindowRun& run, F&& ready) {
  const Column column = transcript_column(run.facts());
  std::optional<std::vector<InkLine>> found;
  const bool done = testing::wait_for([&] {
    const std::optional<SidebarShot> shot = testing::traced_still(run.run(), [&] { return run.shot(); });
    if (!shot)
      return false;
    std::vector<InkLine> lines = ink_lines(*shot, column);
    if (!ready(lines))
      return false;
    found = std::move(lines);
    return true;
  });
  return done ? found : std::nullopt;
}

// Clicks into `line`, selects all with Control+A and copies with Control+C;
// true once the X clipboard holds `expected`.
bool copy_line(SidebarWindowRun& run, const InkLine& line, std::string_view expected) {
  run.click(line.left + 12, (line.top + line.bottom) / 2);
  run.press("a", {"Control_L"});
  run.press("c", {"Control_L"});
  const std::string display = run.run().display_name();
  return testing::wait_for([&] { return testing::x_clipboard(display) == expected; }, std::chrono::seconds(20));
}

// A message's action strip, which shows while the pointer rests on the
// message: its line and where each of its icons starts, left to right.
struct ActionStrip {
  InkLine line;
  std::vector<int> starts;
};

// Rests the pointer on `message` and waits until the transcript has `total`
// lines, the one at `index` the strip with at least `icons` icons.
std::optional<ActionStrip> hover_strip(SidebarWindowRun& run, const InkLine& message, std::size_t index,
                                       std::size_t total, std::size_t icons) {
  fendrel::testing::XClient* x = run.run().client().value();
  const testing::WindowFacts& facts = run.facts();
  x->move_pointer(facts.x + (message.left + message.right) / 2, facts.y + (message.top + message.bottom) / 2);
  const Column column = transcript_column(facts);
  ActionStrip strip;
  const bool shown = run.until([&](const SidebarShot& shot) {
    const std::vector<InkLine> lines = ink_lines(shot, column);
    if (lines.size() != total)
      return false;
    strip.line = lines[index];
    // The strip fades in: while it does, all of its ink is fainter alike,
    // and a fixed threshold would cut its parts short or lose them. Ink is
    // what holds at least half the strip's darkest contrast, across the
    // whole column.
    const int surface = shot.luma(column.x0 + 4, column.y1 - 4);
    int contrast = 0;
    for (int cy = strip.line.top; cy <= strip.line.bottom; ++cy)
      for (int cx = column.x0; cx < column.x1; ++cx)
        contrast = std::max(contrast, std::abs(shot.luma(cx, cy) - surface));
    // The strip's icons: runs of columns holding ink, split by gaps wider
    // than an icon's own.
    strip.starts.clear();
    int gap = 100;
    for (int cx = column.x0; cx < column.x1; ++cx) {
      bool ink = false;
      for (int cy = strip.line.top; cy <= strip.line.bottom && !ink; ++cy)
        ink = std::abs(shot.luma(cx, cy) - surface) * 2 > contrast;
      if (ink && gap > 5)
        strip.starts.push_back(cx);
      gap = ink ? 0 : gap + 1;
    }
    return strip.starts.size() >= icons;
  });
  return shown ? std::optional(std::move(strip)) : std::nullopt;
}

// Where the first of the strip's icon buttons starts: the buttons close the
// strip, each 24 pixels wide with 6 between, so their icons start 30 pixels
// apart; the muted text before them (the time label and its separator) may
// break into more runs or fewer, as its faint edges pass the ink threshold
// or not.
int first_button(const ActionStrip& strip) {
  std::size_t first = strip.starts.size() - 1;
  while (first > 0 && std::abs(strip.starts[first] - strip.starts[first - 1] - 30) <= 3)
    --first;
  return strip.starts[first];
}

// The prompt's own copy button: its action strip shows under the bubble
// while the pointer rests on the message, the copy button the first of its
// buttons, after the sent mark, the time label and its separator. True
// once the X clipboard holds `expected`.
bool copy_prompt(SidebarWindowRun& run, const InkLine& prompt, std::string_view expected) {
  // The strip: a new line between the prompt and the reply's header.
  const std::optional<ActionStrip> strip = hover_strip(run, prompt, 1, 4, 4);
  if (!strip) {
    ADD_FAILURE() << "the prompt's action strip shows under the pointer";
    return false;
  }
  run.click(first_button(*strip) + 6, (strip->line.top + strip->line.bottom) / 2);
  const std::string display = run.run().display_name();
  return testing::wait_for([&] { return testing::x_clipboard(display) == expected; }, std::chrono::seconds(20));
}

TEST(TranscriptRun, TheMainRoadWithTheRealClaudeCodeAndARestart) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::FakeModelServer server(state.root() / "requests.log", "echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  const std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);

  {
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, claude, environment));
    const testing::ComposerBand band = testing::composer_band_of(run.facts());
    testing::focus_composer(run);
    testing::agent_run_type(run, "Say hello");
    run.press("Return");
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return testing::stop_square(shot, band).has_value(); },
                          std::chrono::seconds(180)))
        << "the turn starts\n" << run.stop();
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); },
                          std::chrono::seconds(180)))
        << server.requests();
    // The prompt, the reply's header and the reply: the reply is the
    // transcript's last line.
    const std::optional<std::vector<InkLine>> lines =
        lines_once(run, [](const std::vector<InkLine>& lines) { return lines.size() == 3; });
    ASSERT_TRUE(lines) << "the prompt and the reply show";
    EXPECT_TRUE(copy_line(run, lines->back(), k_reply)) << "the reply is on the clipboard";
    EXPECT_EQ(run.close(), 0);
  }

  // Started again on the same data folder: the thread's row in the sidebar,
  // its prompt and reply in the transcript.
  {
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, claude, environment));
    EXPECT_TRUE(run.until([](const SidebarShot& shot) { return shot.titled(0) && !shot.titled(1); }))
        << "the thread's row";
    const std::optional<std::vector<InkLine>> lines =
        lines_once(run, [](const std::vector<InkLine>& lines) { return lines.size() == 3; });
    ASSERT_TRUE(lines) << "the prompt and the reply come back\n" << run.stop();
    EXPECT_TRUE(copy_line(run, lines->back(), k_reply)) << "the reply is on the clipboard";
    EXPECT_TRUE(copy_prompt(run, lines->front(), "Say hello")) << "the prompt is on the clipboard";
    EXPECT_EQ(run.close(), 0);
  }
}

// Where the title of sidebar row `row` starts: its leftmost text pixel, or
// nothing when the row has no title.
std::optional<int> title_left(const SidebarShot& shot, int row) {
  const int at = shot.row_top(row);
  const int reference = shot.body(row);
  for (int x = 4; x < 200; ++x)
    for (int y = at + 8; y < at + 24; ++y)
      if (std::abs(shot.luma(x, y) - reference) > 80)
        return x;
  return std::nullopt;
}

// Sends `text` from the focused composer and waits until the turn is over
// with the transcript at `lines` lines.
bool send_turn(SidebarWindowRun& run, std::string_view text, std::size_t lines) {
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  const Column column = transcript_column(run.facts());
  testing::agent_run_type(run, text);
  run.press("Return");
  return run.until(
      [&](const SidebarShot& shot) { return !testing::stop_square(shot, band) && ink_lines(shot, column).size() == lines; },
      std::chrono::seconds(180));
}

// The column's pixels as luma values.
std::vector<int> column_pixels(const SidebarShot& shot, const Column& column) {
  return testing::agent_run_band(shot, column.x0, column.y0, column.x1, column.y1);
}

// Saves a thread of one prompt and `reply` in the data folder, as the
// program saves one.
void save_replied_thread(testing::TempState& state, const std::filesystem::path& project, const std::string& reply) {
  testing::write_agent_tab(state.data(), project);
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  ai::storage::SavedThread thread;
  thread.id = 1;
  thread.title = "A hostile reply";
  thread.named = true;
  thread.created = thread.activity = 1767000000;
  thread.provider = engine::protocol::Provider::Claude;
  std::vector<ai::storage::SavedMessage> saved(2);
  saved[0].role = ai::Role::User;
  saved[0].body = fendrel::SharedString("Make a list");
  saved[1].role = ai::Role::Assistant;
  saved[1].body = fendrel::SharedString(reply);
  for (ai::storage::SavedMessage& message : saved)
    message.time = message.ended = 1767000000;
  thread.messages = ai::storage::Shared<ai::storage::SavedMessage>(std::move(saved));
  ai::storage::Snapshot snapshot;
  snapshot.threads.push_back(std::move(thread));
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  ASSERT_TRUE(ai::storage::database::save(state.data() / "conversations.sqlite3", project.native(), 0, snapshot,
                                          std::nullopt));
}

// Half as many lines as the column has rows of 22 px: a reply drawn in it
// shows at least so many.
std::size_t half_of_its_lines(const Column& column) {
  return static_cast<std::size_t>((column.y1 - column.y0) / 22 / 2);
}

// The program's peak resident memory so far, in kB (VmHWM); 0 when it
// cannot be read.
long peak_memory_kb(pid_t pid) {
  std::istringstream status(testing::read_bytes("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:"))
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Started on a data folder whose saved thread holds a reply written to
// freeze or blank the window, the program draws the reply's lines where it
// shows it, the wheel over the transcript scrolls it, and a message typed
// into the composer reaches the agent: a saved reply never makes its data
// folder unusable. Its memory stays in proportion to the reply: the peak
// is at most the peak of a thread of a short reply, measured here too,
// plus a bound per byte of the reply (what parsing and showing a table's
// quarter of a million cells take under the sanitizers, about 900 bytes a
// byte, with room to spare; drawing every row at every frame took more
// than that even without them).
TEST(TranscriptRun, ASavedHostileReplyIsDrawnScrollsAndLetsTheWindowTakeTypedText) {
  // Bytes of memory that a byte of reply may take at the most.
  constexpr long k_per_byte = 1200;
  long baseline_kb = 0;
  {
    testing::TempState state;
    save_replied_thread(state, state.root() / "project", "A short reply.");
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE, {}));
    ASSERT_TRUE(lines_once(run, [](const std::vector<InkLine>& lines) { return lines.size() >= 2; }))
        << "the short reply shows\n" << run.stop();
    baseline_kb = peak_memory_kb(run.run().pid());
    EXPECT_EQ(run.close(), 0);
  }
  ASSERT_GT(baseline_kb, 0) << "the program's peak memory reads";
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"nested 10,000 lists and quotes deep over 10,000 items", testing::deeply_nested_reply()},
      {"a line of two million letters without a space, and in a code block", testing::long_line_reply()},
      {"a table of 5,000 rows of 50 columns", testing::large_table_reply(5'000, 50)},
      {"a table of 50,000 rows of 5 columns", testing::large_table_reply(50'000, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempState state;
    const std::filesystem::path project = state.root() / "project";
    save_replied_thread(state, project, c.reply);
    SidebarWindowRun run(k_title_bar);
    const std::filesystem::path prompts = state.root() / "prompts.jsonl";
    ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                         {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
    EXPECT_TRUE(run.until([](const SidebarShot& shot) { return shot.titled(0); })) << "the thread's row";
    // The thread opens at its end: the reply's last lines fill the column
    // (not one line over a blank transcript).
    const Column column = transcript_column(run.facts());
    const std::size_t fill = half_of_its_lines(column);
    EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return ink_lines(shot, column).size() >= fill; }))
        << "the reply's lines are drawn\n" << run.stop();
    // The wheel over the reply scrolls it: a few notches up show other
    // lines, every time.
    fendrel::testing::XClient* x = run.run().client().value();
    const testing::WindowFacts& facts = run.facts();
    x->move_pointer(facts.x + (column.x0 + column.x1) / 2, facts.y + (column.y0 + column.y1) / 2);
    for (int burst = 0; burst < 3; ++burst) {
      const std::optional<SidebarShot> before = testing::traced_still(run.run(), [&] { return run.shot(); });
      ASSERT_TRUE(before) << "the window rests";
      for (int notch = 0; notch < 3; ++notch) {
        x->button(4, true);
        x->button(4, false);
      }
      EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
        return column_pixels(shot, column) != column_pixels(*before, column) &&
               ink_lines(shot, column).size() >= fill;
      })) << "burst " << burst << " of the wheel scrolls the reply and it stays drawn";
    }
    testing::focus_composer(run);
    testing::agent_run_type(run, "still here");
    run.press("Return");
    EXPECT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "still here"); },
                                  std::chrono::seconds(60)))
        << "the typed message reaches the agent\n" << run.stop();
    const long peak_kb = peak_memory_kb(run.run().pid());
    EXPECT_LE(peak_kb, baseline_kb + k_per_byte * static_cast<long>(c.reply.size()) / 1024)
        << "peak " << peak_kb << " kB against " << baseline_kb << " kB for a short reply";
    EXPECT_EQ(run.close(), 0);
  }
}

// How far down the column's picture moved from `before` to `after`: the
// shift in [0, `most`] px under which the most rows of ink of `before`
// come again in `after`, and how many of them did.
std::pair<int, int> picture_shift(const SidebarShot& before, const SidebarShot& after, const Column& column, int most) {
  const auto row = [&](const SidebarShot& shot, int y) {
    std::vector<int> out;
    for (int x = column.x0; x < column.x1; ++x)
      out.push_back(shot.luma(x, y));
    return out;
  };
  std::vector<std::vector<int>> a, b;
  for (int y = column.y0; y < column.y1; ++y) {
    a.push_back(row(after, y));
    b.push_back(row(before, y));
  }
  const int surface = before.luma(column.x0 + 4, column.y1 - 4);
  const auto inked = [&](const std::vector<int>& r) {
    return std::any_of(r.begin(), r.end(), [&](int l) { return std::abs(l - surface) > 80; });
  };
  std::pair<int, int> best{0, -1};
  for (int s = 0; s <= most; ++s) {
    int same = 0;
    for (std::size_t y = 0; y + s < a.size(); ++y)
      same += inked(b[y]) && b[y] == a[y + s];
    if (same > best.second)
      best = {s, same};
  }
  return best;
}

// Started on a data folder whose saved thread holds a long reply, a nested
// one, a flat list or a line of two million letters, the wheel over the
// reply moves it in every burst of ten notches a tenth of a second apart:
// the column's picture stands 200 px lower once the window rests.
TEST(TranscriptRun, EveryBurstOfTheWheelMovesASavedLargeReply) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"nested 10,000 lists and quotes deep over 10,000 items", testing::deeply_nested_reply()},
      {"a flat list of 12,000 items", testing::flat_list_reply()},
      {"a line of two million letters", testing::single_line_reply()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempState state;
    save_replied_thread(state, state.root() / "project", c.reply);
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE, {}));
    const Column column = transcript_column(run.facts());
    const std::size_t fill = half_of_its_lines(column);
    fendrel::testing::XClient* x = run.run().client().value();
    const testing::WindowFacts& facts = run.facts();
    x->move_pointer(facts.x + (column.x0 + column.x1) / 2, facts.y + (column.y0 + column.y1) / 2);
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return ink_lines(shot, column).size() >= fill; }))
        << "the reply's lines are drawn\n" << run.stop();
    for (int burst = 0; burst < 5; ++burst) {
      // The first burst comes as soon as the reply shows, the others once
      // the window rests.
      const std::optional<SidebarShot> before =
          burst == 0 ? run.shot() : testing::traced_still(run.run(), [&] { return run.shot(); });
      ASSERT_TRUE(before) << "the window rests";
      for (int notch = 0; notch < 10; ++notch) {
        x->button(4, true);
        x->button(4, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      const std::optional<SidebarShot> after = testing::traced_still(run.run(), [&] { return run.shot(); });
      ASSERT_TRUE(after) << "the window rests";
      const auto [shift, rows] = picture_shift(*before, *after, column, 400);
      EXPECT_EQ(shift, 200) << "burst " << burst << " (" << rows << " rows of ink match)";
      EXPECT_GT(rows, 100) << "burst " << burst;
      EXPECT_GE(ink_lines(*after, column).size(), fill) << "burst " << burst << " leaves the reply drawn";
    }
    EXPECT_EQ(run.close(), 0);
  }
}

// A saved reply of one line of two million letters, and the same in a code
// block, is more than a frame could shape in time: the window shapes the
// line on a background thread and draws it in the frame the shaping asks
// for, the frames before it going on meanwhile.
TEST(TranscriptRun, ASavedReplyOfALongLineIsShapedAwayFromTheFramesThenDrawn) {
  testing::TempState state;
  save_replied_thread(state, state.root() / "project", testing::long_line_reply());
  SidebarWindowRun run(k_title_bar);
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE, {}));
  const Column column = transcript_column(run.facts());
  const std::size_t fill = half_of_its_lines(column);
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return ink_lines(shot, column).size() >= fill; }))
      << "the reply's lines are drawn\n" << run.stop();
  const std::vector<testing::TracedFrame> frames = testing::traced_frames(run.run());
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const testing::TracedFrame& frame) {
    return frame.line.find("shape_then_draw") != std::string::npos;
  })) << "a frame is asked for by the shaping done in the background\n" << run.stop();
  EXPECT_EQ(run.close(), 0);
}

TEST(TranscriptRun, TheReplysForkButtonMakesANestedThreadThatAnswersInASessionOfItsOwn) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::FakeModelServer server(state.root() / "requests.log", "echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  SidebarWindowRun run(k_title_bar);
  ASSERT_TRUE(testing::agent_run_start(run, state, claude, testing::loopback_claude_environment(state, server)));

  // Two turns: each a prompt, a reply's header and the reply.
  testing::focus_composer(run);
  ASSERT_TRUE(send_turn(run, "Say hello", 3)) << server.requests() << run.stop();
  ASSERT_TRUE(send_turn(run, "Say hello again", 6)) << server.requests() << run.stop();
  const std::optional<std::vector<InkLine>> lines = lines_once(run, [](const std::vector<InkLine>& lines) {
    return lines.size() == 6;
  });
  ASSERT_TRUE(lines);

  // The first reply's action strip shows under the pointer, a new line
  // between the reply and the second prompt: the copy button first, the
  // fork button second.
  const std::optional<ActionStrip> strip = hover_strip(run, (*lines)[2], 3, 7, 2);
  ASSERT_TRUE(strip) << "the reply's action strip shows under the pointer";
  run.click(strip->starts[1] + 6, (strip->line.top + strip->line.bottom) / 2);

  // The fork: a second row, nested under its parent's and current; the
  // transcript holds the first turn alone.
  ASSERT_TRUE(run.until([](const SidebarShot& shot) {
    const std::optional<int> parent = title_left(shot, 0);
    const std::optional<int> fork = title_left(shot, 1);
    return parent && fork && *fork >= *parent + 12 && shot.body(1) > shot.body(0) + 6;
  })) << "the fork's row under its parent";
  ASSERT_TRUE(lines_once(run, [](const std::vector<InkLine>& lines) { return lines.size() == 3; }))
      << "the fork holds the first turn";

  // Its composer has the keyboard once it is selected; its first message
  // gets the loopback server's reply.
  ASSERT_TRUE(send_turn(run, "Say hello from the fork", 6)) << server.requests() << run.stop();
  const std::optional<std::vector<InkLine>> forked = lines_once(run, [](const std::vector<InkLine>& lines) {
    return lines.size() == 6;
  });
  ASSERT_TRUE(forked);
  EXPECT_TRUE(copy_line(run, forked->back(), k_reply)) << "the fork's reply is on the clipboard";

  // Saved: the fork names its parent and has a session of its own, its
  // fork point spent on that first message.
  const std::filesystem::path conversations = state.data() / "conversations.sqlite3";
  std::string saved;
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<ai::storage::Snapshot> stored = testing::stored_row(conversations).second;
    if (!stored || stored->threads.size() != 2)
      return false;
    const ai::storage::SavedThread& parent = stored->threads[0];
    const ai::storage::SavedThread& fork = stored->threads[1];
    saved = "parent session " + parent.session_id.value_or("-") + ", fork session " + fork.session_id.value_or("-") +
            ", fork point " + fork.fork_at.value_or("-");
    return fork.parent == parent.id && fork.session_id && parent.session_id && *fork.session_id != *parent.session_id &&
           !fork.fork_at;
  })) << saved;
  EXPECT_EQ(run.close(), 0);
}

// Selects by mouse from `from` to `to` (window pixels) and copies with
// Control+C: a drag when they differ, a double click at `from` when they
// are the same. The press comes once the window rests (its frame trace asks
// for no frame, and none came out while it was read), so it lands on the
// text of the frame on the screen, not on one still being laid out. True
// once the X clipboard holds `expected`.
bool select_and_copy(SidebarWindowRun& run, std::pair<int, int> from, std::pair<int, int> to,
                     std::string_view expected) {
  fendrel::testing::XClient* x = run.run().client().value();
  const testing::WindowFacts& facts = run.facts();
  const std::string display = run.run().display_name();
  if (!testing::traced_still(run.run(), [&] { return run.shot(); })) {
    ADD_FAILURE() << "the window does not rest";
    return false;
  }
  // A press within the double-click time and distance of the last one
  // counts on from it (a double click after a drag's press would make a
  // triple click, selecting the line), timed when the program reads it: so
  // the presses come at least that long after the program has surely read
  // the last ones, which is once their copy reached the clipboard.
  static std::chrono::steady_clock::time_point last_taken;
  std::this_thread::sleep_until(last_taken + std::chrono::milliseconds(600));
  x->move_pointer(facts.x + from.first, facts.y + from.second);
  if (from == to) {
    x->click(1, 2);
  } else {
    x->button(1, true);
    // Through the middle first, so the window sees a drag and not a jump.
    x->move_pointer(facts.x + (from.first + to.first) / 2, facts.y + to.second);
    x->move_pointer(facts.x + to.first, facts.y + to.second);
    x->button(1, false);
  }
  run.press("c", {"Control_L"});
  const bool copied = testing::wait_for([&] { return testing::x_clipboard(display) == expected; },
                                        std::chrono::seconds(30), std::chrono::milliseconds(100));
  last_taken = std::chrono::steady_clock::now();
  if (!copied) {
    ADD_FAILURE() << "the clipboard holds [" << testing::x_clipboard(display) << "], not [" << expected << "]";
    return false;
  }
  // Only the copy takes the text out: the selection never becomes the
  // primary selection, which nobody owns.
  const std::string primary = testing::x_primary(display);
  if (primary.empty())
    return true;
  ADD_FAILURE() << "the primary selection holds [" << primary << "]";
  return false;
}

// A reply's text selects as a prompt's does: a drag over its line copies
// the line and a double click copies the word under the pointer.
TEST(TranscriptRun, AReplySelectsByDragAndDoubleClickAsAPromptDoes) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  testing::focus_composer(run);
  // A reply of three words streamed one at a time.
  testing::agent_run_type(run, "STREAM 3");
  run.press("Return");
  // While the turn runs the transcript also shows three lines: the prompt,
  // the reply's header and the "Working" status row, where the reply's text
  // comes later. So the turn must have begun, and the look that counts
  // shows three lines and the send button without its stop square at once.
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "STREAM 3"); },
                                std::chrono::seconds(60)))
      << "the message reaches the agent\n" << run.stop();
  const Column column = transcript_column(run.facts());
  std::vector<InkLine> lines;
  // Read while the window rests, so the lines are where the presses land.
  const bool ended = testing::wait_for(
      [&] {
        const std::optional<SidebarShot> shot = testing::traced_still(run.run(), [&] { return run.shot(); });
        if (!shot)
          return false;
        lines = ink_lines(*shot, column);
        return !testing::stop_square(*shot, band) && lines.size() == 3;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(ended) << "the turn ends with the prompt and the reply shown\n" << run.stop();
  const InkLine& prompt = lines.front();
  const InkLine& reply = lines.back();
  struct Case {
    const char* name;
    const InkLine& line;
    // Where a double click lands, as a share of the line's ink from its left.
    double word_at;
    const char* whole;
    const char* word;
  };
  const Case cases[] = {
      {"the prompt", prompt, 0.25, "STREAM 3", "STREAM"},
      {"the reply", reply, 0.5, "word word word", "word"},
  };
  for (const Case& c : cases) {
    const int middle = (c.line.top + c.line.bottom) / 2;
    EXPECT_TRUE(select_and_copy(run, {c.line.left + 1, middle}, {c.line.right + 6, middle}, c.whole))
        << c.name << ": a drag over the line";
    const int word = c.line.left + static_cast<int>((c.line.right - c.line.left) * c.word_at);
    EXPECT_TRUE(select_and_copy(run, {word, middle}, {word, middle}, c.word)) << c.name << ": a double click";
  }
  EXPECT_EQ(run.close(), 0);
}

// A drag from the first prompt of a thread to the end of the next one
// takes the reply between them too, in the order the transcript shows
// them: the prompts and the replies are ordered as the window lays them
// out, whatever kind of text draws them.
TEST(TranscriptRun, ADragFromOnePromptToTheNextCopiesTheReplyBetweenThem) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  const Column column = transcript_column(run.facts());
  std::vector<InkLine> lines;
  // Each turn shows its prompt, the reply's header and the reply.
  for (const char* prompt : {"STREAM 3", "STREAM 2"}) {
    testing::focus_composer(run);
    testing::agent_run_type(run, prompt);
    run.press("Return");
    ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, prompt); },
                                  std::chrono::seconds(60)))
        << prompt << " reaches the agent\n" << run.stop();
    const std::size_t expected = std::string_view(prompt) == "STREAM 3" ? 3 : 6;
    ASSERT_TRUE(testing::wait_for(
        [&] {
          const std::optional<SidebarShot> shot = testing::traced_still(run.run(), [&] { return run.shot(); });
          if (!shot)
            return false;
          lines = ink_lines(*shot, column);
          return !testing::stop_square(*shot, band) && lines.size() == expected;
        },
        std::chrono::seconds(60)))
        << "the turn of " << prompt << " ends with its reply shown\n" << run.stop();
  }
  const InkLine& first = lines[0];
  const InkLine& next = lines[3];
  fendrel::testing::XClient* x = run.run().client().value();
  const testing::WindowFacts& facts = run.facts();
  const std::string display = run.run().display_name();
  ASSERT_TRUE(testing::traced_still(run.run(), [&] { return run.shot(); })) << "the window rests";
  x->move_pointer(facts.x + first.left + 1, facts.y + (first.top + first.bottom) / 2);
  x->button(1, true);
  x->move_pointer(facts.x + first.left + 1, facts.y + (first.bottom + next.top) / 2);
  x->move_pointer(facts.x + next.right + 6, facts.y + (next.top + next.bottom) / 2);
  x->button(1, false);
  run.press("c", {"Control_L"});
  std::string copied;
  ASSERT_TRUE(testing::wait_for(
      [&] {
        copied = testing::x_clipboard(display);
        return copied.find("STREAM 2") != std::string::npos;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(100)))
      << "the clipboard holds [" << copied << "]";
  const std::size_t prompt_at = copied.find("STREAM 3");
  const std::size_t reply_at = copied.find("word word word");
  const std::size_t next_at = copied.find("STREAM 2");
  ASSERT_NE(prompt_at, std::string::npos) << copied;
  ASSERT_NE(reply_at, std::string::npos) << "the reply between the prompts is copied: [" << copied << "]";
  EXPECT_LT(prompt_at, reply_at) << copied;
  EXPECT_LT(reply_at, next_at) << copied;
  EXPECT_EQ(copied.find("word word", next_at), std::string::npos) << "nothing after the next prompt: " << copied;
  EXPECT_EQ(run.close(), 0);
}

// Starts the program with the fake agent answering the prompt "REPLY" with
// `reply`, sends that prompt and waits until the turn has ended and `ready`
// holds for the transcript's lines, read while the window rests; `lines`
// holds the last lines read.
bool reply_shown(SidebarWindowRun& run, testing::TempState& state, const std::string& reply,
                 const std::function<bool(const std::vector<InkLine>&)>& ready, std::vector<InkLine>& lines) {
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path answer = state.root() / "reply.md";
  testing::write_bytes(answer, reply);
  if (!testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
                                 {"TAVROLITH_FAKE_CLAUDE_REPLY", answer.string()}}))
    return false;
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  testing::focus_composer(run);
  testing::agent_run_type(run, "REPLY");
  run.press("Return");
  if (!testing::wait_for([&] { return testing::prompt_received(prompts, "REPLY"); }, std::chrono::seconds(60)))
    return false;
  const Column column = transcript_column(run.facts());
  return testing::wait_for(
      [&] {
        const std::optional<SidebarShot> shot = testing::traced_still(run.run(), [&] { return run.shot(); });
        if (!shot)
          return false;
        lines = ink_lines(*shot, column);
        return !testing::stop_square(*shot, band) && ready(lines);
      },
      std::chrono::seconds(60));
}

// A drag that starts in a cell of a reply's table, or reaches one, selects
// the text of the cells it crosses: Control+C copies it, a row a line and
// the cells of a row a space apart, with an empty line after the table.
TEST(TranscriptRun, ADragAcrossATablesCellsSelectsAndCopiesTheirText) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  // The prompt, the reply's header, the table and a paragraph on either side.
  std::vector<InkLine> lines;
  const bool shown = reply_shown(
      run, state, "Sizes:\n\n| name | size |\n|---|---|\n| `alpha` | **one** |\n| beta | two |\n\nDone.\n",
      [](const std::vector<InkLine>& now) { return now.size() >= 7; }, lines);
  ASSERT_TRUE(shown) << "the turn ends with the table shown (" << lines.size() << " lines)\n" << run.stop();
  // After the prompt and the reply's header: the paragraph before the
  // table, the table's three rows (borders and all; its frame may add a
  // line of a dot or two above them) and the paragraph after it.
  const InkLine& before = lines[2];
  const InkLine& header = lines[lines.size() - 4];
  const InkLine& first = lines[lines.size() - 3];
  const InkLine& second = lines[lines.size() - 2];
  const InkLine& after = lines[lines.size() - 1];
  const auto middle = [](const InkLine& line) { return (line.top + line.bottom) / 2; };
  struct Case {
    const char* what;
    std::pair<int, int> from;
    std::pair<int, int> to;
    const char* text;
  };
  const Case cases[] = {
      {"along a row", {first.left + 1, middle(first)}, {first.right + 6, middle(first)}, "alpha one"},
      {"down two rows", {first.left + 1, middle(first)}, {second.right + 6, middle(second)}, "alpha one\nbeta two"},
      {"up from the last cell", {second.right + 6, middle(second)}, {header.left + 1, middle(header)},
       "name size\nalpha one\nbeta two"},
      {"from a cell to the paragraph after", {first.left + 1, middle(first)}, {after.right + 6, middle(after)},
       "alpha one\nbeta two\n\nDone."},
      {"from the paragraph before into a cell", {before.left + 1, middle(before)},
       {first.right + 6, middle(first)}, "Sizes:\nname size\nalpha one"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(select_and_copy(run, c.from, c.to, c.text)) << c.what;
  EXPECT_EQ(run.close(), 0);
}

// A PNG file that says it is 20,000 pixels on a side and holds no pixels:
// a picture no reader draws.
std::string huge_png_header() {
  const auto crc = [](std::string_view bytes) {
    std::uint32_t c = 0xffffffffu;
    for (const char byte : bytes) {
      c ^= static_cast<std::uint8_t>(byte);
      for (int k = 0; k < 8; ++k)
        c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  const auto big_endian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  const auto chunk = [&](std::string_view type, const std::string& data) {
    const std::string body = std::string(type) + data;
    return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc(body));
  };
  const std::string header = big_endian(20'000) + big_endian(20'000) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

// An SVG whose uses of uses would draw ten to the eighth rectangles.
std::string nested_use_svg() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                    R"(width="64" height="64"><defs><rect id="u0" width="1" height="1"/>)";
  for (int level = 1; level <= 8; ++level) {
    svg += "<g id=\"u" + std::to_string(level) + "\">";
    for (int copy = 0; copy < 10; ++copy)
      svg += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    svg += "</g>";
  }
  return svg + R"(</defs><use xlink:href="#u8"/></svg>)";
}

// A picture of the project that is refused (too large to decode, or too
// costly to draw) shows its alternative text as text of the reply: on a
// line of its own when it stands alone, within its sentence when it is
// inline, each one line high and as wide as its words, over nothing else.
TEST(TranscriptRun, ARefusedPicturesAlternativeTextIsDrawnAsTextInTheReply) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path project = state.root() / "project";
  testing::write_bytes(project / "big.png", huge_png_header());
  testing::write_bytes(project / "nested.svg", nested_use_svg());
  // The prompt, the reply's header, then the reply's four paragraphs: the
  // one before, the first picture's text, the sentence with the second's
  // and the one after, each one line of words.
  std::vector<InkLine> lines;
  const bool shown = reply_shown(
      run, state,
      "Before the pictures.\n\n"
      "![A refused picture of twenty thousand pixels a side](big.png)\n\n"
      "In a sentence ![a refused drawing of nested uses](nested.svg) the words go on.\n\n"
      "After the pictures.\n",
      [](const std::vector<InkLine>& now) {
        if (now.size() != 6)
          return false;
        for (std::size_t i = 2; i < now.size(); ++i)
          if (now[i].bottom - now[i].top > 24 || now[i].right - now[i].left < 60)
            return false;
        return true;
      },
      lines);
  std::string seen;
  for (const InkLine& line : lines)
    seen += " [" + std::to_string(line.left) + "," + std::to_string(line.top) + " " +
            std::to_string(line.right - line.left) + "x" + std::to_string(line.bottom - line.top) + "]";
  EXPECT_TRUE(shown) << "the lines:" << seen << "\n" << run.stop();
  // The inline picture's text stands within its sentence: with it, the
  // sentence is three times as long as the line before the pictures, and
  // without it only half as long again.
  if (shown) {
    EXPECT_GT(lines[4].right - lines[4].left, 5 * (lines[2].right - lines[2].left) / 2) << seen;
  }
  EXPECT_EQ(run.close(), 0);
}

// The middle of "Jump to latest", floating at the list's bottom between
// the column and the composer: a raised panel lighter than the
// transcript's surface, which neither text nor the status row is.
std::optional<std::pair<int, int>> jump_button(const SidebarShot& shot, const Column& column,
                                               const testing::ComposerBand& band) {
  const int surface = shot.luma(column.x0 + 4, column.y1 - 4);
  long count = 0, sum_x = 0, sum_y = 0;
  for (int y = column.y1; y < band.y0; ++y)
    for (int x = column.x0; x < column.x1; ++x)
      if (shot.luma(x, y) > surface + 3) {
        ++count;
        sum_x += x;
        sum_y += y;
      }
  if (count < 1500)
    return std::nullopt;
  return std::pair{static_cast<int>(sum_x / count), static_cast<int>(sum_y / count)};
}

// How many deltas the fake agent's open-ended stream sent so far.
long sent_deltas(const std::filesystem::path& file) {
  std::ifstream in(file);
  long sent = 0;
  return in >> sent ? sent : 0;
}

TEST(TranscriptRun, AStreamingReplyKeepsTheWindowDrawingAndAnotherThreadSelectable) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  const Column column = transcript_column(run.facts());

  // A finished thread first, for a row to select while the stream runs.
  testing::focus_composer(run);
  testing::agent_run_type(run, "Hi");
  run.press("Return");
  const bool hi = testing::wait_for([&] { return testing::prompt_received(prompts, "Hi"); },
                                    std::chrono::seconds(60));
  ASSERT_TRUE(hi)
      << "the first message reaches the agent\n" << run.stop();
  // On a loaded machine the finished turn may take as long as its sending.
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); },
                        std::chrono::seconds(60)))
      << "the first turn ends";

  run.click_new_thread();
  // The new thread's empty state, a title and a line under it, has taken
  // the transcript's place before its composer is clicked.
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return ink_lines(shot, column).size() == 2; }))
      << "the new thread's empty state";
  testing::focus_composer(run);
  const std::filesystem::path end = state.root() / "project" / "stream-end";
  const std::filesystem::path sent = end.string() + ".sent";
  testing::agent_run_type(run, "STREAM 2000 UNTIL stream-end");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return sent_deltas(sent) > 0; }, std::chrono::seconds(60)))
      << "the stream runs; the agent got:\n" << testing::read_bytes(prompts) << run.stop();

  // The window keeps drawing while the reply grows: each of three looks at
  // the transcript differs from the one before.
  const auto keeps_changing = [&] {
    std::optional<std::vector<int>> before;
    for (int look = 0; look < 3; ++look)
      if (!run.until([&](const SidebarShot& shot) {
            std::vector<int> now = column_pixels(shot, column);
            const bool changed = before && now != *before;
            before = std::move(now);
            return changed;
          }))
        return false;
    return true;
  };
  EXPECT_TRUE(keeps_changing());

  // The other thread's row selects it while the stream runs on.
  run.click_row(1);
  // Its row takes the current row's lighter surface, and the transcript
  // shows its prompt, its reply's header and its reply.
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    return shot.body(1) > shot.body(0) + 6 && ink_lines(shot, column).size() == 3;
  })) << "the finished thread";
  const long at_select = sent_deltas(sent);
  EXPECT_TRUE(testing::wait_for([&] { return sent_deltas(sent) > at_select + 10; })) << "the stream goes on";
  run.click_row(0);
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    return shot.body(0) > shot.body(1) + 6 && ink_lines(shot, column).size() > 3;
  })) << "the streaming thread";

  // The wheel scrolls up, a line at a time until "Jump to latest" shows.
  fendrel::testing::XClient* x = run.run().client().value();
  const testing::WindowFacts& facts = run.facts();
  x->move_pointer(facts.x + (column.x0 + column.x1) / 2, facts.y + (column.y0 + column.y1) / 2);
  std::optional<std::pair<int, int>> jump;
  ASSERT_TRUE(testing::wait_for([&] {
    x->button(4, true);
    x->button(4, false);
    const std::optional<SidebarShot> shot = run.shot();
    jump = shot ? jump_button(*shot, column, band) : std::nullopt;
    return jump.has_value();
  })) << "the wheel scrolls the transcript up";
  // The view stays where the wheel left it while text arrives: two looks
  // a stretch of deltas apart are the same (once the glide has settled).
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<SidebarShot> first = run.shot();
    const long at_first = sent_deltas(sent);
    if (!first || !testing::wait_for([&] { return sent_deltas(sent) > at_first + 25; }))
      return false;
    const std::optional<SidebarShot> second = run.shot();
    return second && column_pixels(*first, column) == column_pixels(*second, column);
  })) << "the view stays while the reply grows";

  // "Jump to latest" brings the end back, which follows the stream again.
  ASSERT_TRUE(jump);
  run.click_at(*jump);
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !jump_button(shot, column, band); }))
      << "the button goes with the end in view";
  EXPECT_TRUE(keeps_changing()) << "the end follows the stream again";

  testing::write_bytes(end, "");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); }));
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
