// The real program under a private X server, in the dark theme it starts
// with, on a project whose open file holds unsaved text: the close key of
// the project asks "This project has unsaved files" in the window's own
// prompt, a white box in the middle of the window; Escape closes it and
// keeps editing (the tab stays, the question comes back at the next close);
// Enter alone chooses nothing; Tab outlines "Keep editing", where Enter
// keeps editing, and once more "Discard changes", where Enter closes the
// project without writing the file.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

// Where the prompt's answer `index` painted its label: the prompt's box has
// the id "prompt", each answer row its index.
std::optional<testing::PaintedBox> close_prompt_answer(const fendrel::SavedTextRecord& frame, std::size_t index) {
  const std::string row = "prompt/" + std::to_string(index);
  return testing::painted_union(frame, [&](std::string_view owner) { return owner.ends_with(row); });
}

// The prompt and its two answers as the newest frame painted them.
bool close_prompt_shown(const fendrel::SavedTextRecord& frame) {
  return testing::painted_place(frame, "prompt") && close_prompt_answer(frame, 0) && close_prompt_answer(frame, 1);
}

// The pixel's red, green and blue at (`x`, `y`) of a region read row by row.
struct ClosePromptPixel {
  int r = 0, g = 0, b = 0;
};
ClosePromptPixel close_prompt_pixel(const std::vector<int>& rgb, int width, int x, int y) {
  const std::size_t at = static_cast<std::size_t>(y * width + x) * 3;
  if (at + 2 >= rgb.size())
    return {};
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// The projects the tab bar holds, as projects.json says; none while it is
// missing or half written.
std::optional<std::size_t> close_prompt_tabs(const std::filesystem::path& data) {
  base::Result<projects::Projects> read = projects::Projects::parse(testing::file_bytes(data / "projects.json"));
  if (!read)
    return std::nullopt;
  return read->tabs.size();
}

TEST(ClosePromptRun, TheUnsavedFilesQuestionIsTheWindowsOwnBoxAnsweredByEscapeTabAndEnter) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path project = state.root() / "work/orbit";
  testing::write_bytes(project / "notes.txt", "alpha\n");
  testing::write_one_tab(state.data(), project, "Files");

  testing::RecordedWindow run;
  testing::DesktopRunOptions options;
  options.environment[testing::k_frame_trace] = "1";
  const base::Result<void> started =
      run.start_recording(TAVROLITH_PROGRAM, state.root() / "frames", std::move(options), 1000, 700);
  ASSERT_TRUE(started) << started.error().message;
  fendrel::testing::XClient& x = *run.x;
  ASSERT_TRUE(testing::wait_for([&] { return testing::traced_at_rest(*run.run, "Files::finish_listing"); },
                                std::chrono::seconds(60)))
      << "the tree is listed\n" << run.run->err_so_far();

  // The find-file key and one letter, which lists the one file; Enter opens
  // it and a key types into it.
  testing::chord(x, {"Control_L"}, "p");
  std::size_t mark = testing::traced_count(*run.run);
  testing::type_text(x, "n");
  ASSERT_TRUE(testing::wait_for([&] { return testing::traced_work_answered(*run.run, "Files::search(Cx&)", mark); },
                                std::chrono::seconds(60)))
      << "the palette lists notes.txt";
  mark = testing::traced_count(*run.run);
  testing::chord(x, {}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::traced_at_rest(*run.run, "Files::finish_open", mark); },
                                std::chrono::seconds(60)))
      << "notes.txt opens";
  testing::type_text(x, "Q");

  // The close key of the project asks; the question is drawn in a white
  // box in the middle of the window, whatever the theme.
  const auto ask = [&] {
    testing::chord(x, {"Control_L", "Shift_L"}, "w");
    return run.settled(close_prompt_shown);
  };
  std::optional<fendrel::SavedTextRecord> asked = ask();
  ASSERT_TRUE(asked) << "the close key asks in the window's own prompt\n" << run.run->err_so_far();
  {
    const testing::PaintedBox texts = *testing::painted_place(*asked, "prompt");
    const int left = static_cast<int>(texts.left);
    const int top = static_cast<int>(texts.top);
    const int width = static_cast<int>(texts.right - texts.left);
    const int height = static_cast<int>(texts.bottom - texts.top);
    const std::vector<int> box = run.region(left - 6, top, 4, height);
    ASSERT_EQ(box.size(), static_cast<std::size_t>(4 * height * 3));
    // Inside the box's padding, left of the question and its answers.
    const ClosePromptPixel fill = close_prompt_pixel(box, 4, 1, height / 2);
    EXPECT_GT(std::min({fill.r, fill.g, fill.b}), 235)
        << "the box is white: " << fill.r << "," << fill.g << "," << fill.b;
    EXPECT_NEAR(left + width / 2, 500, 40) << "the box stands in the middle of the 1000 pixels";
  }

  // Escape closes the question and keeps editing: the tab stays, and the
  // next close asks again because the text is still unsaved.
  testing::chord(x, {}, "Escape");
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) { return !close_prompt_shown(frame); }))
      << "Escape closes the question";
  asked = ask();
  ASSERT_TRUE(asked) << "Escape kept the tab and its unsaved file";
  EXPECT_EQ(close_prompt_tabs(state.data()), std::optional<std::size_t>(1));

  // The box has the focus: Enter alone chooses nothing. Tab outlines the
  // first answer, where Enter keeps editing.
  const testing::PaintedBox keep = *close_prompt_answer(*asked, 0);
  const testing::PaintedBox discard = *close_prompt_answer(*asked, 1);
  const auto around = [&](const testing::PaintedBox& label) {
    return run.region(static_cast<int>(label.left) - 24, static_cast<int>(label.top) - 6,
                      static_cast<int>(label.right - label.left) + 48, static_cast<int>(label.bottom - label.top) + 12);
  };
  const std::vector<int> keep_plain = around(keep);
  const std::vector<int> discard_plain = around(discard);
  testing::chord(x, {}, "Return");
  EXPECT_TRUE(run.settled(close_prompt_shown)) << "Enter on the box keeps the question up";
  testing::chord(x, {}, "Tab");
  ASSERT_TRUE(testing::wait_for([&] { return around(keep) != keep_plain; })) << "Tab outlines \"Keep editing\"";
  EXPECT_EQ(around(discard), discard_plain);
  testing::chord(x, {}, "Return");
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) { return !close_prompt_shown(frame); }))
      << "Enter on \"Keep editing\" answers";
  asked = ask();
  ASSERT_TRUE(asked) << "\"Keep editing\" kept the tab";

  // Twice Tab outlines "Discard changes"; Enter there closes the project
  // and leaves the file as it was saved.
  testing::chord(x, {}, "Tab");
  testing::chord(x, {}, "Tab");
  ASSERT_TRUE(testing::wait_for([&] { return around(discard) != discard_plain && around(keep) == keep_plain; }))
      << "the outline moves from \"Keep editing\" to \"Discard changes\"";
  EXPECT_TRUE(run.settled(close_prompt_shown)) << "Tab keeps the question up";
  testing::chord(x, {}, "Return");
  EXPECT_TRUE(testing::wait_for([&] { return close_prompt_tabs(state.data()) == std::optional<std::size_t>(0); }))
      << "the project closes";
  EXPECT_EQ(testing::file_bytes(project / "notes.txt"), "alpha\n") << "the discarded text was never written";
  EXPECT_EQ(run.stop(), 0) << run.run->err_so_far();
}

}  // namespace
}  // namespace desktop
