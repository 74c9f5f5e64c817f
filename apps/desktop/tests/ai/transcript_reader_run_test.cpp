// The transcript as a screen reader reads it: the real program under a
// private X server and a private accessibility stack, a message typed into
// its composer and sent to the engine tests' fake Claude Code, and Debian's
// pyatspi (through the client script of the screen-reader tests) reading
// the prompt and the settled reply as text, in reading order, and a deeply
// nested reply as the items it shows.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop_testing/hostile_replies.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/tool_run.h"

namespace desktop {
namespace {

// The program on a private accessibility stack, with one message sent to
// the fake agent and answered; then one case of the reader's client.
class TranscriptReaderRun : public ::testing::Test {
 protected:
  // `reply`, when given, is what the agent answers to the prompt "REPLY".
  void start(const std::string& prompt = "Read this back", const std::string& reply = "") {
    base::Result<fendrel::testing::AtspiSession> started = fendrel::testing::AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    stack.emplace(std::move(*started));
    prompts = state.root() / "prompts.jsonl";
    const std::filesystem::path answer = state.root() / "reply.md";
    testing::write_bytes(answer, reply);
    ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                         {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
                                          {"TAVROLITH_FAKE_CLAUDE_REPLY", answer.string()},
                                          {"DBUS_SESSION_BUS_ADDRESS", stack->session_address()}}));
    testing::focus_composer(run);
    testing::agent_run_type(run, prompt);
    run.press("Return");
    ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, prompt); },
                                  std::chrono::seconds(60)))
        << "the message reaches the agent\n"
        << run.stop();
  }

  void read_case(const std::string& arguments) {
    const fendrel::testing::ToolRun reader = fendrel::testing::run_tool(
        "env -u WAYLAND_DISPLAY DISPLAY=" + run.run().display_name() +
            " DBUS_SESSION_BUS_ADDRESS=" + stack->session_address() +
            " AT_SPI_BUS_ADDRESS=" + stack->accessibility_address(),
        std::string("/usr/bin/python3 ") + TAVROLITH_READER_CLIENT + " " + arguments);
    EXPECT_EQ(reader.status, 0) << reader.output;
    EXPECT_NE(reader.output.find("PASS"), std::string::npos) << reader.output;
    EXPECT_EQ(run.close(), 0) << run.closed_err();
  }

  std::optional<fendrel::testing::AtspiSession> stack;
  testing::TempState state;
  testing::SidebarWindowRun run{44};
  std::filesystem::path prompts;
};

TEST_F(TranscriptReaderRun, ThePromptAndTheSettledReplyReadAsTextInOrder) {
  start();
  // The fake agent answers every other message with "Hello".
  read_case("transcript 0 'Read this back' Hello");
}

// A thread with messages lays its composer out on one row for a short
// draft and stacked for a long one; the reader's composer stays one object.
TEST_F(TranscriptReaderRun, TheComposerStaysOneObjectAcrossItsLayouts) {
  start();
  read_case("composer-layouts 0");
}

// A reply reads in lines as it is drawn: inline code within its sentence,
// a list item after its bullet; its header reads the model's name as shown,
// each character where it stands, with the agent as its description; every
// button of the page has a name.
TEST_F(TranscriptReaderRun, AReplyReadsInTheLinesItIsDrawnIn) {
  start("REPLY", "Use the `code` here.\n\n- item one\n- item two\n");
  read_case("reply-lines 0");
}

// A reply nested 10,000 lists and quotes deep over 10,000 items reads as
// the items drawn where the view shows it, its end.
TEST_F(TranscriptReaderRun, ADeeplyNestedReplyReadsAsTheItemsItShows) {
  start("REPLY", testing::deeply_nested_reply());
  read_case("reply-holds 0 'item 9990:' 'item 9998:'");
}

// Tab from the conversation reaches the current message's buttons, which a
// reader hears as push buttons named for what they do; Enter on "Copy
// message" copies it.
TEST_F(TranscriptReaderRun, TheCurrentMessagesButtonsAreReachedByTabFromTheConversation) {
  start();
  read_case("message-buttons 0 'Read this back' Hello");
}

// The context meter's card, opened by its button, has the focus under its
// name.
TEST_F(TranscriptReaderRun, TheContextCardTakesTheFocusUnderItsName) {
  start();
  read_case("context-card 0");
}

// The context meter's card, opened from the keys, gives the focus back to
// the meter when Escape closes it.
TEST_F(TranscriptReaderRun, EscapeOnTheContextCardGivesTheFocusBackToTheMeter) {
  start();
  read_case("context-focus-back 0");
}

// Behind another window (under a window manager), the reader's press on the
// context meter opens its card in the place of "Attachments and actions";
// back in front, Escape closes it. The menu of "Attachments and actions"
// closes only the pickers: pressed while the card is open, it opens beside
// it.
TEST_F(TranscriptReaderRun, PopoversOpenedByAReaderCloseTheMenusTheirOpenersName) {
  run.managed();
  start();
  read_case("popovers-apart " + std::to_string(run.window()));
}

// The conversation says it has as many items as it shows messages, each
// told who wrote it ("You", the agent by its name) in its place among them.
TEST_F(TranscriptReaderRun, EachMessageIsAnItemOfTheConversationWithItsAuthor) {
  start();
  read_case("conversation-items 0 'Read this back' Hello 'Claude Code'");
}

// A reply's inline link reads in place in the reply's text, named through
// Hypertext with its place and its own node, which a reader presses.
TEST_F(TranscriptReaderRun, AReplysLinkReadsInPlaceAndIsNamedAsItsLink) {
  start("REPLY", "Read the [docs](https://example.com/docs) file.\n");
  read_case("reply-link 0 'Read the docs file.' docs");
}

}  // namespace
}  // namespace desktop
