// The gallery's "files" view over its sample project drawn headless against
// its references, light and dark: the whole page with two tabs and the
// editor, an ignored folder with its tooltip, a folder that cannot be read,
// a binary file, a failed save, the palette in both modes with results and
// with an invalid expression, and the footer of an index at its limit; and
// the gallery program writing the same pictures.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "files_view.h"
#include "gallery_script.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// The picture is taken once the view has reached its state and the page's
// work (the file it opens, the search it runs) has ended.
constexpr const char* k_files_render_settle = "settle";
// The ignored folder's row, hovered once the tree shows, until its tooltip
// shows.
constexpr const char* k_files_render_hover = "settle; move 120,80; wait 1500";

std::string files_render_script(std::string_view state) {
  return state == "ignored" ? k_files_render_hover : k_files_render_settle;
}

fendrel::headless::Pixmap files_drawn(std::string_view state, bool dark) {
  std::vector<std::string_view> arguments = {"--state", state};
  if (dark)
    arguments.push_back("--dark");
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  // The query's caret holds still.
  options.reduce_motion = true;
  base::Result<std::vector<fendrel_base::gallery::ScriptStep>> script =
      fendrel_base::gallery::parse_script(files_render_script(state));
  if (!script)
    throw std::runtime_error(script.error().message);
  options.script = std::move(*script);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("files"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

void expect_files_reference(const fendrel::headless::Pixmap& drawn, const std::string& name) {
  fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

// The states of one test, each light and dark.
void files_render_states(std::initializer_list<std::string_view> states) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : states) {
    for (const bool dark : {false, true}) {
      const std::string name = "files-" + std::string(state) + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      expect_files_reference(files_drawn(state, dark), name);
    }
  }
}

TEST(FilesPictures, ThePageWithTwoTabsAndTheEditor) { files_render_states({"documents"}); }

TEST(FilesPictures, TheTreeWithAnIgnoredFolderAndItsTooltip) { files_render_states({"ignored"}); }

TEST(FilesPictures, AnUnreadableFolderABinaryFileAndAFailedSave) {
  files_render_states({"unreadable", "binary", "save-error"});
}

TEST(FilesPictures, ThePaletteInBothModesAndWithAnInvalidExpression) {
  files_render_states({"palette-files", "palette-text", "palette-error"});
}

TEST(FilesPictures, TheFooterOfAnIndexAtItsLimit) { files_render_states({"truncated"}); }

TEST(FilesPictures, TheGalleryProgramWritesTheSamePictures) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  for (const char* shown : {"documents", "palette-text"}) {
    for (const bool dark : {false, true}) {
      const std::string name = std::string("files-") + shown + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      const std::filesystem::path png = state.root() / (name + ".png");
      const fendrel::testing::ToolRun drawn = fendrel::testing::run_tool(
          TAVROLITH_DESKTOP_GALLERY, std::string("--view files --state ") + shown + (dark ? " --dark" : "") +
                                         " --reduce-motion --headless --png " + png.string() + " --script '" +
                                         files_render_script(shown) + "'");
      ASSERT_EQ(drawn.status, 0) << drawn.output;
      base::Result<fendrel::headless::Pixmap> picture = fendrel::headless::read_png(png);
      ASSERT_TRUE(picture) << picture.error().message;
      expect_files_reference(*picture, name);
    }
  }
  // The program's own check of the view's states.
  const fendrel::testing::ToolRun refused =
      fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, "--headless --view files --state sideways");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("--state takes"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace desktop::gallery
