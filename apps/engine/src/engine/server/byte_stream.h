// The byte streams that agents talk over: a child's standard output, input
// and error (pipe descriptors), or the halves of the OpenCode bridge's
// in-memory pipe. Line reading and JSON-line writing see only these two
// interfaces, so every agent's traffic goes through the same code.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::server {

// A stream that bytes are read from. Single-sequence: one task reads it at a
// time.
//
// Cancelling the awaiting task (an abort, or a select or time-out that another
// branch won) reads nothing and ends the await the way every Asio operation
// ends, with a system_error of operation_aborted.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource();

  // Waits until bytes or the end of the stream can be read, then copies at
  // most `buffer.size()` bytes (`buffer` is not empty) and yields how many.
  // Zero means the end of the stream. A failure of the stream is an error that
  // carries the operating system's text unchanged.
  virtual boost::asio::awaitable<Result<std::size_t>> read_some(std::span<char> buffer) = 0;
};

// A stream that bytes are written to. Single-sequence: one task writes it at
// a time. Cancellation behaves as for ByteSource; bytes written before it stay
// written.
class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink();

  // Waits until the stream takes at least one byte of `bytes` (not empty),
  // and yields how many it took. Zero means the stream took nothing although
  // it said it was ready. A failure carries the operating system's text.
  virtual boost::asio::awaitable<Result<std::size_t>> write_some(std::string_view bytes) = 0;

  // Pushes out whatever the sink holds back. Pipes hold nothing back, so by
  // default there is nothing to do.
  virtual boost::asio::awaitable<Result<void>> flush();

  // Writes every byte of `bytes`, going on after partial writes. A write that
  // takes zero bytes fails ("write: no bytes were accepted") rather than
  // spinning; any other failure is write_some's. No time limit: callers race
  // it against one.
  boost::asio::awaitable<Result<void>> write_all(std::string_view bytes);
};

}  // namespace engine::server
