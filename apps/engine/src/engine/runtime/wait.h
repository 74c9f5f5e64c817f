// The waiting engine under every runtime primitive: sources that can be polled
// without blocking, and one pending wait per suspended coroutine that polls
// them in a fair order and can be woken from any thread.
//
// A channel receive, a send into a full channel, a sleep, a join and a select
// all come down to one wait over one or more sources. The engine never takes a
// value from a source unless it then delivers it, so a wait that is cancelled
// (or a select branch that loses) leaves channel values where they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/system/error_code.hpp>

namespace engine::runtime::detail {

// What a source wakes when it may have become ready. Thread-safe: sources call
// wake() from any thread, any number of times; extra calls are cheap.
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() noexcept = 0;
};

// Handed to a source when a wait registers with it.
struct WaitContext {
  std::weak_ptr<Waker> waker;
  // The executor the waiting coroutine runs on (a task's strand); sources that
  // start work of their own (a raced coroutine) start it there.
  boost::asio::any_io_executor executor;
};

// Registrations of waiters with something they wait for (a task's end, a
// channel's next value). Not thread-safe: its owner's lock guards it.
class WakerList {
 public:
  // Registers `waker`; the returned id (never 0) withdraws it.
  std::uint64_t add(std::weak_ptr<Waker> waker);
  void remove(std::uint64_t id);
  // Appends every registered waker to `out`, keeping the registrations.
  void collect(std::vector<std::weak_ptr<Waker>>& out) const;
  // Appends every registered waker to `out` and forgets them.
  void take_all(std::vector<std::weak_ptr<Waker>>& out);
  bool empty() const { return m_entries.empty(); }

 private:
  std::uint64_t m_next_id = 1;
  std::vector<std::pair<std::uint64_t, std::weak_ptr<Waker>>> m_entries;
};

// Wakes each waker that still exists. Call it after letting go of the lock
// that guarded the list the wakers came from.
void wake_all(const std::vector<std::weak_ptr<Waker>>& wakers);

// One thing a wait can wait for. A source is used by one wait at a time and
// only from inside that wait's steps, which never run concurrently, so its own
// members need no lock; whatever it shares with other threads (a channel) does.
//
// A source may be moved only while it is not armed.
class Source {
 public:
  Source() = default;
  Source(Source&&) noexcept = default;
  Source& operator=(Source&&) noexcept = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  virtual ~Source() = default;

  // Takes the ready value (or the closed state) into the source itself, without
  // waiting. True when there is now something to deliver.
  virtual bool poll() = 0;
  // Registers the waker so that it is woken once poll() may succeed. Called
  // again after every unsuccessful wake-up; a source that is still registered
  // treats the repeat as a no-op.
  virtual void arm(const WaitContext& context) = 0;
  // Withdraws the registration. Called once the wait has decided; a source that
  // was woken but is not the one chosen passes the wake-up on to whoever else
  // waits for the same thing, so that no wake-up is lost.
  virtual void disarm() = 0;
  // False while work started by arm() is still winding down after disarm(); the
  // wait completes only once every source has settled, so nothing it started
  // outlives it.
  virtual bool settled() const { return true; }
};

// One pending wait, seen from the engine. The engine calls finish() exactly
// once, on executor(), unless the runtime is dropped first, in which case the
// wait is destroyed without finishing (which drops the waiting coroutine).
class Wait {
 public:
  virtual ~Wait() = default;
  virtual std::span<Source* const> sources() = 0;
  virtual boost::asio::any_io_executor executor() const = 0;
  virtual boost::asio::cancellation_slot cancellation_slot() const = 0;
  // `ready` is the index of the source whose value is to be delivered, or empty
  // when the wait was cancelled.
  virtual void finish(std::optional<std::size_t> ready) = 0;
};

// Starts polling `wait`'s sources, beginning with source `first` and going
// round from there, and finishes the wait from a later step on its executor.
void start_wait(std::unique_ptr<Wait> wait, std::size_t first);

// Sets up the registry of waits on `context` ahead of its first wait. Asio
// shuts services down newest first, so the runtime calls this after the
// strand service exists: waits are then dropped while strands still work.
void prepare_waits(boost::asio::execution_context& context);

// Destroys every wait still pending on `context` without finishing it. Called
// by the runtime once its worker threads have stopped, so that the coroutines
// parked in those waits are dropped while their executor still exists.
void drop_waits(boost::asio::execution_context& context);

// A start index in [0, count) that spreads choices evenly over time, so that
// no ready source starves another.
std::size_t fair_start(std::size_t count);

// The exception with which an awaited runtime operation reports that its task
// was cancelled (the same one Asio's own operations throw).
std::exception_ptr cancelled_exception();

// The Wait for a handler of an Asio operation, holding the handler until the
// engine finishes it.
template <class Handler, class Body>
class HandlerWait final : public Wait {
 public:
  HandlerWait(Handler handler, Body body) : m_handler(std::move(handler)), m_body(std::move(body)) {}

  std::span<Source* const> sources() override { return m_body.sources(); }
  boost::asio::any_io_executor executor() const override {
    return boost::asio::get_associated_executor(m_handler);
  }
  boost::asio::cancellation_slot cancellation_slot() const override {
    return boost::asio::get_associated_cancellation_slot(m_handler);
  }
  void finish(std::optional<std::size_t> ready) override { m_body.complete(std::move(m_handler), ready); }

 private:
  Handler m_handler;
  Body m_body;
};

// The body of a wait that owns one branch and completes with its output.
template <class Branch>
class SingleBody {
 public:
  explicit SingleBody(Branch branch) : m_branch(std::move(branch)) {}
  SingleBody(SingleBody&& other) noexcept : m_branch(std::move(other.m_branch)) {}

  std::span<Source* const> sources() {
    m_pointer[0] = &m_branch;
    return m_pointer;
  }

  template <class Handler>
  void complete(Handler&& handler, std::optional<std::size_t> ready) {
    if (ready) {
      auto output = m_branch.take();
      std::forward<Handler>(handler)(boost::system::error_code(), std::move(output));
      return;
    }
    auto placeholder = m_branch.placeholder();
    std::forward<Handler>(handler)(boost::system::error_code(boost::asio::error::operation_aborted),
                                   std::move(placeholder));
  }

 private:
  Branch m_branch;
  Source* m_pointer[1] = {nullptr};
};

// The body of a wait over sources owned elsewhere (by a select's coroutine
// frame); it completes with the chosen index or operation_aborted.
class IndexBody {
 public:
  IndexBody(std::span<Source* const> sources) : m_sources(sources) {}

  std::span<Source* const> sources() { return m_sources; }

  template <class Handler>
  void complete(Handler&& handler, std::optional<std::size_t> ready) {
    if (ready) {
      std::forward<Handler>(handler)(boost::system::error_code(), *ready);
      return;
    }
    std::forward<Handler>(handler)(boost::system::error_code(boost::asio::error::operation_aborted),
                                   std::size_t(0));
  }

 private:
  std::span<Source* const> m_sources;
};

struct InitiateSingle {
  template <class Handler, class Branch>
  void operator()(Handler&& handler, Branch branch) const {
    using Body = SingleBody<Branch>;
    start_wait(std::make_unique<HandlerWait<std::decay_t<Handler>, Body>>(std::forward<Handler>(handler),
                                                                         Body(std::move(branch))),
               0);
  }
};

struct InitiateIndex {
  template <class Handler>
  void operator()(Handler&& handler, std::span<Source* const> sources, std::size_t first) const {
    start_wait(std::make_unique<HandlerWait<std::decay_t<Handler>, IndexBody>>(std::forward<Handler>(handler),
                                                                              IndexBody(sources)),
               first);
  }
};

// Makes a branch awaitable on its own: `co_await receiver.recv()`. The branch
// supplies `Output take()` (after a successful poll) and `Output placeholder()`
// (a value that is never seen: it stands beside the cancellation error, which
// an awaiting coroutine receives as a thrown system_error).
//
// The completion carries an error_code rather than an exception_ptr: Boost
// 1.81's awaitable adapter for (exception_ptr, T) completions does not compile.
template <class Derived, class Output>
class Awaitable {
 public:
  // Constrained, so that Asio's probing of what a co_await operand accepts
  // does not instantiate the body with something that is not a token.
  template <boost::asio::completion_token_for<void(boost::system::error_code, Output)> Token>
  auto operator()(Token&& token) && {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, Output)>(
        InitiateSingle{}, token, std::move(static_cast<Derived&>(*this)));
  }
};

// Waits until one of `sources` is ready; completes with its index. The
// sources must outlive the operation.
class WaitAny {
 public:
  WaitAny(std::span<Source* const> sources, std::size_t first) : m_sources(sources), m_first(first) {}

  template <boost::asio::completion_token_for<void(boost::system::error_code, std::size_t)> Token>
  auto operator()(Token&& token) && {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        InitiateIndex{}, token, m_sources, m_first);
  }

 private:
  std::span<Source* const> m_sources;
  std::size_t m_first;
};

}  // namespace engine::runtime::detail
