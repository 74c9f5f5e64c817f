// The gallery's "queue" view drawn headless on the GPU: each state of the
// queue panel, the stash panel, the retry notice and the continue dialog,
// dark and light, against its reference; and the view's own options.
#include <string>
#include <string_view>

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

GalleryShell queue_shell(std::initializer_list<std::string_view> arguments) {
  GalleryShell shell = desktop_gallery_shell();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string_view argument = *it;
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      ++it;
      return *it;
    });
    EXPECT_TRUE(taken && *taken) << argument;
  }
  return shell;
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
      {"a message without live", {"--send", "hi"}, "--queue need --live"},
      {"a queue without live", {"--queue", "hi"}, "--queue need --live"},
      {"an unknown agent", {"--provider", "claud"}, "--provider takes"},
      {"an unknown state", {"--state", "queueing"}, "the view \"queue\" takes"},
      {"live with a queue", {"--live", "--send", "a", "--queue", "b", "--queue", "c", "--provider", "claude"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GalleryShell shell = desktop_gallery_shell();
    std::optional<std::string> error;
    for (std::size_t i = 0; i < c.arguments.size() && !error; ++i) {
      const base::Result<bool> taken =
          shell.parse_option(c.arguments[i], [&]() -> base::Result<std::string_view> { return c.arguments[++i]; });
      if (!taken)
        error = taken.error().message;
    }
    if (!error) {
      const base::Result<void> checked = shell.check_options();
      if (!checked)
        error = checked.error().message;
    }
    if (c.error.empty()) {
      EXPECT_FALSE(error.has_value()) << *error;
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
  }
}

}  // namespace
}  // namespace desktop::gallery
