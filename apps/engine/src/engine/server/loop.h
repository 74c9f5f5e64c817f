// The engine's command loop: reads one command per line, answers or
// dispatches it, relays the envelopes of sessions and checks to the writer,
// and decides when the engine stops.
#pragma once

#include <chrono>
#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/runtime/clock.h"
#include "engine/server/jobs.h"
#include "engine/server/writer.h"

namespace engine::server {

struct LoopOptions {
  int input_fd = 0;
  // Where "Invalid engine request: " lines go.
  int diagnostics_fd = 2;
  WriterOptions writer;
  // While this many envelopes wait for the writer, sessions are held back.
  std::size_t backpressure_limit = 256;
  runtime::Duration backpressure_recheck = std::chrono::milliseconds(10);
  std::size_t session_channel_capacity = 256;
  // The shared wait for session tasks when the loop ends.
  runtime::Duration shutdown_grace = std::chrono::seconds(2);
  // How long a failed input waits for the writer to write what was answered
  // before it.
  runtime::Duration failure_flush = std::chrono::seconds(2);
};

// Runs until standard input ends or a `shutdown` arrives (success), the writer
// ends (its failure), or reading the input fails (its text). Every end runs
// the same shut-down first: page jobs aborted, sessions closed with their
// shared wind-down. A failed input then waits for the writer only until it
// has written the answers to the lines before, or `failure_flush` has
// passed. Must run as a task of the current runtime; `jobs` must outlive the
// runtime's tasks.
boost::asio::awaitable<Result<void>> run(Jobs& jobs, LoopOptions options);

}  // namespace engine::server
