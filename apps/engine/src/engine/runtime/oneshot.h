// One-shot reply channels: one value, sent once, from one sender to one
// receiver. Dropping the sender without sending closes the channel.
//
// Thread-safe like the channels they are built on: the sender may live on a
// plain thread while the receiver is awaited in a task.
#pragma once

#include <optional>
#include <utility>

#include "base/panic.h"
#include "engine/base_names.h"
#include "engine/runtime/channel.h"

namespace engine::runtime {

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(Sender<T> sender) : m_sender(std::move(sender)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) noexcept = default;
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;

  // Sends the value and uses the sender up. Fails, handing the value back,
  // when the receiver is gone. Sending twice is a broken invariant.
  SendResult<T> send(T value) {
    if (!m_sender.valid())
      panic("sent twice on a one-shot channel");
    SendResult<T> result = m_sender.try_send(std::move(value));
    m_sender.reset();
    if (!result && result.error().reason == SendFailure::Full)
      panic("a one-shot channel was full");
    return result;
  }

  // True once the receiver is gone (or the value was sent).
  bool is_closed() const { return !m_sender.valid() || m_sender.is_closed(); }

 private:
  Sender<T> m_sender;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  explicit OneShotReceiver(Receiver<T> receiver) : m_receiver(std::move(receiver)) {}

  // The value, or nothing when the sender was dropped without sending.
  Recv<T> recv() { return m_receiver.recv(); }
  TryRecvResult<T> try_recv() { return m_receiver.try_recv(); }
  std::optional<T> recv_blocking() { return m_receiver.recv_blocking(); }
  // Refuses the value from now on; the sender's send fails.
  void close() { m_receiver.close(); }

 private:
  Receiver<T> m_receiver;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> oneshot() {
  auto [sender, receiver] = bounded<T>(1);
  return {OneShotSender<T>(std::move(sender)), OneShotReceiver<T>(std::move(receiver))};
}

}  // namespace engine::runtime
