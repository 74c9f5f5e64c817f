// Byte streams over the halves of the OpenCode bridge's in-memory pipe, so
// that the OpenCode driver's traffic goes through the same line reader and
// writer as a child's pipes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/opencode/pipe.h"
#include "engine/server/byte_stream.h"

namespace engine::server {

namespace detail {
class PipeReadiness;
}

// Reads the reading half of a pipe end. Waiting holds no thread: the task
// parks in the runtime until the pipe's readiness callback wakes it. However
// many waits are started and cancelled, the pipe holds at most one callback
// for this stream. Single-sequence, like every ByteSource; reads never fail.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(opencode::PipeReader reader);
  ~PipeSource() override;

  boost::asio::awaitable<Result<std::size_t>> read_some(std::span<char> buffer) override;

 private:
  opencode::PipeReader m_reader;
  std::shared_ptr<detail::PipeReadiness> m_readiness;
};

// Writes the writing half of a pipe end, waiting while its direction is full.
// Fails with the pipe's own text once the far end is gone or this side was
// shut down. Single-sequence, like every ByteSink.
class PipeSink final : public ByteSink {
 public:
  explicit PipeSink(opencode::PipeWriter writer);
  ~PipeSink() override;

  boost::asio::awaitable<Result<std::size_t>> write_some(std::string_view bytes) override;

  // Closes the writing direction: the far end reads what is buffered, then
  // the end of the stream.
  void shutdown() { m_writer.shutdown(); }

 private:
  opencode::PipeWriter m_writer;
  std::shared_ptr<detail::PipeReadiness> m_readiness;
};

}  // namespace engine::server
