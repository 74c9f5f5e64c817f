// Carries a page's envelopes onto the main thread and into the panel: one
// awaited envelope plus up to 255 taken without waiting, streamed pieces
// merged, the batch applied in one update of the panel within its window,
// and 8 ms on a background timer between back-to-back batches. The page's
// waker wakes the task; nothing polls.
//
// The task holds the page and a weak handle of the panel, nothing else of
// it: every batch upgrades the handle, so a panel released between batches,
// or while a batch waits for its update, drops the batch untouched.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/stream_trace.h"
#include "desktop/ai/engine_link.h"
#include "engine/protocol/envelope.h"
#include "fendrel/app/async_context.h"
#include "fendrel/app/context.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/task.h"

namespace desktop::ai {

// The most envelopes one update applies.
inline constexpr std::size_t k_batch_limit = 256;
// The pause between two batches when more is already waiting.
inline constexpr std::chrono::milliseconds k_batch_pause{8};

// `first` and whatever the page holds now, up to the batch limit, merged by
// the protocol's rule. Stops early when the page is empty or has ended.
std::vector<engine::protocol::Envelope> take_batch(EnginePage& page, engine::protocol::Envelope first);

// Wakes the pump from the page's waker, which may run on any thread. Wakes
// are coalesced: one wake stands for every envelope queued before the pump
// next looks.
class PumpSignal {
 public:
  PumpSignal();
  // Installs the waker on `page`.
  void attach(EnginePage& page);
  // Before looking at the page: later envelopes wake again.
  void rearm() { m_state->raised.store(false, std::memory_order_seq_cst); }
  // Waits for the next wake; false once no waker can wake it any more.
  fendrel::Task<bool> wait();

 private:
  explicit PumpSignal(std::pair<fendrel::Sender<bool>, fendrel::Receiver<bool>> ends);

  struct State {
    std::atomic<bool> raised{false};
  };
  std::shared_ptr<State> m_state;
  std::optional<fendrel::Sender<bool>> m_sender;
  fendrel::Receiver<bool> m_receiver;
};

// The pump's loop for a panel type with
// `apply_event(Envelope, Window&, Context<Panel>&)`. Ends quietly when the
// page ends; with "entity released" or "entity has no current window" when
// the panel or its window is gone (the batch in hand is dropped).
//
// `apply` takes (Panel&, Envelope, Window&, Context<Panel>&); a panel with a
// second page of its own (the importer's) passes its own handler.
template <class Panel, class Apply>
fendrel::Task<base::Result<void>> pump_events_with(std::shared_ptr<EnginePage> page, fendrel::WeakEntity<Panel> panel,
                                                   fendrel::AsyncWindowContext async, Apply apply) {
  PumpSignal signal;
  signal.attach(*page);
  while (true) {
    signal.rearm();
    auto next = page->try_recv();
    if (!next) {
      if (next.error() == engine::runtime::RecvFailure::Closed)
        break;
      fendrel::Task<bool> woken = signal.wait();
      bool more = co_await std::move(woken);
      if (!more)
        break;
      continue;
    }
    std::vector<engine::protocol::Envelope> batch = take_batch(*page, std::move(*next));
    auto applied = async.app().update_in(panel, [&](Panel& state, fendrel::Window& window,
                                                    fendrel::Context<Panel>& cx) {
      for (engine::protocol::Envelope& envelope : batch) {
        if (base::stream_trace_enabled())
          if (const auto* text = std::get_if<engine::protocol::event::Text>(&envelope.event))
            base::stream_trace("panel-applied", text->text);
        apply(state, std::move(envelope), window, cx);
      }
    });
    if (!applied) {
      page->set_waker({});
      co_return std::unexpected(std::move(applied).error());
    }
    if (page->queued() > 0) {
      fendrel::Task<void> pause = async.app().background_executor().timer(k_batch_pause);
      co_await std::move(pause);
    }
  }
  page->set_waker({});
  co_return base::Result<void>{};
}

template <class Panel>
fendrel::Task<base::Result<void>> pump_events(std::shared_ptr<EnginePage> page, fendrel::WeakEntity<Panel> panel,
                                              fendrel::AsyncWindowContext async) {
  return pump_events_with<Panel>(std::move(page), std::move(panel), std::move(async),
                                 [](Panel& state, engine::protocol::Envelope envelope, fendrel::Window& window,
                                    fendrel::Context<Panel>& cx) { state.apply_event(std::move(envelope), window, cx); });
}

}  // namespace desktop::ai
