// Batching and writing of envelopes.
#include "engine/server/writer.h"

#include <fmt/format.h>

#include "base/system.h"
#include "base/text.h"
#include "engine/base_names.h"
#include "engine/protocol/merge.h"
#include "engine/runtime/co_try.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/time.h"

namespace engine::server {

boost::asio::awaitable<Result<void>> write_envelopes(std::vector<protocol::Envelope>& batch,
                                                     const WriterOptions& options) {
  std::vector<protocol::Envelope> taken = std::move(batch);
  batch.clear();
  std::string buffer;
  std::string skipped;
  for (const protocol::Envelope& envelope : taken) {
    auto appended = protocol::encode_envelope(buffer, envelope);
    if (!appended) {
      skipped += fmt::format("Skipped an engine event that cannot be written: {}\n",
                             unicode::escape_controls(appended.error().message));
      continue;
    }
    buffer += '\n';
  }
  if (!skipped.empty())
    (void)system::write_all(options.diagnostics_fd, skipped);
  if (buffer.empty())
    co_return Result<void>();
  int fd = options.output_fd;
  auto job = runtime::spawn_blocking([fd, data = std::move(buffer)]() { return system::write_all(fd, data); });
  auto joined = co_await job.join();
  if (!joined)
    co_return failure(joined.error().message);
  co_return std::move(*joined);
}

boost::asio::awaitable<Result<void>> run_writer(runtime::Receiver<protocol::Envelope> queue,
                                                std::shared_ptr<std::atomic<std::size_t>> pending,
                                                WriterOptions options) {
  std::vector<protocol::Envelope> batch;
  runtime::Instant deadline{};
  for (;;) {
    std::optional<protocol::Envelope> next;
    if (batch.empty()) {
      next = co_await queue.recv();
      if (!next)
        co_return Result<void>();
    } else {
      // The deadline is checked before anything else is taken: a steady
      // stream of pieces must not hold the batch back beyond its delay.
      if (runtime::now() >= deadline) {
        auto written = co_await write_envelopes(batch, options);
        CO_TRY(written);
        continue;
      }
      // What is queued already is taken without arming a time-out: a burst
      // of pieces costs no timer each.
      runtime::TryRecvResult<protocol::Envelope> ready = queue.try_recv();
      if (ready) {
        next = std::move(*ready);
      } else if (ready.error() == runtime::RecvFailure::Closed) {
        auto written = co_await write_envelopes(batch, options);
        co_return written;
      } else {
        // A named local: g++ 12 mishandles class temporaries in a co_await operand.
        runtime::Recv<protocol::Envelope> receive = queue.recv();
        auto timed = co_await runtime::timeout_at(deadline, std::move(receive));
        if (!timed) {
          auto written = co_await write_envelopes(batch, options);
          CO_TRY(written);
          continue;
        }
        next = std::move(*timed);
        if (!next) {
          auto written = co_await write_envelopes(batch, options);
          co_return written;
        }
      }
    }
    pending->fetch_sub(1, std::memory_order_relaxed);
    if (batch.empty())
      deadline = runtime::now() + options.batch_delay;
    bool held = protocol::is_streamed(next->event);
    protocol::push_event(batch, std::move(*next));
    if (!held) {
      auto written = co_await write_envelopes(batch, options);
      CO_TRY(written);
    }
  }
}

}  // namespace engine::server
