// A D-Bus connection as the framework's proxies use it: method calls with a
// time limit, and signal subscriptions whose messages are awaited by tasks
// on the UI thread. The connection itself lives on a thread of its own
// (`ConnectionThread`); `Connection` handles post to it and never block.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "fendrel/dbus/value.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"

namespace fendrel::dbus {

class LoopQueue;
class BusLoop;

struct BusOptions {
  // The bus to connect to, as a D-Bus address ("unix:path=..."); empty for
  // the session bus the environment names.
  std::string address;
  // How long a method call waits for its reply.
  Duration call_timeout = std::chrono::seconds(5);
};

// Plain value.
struct MethodCall {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  ValueList arguments;
};

// Which signals a subscription receives. Every field that is set narrows
// it; `arguments` are matched against the signal's first string arguments,
// in order. The bus daemon does the filtering, so a signal from another
// sender never reaches the process. Plain value.
struct MatchRule {
  std::string sender;
  std::string path;
  std::string interface;
  std::string member;
  std::vector<std::string> arguments;

  // The rule in the bus's match-rule syntax, each value quoted so that no
  // value can add a clause of its own.
  std::string text() const;
};

// Plain value.
struct SignalMessage {
  std::string sender;
  std::string path;
  std::string interface;
  std::string member;
  ValueList arguments;
};

// The signals of one match rule, in arrival order. Dropping it removes the
// rule from the bus.
//
// Threading: move-only; awaited by one task.
class Signals {
 public:
  Signals(Signals&&) noexcept = default;
  Signals& operator=(Signals&&) noexcept;
  ~Signals();

  // `co_await signals.next()`: the next signal, or nothing once the stream
  // ended (the connection closed or broke).
  Receiver<SignalMessage>::RecvAwaiter next() { return m_receiver.recv(); }

 private:
  friend class Connection;
  Signals(std::shared_ptr<LoopQueue> queue, std::uint64_t id, Receiver<SignalMessage> receiver)
      : m_queue(std::move(queue)), m_id(id), m_receiver(std::move(receiver)) {}
  void remove();

  std::shared_ptr<LoopQueue> m_queue;
  std::uint64_t m_id = 0;
  Receiver<SignalMessage> m_receiver;
};

// A handle to a connection. Each operation's work happens on the
// connection's thread; its result arrives in the returned task, so the
// caller's thread never waits on the bus. Once the connection is gone,
// calls fail and subscriptions end.
//
// Threading: cheap to copy; tasks are awaited on the thread that awaits
// them (the UI thread, for the framework's proxies).
class Connection {
 public:
  // The reply's arguments, or an error naming the call and the failure
  // (no bus, no such service or method, an error reply, no reply within
  // the time limit).
  Task<base::Result<ValueList>> call(MethodCall call) const;
  Task<base::Result<Signals>> subscribe(MatchRule rule) const;

 private:
  friend class ConnectionThread;
  Connection(std::shared_ptr<LoopQueue> queue, Duration call_timeout)
      : m_queue(std::move(queue)), m_call_timeout(call_timeout) {}

  std::shared_ptr<LoopQueue> m_queue;
  Duration m_call_timeout;
};

// Owns the connection's thread; connects at once, on that thread.
// Dropping it closes the connection without waiting for pending calls
// (their tasks fail) and ends every subscription.
//
// Threading: created and dropped on one thread.
class ConnectionThread {
 public:
  explicit ConnectionThread(BusOptions options = {});
  ~ConnectionThread();
  ConnectionThread(ConnectionThread&&) noexcept;
  ConnectionThread& operator=(ConnectionThread&&) noexcept;

  Connection connection() const;

 private:
  std::unique_ptr<BusLoop> m_loop;
  Duration m_call_timeout;
};

}  // namespace fendrel::dbus
