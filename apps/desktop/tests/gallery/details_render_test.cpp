// The gallery's "details" and "line-note" views drawn headless on the GPU:
// the work view, the changes view with an expanded diff and the undo
// confirmation, and a note being written, dark and light, each against its
// reference.
#include <stdexcept>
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

TEST(DetailsView, EachViewMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  struct Case {
    const char* name;
    const char* view;
    std::vector<std::string_view> arguments;
  };
  const std::vector<Case> cases = {
      {"details-work", "details", {"--view", "work"}},
      {"details-changes", "details", {"--view", "changes", "--expanded"}},
      {"line-note", "line-note", {}},
  };
  for (const Case& c : cases) {
    for (const bool dark : {true, false}) {
      const std::string name = std::string(c.name) + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      std::vector<std::string_view> arguments = c.arguments;
      if (!dark)
        arguments.push_back("--light");
      base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
      ASSERT_TRUE(shell.has_value()) << shell.error().message;
      ShellRunOptions options;
      fendrel_base::gallery::ScriptStep settle;
      settle.wait = std::chrono::milliseconds(400);
      options.script.push_back(settle);
      const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view(c.view), options);
      ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
      fendrel::testing::expect_matches_reference(drawn->pixels,
                                                 {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT}, name);
    }
  }
}

TEST(DetailsView, TheViewOptionIsChecked) {
  const base::Result<GalleryShell> shell = desktop_gallery_shell_with({"--view", "diff"});
  ASSERT_FALSE(shell.has_value());
  EXPECT_NE(shell.error().message.find("--view takes \"work\" or \"changes\", not diff"), std::string::npos)
      << shell.error().message;
}

}  // namespace
}  // namespace desktop::gallery
