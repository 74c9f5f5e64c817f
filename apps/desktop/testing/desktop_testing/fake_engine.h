// An engine for panel tests: pages that record every command sent through
// them and take envelopes that the test pushes, with the same waking and
// ending rules as the client's pages. Thread-safe, so a test may push from
// another thread. GoogleTest-free.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/ai/engine_link.h"

namespace desktop::testing {

class FakeEngine final : public ai::EngineLink, public std::enable_shared_from_this<FakeEngine> {
 public:
  // One command as a page sent it.
  struct Sent {
    std::uint64_t page = 0;
    engine::protocol::Command command;
  };

  static std::shared_ptr<FakeEngine> make();

  // A new page; its first envelope is the current connection event, as with
  // the real client. Pages are numbered from 1.
  std::unique_ptr<ai::EnginePage> subscribe() override;

  // Queues an envelope on a page (its chat's page number is set to `page`)
  // and wakes the page. Ignored for a closed or unknown page.
  void push(std::uint64_t page, engine::protocol::Envelope envelope);
  // Queues an event for one thread and turn of a page.
  void push_event(std::uint64_t page, std::uint64_t thread, std::uint64_t turn, engine::protocol::Event event);
  // Ends a page: what is queued can still be taken, then it reports Closed.
  void close_page(std::uint64_t page);
  // Records a connection state and queues it on every open page.
  void broadcast(engine::protocol::event::Connection connection);

  // Makes the next sends of every page fail with `error`; none lets them pass.
  void fail_sends(std::optional<std::string> error);

  std::vector<Sent> sent() const;
  // The sent commands of one page, in order.
  std::vector<engine::protocol::Command> sent_by(std::uint64_t page) const;
  void clear_sent();
  // Pages subscribed so far, and whether one is still open (not closed by the
  // engine nor by its owner, and not dropped).
  std::uint64_t pages() const;
  bool is_open(std::uint64_t page) const;
  std::size_t queued(std::uint64_t page) const;

  struct PageState {
    std::deque<engine::protocol::Envelope> queue;
    std::function<void()> waker;
    bool closed = false;
    bool dropped = false;
  };

 private:
  friend class FakePage;
  FakeEngine() = default;

  // Runs a page's waker outside the lock.
  void wake(std::uint64_t page, std::unique_lock<std::mutex>& lock);

  mutable std::mutex m_mutex;
  std::map<std::uint64_t, PageState> m_pages;
  std::vector<Sent> m_sent;
  std::uint64_t m_next_page = 1;
  engine::protocol::event::Connection m_connection{};
  std::optional<std::string> m_send_error;
};

}  // namespace desktop::testing
