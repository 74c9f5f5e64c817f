// The background views drawn headless against references: an empty window
// in front of a frosted gallery picture in the glass theme and in the dark
// default theme, and the Background block in each of its states.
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

// Builds a new shell for each call, since the arguments are taken when the shell is made, and
// draws one view of it. A failure is thrown with the library's own message: gtest's ASSERT macros
// need a void function, and this one returns the pixmap.
fendrel::headless::Pixmap background_view_drawn(std::string_view view, const std::vector<std::string_view>& arguments,
                                                fendrel::Size<fendrel::Pixels> size) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  options.size = size;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view(view), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(BackgroundViews, TheWallpaperAndEachStateOfTheBlockMatchTheirReferences) {
  fendrel::testing::use_test_fonts();
  // The views point at string literals, which outlive the table; text from a temporary std::string
  // would dangle here.
  struct Case {
    const char* name;
    std::string_view view;
    std::vector<std::string_view> arguments;
    int width, height;
  };
  // "wallpaper-glass" passes no arguments, so it draws whatever look the gallery starts with, and
  // a change of that default shows up in this case.
  const std::vector<Case> cases = {
      {"wallpaper-glass", "wallpaper", {}, 1100, 700},
      {"wallpaper-dark", "wallpaper", {"--theme", "tavrolith", "--dark", "--blur", "60"}, 1100, 700},
      {"background-block-none", "background-block", {"--state", "none"}, 900, 620},
      {"background-block-picture", "background-block", {"--state", "picture"}, 900, 620},
      {"background-block-loading", "background-block", {"--state", "loading", "--dark"}, 900, 620},
      {"background-block-error", "background-block", {"--state", "error"}, 900, 620},
      {"background-block-video-declined", "background-block", {"--state", "video-declined", "--dark"}, 900, 620},
      {"background-block-video", "background-block", {"--state", "video"}, 900, 620},
  };
  for (const Case& c : cases) {
    // Names the case in failures reported from the loop body, which otherwise share the same
    // lines.
    SCOPED_TRACE(c.name);
    const fendrel::headless::Pixmap drawn = background_view_drawn(
        c.view, c.arguments,
        {fendrel::Pixels(static_cast<float>(c.width)), fendrel::Pixels(static_cast<float>(c.height))});
    // Width and height are asked for in logical pixels and must come back as the same count of
    // device pixels: 1100 × 700 gives a 1100 × 700 pixmap. A mismatch ends the whole test, leaving
    // the later cases undrawn.
    ASSERT_EQ(drawn.width(), c.width);
    ASSERT_EQ(drawn.height(), c.height);
    // The case name also picks the reference, so renaming a case means renaming its reference too.
    fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                               c.name);
  }
}

}  // namespace
}  // namespace desktop::gallery
