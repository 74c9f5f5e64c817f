// The parts of the byte-stream interfaces that every stream shares.
#include "engine/server/byte_stream.h"

#include "engine/runtime/co_try.h"

namespace engine::server {

namespace asio = boost::asio;

ByteSource::~ByteSource() = default;

ByteSink::~ByteSink() = default;

asio::awaitable<Result<void>> ByteSink::flush() { co_return Result<void>(); }

asio::awaitable<Result<void>> ByteSink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    Result<std::size_t> written = co_await write_some(bytes);
    CO_TRY(written);
    // A stream that reports readiness and then takes nothing would otherwise
    // keep this loop busy for the whole time limit.
    if (*written == 0)
      co_return failure("write: no bytes were accepted");
    bytes.remove_prefix(*written);
  }
  co_return Result<void>();
}

}  // namespace engine::server
