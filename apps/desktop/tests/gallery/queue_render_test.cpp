// The gallery's "queue" view drawn headless on the GPU: each state of the
// queue panel, the stash panel, the retry notice and the continue dialog,
// dark and light, against its reference; and the view's own options.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "queue_view.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

GalleryShell queue_shell(std::vector<std::string_view> arguments) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  return std::move(*shell);
}

TEST(QueueView, EachStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_queue_states) {
    for (const bool dark : {true, false}) {
      const std::string name = "queue-" + std::string(state) + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      const GalleryShell shell = dark ? queue_shell({"--state", state}) : queue_shell({"--state", state, "--light"});
      ShellRunOptions options;
      // The dialog slides and fades in: frames go on until it rests.
      fendrel_base::gallery::ScriptStep settle;
      settle.wait = std::chrono::milliseconds(state == "continue-dialog" ? 600 : 20);
      options.script.push_back(settle);
      const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("queue"), options);
      ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
      fendrel::testing::expect_matches_reference(drawn->pixels,
                                                 {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT}, name);
    }
  }
}

TEST(QueueView, TheLiveOptionsAreCheckedTogether) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a message without live", {"--send", "hi"}, "--provider and --send need --live"},
      {"a queue without live", {"--queue", "hi"}, "--queue needs --live"},
      {"an unknown agent", {"--provider", "claud"}, "--provider takes"},
      {"an unknown state", {"--state", "queueing"}, "(\"agent-settings\"), not queueing"},
      {"live with a queue", {"--live", "--send", "a", "--queue", "b", "--queue", "c", "--provider", "claude"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Result<GalleryShell> shell = desktop_gallery_shell_with(c.arguments);
    if (c.error.empty()) {
      EXPECT_TRUE(shell.has_value()) << shell.error().message;
    } else {
      ASSERT_FALSE(shell.has_value());
      EXPECT_NE(shell.error().message.find(c.error), std::string::npos) << shell.error().message;
    }
  }
}

}  // namespace
}  // namespace desktop::gallery
