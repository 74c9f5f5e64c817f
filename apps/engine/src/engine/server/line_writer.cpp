// JSON lines to an agent: serialised once into one buffer, then one write-all
// and one flush raced against the write limit.
#include "engine/server/line_writer.h"

#include <string>
#include <utility>

#include "engine/runtime/co_try.h"
#include "engine/runtime/time.h"

namespace engine::server {

namespace asio = boost::asio;

static asio::awaitable<Result<void>> write_and_flush(ByteSink& sink, std::string_view bytes) {
  Result<void> written = co_await sink.write_all(bytes);
  CO_TRY(written);
  Result<void> flushed = co_await sink.flush();
  co_return flushed;
}

asio::awaitable<Result<void>> write_bytes(ByteSink& sink, std::string_view bytes, runtime::Duration limit) {
  // The limit counts from the start of the write, not per partial write, so
  // an agent that reads a trickle still cannot stall the session.
  runtime::Timed<Result<void>> done = co_await runtime::timeout(limit, write_and_flush(sink, bytes));
  if (!done)
    co_return failure("Provider stopped reading input");
  co_return std::move(*done);
}

asio::awaitable<Result<void>> write_json(ByteSink& sink, const json::Value& value, runtime::Duration limit) {
  // Our writer cannot fail on a tree: text that is not UTF-8 is written
  // lossily rather than refused.
  std::string line = json::dump(value);
  line.push_back('\n');
  Result<void> written = co_await write_bytes(sink, line, limit);
  co_return written;
}

}  // namespace engine::server
