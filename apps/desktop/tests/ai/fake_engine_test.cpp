// The fake engine that panel tests drive: its pages behave like the
// client's (first envelope, waking, draining before the end) and it records
// what they send.
#include "desktop_testing/fake_engine.h"

#include <gtest/gtest.h>

namespace desktop::testing {
namespace {

namespace protocol = engine::protocol;

protocol::Event fake_engine_text(std::string id, std::string text) {
  return protocol::event::Text{std::move(id), std::move(text), true};
}

TEST(FakeEngineTest, PagesQueueWakeAndDrainBeforeTheEnd) {
  auto engine = FakeEngine::make();
  auto page = engine->subscribe();
  EXPECT_EQ(page->id(), 1u);
  int wakes = 0;
  page->set_waker([&] { ++wakes; });

  auto first = page->try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<protocol::event::Connection>(first->event));
  EXPECT_EQ(page->try_recv().error(), engine::runtime::RecvFailure::Empty);

  engine->push_event(1, 4, 2, fake_engine_text("m", "hi"));
  engine->push_event(9, 4, 2, fake_engine_text("m", "lost"));  // no such page
  EXPECT_EQ(wakes, 1);
  engine->close_page(1);
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(engine->is_open(1));
  auto text = page->try_recv();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->chat, (protocol::ChatId{1, 4}));
  EXPECT_EQ(text->turn, 2u);
  EXPECT_EQ(page->try_recv().error(), engine::runtime::RecvFailure::Closed);
  // A closed page takes no more envelopes and refuses commands.
  engine->push_event(1, 4, 2, fake_engine_text("m", "late"));
  EXPECT_EQ(page->try_recv().error(), engine::runtime::RecvFailure::Closed);
  EXPECT_FALSE(page->send(protocol::command::Reconnect{}).has_value());
}

TEST(FakeEngineTest, RecordsCommandsByPageAndBroadcastsConnections) {
  auto engine = FakeEngine::make();
  auto a = engine->subscribe();
  auto b = engine->subscribe();
  ASSERT_TRUE(a->send(protocol::command::Reconnect{}).has_value());
  ASSERT_TRUE(b->send(protocol::command::Reconnect{}).has_value());
  ASSERT_TRUE(b->send(protocol::command::Reconnect{}).has_value());
  EXPECT_EQ(engine->sent().size(), 3u);
  EXPECT_EQ(engine->sent_by(1).size(), 1u);
  EXPECT_EQ(engine->sent_by(2).size(), 2u);
  engine->fail_sends("The local engine connection is closed.");
  auto refused = a->send(protocol::command::Reconnect{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "The local engine connection is closed.");
  engine->fail_sends(std::nullopt);

  b.reset();
  EXPECT_FALSE(engine->is_open(2));
  engine->broadcast({protocol::EngineState::Disconnected, "gone", std::nullopt});
  EXPECT_EQ(engine->queued(1), 2u);  // the first connection event and the broadcast
  (void)a->try_recv();
  auto state = a->try_recv();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(std::get<protocol::event::Connection>(state->event).state, protocol::EngineState::Disconnected);
  // A page subscribed later starts with the current state.
  auto c = engine->subscribe();
  EXPECT_EQ(std::get<protocol::event::Connection>(c->try_recv()->event).state, protocol::EngineState::Disconnected);
}

}  // namespace
}  // namespace desktop::testing
