// The production engine link over the real client and engine program: a
// page's first envelope arrives through its waker, commands go out through
// it, and closing ends it after what it holds.
#include "desktop/ai/engine_link.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;

TEST(ClientLinkTest, PagesWakeDeliverAndEnd) {
  engine::client::ClientOptions options;
  options.engine = std::filesystem::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
  std::shared_ptr<EngineLink> link = client_link(engine::client::Client::start(std::move(options)));
  std::unique_ptr<EnginePage> page = link->subscribe();

  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  page->set_waker([&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  auto next = [&]() -> engine::runtime::TryRecvResult<protocol::Envelope> {
    for (int tries = 0; tries < 200; ++tries) {
      auto got = page->try_recv();
      if (got || got.error() == engine::runtime::RecvFailure::Closed)
        return got;
      std::unique_lock lock(mutex);
      woken.wait_for(lock, std::chrono::milliseconds(50));
    }
    return page->try_recv();
  };
  auto first = next();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<protocol::event::Connection>(first->event));
  EXPECT_EQ(first->chat.page, page->id());
  EXPECT_TRUE(page->send(protocol::command::Reconnect{}).has_value());

  page->close();
  page->close();  // twice is harmless
  EXPECT_FALSE(page->send(protocol::command::Reconnect{}).has_value());
  // Whatever was still queued comes first, then the end.
  engine::runtime::TryRecvResult<protocol::Envelope> last = next();
  while (last)
    last = next();
  EXPECT_EQ(last.error(), engine::runtime::RecvFailure::Closed);
  page->set_waker({});
}

}  // namespace
}  // namespace desktop::ai
