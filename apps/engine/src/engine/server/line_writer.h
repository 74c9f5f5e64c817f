// Writing one JSON line to an agent's input, with a time limit: an agent
// that stops reading must not hold its chat's session forever.
#pragma once

#include <chrono>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/runtime/clock.h"
#include "engine/server/byte_stream.h"

namespace engine::server {

// How long one line (its write and flush) may take.
inline constexpr runtime::Duration k_write_limit = std::chrono::seconds(10);

// Writes every byte of `bytes` and flushes, all within `limit` on the
// runtime's clock. When the limit passes first the write is abandoned (part
// of the line may have been written) and the error is "Provider stopped
// reading input". A write that takes zero bytes, and every failure of the
// stream, is an error carrying the stream's text. Must run on a runtime task.
boost::asio::awaitable<Result<void>> write_bytes(ByteSink& sink, std::string_view bytes,
                                                 runtime::Duration limit = k_write_limit);

// Writes `value` as one line: compact JSON (members in the value's order,
// strings as UTF-8) and one newline, through write_bytes.
boost::asio::awaitable<Result<void>> write_json(ByteSink& sink, const json::Value& value,
                                                runtime::Duration limit = k_write_limit);

}  // namespace engine::server
