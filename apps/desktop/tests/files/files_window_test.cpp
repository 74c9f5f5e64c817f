// The real program under a private X server on a temporary project, driven
// by real keys and clicks: the Files mode shows the tree, whose rows open a
// folder and a file; editing and the save key write the file in its own line
// endings; the find-file key, a typed name and Enter open a file; the
// find-text key, a typed word and Enter show the count and select the match
// on its line; and a tab with unsaved edits asks before it closes. Each
// step waits on what the program drew or traced, never on a pause.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "gallery/window_gallery.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Whether the screen's rectangle shows more than one colour.
bool files_window_inked(fendrel::testing::XClient& x, int left, int top, int width, int height) {
  base::Result<fendrel::testing::ScreenImage> image = x.capture(left, top, width, height);
  if (!image)
    return false;
  const fendrel::testing::ScreenColor first = image->at(0, 0);
  for (int y = 0; y < image->height; ++y)
    for (int column = 0; column < image->width; ++column) {
      const fendrel::testing::ScreenColor c = image->at(column, y);
      if (c.r != first.r || c.g != first.g || c.b != first.b)
        return true;
    }
  return false;
}

// Where the window's question painted the label of its answer `answer` in
// the newest frame the program recorded, or none while it shows none.
std::optional<testing::PaintedBox> files_window_answer(const std::filesystem::path& frames, int answer) {
  const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
  if (!frame)
    return std::nullopt;
  // The window's prompt has the id "prompt", each answer row its index.
  const std::string row = "prompt/" + std::to_string(answer);
  return testing::painted_union(*frame, [&](std::string_view owner) { return owner.ends_with(row); });
}

TEST(FilesWindow, RealKeysAndClicksOpenEditSaveFindAndAskBeforeClosing) {
  testing::TempState state;
  const std::filesystem::path project = state.root() / "work/orbit";
  testing::write_bytes(project / "docs/guide.md", "Guide\r\nsecond line\r\n");
  testing::write_bytes(project / "notes.txt", "alpha\nneedle here\nomega\n");
  std::filesystem::create_directories(project / "src");
  // A link and a pipe have no row in the tree: docs, src and notes.txt.
  std::filesystem::create_symlink(project / "notes.txt", project / "alias.txt");
  ASSERT_EQ(::mkfifo((project / "pipe").c_str(), 0600), 0);
  testing::write_one_tab(state.data(), project, "Files");
  const std::optional<fendrel_base::gallery::HeadlessRunResult> first = testing::gallery_window(state.data(), "wait 1500", false);
  ASSERT_TRUE(first);
  const std::optional<fendrel::A11yRect> docs = testing::gallery_place(*first, "docs");
  const std::optional<fendrel::A11yRect> trigger = testing::gallery_place(*first, "Search files");
  ASSERT_TRUE(docs && trigger) << "the gallery draws the same window's tree";
  // The status line of a text search for "needle", as the palette shows it.
  const std::optional<fendrel_base::gallery::HeadlessRunResult> searched = testing::gallery_window(
      state.data(),
      "wait 1500; click " + std::to_string(static_cast<int>((trigger->x0 + trigger->x1) / 2)) + "," +
          std::to_string(static_cast<int>((trigger->y0 + trigger->y1) / 2)) + "; wait 500; key tab; type needle; wait 2000",
      true);
  ASSERT_TRUE(searched);
  const std::optional<fendrel::A11yRect> counted = testing::gallery_place(*searched, "1 result in 1 file");
  const std::optional<fendrel::A11yRect> hit = testing::gallery_place(*searched, "2: needle here");
  ASSERT_TRUE(counted && hit) << "the gallery's palette counted the hit and shows its line";

  // The program's frame trace says when what an action started has been
  // drawn: the keys that follow reach what it opened.
  DesktopRunOptions options;
  options.environment["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
  options.environment[testing::k_frame_trace] = "1";
  const std::filesystem::path recorded = state.root() / "frames";
  std::filesystem::create_directories(recorded);
  options.environment[testing::k_text_record] = recorded.string();
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  const std::optional<testing::WindowFacts> facts = testing::wait_for_facts(
      *run, *window, [](const testing::WindowFacts& now) { return now.width == 1360 && now.title == "orbit · Tavrolith"; });
  ASSERT_TRUE(facts) << run->terminate().err;
  fendrel::testing::XClient* x = run->client().value();
  x->focus(*window);
  const int row_x = facts->x + static_cast<int>((docs->x0 + docs->x1) / 2);
  const auto row_y = [&](int row) { return facts->y + static_cast<int>((docs->y0 + docs->y1) / 2) + 28 * row; };
  // The program takes the events of one connection in the order they were
  // sent: a click, the keys after it and the chords after those need no
  // pause between them, only the page's state they aim at.
  const auto click = [&](int at_x, int at_y) {
    x->move_pointer(at_x, at_y);
    x->button(1, true);
    x->button(1, false);
  };
  const auto disk = [&](const char* relative) { return testing::file_bytes(project / relative); };
  // Whether, since the first `after` frames, the window drew what `site`
  // asked for and has come to rest.
  const auto rested = [&](std::string_view site, std::size_t after) {
    return testing::wait_for([&] { return testing::traced_at_rest(*run, site, after); }, std::chrono::seconds(60));
  };
  const auto frames = [&] { return testing::traced_count(*run); };
  // The last frames traced, for a failure's report.
  const auto trace_tail = [&] {
    const std::vector<testing::TracedFrame> traced = testing::traced_frames(*run);
    std::string tail;
    for (std::size_t i = traced.size() > 12 ? traced.size() - 12 : 0; i < traced.size(); ++i)
      tail += "\n  " + traced[i].line;
    return tail;
  };
  const auto row_image = [&](int row) {
    base::Result<fendrel::testing::ScreenImage> image = x->capture(row_x - 60, row_y(row) - 8, 120, 16);
    std::string bytes;
    if (image)
      for (int y = 0; y < image->height; ++y)
        for (int column = 0; column < image->width; ++column) {
          const fendrel::testing::ScreenColor c = image->at(column, y);
          bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    return bytes;
  };
  // The save key, and the save landed: the file written and the page told,
  // so the tab no longer holds its close back.
  const auto saved = [&](const char* relative, const std::string& before) {
    const std::size_t mark = frames();
    testing::chord(*x, {"Control_L"}, "s");
    return testing::wait_for([&] { return disk(relative) != before; }) && rested("Files::finish_save", mark);
  };

  // The tree: the folder's row opens it, the file's row that then shows
  // below opens the file; a click in the editor below the text puts the
  // cursor at its end.
  ASSERT_TRUE(testing::wait_for([&] { return files_window_inked(*x, row_x - 60, row_y(0) - 8, 120, 16); }))
      << "the tree's first row is drawn\n" << run->terminate().err;
  ASSERT_TRUE(rested("Files::finish_listing", 0)) << "the tree is listed";
  {
    const std::optional<fendrel::SavedTextRecord> listed = testing::program_text_record(recorded);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(testing::painted_place(*listed, "file-row-2")) << "notes.txt, the third row";
    EXPECT_FALSE(testing::painted_place(*listed, "file-row-3")) << "neither the link nor the pipe has a row";
  }
  const std::string second_row = row_image(1);
  click(row_x, row_y(0));
  ASSERT_TRUE(testing::wait_for([&] { return row_image(1) != second_row; })) << "the folder's file shows below it";
  std::size_t mark = frames();
  click(row_x, row_y(1));
  ASSERT_TRUE(rested("Files::finish_open", mark)) << "the file opens" << trace_tail();
  click(facts->x + 1000, facts->y + 700);
  testing::type_text(*x, "X");
  ASSERT_TRUE(saved("docs/guide.md", "Guide\r\nsecond line\r\n")) << run->terminate().err;
  EXPECT_EQ(disk("docs/guide.md"), "Guide\r\nsecond line\r\nX") << "typed at the end, saved in its CR LF endings";

  // The find-file key and a name: each key starts a search that drops the
  // results before it; once the palette has drawn the results of the last
  // key's search, Enter opens the first with the keys. The keys go one at a
  // time: typed at once, the answer to "n" (which lists notes.txt too) can
  // be drawn while the rest still wait in the queue, and Enter would then
  // meet the search of the whole name still running, with no row to open.
  testing::chord(*x, {"Control_L"}, "p");
  ASSERT_TRUE(testing::traced_type_answered(
      *run, "notes", [&](std::string_view key) { testing::type_text(*x, key); },
      [&](std::size_t after) { return testing::traced_work_answered(*run, "Files::search(Cx&)", after); }))
      << "the palette lists notes.txt" << trace_tail();
  mark = frames();
  testing::chord(*x, {}, "Return");
  ASSERT_TRUE(rested("Files::finish_open", mark)) << "notes.txt opens" << trace_tail();
  testing::type_text(*x, "Z");
  ASSERT_TRUE(saved("notes.txt", "alpha\nneedle here\nomega\n")) << run->terminate().err;
  EXPECT_EQ(disk("notes.txt"), "Zalpha\nneedle here\nomega\n");

  // The find-text key and a word: the status line names the one hit; Enter
  // on its line row selects the match in the open file, which typing
  // replaces.
  const int status_left = static_cast<int>(counted->x0);
  const int status_top = static_cast<int>(counted->y0);
  const int status_width = static_cast<int>(counted->x1 - counted->x0);
  const int status_height = static_cast<int>(counted->y1 - counted->y0);
  testing::chord(*x, {"Control_L", "Shift_L"}, "f");
  testing::type_text(*x, "needle");
  // Until the program has read the whole word, a shorter one's line shows
  // with fewer letters marked.
  ASSERT_TRUE(testing::wait_for([&] {
    return testing::gallery_matches(*x, *facts, searched->pixels, status_left, status_top, status_width, status_height) &&
           testing::gallery_matches(*x, *facts, searched->pixels, static_cast<int>(hit->x0), static_cast<int>(hit->y0),
                                    static_cast<int>(hit->x1 - hit->x0), static_cast<int>(hit->y1 - hit->y0));
  })) << "the status line reads \"1 result in 1 file\" over the line of the whole word";
  testing::chord(*x, {}, "Down");
  testing::chord(*x, {}, "Return");
  testing::type_text(*x, "pin");
  ASSERT_TRUE(saved("notes.txt", "Zalpha\nneedle here\nomega\n")) << run->terminate().err;
  EXPECT_EQ(disk("notes.txt"), "Zalpha\npin here\nomega\n") << "the match on its line was selected";

  // Unsaved text: the close key asks, and the tab stays until it is
  // answered; discarding closes it and leaves the file as saved.
  testing::type_text(*x, "Q");
  testing::chord(*x, {"Control_L"}, "w");
  std::optional<testing::PaintedBox> discard;
  ASSERT_TRUE(testing::wait_for([&] { return (discard = files_window_answer(recorded, 1)).has_value(); }))
      << "the window shows its question";
  // "Discard changes" is its second answer.
  click(facts->x + discard->centre().first, facts->y + discard->centre().second);
  EXPECT_TRUE(testing::wait_for([&] { return !files_window_answer(recorded, 1); })) << "answered";
  EXPECT_EQ(disk("notes.txt"), "Zalpha\npin here\nomega\n") << "the discarded text was never written";

  x->move_pointer(facts->x + 1000, facts->y + 700);
  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0) << "nothing unsaved is left: the window closes";
}

}  // namespace
}  // namespace desktop
