/*
 * Drains a page into bounded batches and turns its wakes into something a task can await. The
 * waker and the signal share one flag: a wake sends on the channel only if the flag was clear. A
 * caller therefore rearms before it looks at the page, or an envelope queued after that look could
 * wake nobody.
 */
#include "desktop/ai/pump.h"

#include <utility>

#include "engine/protocol/merge.h"

namespace desktop::ai {

namespace protocol = engine::protocol;

std::vector<protocol::Envelope> take_batch(EnginePage& page, protocol::Envelope first) {
  std::vector<protocol::Envelope> batch;
  batch.push_back(std::move(first));
  // Counts envelopes taken, not the batch's size, which merging can keep smaller.
  for (std::size_t taken = 1; taken < k_batch_limit; ++taken) {
    auto next = page.try_recv();
    if (!next)
      break;
    protocol::push_event(batch, std::move(*next));
  }
  return batch;
}

PumpSignal::PumpSignal() : PumpSignal(fendrel::channel<bool>()) {}

PumpSignal::PumpSignal(std::pair<fendrel::Sender<bool>, fendrel::Receiver<bool>> ends)
    : m_state(std::make_shared<State>()), m_sender(std::move(ends.first)), m_receiver(std::move(ends.second)) {}

void PumpSignal::attach(EnginePage& page) {
  // The waker keeps the only sender: once the page drops its waker, the
  // wait ends.
  page.set_waker([state = m_state, sender = std::move(*m_sender)] {
    // The exchange returns the old flag: of three wakes in a row, the first sees false and sends.
    if (!state->raised.exchange(true, std::memory_order_seq_cst))
      static_cast<void>(sender.send(true));
  });
  m_sender.reset();
}

fendrel::Task<bool> PumpSignal::wait() {
  std::optional<bool> value = co_await m_receiver.recv();
  co_return value.has_value();
}

}  // namespace desktop::ai
