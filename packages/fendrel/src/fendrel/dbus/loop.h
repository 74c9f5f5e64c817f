// A D-Bus connection served by a thread of its own. Every use of the
// connection happens on that thread, through commands posted to it, so the
// library underneath (which is not thread-safe) is only ever entered from
// one place, and nothing on the UI thread waits on the bus.
//
// The connection's type is only declared here; the files that post
// commands include the D-Bus library themselves.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace sdbus {
class IConnection;
}

namespace fendrel::dbus {

// What a command finds on the loop's thread.
struct LoopContext {
  // Null while not connected: connecting failed, or the connection broke.
  sdbus::IConnection* connection = nullptr;
  // Why there is no connection, for the errors of calls made without one.
  std::string failure;
  // Objects tied to the connection (proxies, match slots, exported
  // objects), by a key of the poster's choosing; all dropped before the
  // connection closes, or when it breaks.
  std::map<std::string, std::shared_ptr<void>> attachments;
};

using LoopCommand = std::move_only_function<void(LoopContext&)>;

// The queue that commands reach the loop through; shared by the loop and
// every handle of the connection.
//
// Threading: thread-safe.
class LoopQueue {
 public:
  LoopQueue();
  ~LoopQueue();
  LoopQueue(const LoopQueue&) = delete;
  LoopQueue& operator=(const LoopQueue&) = delete;

  // Queues `command` and wakes the loop. False, with the command dropped
  // on the calling thread, once the loop has stopped.
  bool post(LoopCommand command);

 private:
  friend class BusLoop;
  struct State;
  std::unique_ptr<State> m_state;
};

// Owns the thread. Connecting happens on it, so a bus that is slow to
// accept delays nothing else.
//
// Threading: created and dropped on one thread; `queue()` from any.
class BusLoop {
 public:
  // Made on the loop's thread; throws on failure (its message becomes the
  // context's failure).
  using Connect = std::move_only_function<std::unique_ptr<sdbus::IConnection>()>;

  explicit BusLoop(Connect connect);
  // Stops the thread without waiting for pending calls: commands still
  // queued, attachments and the connection are dropped on the way out.
  ~BusLoop();
  BusLoop(const BusLoop&) = delete;
  BusLoop& operator=(const BusLoop&) = delete;

  const std::shared_ptr<LoopQueue>& queue() const { return m_queue; }

 private:
  void run(Connect connect);

  std::shared_ptr<LoopQueue> m_queue;
  std::thread m_thread;
};

}  // namespace fendrel::dbus
