// The gallery's "terminals" view over real shells drawn headless against
// its references, light and dark: the empty page, a tab of two panes with
// its divider, the sidebar of three terminals of which one exited with a
// code, and the start-failure line; and the gallery program writing the
// same pictures, the start failure included, which needs a process of its
// own (the shell is chosen once per process).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/test_shell.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap terminals_drawn(const std::vector<std::string>& arguments) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("terminals"), ShellRunOptions{});
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

void expect_terminals_reference(const fendrel::headless::Pixmap& drawn, const std::string& name) {
  fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

struct TerminalsPicture {
  const char* name;
  std::vector<std::string> arguments;
};

const std::vector<TerminalsPicture>& terminals_pictures() {
  static const std::vector<TerminalsPicture> pictures = {
      {"terminals-empty", {"--empty"}},
      {"terminals-split", {"--split", "2"}},
      {"terminals-exited", {"--tabs", "3", "--exit", "3"}},
  };
  return pictures;
}

TEST(TerminalsPictures, EachStateMatchesItsReferenceLightAndDark) {
  ASSERT_TRUE(testing::use_test_shell());
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  for (const TerminalsPicture& picture : terminals_pictures()) {
    for (const bool dark : {true, false}) {
      const std::string name = std::string(picture.name) + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      std::vector<std::string> arguments = picture.arguments;
      if (!dark)
        arguments.emplace_back("--light");
      expect_terminals_reference(terminals_drawn(arguments), name);
    }
  }
}

TEST(TerminalsPictures, TheGalleryProgramWritesTheSamePicturesAndTheStartFailure) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  struct Run {
    const char* name;
    const char* arguments;
  };
  const Run runs[] = {
      {"terminals-split-dark", "--split 2"},
      {"terminals-error-dark", "--error"},
      {"terminals-error-light", "--error --light"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const std::filesystem::path png = state.root() / (std::string(run.name) + ".png");
    const fendrel::testing::ToolRun drawn = fendrel::testing::run_tool(
        "env", std::string("-u ENV SHELL=/bin/sh ") + TAVROLITH_DESKTOP_GALLERY + " --view terminals " + run.arguments +
                   " --headless --png " + png.string());
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    base::Result<fendrel::headless::Pixmap> picture = fendrel::headless::read_png(png);
    ASSERT_TRUE(picture) << picture.error().message;
    expect_terminals_reference(*picture, run.name);
  }
  // The program's own checks of the view's options.
  const struct {
    const char* arguments;
    const char* message;
  } refused[] = {
      {"--headless --view terminals --tabs 101", "--tabs takes a number of 0 to 100, not 101"},
      {"--headless --view terminals --split 0", "--split takes a number of 1 to 100, not 0"},
      {"--headless --view terminals --exit x", "--exit takes a number of 0 to 255, not x"},
  };
  for (const auto& c : refused) {
    const fendrel::testing::ToolRun run = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace desktop::gallery
