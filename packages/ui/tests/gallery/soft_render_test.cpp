// The kit gallery's "soft", "rims" and "metal" views drawn headless on the
// GPU in light and dark, plain and over the test wallpaper on the glass
// preset, match their references: the lists scrolled so both fades show,
// the rims at rest, the metal ring at its first frame under reduced motion.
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

GalleryShell soft_render_shell(const std::vector<std::string>& arguments) {
  GalleryShell shell = kit_gallery_shell();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string& argument = *it;
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      ++it;
      return std::string_view(*it);
    });
    EXPECT_TRUE(taken && *taken) << argument;
  }
  return shell;
}

struct SoftRenderCase {
  std::vector<std::string> arguments;
  const char* suffix;
};

void expect_soft_view_matches(const char* view_name, std::string_view script, bool reduce_motion) {
  fendrel::testing::use_test_fonts();
  const std::string wallpaper = std::string(TAVROLITH_UI_FIXTURES) + "/wallpaper.png";
  const std::vector<SoftRenderCase> cases = {
      {{}, "light"},
      {{"--dark"}, "dark"},
      {{"--theme", "tavrolith_glass", "--wallpaper", wallpaper}, "glass-light"},
      {{"--theme", "tavrolith_glass", "--dark", "--wallpaper", wallpaper}, "glass-dark"},
  };
  for (const SoftRenderCase& c : cases) {
    const GalleryShell shell = soft_render_shell(c.arguments);
    const GalleryView* view = shell.find_view(view_name);
    ASSERT_NE(view, nullptr);
    ShellRunOptions options;
    options.reduce_motion = reduce_motion;
    if (!script.empty()) {
      base::Result<std::vector<fendrel_base::gallery::ScriptStep>> steps =
          fendrel_base::gallery::parse_script(script);
      ASSERT_TRUE(steps) << steps.error().message;
      options.script = std::move(*steps);
    }
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_UI_REFERENCES, TAVROLITH_UI_RENDER_OUTPUT},
                                               std::string("kit-gallery-") + view_name + "-" + c.suffix);
  }
}

TEST(SoftView, MatchesItsReferencesScrolledBetweenBothEnds) {
  expect_soft_view_matches("soft", "key down down; wait 100", false);
}

TEST(RimsView, MatchesItsReferences) { expect_soft_view_matches("rims", "", false); }

// The outline, the joins and the card rims snap to device pixels at
// fractional and double scales.
TEST(RimsView, MatchesItsReferencesAtScalesOneAndAHalfAndTwo) {
  fendrel::testing::use_test_fonts();
  for (const float scale : {1.5f, 2.0f}) {
    const GalleryShell shell = soft_render_shell({"--dark"});
    const GalleryView* view = shell.find_view("rims");
    ASSERT_NE(view, nullptr);
    ShellRunOptions options;
    options.scale = scale;
    const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_UI_REFERENCES, TAVROLITH_UI_RENDER_OUTPUT},
                                               scale == 2 ? "kit-gallery-rims-dark-scale-2"
                                                          : "kit-gallery-rims-dark-scale-1.5");
  }
}

TEST(MetalView, MatchesItsReferencesAtItsFirstFrame) { expect_soft_view_matches("metal", "", true); }

}  // namespace
}  // namespace tavrolith_ui::gallery
