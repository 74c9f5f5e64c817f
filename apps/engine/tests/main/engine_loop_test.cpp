// The real engine driven over pipes: handshake, refusals, page answers and
// the ways it ends.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/protocol/envelope.h"
#include "support/engine_process.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

using testing::EngineProcess;

// Each test starts an engine process of its own, writes newline-ended JSON commands to its input
// and checks what comes back. Answers taken with next_line are gone from the output that finish
// returns, so an empty end.output after the last expected answer shows that the engine said
// nothing more. Exit status 0 stands for an orderly end, by end of input or by shutdown, and 1 for
// input that is not UTF-8.
class EngineLoopTest : public ::testing::Test {
 protected:
  // HOME and the data folder are the same temp folder, and PATH names only system folders, so
  // agents installed in the developer's home are not found through these variables. The send test
  // relies on this for its failed turn.
  std::vector<std::string> environment() const {
    return {"TAVROLITH_DATA_DIR=" + m_data.path().string(), "HOME=" + m_data.path().string(), "PATH=/usr/bin:/bin"};
  }

  // A missing or undecodable line is recorded as a failure but the test goes on with a default
  // envelope, since gtest's ASSERT macros cannot be used in a function that returns a value.
  // Callers therefore check which event is held before they call std::get, which throws on another
  // one.
  static protocol::Envelope envelope(const std::optional<std::string>& line) {
    EXPECT_TRUE(line) << "no line came";
    auto decoded = protocol::decode_envelope(line.value_or(""));
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().message) << ": " << line.value_or("");
    return decoded.value_or(protocol::Envelope{});
  }

  test::TempFolder m_data;
};

TEST_F(EngineLoopTest, AnswersEveryReconnectWithItsProcessId) {
  EngineProcess engine(environment());
  engine.write("{\"type\":\"reconnect\"}\n");
  std::optional<std::string> first = engine.next_line();
  ASSERT_TRUE(first);
  // The whole line is compared, so key order counts too. A reconnect belongs to no conversation,
  // hence page, thread and turn 0.
  EXPECT_EQ(*first, "{\"chat\":{\"page\":0,\"thread\":0},\"turn\":0,\"event\":{\"type\":\"connection\",\"state\":"
                    "\"connected\",\"error\":null,\"pid\":" +
                        std::to_string(engine.pid()) + "}}");
  // The carriage return before the line feed is whitespace to JSON, so this line must give the
  // very same answer as the first.
  engine.write("{\"type\":\"reconnect\"}\r\n");
  EXPECT_EQ(engine.next_line(), first);
  engine.close_input();
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  EXPECT_EQ(end.output, "");
}

TEST_F(EngineLoopTest, BadLinesAreReportedOnStandardErrorAndTheLoopGoesOn) {
  EngineProcess engine(environment());
  // Five lines: an empty one, an unfinished object, an unknown type, a page number given as a
  // string, and a valid command. The first answer on standard output being the connection shows
  // that the four bad ones gave none there.
  engine.write("\n{\n{\"type\":\"ping\"}\n{\"type\":\"close_page\",\"page\":\"1\"}\n{\"type\":\"reconnect\"}\n");
  auto answer = envelope(engine.next_line());
  EXPECT_TRUE(std::holds_alternative<protocol::event::Connection>(answer.event));
  engine.close_input();
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  EXPECT_EQ(end.output, "") << "nothing but the one answer";
  std::vector<std::string> lines;
  // Only text ended by a line feed is counted: "a\nb\n" gives "a" from 0 to 1 and "b" from 2 to 3,
  // then the search from 4 finds nothing.
  for (std::size_t at = 0, next; (next = end.errors.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(end.errors.substr(at, next - at));
  ASSERT_EQ(lines.size(), 4u) << end.errors;
  // The empty line is not skipped: it is parsed like the others and gives a report of its own.
  EXPECT_EQ(lines[0], "Invalid engine request: EOF while parsing a value at line 1 column 0");
  EXPECT_TRUE(lines[1].starts_with("Invalid engine request: EOF while parsing an object"));
  EXPECT_TRUE(lines[2].starts_with("Invalid engine request: unknown variant `ping`, expected one of `reconnect`"));
  EXPECT_TRUE(lines[3].starts_with("Invalid engine request: invalid type: string \"1\", expected u64"));
}

TEST_F(EngineLoopTest, InputThatIsNotUtf8EndsTheEngine) {
  EngineProcess engine(environment());
  // The valid command comes first and the bad byte sits inside a JSON string of the second line.
  // The input is not closed by the test, and status 1 tells this end from an ordinary end of
  // input.
  engine.write("{\"type\":\"reconnect\"}\n{\"type\":\"x\xff\"}\n");
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 1) << end.errors;
  EXPECT_TRUE(end.errors.ends_with("Tavrolith engine: stream did not contain valid UTF-8\n")) << end.errors;
}

TEST_F(EngineLoopTest, NothingIsReadAfterShutdown) {
  EngineProcess engine(environment());
  // Both commands go in one write, so the reconnect can already be waiting when the shutdown is
  // handled; it must still get no answer.
  engine.write("{\"type\":\"shutdown\"}\n{\"type\":\"reconnect\"}\n");
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  EXPECT_EQ(end.output, "");
  EXPECT_EQ(end.errors, "");
}

TEST_F(EngineLoopTest, StandardInputMayBeARegularFile) {
  std::string path = (m_data.path() / "commands.jsonl").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the engine opens it.
  std::ofstream(path) << "{\"type\":\"reconnect\"}\n{\"type\":\"list_folders\",\"page\":4,\"check\":2}";
  EngineProcess engine(environment(), path.c_str());
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.errors;
  EXPECT_NE(end.output.find("\"connection\""), std::string::npos);
  EXPECT_NE(end.output.find("{\"chat\":{\"page\":4,\"thread\":0},\"turn\":0,\"event\":{\"type\":\"folders_listed\",\"check\":2"),
            std::string::npos)
      << "the last line without a line feed is a command too: " << end.output;
}

// Every send made from this prefix goes to the same chat, page 1 and thread 2, which the steer
// below names as well.
constexpr std::string_view k_send_prefix = "{\"type\":\"send\",\"chat\":{\"page\":1,\"thread\":2},";

// The provider and permission are pasted in unescaped, so pass only plain words without quotes or
// backslashes.
std::string send_line(std::uint64_t turn, std::string_view provider, std::string_view permission) {
  return std::string(k_send_prefix) + "\"turn\":" + std::to_string(turn) + ",\"provider\":\"" + std::string(provider) +
         "\",\"cwd\":\"/tmp\",\"text\":\"hi\",\"options\":{\"permission\":\"" + std::string(permission) + "\"}}\n";
}

TEST_F(EngineLoopTest, SendsAreAdmittedOrRefusedWithADone) {
  EngineProcess engine(environment());
  engine.write(send_line(1, "muse", "dont_ask"));
  auto refused = envelope(engine.next_line());
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(refused.chat, (protocol::ChatId{1, 2}));
  EXPECT_EQ(refused.turn, 1u);
  ASSERT_TRUE(std::holds_alternative<protocol::event::Done>(refused.event));
  EXPECT_EQ(std::get<protocol::event::Done>(refused.event).error,
            "This provider does not support the selected permission profile.");

  // The refused turn may be sent again, here to an agent that is not
  // installed in this home: admitted, it ends with a failed done.
  engine.write(send_line(1, "opencode", "standard"));
  protocol::Envelope admitted = envelope(engine.next_line());
  // Other events of the turn may come before its done, so they are read past, each still checked
  // for turn 1. The assertion on the next line stops the test when no line comes, instead of
  // decoding nothing again and again.
  while (!std::holds_alternative<protocol::event::Done>(admitted.event)) {
    EXPECT_EQ(admitted.turn, 1u);
    std::optional<std::string> next = engine.next_line();
    ASSERT_TRUE(next) << "the admitted turn never ended";
    admitted = envelope(next);
  }
  EXPECT_EQ(admitted.turn, 1u);
  EXPECT_EQ(std::get<protocol::event::Done>(admitted.event).status, protocol::TurnStatus::Failed);

  // A repeated turn is dropped without a reply.
  engine.write(send_line(1, "opencode", "standard"));
  // The steer doubles as a marker: its result being the next line shows that the repeated send
  // before it gave no reply. No turn 9 is running, so the steer itself is refused.
  engine.write("{\"type\":\"steer\",\"chat\":{\"page\":1,\"thread\":2},\"turn\":9,\"request\":5,\"text\":\"x\"}\n");
  auto steer = envelope(engine.next_line());
  ASSERT_TRUE(std::holds_alternative<protocol::event::SteerResult>(steer.event));
  EXPECT_EQ(std::get<protocol::event::SteerResult>(steer.event).request, 5u);
  EXPECT_EQ(std::get<protocol::event::SteerResult>(steer.event).error,
            "The running turn ended before steering. The message is still queued.");
  engine.close_input();
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  EXPECT_EQ(end.output, "");
}

TEST_F(EngineLoopTest, PageCommandsAreAnsweredOnTheirPage) {
  EngineProcess engine(environment());
  engine.write("{\"type\":\"provider_action\",\"page\":7,\"provider\":\"cursor\",\"action\":\"install\"}\n");
  auto action = envelope(engine.next_line());
  EXPECT_EQ(action.chat, (protocol::ChatId{7, 0}));
  EXPECT_EQ(action.turn, 0u);
  ASSERT_TRUE(std::holds_alternative<protocol::event::ProviderActionDone>(action.event));
  EXPECT_EQ(std::get<protocol::event::ProviderActionDone>(action.event).error, "Cursor is set up from its own CLI.");

  engine.write("{\"type\":\"check_providers\",\"page\":7,\"check\":3,\"cwd\":\"/nowhere\"}\n");
  auto checked = envelope(engine.next_line());
  EXPECT_EQ(checked.chat, (protocol::ChatId{7, 0}));
  ASSERT_TRUE(std::holds_alternative<protocol::event::ProvidersChecked>(checked.event));
  EXPECT_EQ(std::get<protocol::event::ProvidersChecked>(checked.event).check, 3u);
  // The count is exact, so a change in the number of providers the engine reports must be made
  // here too.
  EXPECT_EQ(std::get<protocol::event::ProvidersChecked>(checked.event).providers.size(), 9u);

  engine.write("{\"type\":\"list_sessions\",\"page\":7,\"check\":4,\"provider\":\"cursor\",\"cwd\":\"/p\",\"known\":[]}\n");
  auto listed = envelope(engine.next_line());
  ASSERT_TRUE(std::holds_alternative<protocol::event::SessionsListed>(listed.event));
  EXPECT_EQ(std::get<protocol::event::SessionsListed>(listed.event).check, 4u);
  EXPECT_EQ(std::get<protocol::event::SessionsListed>(listed.event).error, "Cursor sessions can't be opened here.");

  // After the page is closed, its checks are no longer answered.
  engine.write("{\"type\":\"close_page\",\"page\":7}\n{\"type\":\"account_code\",\"page\":7,\"code\":\"abc\"}\n");
  engine.close_input();
  auto end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  // Both streams are empty, so the code sent for the closed page is neither answered nor reported
  // as a bad line.
  EXPECT_EQ(end.output, "");
  EXPECT_EQ(end.errors, "");
}

}  // namespace
}  // namespace engine
