// The ACP driver's limit on an unanswered setting request, shrunk, through
// the engine's command loop and real session tasks with the fake ACP agent
// as a real child: the turn fails, the request is withdrawn, and no prompt
// is sent.
#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/providers/acp/driver.h"
#include "session/session_fixture.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;

class AcpLimitsTest : public SessionTest {
 protected:
  AcpLimitsTest() {
    settings().driver = [](const providers::DriverStart& start) -> std::unique_ptr<providers::Driver> {
      providers::acp::Settings shrunk;
      shrunk.limits.setting = 1s;
      return std::make_unique<providers::acp::Acp>(start.provider, start.cwd, start.session, start.pid,
                                                   start.options, std::move(shrunk));
    };
    settings().launch = [this](const server::LaunchRequest& request) -> Result<process::Command> {
      process::Command command;
      command.program = TAVROLITH_FAKE_ACP;
      command.folder = request.cwd;
      command.set_env("TAVROLITH_FAKE_ACP_LOG", log().string());
      return command;
    };
  }

  std::filesystem::path log() const { return file("acp.log"); }

  std::string received() const {
    std::ifstream in(log());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(AcpLimitsTest, AnUnansweredSettingRequestFailsTheTurn) {
  start();
  command::Send send = message(1, "hello", protocol::Provider::Cursor);
  send.options.model = "slow";
  this->send(send);
  std::vector<Envelope> turn = until_done();
  ASSERT_FALSE(turn.empty());
  const event::Done* done = as<event::Done>(turn.back());
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, protocol::TurnStatus::Failed);
  EXPECT_EQ(done->error, "Cursor did not answer its model setting within 1 seconds. Send again to retry.");
  EXPECT_TRUE(runtime::test::eventually([&] {
    return received().find(R"("method":"$/cancel_request","params":{"requestId":3})") != std::string::npos;
  })) << received();
  EXPECT_EQ(received().find("session/prompt"), std::string::npos);
}

}  // namespace
}  // namespace engine::test
