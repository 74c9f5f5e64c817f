// The real program under a private X server, in the dark theme it starts
// with, on a project whose open file holds unsaved text: the close key of
// the project asks "This project has unsaved files" on a dark panel with
// the danger colour's button, not a white box; Escape and Enter keep
// editing (the tab stays, the question comes back at the next close); Tab
// moves the focus ring to "Discard changes" and Enter then closes the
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

// The prompt's panel and its two answers as the newest frame painted them.
bool close_prompt_shown(const fendrel::SavedTextRecord& frame) {
  return testing::painted_place(frame, "window-prompt") && testing::painted_place(frame, "prompt-answer-0") &&
         testing::painted_place(frame, "prompt-answer-1");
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

TEST(ClosePromptRun, TheUnsavedFilesQuestionIsDrawnInTheThemeAndAnsweredByEscapeTabAndEnter) {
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

  // The close key of the project asks; the question is drawn on the
  // theme's dark panel, its discarding answer in the danger colour.
  const auto ask = [&] {
    testing::chord(x, {"Control_L", "Shift_L"}, "w");
    return run.settled(close_prompt_shown);
  };
  std::optional<fendrel::SavedTextRecord> asked = ask();
  ASSERT_TRUE(asked) << "the close key asks in the program's own prompt\n" << run.run->err_so_far();
  {
    const testing::PaintedBox texts = *testing::painted_place(*asked, "window-prompt");
    const testing::PaintedBox discard = *testing::painted_place(*asked, "prompt-answer-1");
    const int left = static_cast<int>(texts.left) - 12;
    const int top = static_cast<int>(texts.top) - 12;
    const int width = static_cast<int>(texts.right - texts.left) + 24;
    const int height = static_cast<int>(texts.bottom - texts.top) + 24;
    const std::vector<int> panel = run.region(left, top, width, height);
    ASSERT_EQ(panel.size(), static_cast<std::size_t>(width * height * 3));
    std::size_t white = 0;
    for (std::size_t i = 0; i + 2 < panel.size(); i += 3)
      white += panel[i] > 235 && panel[i + 1] > 235 && panel[i + 2] > 235;
    EXPECT_LT(white, panel.size() / 3 / 10) << "the panel is not a white box";
    // Inside the panel's padding, left of the question and its answers.
    const ClosePromptPixel fill = close_prompt_pixel(panel, width, 4, height / 2);
    EXPECT_LT(std::max({fill.r, fill.g, fill.b}), 80) << "the panel takes the dark theme's background: " << fill.r
                                                     << "," << fill.g << "," << fill.b;
    // The discarding answer's label is red, the safe one's is not.
    const auto red = [&](const testing::PaintedBox& label) {
      return testing::red_pixels(x, run.facts.x + static_cast<int>(label.left),
                                 run.facts.y + static_cast<int>(label.top), static_cast<int>(label.right - label.left),
                                 static_cast<int>(label.bottom - label.top));
    };
    EXPECT_GE(red(discard), 20) << "\"Discard changes\" is in the danger colour";
    EXPECT_EQ(red(*testing::painted_place(*asked, "prompt-answer-0")), 0) << "\"Keep editing\" is not";
  }

  // Escape keeps editing: the question goes, the tab stays, and the next
  // close asks again because the text is still unsaved.
  testing::chord(x, {}, "Escape");
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) { return !close_prompt_shown(frame); }))
      << "Escape answers";
  asked = ask();
  ASSERT_TRUE(asked) << "Escape kept the tab and its unsaved file";
  EXPECT_EQ(close_prompt_tabs(state.data()), std::optional<std::size_t>(1));

  // Enter gives the focused answer, which is the safe one when it opens.
  testing::chord(x, {}, "Return");
  ASSERT_TRUE(run.settled([](const fendrel::SavedTextRecord& frame) { return !close_prompt_shown(frame); }))
      << "Enter answers";
  asked = ask();
  ASSERT_TRUE(asked) << "Enter on the first focus kept editing";

  // Tab moves the focus, and its ring, to "Discard changes"; Enter there
  // closes the project and leaves the file as it was saved.
  const testing::PaintedBox keep = *testing::painted_place(*asked, "prompt-answer-0");
  const testing::PaintedBox discard = *testing::painted_place(*asked, "prompt-answer-1");
  const auto around = [&](const testing::PaintedBox& label) {
    return run.region(static_cast<int>(label.left) - 24, static_cast<int>(label.top) - 14,
                      static_cast<int>(label.right - label.left) + 48, static_cast<int>(label.bottom - label.top) + 28);
  };
  const std::vector<int> keep_before = around(keep);
  const std::vector<int> discard_before = around(discard);
  testing::chord(x, {}, "Tab");
  ASSERT_TRUE(testing::wait_for([&] { return around(discard) != discard_before && around(keep) != keep_before; }))
      << "the ring leaves \"Keep editing\" for \"Discard changes\"";
  EXPECT_TRUE(run.settled(close_prompt_shown)) << "Tab keeps the question up";
  testing::chord(x, {}, "Return");
  EXPECT_TRUE(testing::wait_for([&] { return close_prompt_tabs(state.data()) == std::optional<std::size_t>(0); }))
      << "the project closes";
  EXPECT_EQ(testing::file_bytes(project / "notes.txt"), "alpha\n") << "the discarded text was never written";
  EXPECT_EQ(run.stop(), 0) << run.run->err_so_far();
}

}  // namespace
}  // namespace desktop
