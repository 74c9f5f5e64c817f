// Coroutines raced inside a select: starting them on the task's strand,
// cancelling the losers and noticing their end.
#include "engine/runtime/select.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

namespace engine::runtime::detail {

namespace asio = boost::asio;

namespace {

// The raced coroutine's completion handler. Destroyed without being called,
// the coroutine was dropped with the runtime: that counts as its end too. It
// names its cancellation slot itself so that co_spawn keeps no copy of the
// strand in the slot (see TaskEnd in runtime.cpp).
class ChildEnd {
 public:
  using cancellation_slot_type = asio::cancellation_slot;

  ChildEnd(std::shared_ptr<ChildCore> child, asio::cancellation_slot slot)
      : m_child(std::move(child)), m_slot(slot) {}
  ChildEnd(ChildEnd&& other) noexcept : m_child(std::move(other.m_child)), m_slot(other.m_slot) {}
  ChildEnd& operator=(ChildEnd&&) = delete;
  ~ChildEnd() {
    if (m_child)
      m_child->finish(cancelled_exception());
  }

  cancellation_slot_type get_cancellation_slot() const noexcept { return m_slot; }

  void operator()(std::exception_ptr escaped) {
    std::shared_ptr<ChildCore> child = std::move(m_child);
    child->finish(std::move(escaped));
  }

 private:
  std::shared_ptr<ChildCore> m_child;
  asio::cancellation_slot m_slot;
};

}  // namespace

void ChildCore::start(const asio::any_io_executor& executor, asio::awaitable<void> body) {
  {
    std::lock_guard lock(m_mutex);
    m_executor = executor;
  }
  asio::co_spawn(executor, std::move(body), ChildEnd(shared_from_this(), m_signal.slot()));
}

void ChildCore::set_waker(std::weak_ptr<Waker> waker) {
  std::lock_guard lock(m_mutex);
  m_waker = std::move(waker);
}

void ChildCore::cancel() {
  std::lock_guard lock(m_mutex);
  if (m_done || m_cancel_sent || !m_executor)
    return;
  m_cancel_sent = true;
  // The signal is emitted on the strand the coroutine runs on, where it cannot
  // be half-way through a step.
  asio::post(m_executor, [self = shared_from_this()] {
    if (!self->done())
      self->m_signal.emit(asio::cancellation_type::terminal);
  });
}

bool ChildCore::done() const {
  std::lock_guard lock(m_mutex);
  return m_done;
}

std::exception_ptr ChildCore::exception() const {
  std::lock_guard lock(m_mutex);
  return m_exception;
}

void ChildCore::finish(std::exception_ptr escaped) {
  std::weak_ptr<Waker> waker;
  asio::any_io_executor executor;
  {
    std::lock_guard lock(m_mutex);
    if (m_done)
      return;
    m_done = true;
    m_exception = std::move(escaped);
    waker = m_waker;
    // The strand belongs to the io_context and must not outlive it.
    executor = std::move(m_executor);
    m_executor = nullptr;
  }
  if (auto strong = waker.lock())
    strong->wake();
}

}  // namespace engine::runtime::detail
