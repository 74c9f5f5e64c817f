// The gallery's "settings" view drawn headless against references: the
// Appearance section in the dark and the light look, beside its side
// column and with its sections inline in a narrow window; the shortcuts
// section with one override, and with a row recording that shows a
// refusal.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap settings_view_drawn(const std::vector<std::string_view>& arguments,
                                              fendrel::Size<fendrel::Pixels> size) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  options.size = size;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("settings"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(SettingsView, EachSectionAndStateMatchesItsReference) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    int width;
  };
  const std::vector<Case> cases = {
      {"settings-appearance-dark", {"--dark"}, 1360},
      {"settings-appearance-light", {}, 1360},
      {"settings-appearance-narrow-dark", {"--dark", "--width", "690"}, 690},
      {"settings-appearance-narrow-light", {"--width", "690"}, 690},
      {"settings-shortcuts-override-dark", {"--dark", "--section", "shortcuts", "--state", "override"}, 1360},
      {"settings-shortcuts-recording-light", {"--section", "shortcuts", "--state", "recording"}, 1360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fendrel::headless::Pixmap drawn =
        settings_view_drawn(c.arguments, {fendrel::Pixels(static_cast<float>(c.width)), fendrel::Pixels(860)});
    ASSERT_EQ(drawn.width(), c.width);
    ASSERT_EQ(drawn.height(), 860);
    fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                               c.name);
  }
}

}  // namespace
}  // namespace desktop::gallery
