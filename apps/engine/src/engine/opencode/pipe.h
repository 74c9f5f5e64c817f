// An in-memory duplex pipe: two connected ends, each readable and writable,
// with a bounded buffer per direction. The OpenCode bridge gives the agent
// runner one end in place of a child's standard streams and its relay the
// other.
//
// Behaviour:
// - Bytes written at one end are read at the other, in order.
// - Each direction holds at most `capacity` bytes; a blocking write waits
//   while its direction is full.
// - A read of an empty direction waits for bytes; once the other end has shut
//   down its writing side or has been dropped, reads drain what is buffered
//   and then return end of stream (0).
// - Writes fail once the other end has been dropped, or after this end shut
//   down its own writing side.
// - An end can be split into a reading half and a writing half. The end
//   stays open until both halves are dropped; shutting down the writing half
//   closes only the writing direction.
//
// Thread-safe: the halves of one end, and the two ends, may be used from
// different threads at once. Every operation comes in a blocking form (for
// threads) and a non-blocking form with a one-shot readiness callback (for an
// event loop, which retries the non-blocking form when the callback fires).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::opencode {

// The bound of each direction of the bridge's pipe.
inline constexpr std::size_t k_pipe_capacity = 1'048'576;

// Called once, on whichever thread made the awaited state come true, with no
// lock of the pipe held.
using Waker = std::move_only_function<void()>;

namespace detail {
struct PipeShared;

// One counted claim on a side of the pipe; the side is dropped with its last
// claim.
class PipeHandle {
 public:
  PipeHandle() = default;
  PipeHandle(std::shared_ptr<PipeShared> shared, int side) : m_shared(std::move(shared)), m_side(side) {}
  PipeHandle(PipeHandle&& other) noexcept = default;
  PipeHandle& operator=(PipeHandle&& other) noexcept;
  PipeHandle(const PipeHandle&) = delete;
  PipeHandle& operator=(const PipeHandle&) = delete;
  ~PipeHandle();

  // A second claim on the same side.
  PipeHandle share() const;

  std::size_t read(std::span<char> buffer) const;
  std::optional<std::size_t> try_read(std::span<char> buffer) const;
  void when_readable(Waker waker) const;
  Result<void> write(std::string_view bytes) const;
  Result<std::size_t> try_write(std::string_view bytes) const;
  void when_writable(Waker waker) const;
  void shutdown() const;

  bool valid() const { return m_shared != nullptr; }

 private:
  void release();

  std::shared_ptr<PipeShared> m_shared;
  int m_side = 0;
};
}  // namespace detail

// The reading half of an end.
class PipeReader {
 public:
  // Waits for at least one byte; returns how many were copied, 0 at end of
  // stream. An empty buffer returns 0 at once.
  std::size_t read(std::span<char> buffer) { return m_handle.read(buffer); }
  // Never waits: nothing while the direction is empty and still open.
  std::optional<std::size_t> try_read(std::span<char> buffer) { return m_handle.try_read(buffer); }
  // Calls `waker` once bytes or end of stream can be read (at once when they
  // already can).
  void when_readable(Waker waker) { m_handle.when_readable(std::move(waker)); }

 private:
  friend class PipeEnd;
  explicit PipeReader(detail::PipeHandle handle) : m_handle(std::move(handle)) {}
  detail::PipeHandle m_handle;
};

// The writing half of an end.
class PipeWriter {
 public:
  // Writes all of `bytes`, waiting while the direction is full. Fails when
  // the other end is gone or this side was shut down; bytes written before
  // the failure stay written.
  Result<void> write(std::string_view bytes) { return m_handle.write(bytes); }
  // Never waits: takes as many bytes as there is room for (0 when full).
  Result<std::size_t> try_write(std::string_view bytes) { return m_handle.try_write(bytes); }
  // Calls `waker` once there is room, or a write would fail (at once when
  // either holds already).
  void when_writable(Waker waker) { m_handle.when_writable(std::move(waker)); }
  // Closes the writing direction: the other end reads what is buffered, then
  // end of stream. Idempotent.
  void shutdown() { m_handle.shutdown(); }

 private:
  friend class PipeEnd;
  explicit PipeWriter(detail::PipeHandle handle) : m_handle(std::move(handle)) {}
  detail::PipeHandle m_handle;
};

// One end of the pipe: move-only; dropping it (when not split) drops the end.
class PipeEnd {
 public:
  std::size_t read(std::span<char> buffer) { return m_handle.read(buffer); }
  std::optional<std::size_t> try_read(std::span<char> buffer) { return m_handle.try_read(buffer); }
  void when_readable(Waker waker) { m_handle.when_readable(std::move(waker)); }
  Result<void> write(std::string_view bytes) { return m_handle.write(bytes); }
  Result<std::size_t> try_write(std::string_view bytes) { return m_handle.try_write(bytes); }
  void when_writable(Waker waker) { m_handle.when_writable(std::move(waker)); }
  void shutdown() { m_handle.shutdown(); }

  // The two halves, used independently; the end lives until both are dropped.
  std::pair<PipeReader, PipeWriter> split() &&;

 private:
  friend std::pair<PipeEnd, PipeEnd> duplex_pipe(std::size_t capacity);
  explicit PipeEnd(detail::PipeHandle handle) : m_handle(std::move(handle)) {}
  detail::PipeHandle m_handle;
};

// A new pipe with `capacity` bytes of room in each direction (at least 1).
std::pair<PipeEnd, PipeEnd> duplex_pipe(std::size_t capacity = k_pipe_capacity);

}  // namespace engine::opencode
