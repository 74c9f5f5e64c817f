// The envelope writer: the one task that writes the engine's standard output.
// Streamed text, reasoning and tool output wait up to 40 ms to be merged;
// every other event is written at once, after everything held before it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/clock.h"

namespace engine::server {

struct WriterOptions {
  int output_fd = 1;
  // Where a skipped envelope is reported.
  int diagnostics_fd = 2;
  runtime::Duration batch_delay = std::chrono::milliseconds(40);
};

// What goes out in place of `envelope`, which cannot be encoded (a path in
// it is not UTF-8) for the reason `message`: to the same chat and turn, the
// answer a waiting request expects with the error where the kind has one
// (a folder list keeps the folders it can name), else the turn's end as
// failed, so that nothing waits for an event that never comes.
protocol::Envelope unwritable_replacement(const protocol::Envelope& envelope, std::string_view message);

// Writes the batch as JSON lines in one write (on the blocking pool) and
// empties it. An envelope that cannot be encoded goes out as its replacement,
// with a line on the diagnostics stream, so one bad record never silences
// the engine or leaves the desktop waiting. Fails with the operating
// system's text when the write fails.
boost::asio::awaitable<Result<void>> write_envelopes(std::vector<protocol::Envelope>& batch,
                                                     const WriterOptions& options);

// Runs until the queue is closed and drained (then the last batch is written)
// or a write fails. Held pieces are written no later than `batch_delay` after
// the first of them arrived, however busy the queue is.
boost::asio::awaitable<Result<void>> run_writer(runtime::Receiver<protocol::Envelope> queue,
                                                std::shared_ptr<std::atomic<std::size_t>> pending,
                                                WriterOptions options);

}  // namespace engine::server
