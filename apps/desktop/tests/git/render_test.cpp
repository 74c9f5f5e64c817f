// The gallery's "git" view drawn headless against its references, light and
// dark, in every state it offers over generated repositories; and the
// gallery program writing the same pictures.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "git_view.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap git_render_drawn(const std::vector<std::string>& arguments) {
  base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  // Without motion every animation stands at its end: the loader shows and
  // the popovers are open, whatever the machine's speed.
  ShellRunOptions options;
  options.reduce_motion = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("git"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

void git_render_expect(const fendrel::headless::Pixmap& drawn, const std::string& name) {
  fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(GitPictures, EachStateMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_git_states) {
    for (const bool dark : {false, true}) {
      const std::string name = "git-" + std::string(state) + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      std::vector<std::string> arguments{"--state", std::string(state)};
      if (dark)
        arguments.emplace_back("--dark");
      git_render_expect(git_render_drawn(arguments), name);
    }
  }
}

TEST(GitPictures, TheGalleryProgramWritesTheSamePictures) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  for (const char* run : {"changes", "history"}) {
    SCOPED_TRACE(run);
    const std::filesystem::path png = state.root() / (std::string(run) + ".png");
    // The program makes its repository inside the folder it is given.
    std::filesystem::create_directories(state.root() / run);
    const fendrel::testing::ToolRun drawn = fendrel::testing::run_tool(
        TAVROLITH_DESKTOP_GALLERY,
        std::string("--view git --state ") + run + " --data " + (state.root() / run).string() + " --headless --reduce-motion --png " +
            png.string());
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    base::Result<fendrel::headless::Pixmap> picture = fendrel::headless::read_png(png);
    ASSERT_TRUE(picture) << picture.error().message;
    git_render_expect(*picture, std::string("git-") + run + "-light");
  }
  const fendrel::testing::ToolRun refused =
      fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, "--headless --view git --state nonsense");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("\"canvas-error\" (\"git\")"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace desktop::gallery
