// A running subagent in the real program under a private X server, over the
// real engine and the engine tests' fake Claude Code speaking its stream
// protocol: a prompt has the agent call the Task tool, whose agent starts a
// task. The turn's live step shows the agent's mascot; a click on it opens
// the details panel on that agent, whose status line runs the loader and
// whose "Stop agent" button sends the stop of that one task to Claude Code.
// Claude Code is asked to stop that task, the turn goes on to its own
// answer, the transcript and the panel show the agent interrupted, and the
// saved thread holds the agent's step as interrupted.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../agent_run.h"
#include "desktop/ai/message.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/temp_state.h"

namespace desktop::subagent_run_tests {
namespace {

using testing::SidebarShot;
using testing::SidebarWindowRun;

constexpr int k_title_bar = 44;

// A square of the mascot Claude Code's first agent call gets, the amber
// diamond, whose amber nothing else of the light look has.
struct Mascot {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int middle_x() const { return (left + right) / 2; }
  int middle_y() const { return (top + bottom) / 2; }
  int size() const { return std::max(right - left, bottom - top) + 1; }
};

// Orange to yellow, brighter and yellower than Claude Code's coral mark.
bool amber(const fendrel::testing::ScreenColor& c) { return c.r > 220 && c.g > 140 && c.b < 100; }

// The amber blobs between `x0` and `x1` above `y1`, left to right, each the
// bounds of the amber pixels within 30 px of its first column.
std::vector<Mascot> mascots(const SidebarShot& shot, int x0, int y0, int x1, int y1) {
  std::vector<Mascot> found;
  for (int x = x0; x < x1; ++x) {
    if (!found.empty() && x <= found.back().left + 30)
      continue;
    std::optional<Mascot> blob;
    for (int y = y0; y < y1 && !blob; ++y)
      if (amber(shot.image.at(x, y)))
        blob = Mascot{x, y, x, y};
    if (!blob)
      continue;
    int pixels = 0;
    for (int y = std::max(y0, blob->top - 30); y < std::min(y1, blob->top + 30); ++y)
      for (int column = x; column < std::min(x1, x + 30); ++column)
        if (amber(shot.image.at(column, y))) {
          ++pixels;
          blob->top = std::min(blob->top, y);
          blob->bottom = std::max(blob->bottom, y);
          blob->right = std::max(blob->right, column);
        }
    // A mascot, not a stray pixel of a glyph's edge.
    if (pixels >= 30)
      found.push_back(*blob);
  }
  return found;
}

// How a step's state shows in a box of the window: the pixels of the
// running loader's dots, which alone are tinted (cyan), and those of the
// grey words.
struct StateMarks {
  int loader = 0;
  int words = 0;
};

StateMarks state_marks(const SidebarShot& shot, int x0, int y0, int x1, int y1) {
  StateMarks marks;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, y);
      if (c.b - c.r > 12)
        ++marks.loader;
      else if (c.r < 160 && std::abs(c.r - c.g) < 12 && std::abs(c.r - c.b) < 12)
        ++marks.words;
    }
  return marks;
}

// The activities of the first thread as the program saved them, read with a
// connection of the test's own.
std::vector<ai::ActivityEntry> saved_activities(const std::filesystem::path& file) {
  std::vector<ai::ActivityEntry> entries;
  base::Result<ai::storage::sqlite::Connection> connection = ai::storage::sqlite::Connection::open(file.native());
  if (!connection)
    return entries;
  connection->busy_timeout(1000);
  base::Result<ai::storage::sqlite::Statement> select =
      connection->prepare("SELECT payload FROM conversation_items WHERE kind=0 ORDER BY position");
  if (!select)
    return entries;
  while (select->step().value_or(false))
    if (base::Result<ai::ActivityEntry> entry = ai::storage::database::decode<ai::ActivityEntry>(select->column_text(0)))
      entries.push_back(std::move(*entry));
  return entries;
}

TEST(SubagentRun, StopAgentStopsTheRunningSubagentOfClaudeCodeAndTheTurnGoesOn) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path stopped = state.root() / "stopped-task";
  SidebarWindowRun run(k_title_bar);
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::WindowFacts& facts = run.facts();
  const testing::ComposerBand band = testing::composer_band_of(facts);
  testing::focus_composer(run);
  const auto composer = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, band.x0, band.y0, band.x1, band.y1);
  };
  std::vector<int> empty;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    empty = composer(shot);
    return true;
  }));
  const std::string prompt = "SUBAGENT " + stopped.string();
  testing::agent_run_type(run, prompt);
  // Enter only once the typed text shows, so a loaded machine cannot send
  // an empty draft.
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return composer(shot) != empty; }));
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "SUBAGENT"); },
                                std::chrono::seconds(60)))
      << run.stop();

  // The turn's live step under the working line shows the agent's mascot.
  const int transcript_right = facts.width - 80;
  std::vector<Mascot> shown;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    shown = mascots(shot, 260, k_title_bar, transcript_right, band.y0);
    return shown.size() == 1;
  })) << "the live step's mascot\n" << run.stop();
  const Mascot step = shown[0];
  EXPECT_GE(step.size(), 10);
  EXPECT_LE(step.size(), 16) << "a step's 14 px mark";

  // A click on the step opens the details panel on the agent, unfolded,
  // right of the transcript: its row shows the mascot too.
  run.click(step.middle_x() + 40, step.middle_y());
  std::optional<Mascot> row;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    row.reset();
    for (const Mascot& m : mascots(shot, step.right + 100, k_title_bar, facts.width, band.y0))
      row = m;
    return row.has_value();
  })) << "the details panel's row of the agent\n" << run.stop();
  EXPECT_GE(row->size(), step.size()) << "the row's mark is larger than the step's";

  // The panel narrows the transcript and the composer to its left edge.
  const int column_right = row->left - 24;
  const testing::ComposerBand narrowed{band.x0, band.y0, column_right, band.y1};
  // The step's state sits at the right end of its row in the transcript,
  // past its title.
  const auto step_state = [&](const SidebarShot& shot) {
    return state_marks(shot, step.right + 150, step.top - 6, column_right, step.bottom + 6);
  };
  const auto row_state = [&](const SidebarShot& shot) {
    return state_marks(shot, row->right + 8, row->middle_y() + 2, facts.width - 90, row->bottom + 10);
  };
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    return step_state(shot).loader >= 10 && testing::stop_square(shot, narrowed).has_value();
  })) << "while the agent runs, its step shows the loader and the turn its stop square";

  // Its status line runs the loader in front of its words while the agent
  // works: the loader's box changes from one picture to another.
  const auto loader = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, row->right + 8, row->middle_y(), row->right + 26, row->bottom + 10);
  };
  std::vector<int> first;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    first = loader(shot);
    return true;
  }));
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return loader(shot) != first; }, std::chrono::seconds(10)))
      << "the running status line's loader moves";

  // "Stop agent" is the first line of the unfolded card under the row's
  // 40 px header: the first ink below it, across the card.
  std::optional<std::pair<int, int>> stop;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    const int header_bottom = row->middle_y() + 20;
    const int reference = shot.luma(row->right + 20, header_bottom + 6);
    const auto ink = [&](int x, int y) { return std::abs(shot.luma(x, y) - reference) > 90; };
    for (int y = header_bottom + 2; y < header_bottom + 60; ++y) {
      int left = -1;
      int right = -1;
      for (int x = row->left; x < facts.width - 90; ++x)
        if (ink(x, y)) {
          left = left < 0 ? x : left;
          right = x;
        }
      if (left >= 0) {
        stop = std::pair{(left + right) / 2, y + 4};
        return true;
      }
    }
    return false;
  })) << "the card's Stop agent button\n" << run.stop();
  run.click_at(*stop);
  ASSERT_TRUE(testing::wait_for([&] { return testing::read_bytes(stopped) == "task-1\n"; }, std::chrono::seconds(30)))
      << "Claude Code is asked to stop the agent's task\n" << run.stop();

  // The rest of the turn goes on to its end, which is saved at once.
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, narrowed); },
                        std::chrono::seconds(60)))
      << "the turn ends\n" << run.stop();
  ASSERT_TRUE(testing::wait_for(
      [&] {
        const std::optional<ai::storage::Snapshot> snapshot =
            testing::stored_row(state.data() / "conversations.sqlite3").second;
        return snapshot && !snapshot->threads.empty() &&
               snapshot->threads.front().last_outcome == engine::protocol::TurnStatus::Completed;
      },
      std::chrono::seconds(30)))
      << "the turn is saved as completed: only the agent stopped\n" << run.stop();

  // The panel's row says the agent was interrupted: words, and no loader
  // any more.
  std::optional<SidebarShot> ended = run.shot();
  ASSERT_TRUE(ended);
  const StateMarks shown_row = row_state(*ended);
  EXPECT_EQ(shown_row.loader, 0) << "the panel's row no longer runs";
  EXPECT_GT(shown_row.words, 20);

  // The ended turn folds its steps under one summary line, but a step that
  // was stopped stays in sight, interrupted: nothing in the transcript runs
  // any more, and the stopped agent's step still shows its mark.
  const StateMarks transcript = state_marks(*ended, 262, k_title_bar + 8, column_right, band.y0 - 10);
  EXPECT_EQ(transcript.loader, 0) << "no step of the transcript shows the loader";
  EXPECT_EQ(mascots(*ended, 260, k_title_bar, column_right, band.y0).size(), 1u)
      << "the stopped agent's step stays, interrupted";
  EXPECT_EQ(testing::received_prompts(prompts).size(), 1u) << "the stop is no new message";
  EXPECT_EQ(run.close(), 0) << run.closed_err();

  const std::vector<ai::ActivityEntry> saved = saved_activities(state.data() / "conversations.sqlite3");
  const auto agent = std::find_if(saved.begin(), saved.end(),
                                  [](const ai::ActivityEntry& e) { return e.item.id == "toolu_agent_1"; });
  ASSERT_NE(agent, saved.end()) << "the agent's activity is saved";
  EXPECT_EQ(agent->item.kind, engine::protocol::ActivityKind::Subagent);
  EXPECT_EQ(agent->item.title, "Explore the tests");
  EXPECT_EQ(agent->item.state, engine::protocol::ActivityState::Interrupted);
  EXPECT_EQ(agent->item.output, "Stopped before it finished.");
}

}  // namespace
}  // namespace desktop::subagent_run_tests
