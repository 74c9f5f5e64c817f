/*
 * Stands in for the engine in tests: it hands out pages, records the commands they send and queues
 * the envelopes a test pushes at them. The state of each page lives in the engine's map under its
 * number, and a page object holds just that number and a shared pointer that keeps the engine
 * alive. One mutex guards all of it, so test and panel may run on different threads. Pushing or
 * closing changes the state first and then runs the page's waker, after which the panel drains the
 * queue with try_recv.
 */
#include "desktop_testing/fake_engine.h"

#include <utility>

namespace desktop::testing {

namespace protocol = engine::protocol;

class FakePage final : public ai::EnginePage {
 public:
  FakePage(std::shared_ptr<FakeEngine> engine, std::uint64_t id) : m_engine(std::move(engine)), m_id(id) {}
  // The map entry outlives the page, so is_open and queued still answer for its number; clearing
  // the queue makes queued report 0, and later pushes are ignored because closed is set.
  ~FakePage() override {
    std::lock_guard lock(m_engine->m_mutex);
    auto& state = m_engine->m_pages[m_id];
    state.closed = true;
    state.dropped = true;
    state.waker = {};
    state.queue.clear();
  }

  std::uint64_t id() const override { return m_id; }

  base::Result<void> send(protocol::Command command) override {
    std::lock_guard lock(m_engine->m_mutex);
    // Checked before the injected error, so a closed page reports its closing even while
    // fail_sends is in force. A command refused by either check is not recorded.
    if (m_engine->m_pages[m_id].closed)
      return base::failure("This project has been closed.");
    if (m_engine->m_send_error)
      return base::failure(*m_engine->m_send_error);
    m_engine->m_sent.push_back({m_id, std::move(command)});
    return {};
  }

  engine::runtime::TryRecvResult<protocol::Envelope> try_recv() override {
    std::lock_guard lock(m_engine->m_mutex);
    auto& state = m_engine->m_pages[m_id];
    if (!state.queue.empty()) {
      protocol::Envelope envelope = std::move(state.queue.front());
      state.queue.pop_front();
      return envelope;
    }
    // Reached with an empty queue only: with two envelopes queued at closing, two calls return
    // them and the third reports Closed.
    return std::unexpected(state.closed ? engine::runtime::RecvFailure::Closed : engine::runtime::RecvFailure::Empty);
  }

  std::size_t queued() const override { return m_engine->queued(m_id); }

  void set_waker(std::function<void()> waker) override {
    std::lock_guard lock(m_engine->m_mutex);
    m_engine->m_pages[m_id].waker = std::move(waker);
  }

  void close() override { m_engine->close_page(m_id); }

 private:
  std::shared_ptr<FakeEngine> m_engine;
  std::uint64_t m_id;
};

// The constructor is private, which rules out std::make_shared; subscribe needs the shared
// ownership for shared_from_this.
std::shared_ptr<FakeEngine> FakeEngine::make() { return std::shared_ptr<FakeEngine>(new FakeEngine()); }

std::unique_ptr<ai::EnginePage> FakeEngine::subscribe() {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(m_mutex);
    id = m_next_page++;
    auto& state = m_pages[id];
    state.queue.push_back(protocol::Envelope{{id, 0}, 0, protocol::Event{m_connection}});
  }
  return std::make_unique<FakePage>(shared_from_this(), id);
}

void FakeEngine::wake(std::uint64_t page, std::unique_lock<std::mutex>& lock) {
  // Copied under the lock and called after it is released, since a waker may call try_recv, which
  // takes the same non-recursive mutex. The caller's lock is no longer held on return.
  std::function<void()> waker = m_pages[page].waker;
  lock.unlock();
  if (waker)
    waker();
}

void FakeEngine::push(std::uint64_t page, protocol::Envelope envelope) {
  std::unique_lock lock(m_mutex);
  auto found = m_pages.find(page);
  if (found == m_pages.end() || found->second.closed)
    return;
  envelope.chat.page = page;
  found->second.queue.push_back(std::move(envelope));
  wake(page, lock);
}

void FakeEngine::push_event(std::uint64_t page, std::uint64_t thread, std::uint64_t turn, protocol::Event event) {
  push(page, protocol::Envelope{{page, thread}, turn, std::move(event)});
}

void FakeEngine::close_page(std::uint64_t page) {
  std::unique_lock lock(m_mutex);
  auto found = m_pages.find(page);
  if (found == m_pages.end() || found->second.closed)
    return;
  found->second.closed = true;
  wake(page, lock);
}

void FakeEngine::broadcast(protocol::event::Connection connection) {
  // Numbers are gathered first because push locks the mutex itself; a page closed in between is
  // skipped there.
  std::vector<std::uint64_t> open;
  {
    std::lock_guard lock(m_mutex);
    m_connection = connection;
    for (const auto& [id, state] : m_pages)
      if (!state.closed)
        open.push_back(id);
  }
  for (std::uint64_t id : open)
    push(id, protocol::Envelope{{id, 0}, 0, protocol::Event{connection}});
}

void FakeEngine::fail_sends(std::optional<std::string> error) {
  std::lock_guard lock(m_mutex);
  m_send_error = std::move(error);
}

std::vector<FakeEngine::Sent> FakeEngine::sent() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

std::vector<protocol::Command> FakeEngine::sent_by(std::uint64_t page) const {
  std::lock_guard lock(m_mutex);
  std::vector<protocol::Command> out;
  for (const Sent& sent : m_sent)
    if (sent.page == page)
      out.push_back(sent.command);
  return out;
}

void FakeEngine::clear_sent() {
  std::lock_guard lock(m_mutex);
  m_sent.clear();
}

std::uint64_t FakeEngine::pages() const {
  std::lock_guard lock(m_mutex);
  // Numbering starts at 1, so after three subscriptions the next number is 4 and this gives 3,
  // closed pages included.
  return m_next_page - 1;
}

bool FakeEngine::is_open(std::uint64_t page) const {
  std::lock_guard lock(m_mutex);
  auto found = m_pages.find(page);
  return found != m_pages.end() && !found->second.closed;
}

std::size_t FakeEngine::queued(std::uint64_t page) const {
  std::lock_guard lock(m_mutex);
  auto found = m_pages.find(page);
  return found == m_pages.end() ? 0 : found->second.queue.size();
}

}  // namespace desktop::testing
