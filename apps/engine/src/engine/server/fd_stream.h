// Byte streams over pipe descriptors: the standard streams of an agent's
// child process. The waiting is Asio's (the descriptor is registered with the
// runtime's io_context), so a task that waits for an agent holds no thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/server/byte_stream.h"

namespace engine::server {

// Reads a pipe's read end (or any descriptor that can be polled).
// Single-sequence, like every ByteSource. Must be dropped before the runtime
// whose executor it was given.
class FdSource final : public ByteSource {
 public:
  // Takes ownership of `fd`, which Asio then uses in non-blocking mode (the
  // mode belongs to the open pipe end, not to the descriptor). `executor` is
  // the runtime's (Runtime::executor()); completions still resume the reading
  // task on its own strand. Fails with the system's text when the descriptor
  // cannot be registered; `fd` is then closed.
  static Result<std::unique_ptr<FdSource>> create(boost::asio::any_io_executor executor, system::Fd fd);

  ~FdSource() override;

  boost::asio::awaitable<Result<std::size_t>> read_some(std::span<char> buffer) override;

  // Waits until the descriptor polls readable, reading nothing: for
  // descriptors that signal by being readable (a process descriptor that
  // turns readable when its process ends). Fails with the system's text.
  boost::asio::awaitable<Result<void>> readable();

 private:
  struct Impl;
  explicit FdSource(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> m_impl;
};

// Writes a pipe's write end. Single-sequence, like every ByteSink. Must be
// dropped before the runtime whose executor it was given. Writing after the
// reader has gone fails with the system's "Broken pipe" text, provided the
// process ignores SIGPIPE (the engine does).
class FdSink final : public ByteSink {
 public:
  // As FdSource::create.
  static Result<std::unique_ptr<FdSink>> create(boost::asio::any_io_executor executor, system::Fd fd);

  ~FdSink() override;

  boost::asio::awaitable<Result<std::size_t>> write_some(std::string_view bytes) override;

 private:
  struct Impl;
  explicit FdSink(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> m_impl;
};

}  // namespace engine::server
