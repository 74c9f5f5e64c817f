// The engine program against hostile input: paths that hold a NUL character,
// a byte that is not UTF-8 after lines already answered, and control
// characters in a line that is not a command. Run as the real program.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/json/writer.h"
#include "base/result.h"
#include "base/system.h"
#include "engine/accounts/accounts.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "support/engine_process.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using protocol::event::Done;

// `text` as a JSON string, a NUL written as the escape \u0000.
std::string json_text(std::string_view text) {
  std::string out;
  json::append_escaped(out, text);
  return out;
}

// One turn of the fake agent as Claude Code, sent with `cwd`, `attachments`
// (a JSON array) and `account` (a JSON value); the fake agent marks a file as
// soon as it starts and then hangs, so a turn that gets as far as the agent
// never ends on its own.
struct Turn {
  std::string cwd;
  std::string attachments = "[]";
  std::string account = "null";
};

class HostilePaths : public ::testing::Test {
 protected:
  HostilePaths() {
    MUST(system::create_directories(m_temp / "home"));
    MUST(system::create_directories(project()));
    MUST(system::create_directories(m_temp / "account"));
    std::ofstream(project() / "notes.txt") << "notes\n";
    std::ofstream(script()) << "mark " << started().native() << "\nhang\n";
  }

  fs::path project() const { return m_temp / "project"; }
  fs::path account() const { return m_temp / "account"; }
  fs::path script() const { return m_temp / "script"; }
  fs::path started() const { return m_temp / "agent-started"; }

  // The `done` of the turn, or nothing when the turn reaches the agent.
  std::optional<Done> run(const Turn& turn) {
    std::error_code ignored;
    fs::remove(started(), ignored);
    testing::EngineProcess engine(testing::engine_environment(m_temp.path(), TAVROLITH_FAKE_AGENT, script()));
    engine.write(R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"claude","cwd":)" +
                 json_text(turn.cwd) + R"(,"text":"hello","attachments":)" + turn.attachments +
                 R"(,"options":{"model":null,"effort":null,"permission":"standard","mode":"agent","tier":null,)"
                 R"("account":)" + turn.account + "}}\n");
    // Until the turn is done or its agent has started (and hangs: the end of
    // input then ends the engine).
    std::optional<Done> done;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && !agent_started() && std::chrono::steady_clock::now() < give_up) {
      std::optional<std::string> line = engine.next_line(std::chrono::milliseconds(20));
      if (!line)
        continue;
      auto envelope = protocol::decode_envelope(*line);
      EXPECT_TRUE(envelope) << *line;
      if (envelope && std::holds_alternative<Done>(envelope->event))
        done = std::get<Done>(envelope->event);
    }
    engine.close_input();
    testing::EngineProcess::End end = engine.finish();
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status << "\n" << end.errors;
    return done;
  }

  bool agent_started() const { return fs::exists(started()); }

  test::TempFolder m_temp;
};

std::string attachment(const std::string& path) {
  return R"([{"name":"notes.txt","path":)" + json_text(path) + R"(,"kind":"file","content":null,"lines":null}])";
}

TEST_F(HostilePaths, AFolderHoldingANulNamesNoFolder) {
  // Control: the same turn in the folder itself reaches the agent.
  run(Turn{.cwd = project().native()});
  EXPECT_TRUE(agent_started()) << "the fake agent marks its start";

  std::string cwd = project().native() + std::string(1, '\0') + "/../../etc";
  std::optional<Done> done = run(Turn{.cwd = cwd});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, protocol::TurnStatus::Failed);
  EXPECT_EQ(done->error, "The conversation's working folder is unavailable: " + cwd +
                             ". Restore it before continuing; no other folder was used.");
  EXPECT_FALSE(agent_started()) << "no agent runs in the folder before the NUL";
}

TEST_F(HostilePaths, AnAttachmentPathHoldingANulFailsAsAMissingOne) {
  std::string nul = (project() / "notes.txt").native() + std::string(1, '\0') + "junk";
  std::optional<Done> missing = run(Turn{.cwd = project().native(), .attachments = attachment((project() / "gone.txt").native())});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(agent_started());
  std::optional<Done> held = run(Turn{.cwd = project().native(), .attachments = attachment(nul)});
  ASSERT_TRUE(held);
  EXPECT_FALSE(agent_started());
  EXPECT_EQ(held->status, protocol::TurnStatus::Failed);
  EXPECT_EQ(held->error, "Attachment unavailable: notes.txt. Remove it and attach it again.");
  EXPECT_EQ(*held, *missing);
}

TEST_F(HostilePaths, AnAccountFolderHoldingANulFailsAsAMissingOne) {
  std::string nul = account().native() + std::string(1, '\0') + "x";
  std::optional<Done> missing = run(Turn{.cwd = project().native(), .account = json_text((m_temp / "gone").native())});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(agent_started());
  std::optional<Done> held = run(Turn{.cwd = project().native(), .account = json_text(nul)});
  ASSERT_TRUE(held);
  EXPECT_FALSE(agent_started());
  EXPECT_EQ(held->status, protocol::TurnStatus::Failed);
  EXPECT_EQ(held->error, accounts::k_missing_account_folder);
  EXPECT_EQ(*held, *missing);
}

// The engine's lines on standard output and error after `input` at once.
testing::EngineProcess::End run_input(std::string_view input) {
  test::TempFolder temp;
  MUST(system::create_directories(temp / "home"));
  std::vector<std::string> environment = testing::engine_environment(temp.path(), TAVROLITH_FAKE_AGENT, temp / "no-script");
  // A folder listing asks Codex too: none here, whatever the machine has.
  environment.push_back("TAVROLITH_CODEX=" + (temp / "no-codex").string());
  testing::EngineProcess engine(environment);
  engine.write(input);
  engine.close_input();
  return engine.finish();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(HostileInput, AnswersMadeBeforeInvalidUtf8AreWrittenEveryRun) {
  // Before, most runs lost one or both answers: the engine left at once.
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    testing::EngineProcess::End end =
        run_input("{\"type\":\"reconnect\"}\n{\"type\":\"list_folders\",\"page\":4,\"check\":9}\n\xff\n");
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 1) << end.status;
    std::vector<std::string> output = lines_of(end.output);
    ASSERT_EQ(output.size(), 2u) << end.output;
    EXPECT_NE(output[0].find(R"("type":"connection")"), std::string::npos) << output[0];
    EXPECT_EQ(output[1], R"({"chat":{"page":4,"thread":0},"turn":0,"event":{"type":"folders_listed","check":9,"folders":[]}})");
    EXPECT_EQ(end.errors, "Tavrolith engine: stream did not contain valid UTF-8\n");
  }
}

TEST(HostileInput, EveryBadLineGivesExactlyOneLineOfReport) {
  struct Case {
    std::string_view line;
    std::string_view report;
    const char* why;
  };
  const Case cases[] = {
      {R"({"type":"\u001b[31mred\nline"})",
       "Invalid engine request: unknown variant `\\u001b[31mred\\nline`, expected one of",
       "an escaped newline and a terminal escape in a command's type"},
      {R"({"type":"send","chat":{"page":1,"thread":"\r\u0007\u009b"}})",
       "Invalid engine request: invalid type: string \"\\r\\u0007\\u009b\", expected u64",
       "a carriage return, a bell and a C1 control in a mistyped field"},
      {"{\"type\":\"reconnect\"\x7f}", "Invalid engine request: ", "a raw DEL byte in the line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::EngineProcess::End end = run_input(std::string(c.line) + "\n{\"type\":\"reconnect\"}\n");
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
    std::vector<std::string> errors = lines_of(end.errors);
    ASSERT_EQ(errors.size(), 1u) << end.errors;
    EXPECT_TRUE(errors[0].starts_with(c.report)) << errors[0];
    for (char byte : errors[0]) {
      auto value = static_cast<unsigned char>(byte);
      EXPECT_TRUE(value >= 0x20 && value != 0x7f) << "a raw control byte " << int(value) << " in " << errors[0];
    }
    EXPECT_EQ(lines_of(end.output).size(), 1u) << "the next command is answered: " << end.output;
  }
}

}  // namespace
}  // namespace engine
