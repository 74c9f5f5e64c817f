// The state machine of spawned tasks: running, waking, cancelling and the
// references that keep a task record alive.
#include "fendrel/executor/task.h"

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel {

namespace {
// The task whose runnable this thread is running, for awaitables that
// suspend it. Saved and restored around nested runs (a block inside a task).
constinit thread_local detail::TaskCore* t_current_task = nullptr;

class CurrentTaskScope {
 public:
  explicit CurrentTaskScope(detail::TaskCore* task) : m_outer(std::exchange(t_current_task, task)) {}
  CurrentTaskScope(const CurrentTaskScope&) = delete;
  CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;
  ~CurrentTaskScope() { t_current_task = m_outer; }

 private:
  detail::TaskCore* m_outer;
};
}  // namespace

// ---- Runnable and Waker -----------------------------------------------------

Runnable& Runnable::operator=(Runnable&& other) noexcept {
  if (this != &other) {
    Runnable dropped(std::exchange(m_core, std::exchange(other.m_core, nullptr)));
  }
  return *this;
}

Runnable::~Runnable() {
  if (m_core)
    std::exchange(m_core, nullptr)->drop_runnable();
}

void Runnable::run() {
  if (!m_core)
    fatal("ran an empty runnable");
  const bool closed = m_core->m_state.load(std::memory_order_acquire) & detail::TaskCore::k_closed;
  m_core->check_thread(closed ? detail::TaskCore::FrameUse::Drop : detail::TaskCore::FrameUse::Poll);
  std::exchange(m_core, nullptr)->run_owned();
}

const RunnableMetadata& Runnable::metadata() const { return m_core->metadata(); }

Waker::Waker(const Waker& other) : m_core(other.m_core) {
  if (m_core)
    m_core->add_reference();
}

Waker::~Waker() {
  if (m_core)
    std::exchange(m_core, nullptr)->drop_reference();
}

void Waker::wake() const {
  if (m_core)
    m_core->wake();
}

namespace detail {

Waker suspend_current(std::coroutine_handle<> handle, const LeafAwaiter& awaiter, std::source_location location) {
  TaskCore* task = t_current_task;
  if (!task)
    fatal("a task awaited outside of a running task", location);
  task->m_resume_point = handle;
  task->m_waiting = &awaiter;
  return task->new_waker();
}

// ---- Task records ---------------------------------------------------------------

TaskCore::~TaskCore() = default;

void TaskCore::start(std::coroutine_handle<> root) {
  m_root = root;
  m_resume_point = root;
  // One reference for the handle, one for the first runnable.
  m_references.store(2, std::memory_order_relaxed);
  m_state.store(k_scheduled | k_handle, std::memory_order_release);
  schedule(Runnable(this));
}

void TaskCore::check_thread(FrameUse use) const {
  if (m_local_thread == std::thread::id() || m_local_thread == std::this_thread::get_id())
    return;
  std::string location = fmt::format("{}:{}:{}", m_metadata.location.file, m_metadata.location.line,
                                     m_metadata.location.column);
  switch (use) {
    case FrameUse::Poll:
      fatal("local task polled by a thread that didn't spawn it. Task spawned at " + location);
    case FrameUse::Drop:
      fatal("local task dropped by a thread that didn't spawn it. Task spawned at " + location);
  }
  __builtin_unreachable();
}

void TaskCore::destroy_frame() {
  if (m_root)
    std::exchange(m_root, {}).destroy();
  m_resume_point = {};
  m_waiting = nullptr;
  // The frame may refer to the callable's captures, so they go second.
  destroy_callable();
}

void TaskCore::run_owned() {
  std::uint32_t state = m_state.load(std::memory_order_acquire);
  for (;;) {
    if (state & k_closed) {
      // Cancelled while queued: the frame is destroyed here, never resumed.
      destroy_frame();
      m_state.fetch_and(~k_scheduled, std::memory_order_seq_cst);
      notify_awaiter();
      drop_reference();
      return;
    }
    if (m_state.compare_exchange_weak(state, (state & ~k_scheduled) | k_running, std::memory_order_seq_cst))
      break;
  }

  // A wake by a stale waker finds the awaitable not ready: stay suspended.
  if (!m_waiting || m_waiting->ready()) {
    m_waiting = nullptr;
    CurrentTaskScope scope(this);
    m_resume_point.resume();
  }

  if (m_root.done()) {
    collect_output();
    destroy_frame();
    state = m_state.load(std::memory_order_acquire);
    std::uint32_t next;
    do {
      next = (state & ~(k_running | k_scheduled)) | k_completed;
      if (!(state & k_handle))
        next |= k_closed;
    } while (!m_state.compare_exchange_weak(state, next, std::memory_order_seq_cst));
    if (!(state & k_handle))
      drop_output();
    notify_awaiter();
    drop_reference();
    return;
  }

  state = m_state.load(std::memory_order_acquire);
  for (;;) {
    if (state & k_closed) {
      // The handle went while the task ran: destroy the frame here.
      destroy_frame();
      m_state.fetch_and(~(k_running | k_scheduled), std::memory_order_seq_cst);
      notify_awaiter();
      drop_reference();
      return;
    }
    if (m_state.compare_exchange_weak(state, state & ~k_running, std::memory_order_seq_cst))
      break;
  }
  if (state & k_scheduled) {
    // Woken while it ran: queue it again with this runnable's reference.
    schedule(Runnable(this));
    return;
  }
  drop_reference();
}

void TaskCore::drop_runnable() {
  check_thread(FrameUse::Drop);
  std::uint32_t state = m_state.fetch_or(k_closed, std::memory_order_seq_cst);
  if (!(state & k_completed))
    destroy_frame();
  m_state.fetch_and(~k_scheduled, std::memory_order_seq_cst);
  notify_awaiter();
  drop_reference();
}

void TaskCore::wake() {
  std::uint32_t state = m_state.load(std::memory_order_acquire);
  for (;;) {
    if (state & (k_completed | k_closed | k_scheduled))
      return;
    if (state & k_running) {
      if (m_state.compare_exchange_weak(state, state | k_scheduled, std::memory_order_seq_cst))
        return;
      continue;
    }
    if (m_state.compare_exchange_weak(state, state | k_scheduled, std::memory_order_seq_cst)) {
      add_reference();
      schedule(Runnable(this));
      return;
    }
  }
}

void TaskCore::drop_reference() {
  if (m_references.fetch_sub(1, std::memory_order_seq_cst) != 1)
    return;
  std::uint32_t state = m_state.load(std::memory_order_acquire);
  if (!(state & (k_completed | k_closed))) {
    // Nothing can wake it any more and nobody awaits it: destroy the frame
    // on its executor.
    m_references.store(1, std::memory_order_relaxed);
    m_state.store(state | k_closed | k_scheduled, std::memory_order_release);
    schedule(Runnable(this));
    return;
  }
  delete this;
}

// ---- The handle ---------------------------------------------------------------

void TaskCore::release_handle() {
  std::uint32_t state = m_state.load(std::memory_order_acquire);
  for (;;) {
    std::uint32_t next = state & ~k_handle;
    bool drops_output = false;
    bool schedules = false;
    if (state & k_completed) {
      drops_output = !(state & k_closed);
      next |= k_closed;
    } else if (!(state & k_closed)) {
      next |= k_closed;
      if (!(state & (k_scheduled | k_running))) {
        next |= k_scheduled;
        schedules = true;
      }
    }
    if (!m_state.compare_exchange_weak(state, next, std::memory_order_seq_cst))
      continue;
    if (drops_output)
      drop_output();
    if (schedules) {
      add_reference();
      schedule(Runnable(this));
    }
    break;
  }
  drop_reference();
}

void TaskCore::detach_handle() {
  std::uint32_t state = m_state.load(std::memory_order_acquire);
  for (;;) {
    std::uint32_t next = state & ~k_handle;
    bool drops_output = (state & k_completed) && !(state & k_closed);
    if (drops_output)
      next |= k_closed;
    if (!m_state.compare_exchange_weak(state, next, std::memory_order_seq_cst))
      continue;
    if (drops_output)
      drop_output();
    break;
  }
  drop_reference();
}

bool TaskCore::claim_output() {
  std::uint32_t state = m_state.load(std::memory_order_acquire);
  for (;;) {
    if (!(state & k_completed) || (state & k_closed))
      return false;
    if (m_state.compare_exchange_weak(state, state | k_closed, std::memory_order_seq_cst))
      return true;
  }
}

void TaskCore::release_claimed_handle() {
  m_state.fetch_and(~k_handle, std::memory_order_seq_cst);
  drop_reference();
}

void TaskCore::lock_awaiter() {
  while (m_awaiter_lock.exchange(true, std::memory_order_acquire)) {
    while (m_awaiter_lock.load(std::memory_order_relaxed))
      std::this_thread::yield();
  }
}

bool TaskCore::register_awaiter(Waker waker) {
  lock_awaiter();
  std::swap(m_awaiter, waker);
  m_has_awaiter.store(true, std::memory_order_seq_cst);
  unlock_awaiter();
  // The end may have come before the waker was in place; then nobody will
  // use it, and the awaiter goes on at once.
  if (finished()) {
    clear_awaiter();
    return false;
  }
  return true;
}

void TaskCore::clear_awaiter() {
  Waker dropped;
  lock_awaiter();
  std::swap(m_awaiter, dropped);
  m_has_awaiter.store(false, std::memory_order_relaxed);
  unlock_awaiter();
}

void TaskCore::notify_awaiter() {
  // Every change of the state is sequentially consistent, and
  // register_awaiter sets the flag before it looks at the state: either it
  // sees the end, or this sees its flag.
  if (!m_has_awaiter.load(std::memory_order_seq_cst))
    return;
  Waker awaiter;
  lock_awaiter();
  std::swap(m_awaiter, awaiter);
  m_has_awaiter.store(false, std::memory_order_relaxed);
  unlock_awaiter();
  awaiter.wake();
}

}  // namespace detail

}  // namespace fendrel
