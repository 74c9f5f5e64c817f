// The waiting engine: one Waiter per pending wait, stepped on the waiting
// coroutine's executor, and a registry per execution context that owns the
// waiters so that a runtime going away can drop them.
#include "engine/runtime/wait.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/execution.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/system/system_error.hpp>

namespace engine::runtime::detail {

namespace asio = boost::asio;

namespace {

class WaitRegistry;

// One pending wait. Steps run on the wait's executor; m_step_mutex keeps two
// steps from overlapping even on an executor that is not a strand. Wake-ups
// only take m_wake_mutex, which a step never holds while it calls into a
// source, so a source may wake its waiter from inside arm().
class Waiter final : public Waker, public std::enable_shared_from_this<Waiter> {
 public:
  Waiter(std::unique_ptr<Wait> wait, std::size_t first, WaitRegistry& registry)
      : m_wait(std::move(wait)),
        m_executor(m_wait->executor()),
        m_work(asio::prefer(m_executor, asio::execution::outstanding_work.tracked)),
        m_first(first),
        m_registry(registry) {}

  void wake() noexcept override {
    std::lock_guard lock(m_wake_mutex);
    if (m_closed || m_posted)
      return;
    m_posted = true;
    asio::post(m_executor, [self = shared_from_this()] { self->step(); });
  }

  void request_cancel() noexcept {
    m_cancel_requested.store(true);
    wake();
  }

  void step();
  // Destroys the wait without finishing it; the coroutine it holds is dropped.
  void drop();

 private:
  // Stops wake-ups and hands over the executors, to be let go of by the
  // caller. A source on another thread may hold the last reference to this
  // waiter and drop it after the runtime is gone; by then the waiter must no
  // longer hold anything of the io_context.
  void close(asio::any_io_executor& executor, asio::any_io_executor& work);

  std::optional<std::size_t> poll_all(std::span<Source* const> sources) const {
    for (std::size_t k = 0; k < sources.size(); ++k) {
      std::size_t index = (m_first + k) % sources.size();
      if (sources[index]->poll())
        return index;
    }
    return std::nullopt;
  }

  std::mutex m_wake_mutex;
  bool m_posted = false;
  bool m_closed = false;
  std::atomic<bool> m_cancel_requested{false};

  std::mutex m_step_mutex;
  std::unique_ptr<Wait> m_wait;
  asio::any_io_executor m_executor;
  // Keeps the executor's context from running out of work while we wait, as an
  // Asio operation would.
  asio::any_io_executor m_work;
  std::size_t m_first;
  bool m_decided = false;
  std::optional<std::size_t> m_ready;
  WaitRegistry& m_registry;
};

// The waiters pending on one execution context. It owns them: sources and
// cancellation slots only hold weak references, so a waiter that is never
// woken again is still destroyed when its context goes away.
class WaitRegistry final : public asio::execution_context::service {
 public:
  // Asio finds a service by the address of this member.
  static inline asio::execution_context::id id;

  explicit WaitRegistry(asio::execution_context& context) : asio::execution_context::service(context) {}

  void add(const std::shared_ptr<Waiter>& waiter) {
    std::lock_guard lock(m_mutex);
    m_waiters.emplace(waiter.get(), waiter);
  }

  void remove(Waiter* waiter) {
    std::shared_ptr<Waiter> kept;
    std::lock_guard lock(m_mutex);
    auto found = m_waiters.find(waiter);
    if (found == m_waiters.end())
      return;
    kept = std::move(found->second);
    m_waiters.erase(found);
  }

  void drop_all() {
    // Dropping a wait runs destructors that may start or end other waits, so
    // take the list first and go round until it stays empty.
    for (;;) {
      std::unordered_map<Waiter*, std::shared_ptr<Waiter>> taken;
      {
        std::lock_guard lock(m_mutex);
        taken.swap(m_waiters);
      }
      if (taken.empty())
        return;
      for (auto& [pointer, waiter] : taken)
        waiter->drop();
    }
  }

 private:
  void shutdown() override { drop_all(); }

  std::mutex m_mutex;
  std::unordered_map<Waiter*, std::shared_ptr<Waiter>> m_waiters;
};

void Waiter::step() {
  {
    std::lock_guard lock(m_wake_mutex);
    m_posted = false;
  }
  std::unique_lock lock(m_step_mutex);
  if (!m_wait)
    return;
  std::span<Source* const> sources = m_wait->sources();
  if (!m_decided) {
    if (m_cancel_requested.load()) {
      m_decided = true;
    } else {
      m_ready = poll_all(sources);
      if (!m_ready) {
        WaitContext context{weak_from_this(), m_executor};
        for (Source* source : sources)
          source->arm(context);
        // Something may have become ready between the poll and the arming;
        // its wake-up went nowhere, so look once more.
        m_ready = poll_all(sources);
      }
      m_decided = m_ready.has_value();
    }
    if (!m_decided)
      return;
    for (Source* source : sources)
      source->disarm();
  }
  for (Source* source : sources) {
    // A raced coroutine is still ending; its end wakes us again.
    if (!source->settled())
      return;
  }
  std::unique_ptr<Wait> wait = std::move(m_wait);
  asio::any_io_executor executor;
  asio::any_io_executor work;
  close(executor, work);
  lock.unlock();
  auto self = shared_from_this();
  m_registry.remove(this);
  asio::cancellation_slot slot = wait->cancellation_slot();
  if (slot.is_connected())
    slot.clear();
  wait->finish(m_ready);
}

void Waiter::close(asio::any_io_executor& executor, asio::any_io_executor& work) {
  std::lock_guard lock(m_wake_mutex);
  m_closed = true;
  executor = std::move(m_executor);
  work = std::move(m_work);
  m_executor = nullptr;
  m_work = nullptr;
}

void Waiter::drop() {
  std::unique_ptr<Wait> wait;
  asio::any_io_executor executor;
  asio::any_io_executor work;
  {
    std::lock_guard lock(m_step_mutex);
    wait = std::move(m_wait);
    close(executor, work);
  }
  // Destroying the wait destroys the handler and, with it, the coroutine frames
  // it owned; Asio hands their unwinding to the executor, which still exists.
  wait.reset();
}

// Installed in the waiting coroutine's cancellation slot. Holds the waiter
// weakly: the slot may outlive the wait.
struct CancelRequest {
  std::weak_ptr<Waiter> waiter;
  void operator()(asio::cancellation_type_t) const {
    if (auto strong = waiter.lock())
      strong->request_cancel();
  }
};

std::uint64_t next_random() {
  // xorshift64*, seeded per thread from its identity and the time it first
  // asks, so that threads do not walk in step.
  constinit thread_local std::uint64_t state = 0;
  if (state == 0) {
    auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto thread = static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    state = (now ^ (thread << 17) ^ 0x9E3779B97F4A7C15ull) | 1u;
  }
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1Dull;
}

}  // namespace

std::uint64_t WakerList::add(std::weak_ptr<Waker> waker) {
  std::uint64_t id = m_next_id++;
  m_entries.emplace_back(id, std::move(waker));
  return id;
}

void WakerList::remove(std::uint64_t id) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->first == id) {
      m_entries.erase(it);
      return;
    }
  }
}

void WakerList::collect(std::vector<std::weak_ptr<Waker>>& out) const {
  for (const auto& entry : m_entries)
    out.push_back(entry.second);
}

void WakerList::take_all(std::vector<std::weak_ptr<Waker>>& out) {
  for (auto& entry : m_entries)
    out.push_back(std::move(entry.second));
  m_entries.clear();
}

void wake_all(const std::vector<std::weak_ptr<Waker>>& wakers) {
  for (const auto& waker : wakers) {
    if (auto strong = waker.lock())
      strong->wake();
  }
}

void start_wait(std::unique_ptr<Wait> wait, std::size_t first) {
  asio::any_io_executor executor = wait->executor();
  asio::execution_context& context = asio::query(executor, asio::execution::context);
  auto& registry = asio::use_service<WaitRegistry>(context);
  asio::cancellation_slot slot = wait->cancellation_slot();
  auto waiter = std::make_shared<Waiter>(std::move(wait), first, registry);
  registry.add(waiter);
  if (slot.is_connected())
    slot.emplace<CancelRequest>(CancelRequest{waiter});
  // The first step is posted rather than run here, so that the handler is
  // never completed from inside the call that started the operation.
  waiter->wake();
}

void prepare_waits(asio::execution_context& context) { (void)asio::use_service<WaitRegistry>(context); }

void drop_waits(asio::execution_context& context) {
  if (asio::has_service<WaitRegistry>(context))
    asio::use_service<WaitRegistry>(context).drop_all();
}

std::size_t fair_start(std::size_t count) {
  if (count <= 1)
    return 0;
  return static_cast<std::size_t>(next_random() % count);
}

std::exception_ptr cancelled_exception() {
  return std::make_exception_ptr(
      boost::system::system_error(asio::error::operation_aborted, "runtime operation cancelled"));
}

}  // namespace engine::runtime::detail
