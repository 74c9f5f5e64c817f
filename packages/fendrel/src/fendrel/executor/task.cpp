// The state machine of spawned tasks: running, waking, cancelling and the
// references that keep a task record alive.
#include "fendrel/executor/task.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel {

namespace {
// The task whose runnable this thread is running, for awaitables that
// suspend it. Saved and restored around nested runs (a block inside a task).
constinit thread_local detail::TaskCore* t_current_task = nullptr;
// The block whose room the frames made on this thread may take: set only
// while a spawn calls its callable.
constinit thread_local detail::FrameArena* t_frame_arena = nullptr;

// While a task runs, its frames are its own business: a spawn that runs
// tasks inside its callable (a block) does not offer them its room.
class CurrentTaskScope {
 public:
  explicit CurrentTaskScope(detail::TaskCore* task)
      : m_outer(std::exchange(t_current_task, task)), m_outer_arena(std::exchange(t_frame_arena, nullptr)) {}
  CurrentTaskScope(const CurrentTaskScope&) = delete;
  CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;
  ~CurrentTaskScope() {
    t_current_task = m_outer;
    t_frame_arena = m_outer_arena;
  }

 private:
  detail::TaskCore* m_outer;
  detail::FrameArena* m_outer_arena;
};
}  // namespace

// ---- Runnable and Waker -----------------------------------------------------

void Runnable::drop() { std::exchange(m_core, nullptr)->drop_runnable(); }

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

// ---- Frame and block memory -------------------------------------------------

namespace {
enum class FrameHome : std::uint32_t {
  Own,     // a block of its own
  Shared,  // a task block's room, shared with the record
  Root,    // a task block's room, as the task's own coroutine
};

struct alignas(16) FrameHeader {
  TaskBlockHeader* block;
  FrameHome home;
};
static_assert(sizeof(FrameHeader) == 16);

// Rooms are learnt from frames; a frame this large is left to a block of
// its own rather than offered with every spawn.
constexpr std::size_t k_max_room = 16 * 1024;
constexpr std::size_t k_block_align = 16;

constexpr std::size_t round_up(std::size_t size, std::size_t align) { return (size + align - 1) & ~(align - 1); }

// The task blocks this thread freed last, kept for its next spawns: a main
// loop spawns and finishes tasks in bursts, and the allocator's own caches
// hold only a few blocks of a size. Blocks are grouped into classes by size
// (rounded up to the class); larger or over-aligned blocks are not kept.
// The sanitizer builds keep nothing, so that they see every use after free.
//
// Threading: one per thread; blocks freed on another thread go to that
// thread's cache.
class BlockCache {
 public:
  static constexpr std::size_t k_granule = 64;
  static constexpr std::size_t k_classes = 8;  // up to 512 bytes
  static constexpr std::uint32_t k_depth = 1024;

  constexpr BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    m_closed = true;
    for (std::size_t index = 0; index < k_classes; ++index) {
      while (Free* free = m_heads[index]) {
        m_heads[index] = free->next;
        ::operator delete(static_cast<void*>(free), (index + 1) * k_granule);
      }
    }
  }

  // The size a block of `size` bytes is given: its class's, when cached.
  static std::size_t block_size(std::size_t size) {
    if (!k_enabled || size > k_classes * k_granule)
      return size;
    return round_up(size, k_granule);
  }

  void* take(std::size_t size) {
    if (!k_enabled || size > k_classes * k_granule)
      return nullptr;
    Free*& head = m_heads[size / k_granule - 1];
    Free* free = head;
    if (!free)
      return nullptr;
    head = free->next;
    --m_counts[size / k_granule - 1];
    free->~Free();
    return free;
  }

  bool give(void* memory, std::size_t size) {
    if (!k_enabled || m_closed || size > k_classes * k_granule || size % k_granule != 0)
      return false;
    const std::size_t index = size / k_granule - 1;
    if (m_counts[index] == k_depth)
      return false;
    m_heads[index] = ::new (memory) Free{m_heads[index]};
    ++m_counts[index];
    return true;
  }

 private:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool k_enabled = false;
#else
  static constexpr bool k_enabled = true;
#endif
  struct Free {
    Free* next;
  };

  std::array<Free*, k_classes> m_heads{};
  std::array<std::uint32_t, k_classes> m_counts{};
  bool m_closed = false;
};

constinit thread_local BlockCache t_block_cache;
}  // namespace

FrameArenaScope::FrameArenaScope(FrameArena& arena) : m_outer(std::exchange(t_frame_arena, &arena)) {}
FrameArenaScope::~FrameArenaScope() { t_frame_arena = m_outer; }

void* allocate_task_block(FrameArena& arena, std::size_t record_size, std::size_t record_align, std::size_t room) {
  const std::size_t align = std::max(record_align, k_block_align);
  // The header sits right before the record, which starts at `align`.
  const std::size_t record_offset = align;
  const std::size_t frame_offset = round_up(record_offset + record_size, k_block_align);
  std::size_t size = room ? frame_offset + sizeof(FrameHeader) + room : record_offset + record_size;
  void* memory;
  if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    memory = ::operator new(size, std::align_val_t(align));
  } else {
    size = BlockCache::block_size(size);
    memory = t_block_cache.take(size);
    if (!memory)
      memory = ::operator new(size);
    // The room takes what rounding the block up left over.
    if (room)
      room = size - frame_offset - sizeof(FrameHeader);
  }
  auto* start = static_cast<std::byte*>(memory);
  auto* block = ::new (start + record_offset - sizeof(TaskBlockHeader)) TaskBlockHeader;
  block->lead = static_cast<std::uint32_t>(record_offset - sizeof(TaskBlockHeader));
  block->size = static_cast<std::uint32_t>(size);
  block->align = static_cast<std::uint32_t>(align);
  arena.block = block;
  arena.room = room ? start + frame_offset : nullptr;
  arena.room_size = room;
  return start + record_offset;
}

void release_task_block(TaskBlockHeader* block) noexcept {
  // A lone owner needs no read-modify-write: nobody else can still hold it.
  if (block->owners.load(std::memory_order_acquire) != 1 &&
      block->owners.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  void* memory = reinterpret_cast<std::byte*>(block) - block->lead;
  const std::size_t size = block->size;
  const std::size_t align = block->align;
  block->~TaskBlockHeader();
  if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    ::operator delete(memory, size, std::align_val_t(align));
  else if (!t_block_cache.give(memory, size))
    ::operator delete(memory, size);
}

std::size_t settle_frame(FrameArena& arena, void* root) noexcept {
  if (arena.claimed) {
    if (arena.claimed != root)
      return 0;
    // The task's own coroutine: it is destroyed before the record is, so the
    // record alone frees the block, and the frame's deallocation is a no-op.
    (static_cast<FrameHeader*>(root) - 1)->home = FrameHome::Root;
    arena.block->owners.store(1, std::memory_order_relaxed);
    return 0;
  }
  if (root == arena.last_own_frame && arena.last_own_size <= k_max_room)
    return arena.last_own_size;
  return 0;
}

void* allocate_frame(std::size_t size) {
  FrameArena* arena = t_frame_arena;
  if (arena && !arena->claimed && size <= arena->room_size) {
    // Until the spawn knows which frame this is, it owns the block together
    // with the record.
    auto* header = ::new (arena->room) FrameHeader{arena->block, FrameHome::Shared};
    arena->block->owners.store(2, std::memory_order_relaxed);
    arena->claimed = header + 1;
    return header + 1;
  }
  auto* header = ::new (::operator new(sizeof(FrameHeader) + size)) FrameHeader{nullptr, FrameHome::Own};
  if (arena) {
    arena->last_own_frame = header + 1;
    arena->last_own_size = size;
  }
  return header + 1;
}

void release_frame(void* frame, std::size_t size) noexcept {
  FrameHeader* header = static_cast<FrameHeader*>(frame) - 1;
  switch (header->home) {
    case FrameHome::Own:
      header->~FrameHeader();
      ::operator delete(static_cast<void*>(header), sizeof(FrameHeader) + size);
      return;
    case FrameHome::Shared:
      release_task_block(header->block);
      return;
    case FrameHome::Root:
      return;
  }
}

// ---- Suspending ---------------------------------------------------------------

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

Runnable TaskCore::start(std::coroutine_handle<> root) {
  m_root = root;
  m_resume_point = root;
  // One reference for the handle, one for the first runnable.
  m_references.store(2, std::memory_order_relaxed);
  m_state.store(k_scheduled | k_handle, std::memory_order_release);
  return Runnable(this);
}

void TaskCore::wrong_thread(FrameUse use) const {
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
  destroy_record();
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
