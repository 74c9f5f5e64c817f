// The edit preview in the real program under a private X server, with the
// engine tests' fake Codex, whose file changes carry their unified diff: a
// turn edits a file of the project, and the pointer resting on the turn's
// file step opens the "{}-preview" card, whose lines are the edit's diff,
// the removed lines in the red of their kind above the added ones in green.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"

namespace desktop::edit_preview_run {
namespace {

namespace testing = desktop::testing;
using testing::SidebarShot;
using testing::SidebarWindowRun;

// The program's title bar stands above the agent page.
constexpr int k_title_bar = 44;

// The kind of a diff line as the card draws it: by its colour.
enum class Ink { Removed, Added };

bool removed_ink(const fendrel::testing::ScreenColor& c) { return c.r > c.g + 60 && c.r > c.b + 60; }
bool added_ink(const fendrel::testing::ScreenColor& c) { return c.g > c.r + 40 && c.g > c.b + 30; }

// The bands of rows of the transcript's column, top first, that hold a
// line of red or of green text: rows with at least a few pixels of one of
// the two colours, split where three rows in a row hold neither (the gap
// between the dot of an "i" and its stem is thinner than that; the gap
// between two lines is wider). The sidebar's and the footer's agent marks
// stand outside the column.
std::vector<Ink> coloured_lines(const SidebarShot& shot, const testing::Column& column) {
  constexpr int k_gap = 3;
  std::vector<Ink> lines;
  int last = -k_gap - 1;
  for (int y = column.y0; y < column.y1; ++y) {
    int red = 0, green = 0;
    for (int x = column.x0; x < column.x1; ++x) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, y);
      red += removed_ink(c);
      green += added_ink(c);
    }
    std::optional<Ink> row;
    if (red >= 4 && red >= green)
      row = Ink::Removed;
    else if (green >= 4)
      row = Ink::Added;
    if (!row)
      continue;
    if (lines.empty() || lines.back() != *row || y - last > k_gap)
      lines.push_back(*row);
    last = y;
  }
  return lines;
}

TEST(EditPreviewRun, ThePointerOnAnEditsStepShowsTheDiffsFirstLinesByKind) {
  testing::TempState state;
  const std::filesystem::path project = state.root() / "project";
  std::filesystem::create_directories(project);
  const std::filesystem::path notes = project / "notes.txt";
  testing::write_bytes(notes, "alpha\nbeta\n");
  // The agent tab on Codex.
  testing::write_agent_tab(state.data(), project);
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "codex"})");
  SidebarWindowRun run(k_title_bar);
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE, {{"TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  testing::focus_composer(run);
  const std::string prompt = "EDIT " + notes.string();
  testing::agent_run_type(run, prompt);
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::read_bytes(notes) == "gamma\ndelta\nepsilon\n"; },
                                std::chrono::seconds(60)))
      << "the agent edits the file\n" << run.stop();

  // The turn stays live on its file step: the prompt, the work group's
  // header, then the step indented under it, while the send button shows
  // its stop square. (Before the step arrives, the reply's mark and its
  // "Working" line, flush with the mark, stand where they will.) Nothing in
  // red or green shows.
  const testing::WindowFacts& facts = run.facts();
  const testing::Column column = testing::transcript_column(facts, k_title_bar);
  std::vector<testing::InkLine> lines;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    lines = testing::ink_lines(shot, column);
    return testing::stop_square(shot, band).has_value() && lines.size() >= 3 && lines[2].left >= lines[1].left + 12 &&
           coloured_lines(shot, column).empty();
  })) << "the file step is drawn, no diff line yet\n" << run.stop();
  const testing::InkLine step = lines[2];

  // The pointer rests on the step: the card opens with the diff's lines,
  // the two removed ones above the three added ones.
  fendrel::testing::XClient* x = run.run().client().value();
  x->move_pointer(facts.x + step.left + 20, facts.y + (step.top + step.bottom) / 2);
  const std::vector<Ink> expected = {Ink::Removed, Ink::Removed, Ink::Added, Ink::Added, Ink::Added};
  std::vector<Ink> seen;
  const bool card = run.until([&](const SidebarShot& shot) {
    seen = coloured_lines(shot, column);
    return seen == expected;
  });
  EXPECT_TRUE(card) << "the card shows the diff's lines by kind; " << seen.size() << " coloured lines seen\n"
                    << run.stop();

  // The turn ends once the test lets it. A failure above has stopped the
  // program with its message, so there is no turn left to watch then; the
  // fake still gets its file, so that it does not wait on it for ever.
  testing::write_bytes(std::filesystem::path(notes.string() + ".done"), "");
  if (!card)
    return;
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); },
                        std::chrono::seconds(60)))
      << "the turn ends\n" << run.stop();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop::edit_preview_run
