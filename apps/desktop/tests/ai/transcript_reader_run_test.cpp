// The transcript as a screen reader reads it: the real program under a
// private X server and a private accessibility stack, a message typed into
// its composer and sent to the engine tests' fake Claude Code, and Debian's
// pyatspi (through the client script of the screen-reader tests) reading
// the prompt and the settled reply as text, in reading order.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/tool_run.h"

namespace desktop {
namespace {

TEST(TranscriptReaderRun, ThePromptAndTheSettledReplyReadAsTextInOrder) {
  base::Result<fendrel::testing::AtspiSession> stack = fendrel::testing::AtspiSession::start(/*enabled=*/true);
  ASSERT_TRUE(stack) << stack.error().message;
  testing::TempState state;
  testing::SidebarWindowRun run(44);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(
      run, state, TAVROLITH_FAKE_CLAUDE,
      {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}, {"DBUS_SESSION_BUS_ADDRESS", stack->session_address()}}));
  testing::focus_composer(run);
  testing::agent_run_type(run, "Read this back");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "Read this back"); },
                                std::chrono::seconds(60)))
      << "the message reaches the agent\n"
      << run.stop();
  // The fake agent answers every other message with "Hello".
  const fendrel::testing::ToolRun reader = fendrel::testing::run_tool(
      "env -u WAYLAND_DISPLAY DISPLAY=" + run.run().display_name() +
          " DBUS_SESSION_BUS_ADDRESS=" + stack->session_address() +
          " AT_SPI_BUS_ADDRESS=" + stack->accessibility_address(),
      std::string("/usr/bin/python3 ") + TAVROLITH_READER_CLIENT + " transcript 0 'Read this back' Hello");
  EXPECT_EQ(reader.status, 0) << reader.output;
  EXPECT_NE(reader.output.find("PASS"), std::string::npos) << reader.output;
  EXPECT_EQ(run.close(), 0) << run.closed_err();
}

}  // namespace
}  // namespace desktop
