// The gallery's agent settings page drawn headless on the GPU against its
// references, in each scene, dark and light.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "agent_settings_view.h"
#include "desktop_gallery.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

void expect_page(std::initializer_list<std::string_view> arguments, const std::string& name) {
  SCOPED_TRACE(name);
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  ASSERT_TRUE(shell.has_value()) << shell.error().message;
  ShellRunOptions options;
  options.reduce_motion = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("agent-settings"), options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(AgentSettingsView, EachSceneMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_agent_settings_states) {
    const std::string name = "agent-settings-" + std::string(state);
    expect_page({"--state", state, "--dark"}, name + "-dark");
    expect_page({"--state", state}, name + "-light");
  }
}

}  // namespace
}  // namespace desktop::gallery
