// Batching and writing of envelopes.
#include "engine/server/writer.h"

#include <type_traits>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/stream_trace.h"
#include "base/system.h"
#include "base/text.h"
#include "engine/base_names.h"
#include "engine/protocol/merge.h"
#include "engine/runtime/co_try.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/time.h"

namespace engine::server {

namespace {

// Makes a path encodable by replacing what is not valid UTF-8; the result is for display and may
// no longer name the same folder.
std::filesystem::path writer_lossy(const std::filesystem::path& path) {
  return std::filesystem::path(json::lossy_utf8(path.native()));
}

}  // namespace

// Builds an answer of the kind the receiver waits for, with the error in place of the content that
// could not be encoded. The chat, the turn and the event's `check` or provider are carried over,
// so the answer can still be matched to its request.
protocol::Envelope unwritable_replacement(const protocol::Envelope& envelope, std::string_view message) {
  namespace event = protocol::event;
  const std::string error = fmt::format("The engine could not send an answer: {}.", message);
  protocol::Event replaced = std::visit(
      [&](const auto& e) -> protocol::Event {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::CapabilitiesChecked>) {
          return event::CapabilitiesChecked{e.check, protocol::CapabilityCatalog{{}, {error}}};
        } else if constexpr (std::is_same_v<E, event::ProvidersChecked>) {
          return event::ProviderCheckFailed{e.check, error};
        } else if constexpr (std::is_same_v<E, event::FoldersListed>) {
          // A list has no error member: the folders that can be named stay.
          event::FoldersListed kept{e.check, {}};
          for (const protocol::KnownFolder& folder : e.folders)
            if (json::valid_utf8(folder.path.native()))
              kept.folders.push_back(folder);
          return kept;
        } else if constexpr (std::is_same_v<E, event::SessionsListed>) {
          return event::SessionsListed{e.check, {}, error};
        } else if constexpr (std::is_same_v<E, event::SessionOpened>) {
          return event::SessionOpened{e.check, std::nullopt, {}, error};
        } else if constexpr (std::is_same_v<E, event::AccountSignIn>) {
          return event::AccountSignIn{writer_lossy(e.dir), protocol::sign_in::Failed{error}};
        } else if constexpr (std::is_same_v<E, event::AccountChecked>) {
          std::optional<std::filesystem::path> dir;
          if (e.dir)
            dir = writer_lossy(*e.dir);
          // This answer is built without the error text; the receiver gets the provider and folder
          // with empty results.
          return event::AccountChecked{e.provider, std::move(dir), std::nullopt, {}};
        } else if constexpr (std::is_same_v<E, event::LimitsRead>) {
          std::optional<std::filesystem::path> dir;
          if (e.dir)
            dir = writer_lossy(*e.dir);
          return event::LimitsRead{e.provider, std::move(dir), {}, error, 0};
        } else {
          // Every event kind not named above ends up here, so a piece of text that cannot be
          // encoded turns into a failed end of its turn.
          return event::Done{protocol::TurnStatus::Failed, error};
        }
      },
      envelope.event);
  return protocol::Envelope{envelope.chat, envelope.turn, std::move(replaced)};
}

boost::asio::awaitable<Result<void>> write_envelopes(std::vector<protocol::Envelope>& batch,
                                                     const WriterOptions& options) {
  // Emptied before anything can suspend or fail, because run_writer takes an empty batch as the
  // sign that nothing is held. The explicit clear is needed since a moved-from vector has no
  // guaranteed content.
  std::vector<protocol::Envelope> taken = std::move(batch);
  batch.clear();
  if (base::stream_trace_enabled())
    for (const protocol::Envelope& envelope : taken)
      if (const auto* text = std::get_if<protocol::event::Text>(&envelope.event))
        base::stream_trace("engine-write", text->text);
  std::string buffer;
  std::string notes;
  for (const protocol::Envelope& envelope : taken) {
    auto appended = protocol::encode_envelope(buffer, envelope);
    if (!appended) {
      // Whoever waits on the event is answered all the same, with why.
      notes += fmt::format("Replaced an engine event that cannot be written: {}\n",
                           unicode::escape_controls(appended.error().message));
      appended = protocol::encode_envelope(buffer, unwritable_replacement(envelope, appended.error().message));
      if (!appended) {
        notes += fmt::format("Skipped its replacement, which cannot be written either: {}\n",
                             unicode::escape_controls(appended.error().message));
        // Skips the newline below as well, so an event dropped altogether adds no line end of its
        // own.
        continue;
      }
    }
    buffer += '\n';
  }
  // The result is ignored: trouble with the diagnostics output must not stop the answers
  // themselves.
  if (!notes.empty())
    (void)system::write_all(options.diagnostics_fd, notes);
  if (buffer.empty())
    co_return Result<void>();
  int fd = options.output_fd;
  // The whole batch goes out in one job that owns its bytes. Awaiting it before returning keeps
  // batches in order, since run_writer starts no second write meanwhile.
  auto job = runtime::spawn_blocking([fd, data = std::move(buffer)]() { return system::write_all(fd, data); });
  auto joined = co_await job.join();
  if (!joined)
    co_return failure(joined.error().message);
  co_return std::move(*joined);
}

// Alternates between two states. With an empty batch it waits for an envelope without a time
// limit; with a filled one it waits until the deadline at most, then writes. It ends with success
// when the queue closes and everything held is written, or with the first write error.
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
        // The write leaves the batch empty, so the next round goes back to the wait without a
        // deadline.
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
        // The queue is closed and drained, so this is the last write and its result becomes the
        // writer's own.
        auto written = co_await write_envelopes(batch, options);
        co_return written;
      } else {
        // A named local: g++ 12 mishandles class temporaries in a co_await operand.
        runtime::Recv<protocol::Envelope> receive = queue.recv();
        // A time-out gives an outer failure, while a closed queue gives an outer success holding
        // an empty optional; the two checks below tell them apart.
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
    // Counted down as an envelope leaves the queue, not when it is written, so envelopes held in
    // the batch are no longer part of the count.
    pending->fetch_sub(1, std::memory_order_relaxed);
    // Only the first envelope of a batch sets the deadline; later ones do not extend it. With a
    // delay of 20 ms, a piece taken at 0 and another at 15 are both due at 20.
    if (batch.empty())
      deadline = runtime::now() + options.batch_delay;
    // Must be read before the next line moves the envelope away.
    bool held = protocol::is_streamed(next->event);
    protocol::push_event(batch, std::move(*next));
    // An event that is not a streamed piece is written at once, and the pieces held before it go
    // out in the same write, so it never overtakes them.
    if (!held) {
      auto written = co_await write_envelopes(batch, options);
      CO_TRY(written);
    }
  }
}

}  // namespace engine::server
