// The gallery's "agent" view drawn headless against its references: the
// thread list, an archived thread, the worktree card, the sign-in card, the
// past-chats offer, the engine notice, the image viewer and the outline,
// light and dark.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "agent_view.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery::layout_render_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap draw_agent(const std::vector<std::string>& arguments) {
  const base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  options.reduce_motion = true;
  // The viewer's picture is read on a worker.
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(200);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("agent"), options);
  ai::thread_view::set_clock(nullptr);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(AgentView, EachStateMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_agent_states) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(state) + (dark ? " dark" : " light"));
      std::vector<std::string> arguments{"--state", std::string(state)};
      if (dark)
        arguments.emplace_back("--dark");
      fendrel::testing::expect_matches_reference(draw_agent(arguments),
                                                 {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                                 "agent-" + std::string(state) + (dark ? "-dark" : "-light"));
    }
  }
}

}  // namespace desktop::gallery::layout_render_tests
