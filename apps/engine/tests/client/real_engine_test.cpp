// A page's turn through the real engine program, with the stand-in for
// Claude Code as the agent.
#include <gtest/gtest.h>

#include "client/client_fixture.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;

// Starts a client on the real engine program with a private home and project folder, subscribes
// one page and sends one message. The page has to report Idle, then Connecting, then Connected
// with a process id, before the turn's events are read up to Done. Leaving the inner block
// destroys the page and then the client, and only after that does the test wait for the thread's
// end mark.
TEST_F(ClientTest, APageTurnRunsThroughTheRealEngineFromSendToDone) {
  ::setenv("HOME", (m_folder / "home").c_str(), 1);
  ::setenv("TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE, 1);
  std::filesystem::create_directories(m_folder / "home");
  std::filesystem::create_directories(m_folder / "project");
  client::ClientOptions options;
  options.engine = TAVROLITH_ENGINE_PROGRAM;
  // The callback captures a copy of m_end, not the fixture; the wait at the end of the test
  // depends on this mark.
  options.on_thread_end = [end = m_end] { end->mark(); };
  {
    client::Client client = client::Client::start(std::move(options));
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    command::Send send = send_command(page.id(), 1, 1);
    send.cwd = m_folder / "project";
    send.text = "hello there";
    ASSERT_TRUE(page.send(send));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    auto connected = next_connection(page);
    ASSERT_EQ(connected.state, EngineState::Connected) << connected.error.value_or("");
    EXPECT_TRUE(connected.pid);

    std::string reply;
    std::optional<event::Done> done;
    while (!done) {
      auto envelope = next(page, 60s);
      ASSERT_TRUE(envelope) << "no done";
      ASSERT_FALSE(std::holds_alternative<event::Connection>(envelope->event)) << "the connection ended";
      EXPECT_EQ(envelope->chat, (protocol::ChatId{page.id(), 1}));
      EXPECT_EQ(envelope->turn, 1u);
      // A Text event extends the reply or replaces it: with append set, "Hel" and then "lo" give
      // "Hello", while without it the new text stands alone.
      if (const auto* text = std::get_if<event::Text>(&envelope->event))
        reply = text->append ? reply + text->text : text->text;
      if (const auto* end = std::get_if<event::Done>(&envelope->event))
        done = *end;
    }
    EXPECT_EQ(done->status, protocol::TurnStatus::Completed) << done->error.value_or("");
    EXPECT_EQ(reply, "Hello");
  }
  ASSERT_TRUE(m_end->wait());
}

}  // namespace
}  // namespace engine::test
