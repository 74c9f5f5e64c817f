// The kit gallery's "controls" and "edges" views drawn headless on the GPU
// in both modes of the application's kit and of the glass preset match
// their references; the edges menu is drawn after Down was pressed past
// its bottom fade, over the test wallpaper.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_script.h"
#include "kit_gallery_views.h"

namespace tavrolith_ui::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Builds a gallery shell and feeds it the arguments as a command line would, so each case goes
// through the real option parser.
GalleryShell controls_shell(const std::vector<std::string>& arguments) {
  GalleryShell shell = kit_gallery_shell();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string& argument = *it;
    // The parser calls this back when an option takes a value. It moves the loop's own iterator
    // on, so after "--theme" the loop continues behind "tavrolith_glass" instead of reading it as
    // an option. The returned view points into `arguments`.
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      ++it;
      return std::string_view(*it);
    });
    // An error and an option that the shell does not know both count as failures.
    EXPECT_TRUE(taken && *taken) << argument;
  }
  return shell;
}

struct RenderCase {
  std::vector<std::string> arguments;
  const char* suffix;
};

std::vector<RenderCase> controls_render_cases() {
  const std::string wallpaper = std::string(TAVROLITH_UI_FIXTURES) + "/wallpaper.png";
  return {
      {{}, "tavrolith-light"},
      {{"--dark"}, "tavrolith-dark"},
      {{"--theme", "tavrolith_glass", "--wallpaper", wallpaper}, "glass-light"},
      {{"--theme", "tavrolith_glass", "--dark", "--wallpaper", wallpaper}, "glass-dark"},
  };
}

void expect_view_matches(const char* view_name, std::string_view script) {
  fendrel::testing::use_test_fonts();
  for (const RenderCase& c : controls_render_cases()) {
    const GalleryShell shell = controls_shell(c.arguments);
    const GalleryView* view = shell.find_view(view_name);
    // A failed ASSERT returns from this helper, so the remaining cases are skipped; it needs the
    // void return type.
    ASSERT_NE(view, nullptr);
    ShellRunOptions options;
    if (!script.empty()) {
      // The script is parsed again for each case because the steps are moved into that case's
      // options.
      base::Result<std::vector<fendrel_base::gallery::ScriptStep>> steps =
          fendrel_base::gallery::parse_script(script);
      ASSERT_TRUE(steps) << steps.error().message;
      options.script = std::move(*steps);
    }
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    // The reference's name joins view and suffix, as in "kit-gallery-edges-glass-dark".
    fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_UI_REFERENCES, TAVROLITH_UI_RENDER_OUTPUT},
                                               std::string("kit-gallery-") + view_name + "-" + c.suffix);
  }
}

TEST(ControlsView, MatchesItsReferencesInBothKitsAndModes) { expect_view_matches("controls", ""); }

TEST(EdgesView, MatchesItsReferencesAfterScrollingPastTheBottomFade) {
  // The wait gives the menu's scrolling time to end before the picture is compared.
  expect_view_matches("edges", "key down down down down down down down down down down down; wait 800");
}

}  // namespace
}  // namespace tavrolith_ui::gallery
