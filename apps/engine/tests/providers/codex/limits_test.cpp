// The 30-second limit of a Codex turn/start, shrunk, through the engine's
// command loop and real session tasks with the fake Codex as a real child:
// the unanswered turn fails, its late start is interrupted, and the chat
// goes on.
#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/providers/codex/driver.h"
#include "session/session_fixture.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;

class CodexLimitsTest : public SessionTest {
 protected:
  CodexLimitsTest() {
    settings().driver = [](const providers::DriverStart& start) -> std::unique_ptr<providers::Driver> {
      return std::make_unique<providers::codex::Codex>(start.cwd, start.session, start.pid, start.options,
                                                       providers::codex::Codex::Now{}, 300ms);
    };
    settings().launch = [this](const server::LaunchRequest& request) -> Result<process::Command> {
      process::Command command;
      command.program = TAVROLITH_FAKE_CODEX;
      command.folder = request.cwd;
      command.set_env("TAVROLITH_FAKE_CODEX_LOG", log().string());
      return command;
    };
  }

  std::filesystem::path log() const { return file("codex.log"); }

  std::string received() const {
    std::ifstream in(log());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(CodexLimitsTest, AnUnansweredTurnStartFailsAndItsLateTurnIsInterrupted) {
  start();
  send(message(1, "SILENT 1200"));
  std::vector<Envelope> first = until_done();
  ASSERT_FALSE(first.empty());
  const event::Done* done = as<event::Done>(first.back());
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, protocol::TurnStatus::Failed);
  EXPECT_EQ(done->error, "Codex did not start the turn within 30 seconds. Send again to retry.");

  // Codex starts the turn late: the driver interrupts it without a word to
  // the desktop.
  EXPECT_TRUE(runtime::test::eventually([&] {
    return received().find(R"("method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"turn-1"})") !=
           std::string::npos;
  })) << received();
  for (const Envelope& e : drain_for(200ms))
    EXPECT_FALSE(as<event::TurnId>(e) || as<event::Done>(e)) << describe({e});

  // The chat goes on with the same agent.
  send(message(2, "hello"));
  std::vector<Envelope> second = until_done();
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(as<event::Done>(second.back()));
  EXPECT_EQ(as<event::Done>(second.back())->status, protocol::TurnStatus::Completed);
  std::string lines = received();
  EXPECT_EQ(lines.find(R"("method":"initialize")"), lines.rfind(R"("method":"initialize")")) << "one agent served both";
}

}  // namespace
}  // namespace engine::test
