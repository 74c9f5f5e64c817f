// The search palette in the real program under a private X server, over
// the real engine and the engine tests' fake Claude Code: a thread holding
// a prompt, then a new empty thread; Control+K opens the palette over it,
// typing the prompt's first word lists the thread, Down and Up step the
// highlight (the rows change and come back), and Enter picks the thread,
// whose messages show again once the palette is gone. Then the real Claude
// Code, run outside the program against the loopback model server in a
// temporary home, leaves a chat that the real program offers, copies in and
// finds with Control+K.
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/temp_state.h"
#include "support/fake_model_server.h"

namespace desktop {
namespace {

using testing::SidebarShot;
using testing::SidebarWindowRun;

constexpr int k_title_bar = 44;

// The palette's first two rows: under its query field and status line, so
// that the caret never shows in them.
std::vector<int> palette_rows(const SidebarShot& shot, const testing::WindowFacts& facts) {
  const int top = std::clamp(facts.height / 10, 16, 96);
  const int middle = facts.width / 2;
  return testing::agent_run_band(shot, middle - 280, top + 90, middle + 280, top + 180);
}

// Presses Control+K; what the palette's rows showed before.
std::vector<int> press_control_k(SidebarWindowRun& run, const testing::WindowFacts& facts) {
  std::vector<int> closed;
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    closed = palette_rows(shot, facts);
    return true;
  }));
  run.press("k", {"Control_L"});
  return closed;
}

TEST(PaletteRun, ControlKTypesStepsAndPicksAThread) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  testing::focus_composer(run);
  const auto composer = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, band.x0, band.y0, band.x1, band.y1);
  };
  // The transcript's upper part, between the sidebar and the rail.
  const testing::WindowFacts& facts = run.facts();
  const auto transcript = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, 260, k_title_bar + 20, facts.width - 80, facts.height / 2);
  };
  // What `band` shows once it differs from `from`, read while the window
  // rests (its frame trace says no frame is asked for, and none came out
  // meanwhile): the window has caught up with the engine and the keys,
  // and the palette's opening has ended.
  const auto settled = [&](const auto& band, const std::vector<int>& from) {
    std::vector<int> last;
    EXPECT_TRUE(testing::wait_for([&] {
      const std::optional<std::vector<int>> now = testing::traced_still(run.run(), [&]() -> std::optional<std::vector<int>> {
        if (const std::optional<SidebarShot> shot = run.shot())
          return band(*shot);
        return std::nullopt;
      });
      if (!now || *now == from)
        return false;
      last = *now;
      return true;
    }));
    return last;
  };
  const std::vector<int> blank = settled(transcript, {});
  std::vector<int> untyped;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    untyped = composer(shot);
    return true;
  }));
  testing::agent_run_type(run, "walrus migration");
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return composer(shot) != untyped; }));
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "walrus migration"); },
                                std::chrono::seconds(60)))
      << run.stop();
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); }));

  const std::vector<int> held = settled(transcript, blank);
  run.press("n", {"Control_L"});
  const std::vector<int> empty = settled(transcript, held);
  ASSERT_NE(empty, held) << "Control+N shows a new empty thread";

  const auto rows = [&](const SidebarShot& shot) { return palette_rows(shot, facts); };
  const std::vector<int> closed = press_control_k(run, facts);
  const std::vector<int> recent = settled(rows, closed);
  ASSERT_NE(recent, closed) << "Control+K opens the palette";

  // The title's row shows at once; the row of the message that holds the
  // word comes when the history search has answered. Each key goes once
  // the search of the one before has answered, so the rows are read once
  // the answer to the whole word is drawn.
  ASSERT_TRUE(testing::traced_type_answered(
      run.run(), "walrus", [&](std::string_view key) { testing::agent_run_type(run, key); },
      [&](std::size_t mark) {
        return testing::traced_answered(
            run.run(), [](std::string_view request) { return request.find("Ai::search_changed") != std::string_view::npos; },
            [](std::string_view request) { return request.find("run_search") != std::string_view::npos; }, mark);
      }))
      << "the history search of each key answers\n" << run.stop();
  const std::vector<int> found = settled(rows, recent);
  ASSERT_NE(found, recent) << "typing lists the matching thread";

  // Down moves the highlight off the first row; Up brings it back.
  run.press("Down");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return rows(shot) != found; })) << "Down steps";
  run.press("Up");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return rows(shot) == found; })) << "Up steps back";

  // Enter picks the first row: the thread with the prompt.
  run.press("Return");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return transcript(shot) == held; }))
      << "Enter closes the palette and shows the thread as it was";
  EXPECT_EQ(run.close(), 0);
}

// The middle of the past-chats card's "Import" button: the one filled block
// of the text colour in the thread area above the composer, on the light
// look (the card's other button and its texts are no such block).
std::optional<std::pair<int, int>> import_button(const SidebarShot& shot, const testing::WindowFacts& facts,
                                                 const testing::ComposerBand& band) {
  const auto dark = [&](int x, int y) { return shot.luma(x, y) < 70; };
  long count = 0, sum_x = 0, sum_y = 0;
  for (int y = k_title_bar + 40; y + 10 < band.y0; y += 2)
    for (int x = band.x0 + (band.x1 - band.x0) / 2; x + 10 < facts.width - 80; x += 2) {
      bool filled = true;
      for (int dy = 0; dy < 10 && filled; ++dy)
        for (int dx = 0; dx < 10 && filled; ++dx)
          filled = dark(x + dx, y + dy);
      if (filled) {
        ++count;
        sum_x += x + 5;
        sum_y += y + 5;
      }
    }
  if (count < 4)
    return std::nullopt;
  return std::pair{static_cast<int>(sum_x / count), static_cast<int>(sum_y / count)};
}

TEST(PaletteRun, AChatOfTheRealClaudeCodeOutsideIsOfferedImportedAndFound) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::FakeModelServer server(state.root() / "requests.log", "echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  const std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);

  // One prompt answered by Claude Code on its own, in the project folder.
  const std::filesystem::path project = state.root() / "project";
  std::filesystem::create_directories(project);
  {
    testing::DesktopRunOptions outside;
    outside.arguments = {"-p", "Walrus migration plan"};
    outside.environment = environment;
    outside.unset = {"CLAUDE_CONFIG_DIR"};
    outside.folder = project;
    outside.display = false;
    base::Result<testing::DesktopRun> asked = testing::DesktopRun::start(claude, std::move(outside));
    ASSERT_TRUE(asked) << asked.error().message;
    const testing::DesktopExit answered = asked->wait(std::chrono::seconds(180));
    ASSERT_EQ(answered.status, 0) << answered.out << answered.err << server.requests();
  }
  std::vector<std::filesystem::path> transcripts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state.home() / ".claude/projects"))
    if (entry.path().extension() == ".jsonl")
      transcripts.push_back(entry.path());
  ASSERT_EQ(transcripts.size(), 1u) << "Claude Code saved its chat";
  const std::string session = transcripts.front().stem().string();

  SidebarWindowRun run(k_title_bar);
  ASSERT_TRUE(testing::agent_run_start(run, state, claude, environment));
  const testing::WindowFacts& facts = run.facts();
  const testing::ComposerBand band = testing::composer_band_of(facts);
  std::optional<std::pair<int, int>> button;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return (button = import_button(shot, facts, band)).has_value(); },
                        std::chrono::seconds(60)))
      << "the empty thread offers the recent chat\n" << run.stop();
  run.click_at(*button);

  // The chat lands in the "Imported" group with its prompt and reply.
  const std::filesystem::path file = state.data() / "conversations.sqlite3";
  std::uint64_t imported = 0;
  const auto landed = [&] {
    const std::optional<ai::storage::Snapshot> snapshot = testing::stored_row(file).second;
    if (!snapshot)
      return false;
    std::size_t copies = 0;
    for (const ai::storage::SavedThread& thread : snapshot->threads)
      if (thread.imported == session && thread.group == "Imported") {
        imported = thread.id;
        ++copies;
      }
    return copies == 1;
  };
  ASSERT_TRUE(testing::wait_for(landed, std::chrono::seconds(60))) << "the chat is copied in once\n" << run.stop();
  const auto saved_in = [&](std::string_view needle) {
    base::Result<std::map<std::uint64_t, fendrel::SharedString>> hits =
        ai::storage::database::search(file, project.native(), needle);
    return hits && hits->contains(imported);
  };
  EXPECT_TRUE(testing::wait_for([&] { return saved_in("walrus migration plan"); }, std::chrono::seconds(30)))
      << "the prompt";
  EXPECT_TRUE(saved_in("hello from the loopback mock")) << "the reply";

  // Control+K with the prompt's first word lists the copy first; Enter
  // makes it the current thread. The keys reach the palette in order, so
  // Enter opens the first row for "walrus"; the pictures only pace them.
  const auto rows = [&](const SidebarShot& shot) { return palette_rows(shot, facts); };
  const std::vector<int> closed = press_control_k(run, facts);
  std::vector<int> opened;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return (opened = rows(shot)) != closed; }))
      << "Control+K opens the palette";
  testing::agent_run_type(run, "walrus");
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return rows(shot) != opened; })) << "the rows follow the keys";
  run.press("Return");
  EXPECT_TRUE(testing::wait_for(
      [&] {
        const std::optional<ai::storage::Snapshot> snapshot = testing::stored_row(file).second;
        return snapshot && snapshot->active == imported;
      },
      std::chrono::seconds(30)))
      << "Enter opens the copied chat\n" << run.stop();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
