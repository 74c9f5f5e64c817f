// Pipe descriptors as byte streams, through Asio's stream_descriptor.
#include "engine/server/fd_stream.h"

#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace engine::server {

namespace asio = boost::asio;
using boost::system::error_code;

// A cancelled operation is not a failure of the stream: it unwinds the
// awaiting coroutine the way every other cancelled runtime operation does, so
// that an aborted task ends as aborted and a lost race leaves no value behind.
static void throw_if_cancelled(const error_code& code) {
  if (code == asio::error::operation_aborted)
    throw boost::system::system_error(code);
}

static Result<asio::posix::stream_descriptor> adopt(asio::any_io_executor executor, system::Fd fd) {
  asio::posix::stream_descriptor descriptor(std::move(executor));
  error_code code;
  descriptor.assign(fd.get(), code);
  if (code)
    return failure(code.message());
  // The descriptor owns it now; Asio switches it to non-blocking mode for its
  // first asynchronous operation.
  fd.release();
  return descriptor;
}

struct FdSource::Impl {
  asio::posix::stream_descriptor descriptor;
};

Result<std::unique_ptr<FdSource>> FdSource::create(asio::any_io_executor executor, system::Fd fd) {
  Result<asio::posix::stream_descriptor> descriptor = adopt(std::move(executor), std::move(fd));
  if (!descriptor)
    return std::unexpected(std::move(descriptor).error());
  return std::unique_ptr<FdSource>(new FdSource(std::make_unique<Impl>(Impl{std::move(*descriptor)})));
}

FdSource::FdSource(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FdSource::~FdSource() = default;

asio::awaitable<Result<std::size_t>> FdSource::read_some(std::span<char> buffer) {
  auto [code, count] = co_await m_impl->descriptor.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                                                   asio::as_tuple(asio::use_awaitable));
  throw_if_cancelled(code);
  // Asio reports a read of zero bytes from a stream as the eof error.
  if (code == asio::error::eof)
    co_return std::size_t(0);
  if (code)
    co_return failure(code.message());
  co_return count;
}

asio::awaitable<Result<void>> FdSource::readable() {
  auto [code] = co_await m_impl->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                                       asio::as_tuple(asio::use_awaitable));
  throw_if_cancelled(code);
  if (code)
    co_return failure(code.message());
  co_return Result<void>();
}

struct FdSink::Impl {
  asio::posix::stream_descriptor descriptor;
};

Result<std::unique_ptr<FdSink>> FdSink::create(asio::any_io_executor executor, system::Fd fd) {
  Result<asio::posix::stream_descriptor> descriptor = adopt(std::move(executor), std::move(fd));
  if (!descriptor)
    return std::unexpected(std::move(descriptor).error());
  return std::unique_ptr<FdSink>(new FdSink(std::make_unique<Impl>(Impl{std::move(*descriptor)})));
}

FdSink::FdSink(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FdSink::~FdSink() = default;

asio::awaitable<Result<std::size_t>> FdSink::write_some(std::string_view bytes) {
  auto [code, count] = co_await m_impl->descriptor.async_write_some(asio::buffer(bytes.data(), bytes.size()),
                                                                    asio::as_tuple(asio::use_awaitable));
  throw_if_cancelled(code);
  if (code)
    co_return failure(code.message());
  co_return count;
}

}  // namespace engine::server
