// The in-memory duplex pipe: one lock over both directions, condition
// variables for blocking callers and one-shot wakers for event loops.
#include "engine/opencode/pipe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/panic.h"
#include "engine/base_names.h"

namespace engine::opencode {

namespace detail {

// One direction: written by one side, read by the other.
struct Direction {
  std::string bytes;
  std::size_t head = 0;  // bytes before head have been read
  // The writing side shut down or was dropped: reads drain, then end.
  bool write_closed = false;
  // The reading side was dropped: nobody will read, so writes fail.
  bool read_closed = false;
  std::condition_variable readable;
  std::condition_variable writable;
  std::vector<Waker> read_wakers;
  std::vector<Waker> write_wakers;

  std::size_t size() const { return bytes.size() - head; }
};

struct PipeShared {
  explicit PipeShared(std::size_t room) : capacity(std::max<std::size_t>(room, 1)) {}

  std::mutex mutex;
  const std::size_t capacity;
  // directions[s] is written by side s and read by side 1 - s.
  Direction directions[2];
  // Handles alive per side: an end, or the two halves of a split end.
  unsigned claims[2] = {1, 1};
};

}  // namespace detail

namespace {

// Wakers taken out under the lock and run after it is released, so that a
// waker may call straight back into the pipe.
class WakeList {
 public:
  void take(std::vector<Waker>& from) {
    for (Waker& waker : from)
      m_wakers.push_back(std::move(waker));
    from.clear();
  }
  void run() {
    for (Waker& waker : m_wakers)
      waker();
    m_wakers.clear();
  }

 private:
  std::vector<Waker> m_wakers;
};

}  // namespace

using detail::Direction;
using detail::PipeShared;

static bool can_read(const Direction& d) { return d.size() > 0 || d.write_closed; }

static bool can_write(const Direction& d, std::size_t capacity) {
  return d.size() < capacity || d.write_closed || d.read_closed;
}

static Error write_error(const Direction& d) {
  if (d.write_closed)
    return Error("The pipe's writing side is shut down.");
  return Error("The other end of the pipe is closed.");
}

// Copies buffered bytes out; the caller holds the lock and has checked that
// the direction can be read.
static std::size_t take_bytes(Direction& d, std::span<char> buffer, WakeList& wake) {
  std::size_t count = std::min(buffer.size(), d.size());
  if (count == 0)
    return 0;
  std::memcpy(buffer.data(), d.bytes.data() + d.head, count);
  d.head += count;
  if (d.head == d.bytes.size()) {
    d.bytes.clear();
    d.head = 0;
  } else if (d.head >= 65536 && d.head * 2 >= d.bytes.size()) {
    // Reclaim the read part once it dominates, so memory stays near the bound.
    d.bytes.erase(0, d.head);
    d.head = 0;
  }
  d.writable.notify_all();
  wake.take(d.write_wakers);
  return count;
}

// Appends as much as fits; the caller holds the lock and has checked that
// the direction is open for writing.
static std::size_t put_bytes(Direction& d, std::size_t capacity, std::string_view bytes, WakeList& wake) {
  std::size_t count = std::min(bytes.size(), capacity - std::min(capacity, d.size()));
  if (count == 0)
    return 0;
  d.bytes.append(bytes.data(), count);
  d.readable.notify_all();
  wake.take(d.read_wakers);
  return count;
}

namespace detail {

PipeHandle& PipeHandle::operator=(PipeHandle&& other) noexcept {
  if (this != &other) {
    release();
    m_shared = std::move(other.m_shared);
    m_side = other.m_side;
  }
  return *this;
}

PipeHandle::~PipeHandle() { release(); }

void PipeHandle::release() {
  if (!m_shared)
    return;
  WakeList wake;
  {
    std::lock_guard lock(m_shared->mutex);
    if (--m_shared->claims[m_side] == 0) {
      Direction& out = m_shared->directions[m_side];
      Direction& in = m_shared->directions[1 - m_side];
      out.write_closed = true;
      in.read_closed = true;
      // Nobody will read what the other side wrote to this one.
      in.bytes.clear();
      in.head = 0;
      for (Direction* d : {&out, &in}) {
        d->readable.notify_all();
        d->writable.notify_all();
        wake.take(d->read_wakers);
        wake.take(d->write_wakers);
      }
    }
  }
  m_shared.reset();
  wake.run();
}

static PipeShared& shared_of(const std::shared_ptr<PipeShared>& shared) {
  if (!shared)
    panic("A pipe end was used after it was moved or split.");
  return *shared;
}

PipeHandle PipeHandle::share() const {
  PipeShared& shared = shared_of(m_shared);
  std::lock_guard lock(shared.mutex);
  ++shared.claims[m_side];
  return PipeHandle(m_shared, m_side);
}

std::size_t PipeHandle::read(std::span<char> buffer) const {
  PipeShared& shared = shared_of(m_shared);
  if (buffer.empty())
    return 0;
  WakeList wake;
  std::size_t count = 0;
  {
    std::unique_lock lock(shared.mutex);
    Direction& d = shared.directions[1 - m_side];
    d.readable.wait(lock, [&] { return can_read(d); });
    count = take_bytes(d, buffer, wake);
  }
  wake.run();
  return count;
}

std::optional<std::size_t> PipeHandle::try_read(std::span<char> buffer) const {
  PipeShared& shared = shared_of(m_shared);
  WakeList wake;
  std::size_t count = 0;
  {
    std::lock_guard lock(shared.mutex);
    Direction& d = shared.directions[1 - m_side];
    if (!can_read(d))
      return std::nullopt;
    count = take_bytes(d, buffer, wake);
  }
  wake.run();
  return count;
}

void PipeHandle::when_readable(Waker waker) const {
  PipeShared& shared = shared_of(m_shared);
  {
    std::lock_guard lock(shared.mutex);
    Direction& d = shared.directions[1 - m_side];
    if (!can_read(d)) {
      d.read_wakers.push_back(std::move(waker));
      return;
    }
  }
  waker();
}

Result<void> PipeHandle::write(std::string_view bytes) const {
  PipeShared& shared = shared_of(m_shared);
  for (;;) {
    WakeList wake;
    {
      std::unique_lock lock(shared.mutex);
      Direction& d = shared.directions[m_side];
      d.writable.wait(lock, [&] { return bytes.empty() || can_write(d, shared.capacity); });
      if (d.write_closed || d.read_closed)
        return std::unexpected(write_error(d));
      bytes.remove_prefix(put_bytes(d, shared.capacity, bytes, wake));
    }
    wake.run();
    if (bytes.empty())
      return {};
  }
}

Result<std::size_t> PipeHandle::try_write(std::string_view bytes) const {
  PipeShared& shared = shared_of(m_shared);
  WakeList wake;
  std::size_t count = 0;
  {
    std::lock_guard lock(shared.mutex);
    Direction& d = shared.directions[m_side];
    if (d.write_closed || d.read_closed)
      return std::unexpected(write_error(d));
    count = put_bytes(d, shared.capacity, bytes, wake);
  }
  wake.run();
  return count;
}

void PipeHandle::when_writable(Waker waker) const {
  PipeShared& shared = shared_of(m_shared);
  {
    std::lock_guard lock(shared.mutex);
    Direction& d = shared.directions[m_side];
    if (!can_write(d, shared.capacity)) {
      d.write_wakers.push_back(std::move(waker));
      return;
    }
  }
  waker();
}

void PipeHandle::shutdown() const {
  PipeShared& shared = shared_of(m_shared);
  WakeList wake;
  {
    std::lock_guard lock(shared.mutex);
    Direction& d = shared.directions[m_side];
    d.write_closed = true;
    d.readable.notify_all();
    d.writable.notify_all();
    wake.take(d.read_wakers);
    wake.take(d.write_wakers);
  }
  wake.run();
}

}  // namespace detail

std::pair<PipeReader, PipeWriter> PipeEnd::split() && {
  detail::PipeHandle second = m_handle.share();
  return {PipeReader(std::move(m_handle)), PipeWriter(std::move(second))};
}

std::pair<PipeEnd, PipeEnd> duplex_pipe(std::size_t capacity) {
  auto shared = std::make_shared<PipeShared>(capacity);
  return {PipeEnd(detail::PipeHandle(shared, 0)), PipeEnd(detail::PipeHandle(shared, 1))};
}

}  // namespace engine::opencode
