// The "theme-switch" view drawn headless on the GPU, light and dark, against
// its references; --theme choosing the mode before the first frame; a click
// on the toggle repainting the whole window in the other mode; and the
// toggle's accessibility label.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// The shell with --theme `word` taken as the command line gives it.
GalleryShell theme_switch_shell(std::string_view word) {
  GalleryShell shell = component_gallery_shell();
  // The word reaches the parser through a callback, which stands in for reading the next argument
  // of a command line.
  const base::Result<bool> taken =
      shell.parse_option("--theme", [&]() -> base::Result<std::string_view> { return word; });
  // Fails both on a parse error and on a result of false. EXPECT, not ASSERT, because a function
  // that returns a value cannot use ASSERT.
  EXPECT_TRUE(taken && *taken) << word;
  return shell;
}

base::Result<HeadlessRunResult> theme_switch_draw(const GalleryShell& shell, ShellRunOptions options = {}) {
  const GalleryView* view = shell.find_view("theme-switch");
  // A missing view becomes an error result, so the caller's ASSERT_TRUE(drawn) reports it by
  // message and no null pointer is dereferenced.
  if (view == nullptr)
    return base::failure("no theme-switch view");
  return run_shell_headless(shell, *view, options);
}

TEST(ThemeSwitchView, MatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const char* mode : {"light", "dark"}) {
    const base::Result<HeadlessRunResult> drawn = theme_switch_draw(theme_switch_shell(mode));
    ASSERT_TRUE(drawn) << drawn.error().message;
    // The mode completes the reference's name: "dark" gives gallery-theme-switch-dark.
    fendrel::testing::expect_matches_reference(drawn->pixels,
                                               {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                               std::string("gallery-theme-switch-") + mode);
  }
}

TEST(ThemeSwitchView, AClickOnTheToggleRepaintsEverythingDark) {
  fendrel::testing::use_test_fonts();
  ShellRunOptions options;
  options.script = *fendrel_base::gallery::parse_script("click 64,31");
  // No --theme is passed here, so the test counts on the view starting light: one click from dark
  // would end on the light picture.
  const base::Result<HeadlessRunResult> clicked = theme_switch_draw(component_gallery_shell(), options);
  ASSERT_TRUE(clicked) << clicked.error().message;
  // The same reference as the dark run above, so a click must end on the picture that --theme dark
  // gives from the start. Any part left in light colours counts as a difference.
  fendrel::testing::expect_matches_reference(clicked->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-theme-switch-dark");
}

TEST(ThemeSwitchView, TheToggleSaysWhatItSwitchesTo) {
  fendrel::testing::use_test_fonts();
  for (const auto& [mode, label] : {std::pair{"light", "Switch to the dark theme"},
                                    std::pair{"dark", "Switch to the light theme"}}) {
    ShellRunOptions options;
    options.a11y = true;
    const base::Result<HeadlessRunResult> drawn = theme_switch_draw(theme_switch_shell(mode), options);
    ASSERT_TRUE(drawn) << drawn.error().message;
    bool found = false;
    // One matching button is enough; other nodes and other labels are passed over.
    for (const auto& [id, node] : drawn->a11y->nodes)
      if (node.role == fendrel::A11yRole::Button && node.label && *node.label == label)
        found = true;
    EXPECT_TRUE(found) << mode << ": a button named \"" << label << "\"";
  }
}

}  // namespace
}  // namespace fendrel_component::gallery
