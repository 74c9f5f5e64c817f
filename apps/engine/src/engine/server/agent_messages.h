// The texts the session shows about an agent's life: the status while it
// starts, and the failure message when it exits before finishing a turn.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"
#include "engine/runtime/clock.h"
#include "engine/server/line_reader.h"
#include "engine/server/stderr_tail.h"

namespace engine::server {

// How long ended() keeps reading what the agent still has on its output.
inline constexpr runtime::Duration k_drain_limit = std::chrono::seconds(2);

// The message for an agent that stopped in the middle of a turn. For at most
// `limit` it keeps reading `output` (the agent's standard output): lines that
// parse as JSON are protocol and ignored, every other line joins `tail`.
// Reading stops at the end of the stream or at a read error. When it stopped
// in time and the tail, trimmed of white space, is not empty, the result is
// "<display name> exited before completing the turn. <trimmed tail>";
// otherwise it is `fallback` unchanged. Must run on a runtime task.
boost::asio::awaitable<std::string> ended(LineSource& output, std::string fallback, StderrTail& tail,
                                          protocol::Provider provider, runtime::Duration limit = k_drain_limit);

// "<phrase>: <display name>", the phrase picked by the lowest three bits of
// four random bytes read as a little-endian number; the first phrase when the
// random source fails.
std::string starting(protocol::Provider provider);

// The same with the random bytes (or the random source's failure) given.
std::string starting(protocol::Provider provider, const Result<std::array<std::byte, 4>>& random);

}  // namespace engine::server
