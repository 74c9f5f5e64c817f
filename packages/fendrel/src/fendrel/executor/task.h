// Tasks: lazy coroutines that run inline where they are awaited, or as
// spawned tasks on an executor, whose handles cancel them when dropped.
//
// A `Task<T>` is in one of three forms:
//  - lazy: a coroutine that has not started; awaiting it runs it inline in
//    the awaiting task (symmetric transfer, no scheduling);
//  - spawned: the handle of a task that an executor runs. Dropping the handle
//    cancels the task: its coroutine frame is destroyed on its executor and
//    never resumed again. `detach()` lets it run to its end instead;
//  - ready: a value that is complete at once (`Task<T>::ready(v)`).
// Awaiting yields the output, or rethrows the panic that ended the task.
//
// A spawned task is one heap block: the task record (the state word, the
// output slot, the awaiter's waker, the metadata, the schedule function and
// the callable that made the coroutine, so that its captures outlive the
// coroutine) followed by room for the coroutine frame. The room is sized
// from the frames earlier spawns of the same callable made; a frame that
// does not fit goes to a block of its own. A `Runnable` is a counted
// reference to a record that the dispatcher runs each time the task is
// woken; a `Waker` is a counted reference that schedules it.
#pragma once

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/panic.h"
#include "fendrel/executor/instant.h"

namespace fendrel {

template <class T = void>
class Task;

// What every runnable of a spawned task carries for the task's whole life.
struct RunnableMetadata {
  base::SourceLocation location;
  Instant spawned_at;
};

namespace detail {
class TaskCore;
template <class T>
class TaskOutputSlot;
template <class T>
class TaskPromise;
struct TaskAccess;
}  // namespace detail

// One turn of a spawned task, handed to a dispatcher. Running it resumes the
// task; if the task was cancelled meanwhile, running it destroys the frame
// instead. Dropping a runnable that never ran cancels its task: the frame is
// destroyed on the dropping thread and whoever awaits the task is woken.
//
// Threading: move-only; may travel to any thread. A foreground task's
// runnable must be run and dropped on the thread that spawned the task.
class Runnable {
 public:
  Runnable() = default;
  Runnable(Runnable&& other) noexcept : m_core(std::exchange(other.m_core, nullptr)) {}
  // Queues move runnables in and out all the time: the empty case stays
  // inline.
  Runnable& operator=(Runnable&& other) noexcept {
    if (this != &other) {
      Runnable dropped(std::exchange(m_core, std::exchange(other.m_core, nullptr)));
    }
    return *this;
  }
  Runnable(const Runnable&) = delete;
  Runnable& operator=(const Runnable&) = delete;
  ~Runnable() {
    if (m_core)
      drop();
  }

  explicit operator bool() const { return m_core != nullptr; }

  // Resumes the task (or destroys its cancelled frame) and leaves this
  // runnable empty. On a thread that may not run it (a foreground task on a
  // foreign thread) it is fatal and the runnable stays as it was.
  void run();

  const RunnableMetadata& metadata() const;

 private:
  friend class detail::TaskCore;
  explicit Runnable(detail::TaskCore* core) : m_core(core) {}
  void drop();

  detail::TaskCore* m_core = nullptr;
};

// Schedules the task it was made for when woken; clones share the task.
// Waking a task that is already queued, finished or cancelled does nothing.
//
// Threading: thread-safe; may be woken and dropped on any thread.
class Waker {
 public:
  Waker() = default;
  Waker(const Waker& other);
  Waker(Waker&& other) noexcept : m_core(std::exchange(other.m_core, nullptr)) {}
  Waker& operator=(Waker other) noexcept {
    std::swap(m_core, other.m_core);
    return *this;
  }
  ~Waker();

  explicit operator bool() const { return m_core != nullptr; }
  void wake() const;

 private:
  friend class detail::TaskCore;
  explicit Waker(detail::TaskCore* core) : m_core(core) {}

  detail::TaskCore* m_core = nullptr;
};

namespace detail {

// The output of a task whose type is void.
template <class T>
using Output = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// An awaitable that suspends the running task until something wakes it. A
// stale waker can wake the task again after it moved on, so before resuming
// a task at such a point the runner asks the awaitable whether it is ready.
//
// Threading: `ready` is asked by whichever thread runs the task next; it
// must read what wakers write under their own synchronisation.
class LeafAwaiter {
 public:
  virtual bool ready() const = 0;

 protected:
  ~LeafAwaiter() = default;
};

// ---- The memory of frames and task blocks ----
//
// Every frame of a Task coroutine is preceded by a FrameHeader that tells
// where its memory came from: a block of its own, or the room at the end of
// a task's block. While a task is being spawned, the spawning thread offers
// that room to the frames the callable creates; the first that fits takes
// it. Normally that is the task's own coroutine, which then lives and dies
// with the record. Any other frame that took it shares the block with the
// record, and the later of the two to go frees it.

// What sits right before a task record. Threading: `owners` is atomic
// because a frame that shares the block may go on another thread; the rest
// is written before the task is published.
struct alignas(16) TaskBlockHeader {
  std::atomic<std::uint32_t> owners{1};
  std::uint32_t lead = 0;  // bytes from the block's start to this header
  std::uint32_t size = 0;  // of the whole block
  std::uint32_t align = 0;
};
static_assert(sizeof(TaskBlockHeader) == 16);

// The spawning thread's offer of a block's room to new frames.
// Threading: used by the spawning thread only.
struct FrameArena {
  TaskBlockHeader* block = nullptr;
  std::byte* room = nullptr;  // where the frame's header goes
  std::size_t room_size = 0;  // for the frame itself
  void* claimed = nullptr;    // the frame placed in the room
  // The latest frame that went to a block of its own, to size the room of
  // the next spawn when it turns out to be the task's coroutine.
  void* last_own_frame = nullptr;
  std::size_t last_own_size = 0;
};

// Allocates a task block with room for a frame of `room` bytes; returns
// where the record goes, right after the block's header.
void* allocate_task_block(FrameArena& arena, std::size_t record_size, std::size_t record_align, std::size_t room);
// Gives up one owner's share of the block; the last frees it.
void release_task_block(TaskBlockHeader* block) noexcept;
// Called once the callable has made the task's coroutine `root`: a root in
// the room lives with the record. Returns the room to offer the next spawn
// of this record type, or 0 to keep the current offer.
std::size_t settle_frame(FrameArena& arena, void* root) noexcept;

// Offers the arena to the frames made on this thread until the scope ends.
// Threading: a thread-local offer; scopes nest.
class FrameArenaScope {
 public:
  explicit FrameArenaScope(FrameArena& arena);
  FrameArenaScope(const FrameArenaScope&) = delete;
  FrameArenaScope& operator=(const FrameArenaScope&) = delete;
  ~FrameArenaScope();

 private:
  FrameArena* m_outer;
};

void* allocate_frame(std::size_t size);
void release_frame(void* frame, std::size_t size) noexcept;

// The room each record type offers: the size of the coroutine frame its
// callable made last time (0 until the first spawn tells).
template <class Record>
inline constinit std::atomic<std::size_t> frame_room{0};

// Parks the running task at `handle` until `awaiter` is ready and returns a
// waker for it. Fatal outside a running task.
Waker suspend_current(std::coroutine_handle<> handle, const LeafAwaiter& awaiter,
                      std::source_location location = std::source_location::current());

// The type-independent part of a task record: the state machine.
//
// Threading: thread-safe. The state word decides who owns the frame at each
// moment (the runner while running, the runnable while queued, nobody while
// the task waits), so exactly one thread destroys it.
class TaskCore {
 public:
  TaskCore(RunnableMetadata metadata, std::thread::id local_thread)
      : m_metadata(metadata), m_local_thread(local_thread) {}
  TaskCore(const TaskCore&) = delete;
  TaskCore& operator=(const TaskCore&) = delete;

  const RunnableMetadata& metadata() const { return m_metadata; }

  // Takes the frame of a lazy task as this record's coroutine and returns
  // its first runnable, which the caller schedules. The caller's handle holds
  // one reference.
  Runnable start(std::coroutine_handle<> root);

  // Whether the task has finished (completed, or cancelled without output).
  bool finished() const { return m_state.load(std::memory_order_seq_cst) & (k_completed | k_closed); }
  // Whether the output is waiting to be taken.
  bool has_output() const {
    auto state = m_state.load(std::memory_order_acquire);
    return (state & k_completed) && !(state & k_closed);
  }

  // Handle side. `release_handle` cancels the task unless it has finished;
  // `detach_handle` lets it run on. Both give up the handle's reference.
  void release_handle();
  void detach_handle();
  // Marks the output as taken; the caller then moves it out. False if there
  // was none (the task was cancelled).
  bool claim_output();
  void release_claimed_handle();

  // The one awaiter of the handle. Registration fails (returns false) once
  // the task has finished, so the awaiter never misses the end.
  bool register_awaiter(Waker waker);
  void clear_awaiter();

 protected:
  virtual ~TaskCore();
  std::coroutine_handle<> root() const { return m_root; }
  // Destroys the frame (if still there), then the callable.
  void destroy_frame();
  // Destroys the record and gives its block back.
  virtual void destroy_record() noexcept = 0;
  // Hands a runnable to the task's executor.
  virtual void schedule(Runnable runnable) = 0;
  // Moves the finished coroutine's output (or panic) into the record.
  virtual void collect_output() noexcept = 0;
  virtual void drop_output() noexcept = 0;
  // Releases the callable whose coroutine the frame ran.
  virtual void destroy_callable() noexcept = 0;

 private:
  friend class fendrel::Runnable;
  friend class fendrel::Waker;
  friend Waker suspend_current(std::coroutine_handle<>, const LeafAwaiter&, std::source_location);

  static constexpr std::uint32_t k_scheduled = 1u << 0;  // a runnable exists
  static constexpr std::uint32_t k_running = 1u << 1;
  static constexpr std::uint32_t k_completed = 1u << 2;  // output or panic in the record, frame gone
  static constexpr std::uint32_t k_closed = 1u << 3;     // never resumed again; no output to take
  static constexpr std::uint32_t k_handle = 1u << 4;     // the Task handle is alive

  void add_reference() { m_references.fetch_add(1, std::memory_order_relaxed); }
  Waker new_waker() {
    add_reference();
    return Waker(this);
  }
  void drop_reference();
  void wake();
  void run_owned();
  void drop_runnable();
  void notify_awaiter();
  // What a runnable is about to do with the frame, for the message of a
  // foreground task met on a foreign thread.
  enum class FrameUse { Poll, Drop };
  void check_thread(FrameUse use) const {
    if (m_local_thread != std::thread::id() && m_local_thread != std::this_thread::get_id())
      wrong_thread(use);
  }
  [[noreturn]] void wrong_thread(FrameUse use) const;
  void lock_awaiter();
  void unlock_awaiter() { m_awaiter_lock.store(false, std::memory_order_release); }

  std::atomic<std::uint32_t> m_state{0};
  std::atomic<std::uint32_t> m_references{0};
  std::atomic<bool> m_awaiter_lock{false};
  // Lets the end of a task skip the awaiter's lock when nobody awaits it.
  std::atomic<bool> m_has_awaiter{false};
  Waker m_awaiter;
  std::coroutine_handle<> m_root;
  // Where the task continues: the innermost frame of its chain of inline
  // awaits, and the awaitable it waits on. Written while running, read by
  // the next runner.
  std::coroutine_handle<> m_resume_point;
  const LeafAwaiter* m_waiting = nullptr;
  RunnableMetadata m_metadata;
  std::thread::id m_local_thread;  // set for foreground tasks
};

// A record with the slot for the output (or panic) of a task of type T.
// Threading: as TaskCore; the slot is written before the completing state
// change and read after claim_output.
template <class T>
class TaskOutputSlot : public TaskCore {
 public:
  using TaskCore::TaskCore;

  // The output, or the task's panic rethrown. Only after claim_output().
  Output<T> take_output() {
    if (m_exception)
      std::rethrow_exception(std::exchange(m_exception, nullptr));
    Output<T> output = std::move(*m_output);
    m_output.reset();
    return output;
  }

 protected:
  void collect_output() noexcept override;
  void drop_output() noexcept override {
    m_output.reset();
    m_exception = nullptr;
  }

 private:
  std::optional<Output<T>> m_output;
  std::exception_ptr m_exception;
};

// A record with its callable and schedule function in the same block.
// Threading: as TaskCore; the schedule function is called from whichever
// thread wakes the task.
template <class T, class F, class S>
class TaskRecord final : public TaskOutputSlot<T> {
 public:
  TaskRecord(F&& callable, S schedule, RunnableMetadata metadata, std::thread::id local_thread)
      : TaskOutputSlot<T>(metadata, local_thread), m_schedule(std::move(schedule)) {
    ::new (static_cast<void*>(&m_callable)) F(std::move(callable));
    m_has_callable = true;
  }
  // The frame normally went before; if not, it goes before the callable.
  ~TaskRecord() override { this->destroy_frame(); }

  F& callable() { return m_callable; }
  void schedule_first(Runnable runnable) { m_schedule(std::move(runnable)); }

  void destroy_record() noexcept override {
    auto* block = reinterpret_cast<TaskBlockHeader*>(reinterpret_cast<std::byte*>(this) - sizeof(TaskBlockHeader));
    this->~TaskRecord();
    release_task_block(block);
  }

 private:
  void schedule(Runnable runnable) override { m_schedule(std::move(runnable)); }
  void destroy_callable() noexcept override {
    if (std::exchange(m_has_callable, false))
      m_callable.~F();
  }

  union {
    F m_callable;
  };
  bool m_has_callable = false;
  S m_schedule;
};

// The part of every Task coroutine's promise that does not depend on the
// output type: laziness, the continuation of an inline await, the panic.
// Threading: used by the thread that runs the coroutine.
class PromiseBase {
 public:
  static void* operator new(std::size_t size) { return allocate_frame(size); }
  static void operator delete(void* frame, std::size_t size) noexcept { release_frame(frame, size); }

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> frame) noexcept {
      std::coroutine_handle<> continuation = frame.promise().m_continuation;
      return continuation ? continuation : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept { m_exception = std::current_exception(); }

  std::coroutine_handle<> m_continuation;
  std::exception_ptr m_exception;
};

template <class T>
class TaskPromise : public PromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& value) {
    m_value.emplace(std::forward<U>(value));
  }
  std::optional<T> m_value;
};

template <>
class TaskPromise<void> : public PromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() noexcept { m_value.emplace(); }
  std::optional<std::monostate> m_value;
};

template <class T>
void TaskOutputSlot<T>::collect_output() noexcept {
  TaskPromise<T>& promise = std::coroutine_handle<TaskPromise<T>>::from_address(root().address()).promise();
  if (promise.m_exception)
    m_exception = promise.m_exception;
  else
    m_output.emplace(std::move(*promise.m_value));
}

template <class X>
struct TaskTraits;
template <class T>
struct TaskTraits<Task<T>> {
  using Value = T;
};

// Builds a task record around `callable`, calls it to get the coroutine and
// queues the coroutine's first run through `schedule`, or through `first`
// when one is given: a spawner that holds what `schedule` would have to look
// up (a strong reference to the bridge) passes a direct path.
struct ScheduleAsWoken {};
template <class F, class S, class First = ScheduleAsWoken>
auto spawn_task(F&& callable, S schedule, RunnableMetadata metadata, std::thread::id local_thread,
                First first = {}) -> std::invoke_result_t<std::decay_t<F>&>;

}  // namespace detail

// Threading: a handle is used by one thread at a time and may move between
// threads; the task it stands for runs on its executor.
template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;
  using Output = detail::Output<T>;

  // An empty task; awaiting it is fatal.
  Task() = default;
  Task(Task&& other) noexcept
      : m_frame(std::exchange(other.m_frame, {})),
        m_record(std::exchange(other.m_record, nullptr)),
        m_ready(std::move(other.m_ready)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      m_frame = std::exchange(other.m_frame, {});
      m_record = std::exchange(other.m_record, nullptr);
      m_ready = std::move(other.m_ready);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  // A task that is complete at once with `value`.
  static Task ready(Output value)
    requires(!std::is_void_v<T>)
  {
    Task task;
    task.m_ready = std::make_unique<Output>(std::move(value));
    return task;
  }
  static Task ready()
    requires std::is_void_v<T>
  {
    Task task;
    task.m_ready = std::make_unique<Output>();
    return task;
  }

  // Lets a spawned task run to its end and drops its output. A lazy task
  // that nobody awaits never runs, so detaching one only drops it.
  void detach() {
    if (m_record)
      std::exchange(m_record, nullptr)->detach_handle();
    reset();
  }

  // Whether awaiting would not suspend: the value is there, or the spawned
  // task has finished.
  bool is_ready() const { return m_ready || (m_record && m_record->finished()); }
  bool is_spawned() const { return m_record != nullptr; }
  explicit operator bool() const { return m_frame || m_record || m_ready; }

  // Runs a lazy task inline, or waits for a spawned one to finish.
  class Awaiter final : public detail::LeafAwaiter {
   public:
    explicit Awaiter(Task& task) : m_task(task) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (m_registered)
        m_task.m_record->clear_awaiter();
    }

    bool await_ready() const { return m_task.is_ready(); }

    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) {
      if (m_task.m_frame) {
        m_task.m_frame.promise().m_continuation = caller;
        return m_task.m_frame;
      }
      if (!m_task.m_record)
        base::panic("awaited an empty task");
      Waker waker = detail::suspend_current(caller, *this);
      if (!m_task.m_record->register_awaiter(std::move(waker)))
        return caller;
      m_registered = true;
      return std::noop_coroutine();
    }

    T await_resume() {
      if (m_registered) {
        m_task.m_record->clear_awaiter();
        m_registered = false;
      }
      if constexpr (std::is_void_v<T>)
        m_task.take();
      else
        return m_task.take();
    }

    bool ready() const override { return m_task.m_record->finished(); }

   private:
    Task& m_task;
    bool m_registered = false;
  };

  Awaiter operator co_await() && { return Awaiter(*this); }

 private:
  friend class detail::TaskPromise<T>;
  friend struct detail::TaskAccess;

  explicit Task(std::coroutine_handle<promise_type> frame) : m_frame(frame) {}
  explicit Task(detail::TaskOutputSlot<T>* record) : m_record(record) {}

  // The output of a finished task (lazy, spawned or ready); rethrows its
  // panic. A spawned task cancelled before it finished has none: fatal.
  Output take() {
    if (m_ready) {
      Output value = std::move(*m_ready);
      m_ready.reset();
      return value;
    }
    if (m_frame) {
      promise_type& promise = m_frame.promise();
      if (promise.m_exception)
        std::rethrow_exception(promise.m_exception);
      return std::move(*promise.m_value);
    }
    if (!m_record || !m_record->claim_output())
      base::panic("awaited a task that was cancelled before it completed");
    // Release the record even when the output is a panic being rethrown.
    struct Release {
      detail::TaskOutputSlot<T>*& record;
      ~Release() { std::exchange(record, nullptr)->release_claimed_handle(); }
    } release{m_record};
    return m_record->take_output();
  }

  void reset() {
    if (m_frame)
      std::exchange(m_frame, {}).destroy();
    if (m_record)
      std::exchange(m_record, nullptr)->release_handle();
    m_ready.reset();
  }

  std::coroutine_handle<promise_type> m_frame;
  detail::TaskOutputSlot<T>* m_record = nullptr;
  // Held out of line: ready tasks are rare, and this keeps the handle small.
  std::unique_ptr<Output> m_ready;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// The private parts of Task that spawning and blocking use.
struct TaskAccess {
  template <class T>
  static std::coroutine_handle<TaskPromise<T>>& frame(Task<T>& task) {
    return task.m_frame;
  }
  template <class T>
  static Task<T> spawned(TaskOutputSlot<T>* record) {
    return Task<T>(record);
  }
  template <class T>
  static Output<T> take(Task<T>& task) {
    return task.take();
  }
};

// A lazy task that awaits `task`: how a ready or spawned task becomes the
// coroutine of a new record.
template <class T>
Task<T> await_task(Task<T> task) {
  co_return co_await std::move(task);
}
template <>
inline Task<void> await_task(Task<void> task) {
  co_await std::move(task);
}

template <class F, class S, class First>
auto spawn_task(F&& callable, S schedule, RunnableMetadata metadata, std::thread::id local_thread, First first)
    -> std::invoke_result_t<std::decay_t<F>&> {
  using Callable = std::decay_t<F>;
  using TaskType = std::invoke_result_t<Callable&>;
  using T = typename TaskTraits<TaskType>::Value;
  using Record = TaskRecord<T, Callable, S>;
  FrameArena arena;
  void* place = allocate_task_block(arena, sizeof(Record), alignof(Record),
                                    frame_room<Record>.load(std::memory_order_relaxed));
  Record* record;
  try {
    record = ::new (place) Record(Callable(std::forward<F>(callable)), std::move(schedule), metadata, local_thread);
  } catch (...) {
    release_task_block(arena.block);
    throw;
  }
  TaskType lazy;
  {
    FrameArenaScope offer(arena);
    try {
      lazy = std::invoke(record->callable());
      if (!TaskAccess::frame(lazy))
        lazy = await_task(std::move(lazy));
    } catch (...) {
      record->destroy_record();
      throw;
    }
  }
  std::coroutine_handle<TaskPromise<T>> root = std::exchange(TaskAccess::frame(lazy), {});
  if (const std::size_t room = settle_frame(arena, root.address()))
    frame_room<Record>.store(room, std::memory_order_relaxed);
  Runnable runnable = record->start(root);
  Task<T> handle = TaskAccess::spawned<T>(record);
  if constexpr (std::is_same_v<First, ScheduleAsWoken>)
    record->schedule_first(std::move(runnable));
  else
    first(std::move(runnable));
  return handle;
}

}  // namespace detail

}  // namespace fendrel
