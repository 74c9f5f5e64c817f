// The gallery's views of the agent panel's requests and run states drawn
// headless on the GPU against their references, dark and light: each card
// state of "requests", every mark of "run-states" and the work group of
// "work-steps"; and the options the live view takes.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "requests_views.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

GalleryShell requests_shell(std::initializer_list<std::string_view> arguments) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  return std::move(*shell);
}

void expect_view(const char* view, std::initializer_list<std::string_view> arguments, const std::string& name) {
  SCOPED_TRACE(name);
  const GalleryShell shell = requests_shell(arguments);
  // Loaders and working text hold their first frame, and frames go on until
  // the pictures (a subagent's mascot) have loaded.
  ShellRunOptions options;
  options.reduce_motion = true;
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(400);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view(view), options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(RequestsView, EachCardStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_request_states) {
    const std::string name = "requests-" + std::string(state);
    expect_view("requests", {"--state", state}, name + "-dark");
    expect_view("requests", {"--state", state, "--light"}, name + "-light");
  }
}

TEST(RunStatesView, EveryMarkBarAndTabMarkMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  expect_view("run-states", {}, "run-states-dark");
  expect_view("run-states", {"--light"}, "run-states-light");
}

TEST(WorkStepsView, AWorkGroupMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  expect_view("work-steps", {}, "work-steps-dark");
  expect_view("work-steps", {"--light"}, "work-steps-light");
}

TEST(RequestsView, TheLiveOptionsAreCheckedTogether) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--headless --view requests --send hello", "--provider and --send need --live"},
      {"--headless --view requests --live --provider nobody", "--provider takes \"codex\", \"claude\""},
      {"--headless --view requests --state odd", "\"error\" (\"requests\"), or \"queued\""},
  };
  for (const Case& c : cases) {
    const fendrel::testing::ToolRun run = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace desktop::gallery
