// The per-turn changes card in the real program under a private X server,
// over the real engine and the engine tests' fake Claude Code: a turn that
// writes a new file and changes a tracked one of a git repository ends
// with a card under the reply that shows what its frame recorded of it:
// the caption, the line counts and both file rows, each glyph whole, and
// the card's chevron.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
#include "fendrel/testing/test_fonts.h"
#include "support/git_repo.h"

namespace desktop {
namespace {

// The glyphs (or, with `icons`, the icons) of the card that show at least
// in part under their clip.
std::size_t card_marks(const fendrel::SavedTextRecord& frame, bool icons = false) {
  return testing::shown_marks(
             frame, [](std::string_view owner) { return owner.find("ai-changes-") != std::string_view::npos; }, icons)
      .visible;
}

TEST(ChangesCardRun, ATurnThatChangesFilesShowsItsCaptionCountsAndFileRowsInTheCard) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  engine::test::GitRepo repo;
  repo.write("notes.txt", "before\n");
  repo.commit_all("First");
  testing::write_bytes(state.data() / "projects.json",
                       "{\"tabs\": [{\"path\": \"" + repo.path().string() +
                           "\", \"mode\": \"Ai\", \"sidebar_open\": false}], \"active\": 0, \"recent\": []}");
  testing::write_bytes(state.data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");

  testing::RecordedWindow run;
  testing::DesktopRunOptions options;
  options.environment = {{"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE}, {"TZ", "UTC0"}};
  const base::Result<void> started =
      run.start_recording(TAVROLITH_PROGRAM, state.root() / "text", std::move(options), 840, 560);
  ASSERT_TRUE(started) << started.error().message;
  const std::optional<fendrel::SavedTextRecord> page = run.settled(
      [](const fendrel::SavedTextRecord& frame) { return testing::painted_place(frame, "input-state").has_value(); });
  ASSERT_TRUE(page) << "the composer is drawn";
  ASSERT_TRUE(run.click_painted(*page, "input-state"));
  // The fake agent writes both files in the project folder, its working
  // folder, as a shell tool would.
  testing::type_text(*run.x, "WRITE made.txt notes.txt");
  testing::chord(*run.x, {}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return repo.read("notes.txt") == "hi\n"; }, std::chrono::seconds(60)))
      << "the turn writes the files\n" << run.run->err_so_far();
  EXPECT_EQ(repo.read("made.txt"), "hi\n");

  // "2 files changed", "made.txt" and "notes.txt" alone are 30 glyphs; the
  // counts add more.
  const std::optional<fendrel::SavedTextRecord> card = run.settled(
      [](const fendrel::SavedTextRecord& frame) { return card_marks(frame) >= 32; });
  ASSERT_TRUE(card) << "the card shows its caption, counts and file rows";
  EXPECT_EQ(card_marks(*card, true), 1u) << "the card shows its chevron";
  for (const std::string& fault : testing::program_text_faults(*card))
    if (fault.find("ai-changes-") != std::string::npos)
      ADD_FAILURE() << "the changes card: " << fault;
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
}  // namespace desktop
