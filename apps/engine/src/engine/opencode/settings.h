// The time limits and sizes of the OpenCode relay and the model probe. Every
// one is a setting so that tests can shrink it; the defaults are the
// engine's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/runtime/clock.h"

namespace engine::opencode {

struct Settings {
  // The server check: one attempt's limit and the pause before the next.
  runtime::Duration check_limit = std::chrono::seconds(2);
  runtime::Duration check_pause = std::chrono::milliseconds(250);
  // A request line without its own "timeout".
  runtime::Duration request_limit = std::chrono::seconds(30);
  // The event stream: opening it (connection, request and response head),
  // and each read of it.
  runtime::Duration open_limit = std::chrono::seconds(10);
  runtime::Duration read_limit = std::chrono::seconds(45);
  // The waits before each attempt to reopen a lost event stream; their
  // number is the number of attempts.
  std::vector<runtime::Duration> reconnect_delays = {std::chrono::seconds(2), std::chrono::seconds(4),
                                                     std::chrono::seconds(8), std::chrono::seconds(16),
                                                     std::chrono::seconds(30)};
  // The model probe: its whole limit, how long after the server became
  // reachable any list is taken, and the pause between two listings.
  runtime::Duration probe_limit = std::chrono::seconds(45);
  runtime::Duration settle_limit = std::chrono::seconds(5);
  runtime::Duration probe_pause = std::chrono::milliseconds(250);
};

// The largest response body a request reads whole.
inline constexpr std::size_t k_body_limit = 16'777'216;
// The largest event, and the largest unfinished line of the event stream.
inline constexpr std::size_t k_event_limit = 8'388'608;

}  // namespace engine::opencode
