// The gallery's "notices" view drawn headless against its references: the
// crash notice with its button, the hang notice, a thread's attention
// notice, and the close prompts about unsaved chats and unsaved files,
// light and dark; and a state the view does not know is refused by name.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "notices_view.h"

namespace desktop::gallery::notices_render_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap draw_notices(const std::vector<std::string>& arguments) {
  const base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  // The notice takes its place at once rather than sliding in.
  options.reduce_motion = true;
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(50);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("notices"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(NoticesView, EachStateMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_notices_states) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(state) + (dark ? " dark" : " light"));
      std::vector<std::string> arguments{"--state", std::string(state)};
      if (dark)
        arguments.emplace_back("--dark");
      fendrel::testing::expect_matches_reference(draw_notices(arguments),
                                                 {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                                 "notices-" + std::string(state) + (dark ? "-dark" : "-light"));
    }
  }
}

TEST(NoticesView, AnUnknownStateIsRefusedWithTheViewsStates) {
  const base::Result<GalleryShell> shell = desktop_gallery_shell_with({"--state", "crashed"});
  ASSERT_FALSE(shell);
  EXPECT_NE(shell.error().message.find("\"close-prompt-files\" (\"notices\")"), std::string::npos)
      << shell.error().message;
  EXPECT_NE(shell.error().message.find("not crashed"), std::string::npos) << shell.error().message;
}

}  // namespace desktop::gallery::notices_render_tests
