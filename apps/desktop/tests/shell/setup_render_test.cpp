// The gallery's "setup" view drawn headless against references: the
// welcome over its horizon with the version badge, the look step light and
// dark, the done step, the agents and sign-in steps, the projects step with
// known folders and scanning, the import step listing chats and copying
// them, and a step's frame over a wallpaper under the dim layer.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/background/gallery.h"
#include "desktop_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap setup_view_drawn(const std::vector<std::string_view>& arguments) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  options.size = {fendrel::Pixels(1360), fendrel::Pixels(860)};
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("setup"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(SetupView, EachStepMatchesItsReference) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  const std::filesystem::path picture = state.root() / "wallpaper.jpg";
  const auto bytes = shell::background::gallery()[6].full;
  desktop::testing::write_bytes(picture, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const std::string wallpaper = picture.string();
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
  };
  const std::vector<Case> cases = {
      {"setup-welcome-dark", {"--dark"}},
      {"setup-look-light", {"--step", "look"}},
      {"setup-look-dark", {"--step", "look", "--dark"}},
      {"setup-done-light", {"--step", "done"}},
      {"setup-agents-light", {"--step", "agents"}},
      {"setup-agents-dark", {"--step", "agents", "--dark"}},
      {"setup-sign-in-light", {"--step", "signin"}},
      {"setup-sign-in-dark", {"--step", "signin", "--dark"}},
      {"setup-project-light", {"--step", "project"}},
      {"setup-project-dark", {"--step", "project", "--dark"}},
      {"setup-project-scanning-light", {"--step", "project", "--busy"}},
      {"setup-project-scanning-dark", {"--step", "project", "--busy", "--dark"}},
      {"setup-import-light", {"--step", "import"}},
      {"setup-import-dark", {"--step", "import", "--dark"}},
      {"setup-import-copying-light", {"--step", "import", "--busy"}},
      {"setup-import-copying-dark", {"--step", "import", "--busy", "--dark"}},
      {"setup-agents-wallpaper-dark", {"--step", "agents", "--wallpaper", wallpaper, "--dark", "--reopened"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fendrel::headless::Pixmap drawn = setup_view_drawn(c.arguments);
    ASSERT_EQ(drawn.width(), 1360);
    ASSERT_EQ(drawn.height(), 860);
    fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                               c.name);
  }
}

}  // namespace
}  // namespace desktop::gallery
