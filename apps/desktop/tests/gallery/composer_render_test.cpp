// The gallery's "composer" view drawn headless against its references,
// dark and light: idle, a running turn with two queued, the error card,
// the slash menu, a queued message being edited and the task list.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "composer_view.h"
#include "desktop_gallery.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

void composer_expect_view(std::initializer_list<std::string_view> arguments, const std::string& name) {
  SCOPED_TRACE(name);
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  ASSERT_TRUE(shell) << shell.error().message;
  ShellRunOptions options;
  options.reduce_motion = true;
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(200);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("composer"), options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(ComposerView, EachStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_composer_states) {
    const std::string name = "composer-" + std::string(state);
    composer_expect_view({"--state", state}, name + "-dark");
    composer_expect_view({"--state", state, "--light"}, name + "-light");
  }
}

}  // namespace
}  // namespace desktop::gallery
