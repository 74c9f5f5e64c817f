// The gallery's "desktop" view drawn headless: each mode's empty state with
// a tab and without one, the settings page's container, a narrow and a
// compact window, in the dark and the light look, against references.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/test_shell.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap desktop_view_drawn(std::string_view state, bool dark, fendrel::Size<fendrel::Pixels> size,
                                             std::string_view theme = "tavrolith") {
  GalleryShell shell = desktop_gallery_shell();
  std::vector<std::string_view> arguments = {"--state", state, "--theme", theme};
  if (dark)
    arguments.push_back("--dark");
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const base::Result<bool> taken = shell.parse_option(*it, [&]() -> base::Result<std::string_view> {
      ++it;
      return *it;
    });
    EXPECT_TRUE(taken && *taken) << *it;
  }
  ShellRunOptions options;
  options.size = size;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("desktop"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(DesktopView, EachStateMatchesItsReference) {
  fendrel::testing::use_test_fonts();
  // The empty terminals page names the login shell.
  ASSERT_TRUE(testing::use_test_shell());
  struct Case {
    const char* state;
    bool dark;
    int width;
    int height;
  };
  const Case cases[] = {
      {"empty", true, 1360, 860},    {"empty", false, 1360, 860},   {"ai", true, 1360, 860},
      {"files", true, 1360, 860},    {"terminal", true, 1360, 860}, {"git", true, 1360, 860},
      {"ai-settings", true, 1360, 860}, {"files", false, 1360, 860}, {"settings", true, 1360, 860},
      {"settings", false, 1360, 860}, {"narrow", true, 690, 860},   {"compact", true, 1360, 430},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("desktop-") + c.state + (c.dark ? "-dark" : "-light");
    SCOPED_TRACE(name);
    const fendrel::headless::Pixmap drawn =
        desktop_view_drawn(c.state, c.dark, {fendrel::Pixels(static_cast<float>(c.width)), fendrel::Pixels(static_cast<float>(c.height))});
    ASSERT_EQ(drawn.width(), c.width);
    ASSERT_EQ(drawn.height(), c.height);
    fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                               name);
  }
}

// The presets that fix their own appearance have no light and dark switch:
// the rail's foot shows the settings button after the spacer directly.
TEST(DesktopView, TheRailHasNoThemeSwitchForAFixedAppearancePreset) {
  fendrel::testing::use_test_fonts();
  const fendrel::Size<fendrel::Pixels> size{fendrel::Pixels(1360), fendrel::Pixels(860)};
  auto switch_drawn = [](const fendrel::headless::Pixmap& picture) {
    const auto spacer = picture.pixel(1328, 700);
    int differing = 0;
    for (int y = 764; y < 792; ++y)
      for (int x = 1314; x < 1342; ++x) {
        const auto pixel = picture.pixel(x, y);
        differing += pixel[0] != spacer[0] || pixel[1] != spacer[1] || pixel[2] != spacer[2];
      }
    return differing > 10;
  };
  EXPECT_TRUE(switch_drawn(desktop_view_drawn("files", true, size))) << "the built-in preset has the switch";
  EXPECT_FALSE(switch_drawn(desktop_view_drawn("files", true, size, "cocoa"))) << "cocoa has none";
}

}  // namespace
}  // namespace desktop::gallery
