#include "fendrel/dbus/connection.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <sdbus-c++/sdbus-c++.h>
#include <systemd/sd-bus.h>

#include "fendrel/dbus/loop.h"
#include "fendrel/dbus/message_values.h"
#include "fendrel/platform/session_bus.h"

namespace fendrel::dbus {

namespace {

// Single-quoted for a match rule: the syntax has no escapes inside quotes,
// so a quote closes the value, is written escaped, and opens it again.
std::string quoted(const std::string& value) {
  std::string text = "'";
  for (char c : value) {
    if (c == '\'')
      text += "'\\''";
    else
      text += c;
  }
  text += '\'';
  return text;
}

// sdbus-c++ (1.2) loses the sd-bus object it made when the bus cannot be
// started (an address that points nowhere, as every program that a test
// gives no session bus has it): the object is never freed, and each such
// process ended with a leak that LeakSanitizer had to look up in the
// suppressions, which reads the debug information of every loaded library
// (about 0.4 CPU-seconds a process). The address is tried here first, where
// a failure frees what it made, with the library's own message; only a bus
// that answers is handed to the library, which connects to it again.
void expect_bus_answers(const std::string& address) {
  sd_bus* bus = nullptr;
  int status = sd_bus_new(&bus);
  if (status >= 0)
    status = sd_bus_set_address(bus, address.c_str());
  if (status >= 0)
    status = sd_bus_set_bus_client(bus, 1);
  if (status >= 0)
    status = sd_bus_start(bus);
  sd_bus_close_unref(bus);
  if (status < 0)
    throw sdbus::createError(-status, "Failed to start bus");
}

std::uint64_t microseconds_of(Duration duration) {
  const auto count = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  // Zero would mean the library's own default limit of 25 s.
  return static_cast<std::uint64_t>(std::max<decltype(count)>(count, 1));
}

// The proxy of one remote object, made once per connection: a proxy
// that is dropped cancels the replies it still waits for.
sdbus::IProxy& proxy_for(LoopContext& context, const std::string& destination, const std::string& path) {
  const std::string key = "proxy " + destination + " " + path;
  auto found = context.attachments.find(key);
  if (found == context.attachments.end()) {
    std::shared_ptr<sdbus::IProxy> proxy = sdbus::createProxy(*context.connection, destination, path);
    found = context.attachments.emplace(key, std::move(proxy)).first;
  }
  return *static_cast<sdbus::IProxy*>(found->second.get());
}

std::string call_name(const MethodCall& call) { return call.interface + "." + call.member; }

using CallResult = base::Result<ValueList>;

Task<CallResult> await_reply(OneshotReceiver<CallResult> receiver, std::string name) {
  std::optional<CallResult> result = co_await receiver;
  if (!result)
    co_return base::failure(fmt::format("{}: the D-Bus connection closed before the reply came", name));
  co_return std::move(*result);
}

using SubscribeResult = base::Result<std::uint64_t>;

Task<base::Result<Signals>> await_subscription(OneshotReceiver<SubscribeResult> receiver, Signals signals) {
  std::optional<SubscribeResult> result = co_await receiver;
  if (!result)
    co_return base::failure("Can't watch for D-Bus signals: the connection closed");
  if (!*result)
    co_return std::unexpected(std::move(result->error()));
  co_return std::move(signals);
}

std::atomic<std::uint64_t> g_next_subscription{1};

}  // namespace

std::string MatchRule::text() const {
  std::string rule = "type='signal'";
  const std::pair<const char*, const std::string*> fields[] = {
      {"sender", &sender}, {"path", &path}, {"interface", &interface}, {"member", &member}};
  for (const auto& [name, value] : fields)
    if (!value->empty())
      rule += fmt::format(",{}={}", name, quoted(*value));
  for (std::size_t i = 0; i < arguments.size(); ++i)
    rule += fmt::format(",arg{}={}", i, quoted(arguments[i]));
  return rule;
}

Task<base::Result<ValueList>> Connection::call(MethodCall call) const {
  auto [sender, receiver] = oneshot<CallResult>();
  std::string name = call_name(call);
  const std::uint64_t timeout = microseconds_of(m_call_timeout);
  m_queue->post([call = std::move(call), sender = std::move(sender), timeout](LoopContext& context) mutable {
    const std::string name = call_name(call);
    if (!context.connection) {
      sender.send(base::failure(fmt::format("{}: no D-Bus session bus ({})", name, context.failure)));
      return;
    }
    try {
      sdbus::IProxy& proxy = proxy_for(context, call.destination, call.path);
      sdbus::MethodCall message = proxy.createMethodCall(call.interface, call.member);
      if (base::Result<void> written = write_arguments(message, call.arguments); !written) {
        sender.send(base::failure(fmt::format("{}: {}", name, written.error().message)));
        return;
      }
      // The reply handler is copied by the library; the sender is not.
      auto shared = std::make_shared<OneshotSender<CallResult>>(std::move(sender));
      proxy.callMethod(
          message,
          [shared, name](sdbus::MethodReply& reply, const sdbus::Error* error) {
            if (error) {
              shared->send(base::failure(fmt::format("{}: {} ({})", name, error->getMessage(), error->getName())));
              return;
            }
            shared->send(read_arguments(reply));
          },
          timeout);
    } catch (const sdbus::Error& error) {
      // The sender went to the reply handler only once the call was sent;
      // a failure before then still holds it.
      sender.send(base::failure(fmt::format("{}: {} ({})", name, error.getMessage(), error.getName())));
    }
  });
  return await_reply(std::move(receiver), std::move(name));
}

Task<base::Result<Signals>> Connection::subscribe(MatchRule rule) const {
  auto [sender, receiver] = oneshot<SubscribeResult>();
  auto [signal_sender, signal_receiver] = channel<SignalMessage>();
  const std::uint64_t id = g_next_subscription.fetch_add(1);
  m_queue->post([rule = rule.text(), sender = std::move(sender), signal_sender = std::move(signal_sender),
                 id](LoopContext& context) mutable {
    if (!context.connection) {
      sender.send(base::failure(fmt::format("Can't watch for D-Bus signals: no D-Bus session bus ({})",
                                            context.failure)));
      return;
    }
    try {
      sdbus::Slot slot = context.connection->addMatch(
          rule, [signal_sender = std::move(signal_sender)](sdbus::Message& message) {
            SignalMessage signal;
            signal.sender = message.getSender();
            signal.path = message.getPath();
            signal.interface = message.getInterfaceName();
            signal.member = message.getMemberName();
            base::Result<ValueList> arguments = read_arguments(message);
            if (!arguments)
              return;
            signal.arguments = std::move(*arguments);
            signal_sender.send(std::move(signal));
          });
      context.attachments.emplace("match " + std::to_string(id), std::make_shared<sdbus::Slot>(std::move(slot)));
      sender.send(id);
    } catch (const sdbus::Error& error) {
      sender.send(base::failure(fmt::format("Can't watch for D-Bus signals: {}", error.getMessage())));
    }
  });
  return await_subscription(std::move(receiver), Signals(m_queue, id, std::move(signal_receiver)));
}

Signals& Signals::operator=(Signals&& other) noexcept {
  if (this != &other) {
    remove();
    m_queue = std::move(other.m_queue);
    m_id = other.m_id;
    m_receiver = std::move(other.m_receiver);
  }
  return *this;
}

Signals::~Signals() { remove(); }

void Signals::remove() {
  if (!m_queue)
    return;
  m_queue->post([id = m_id](LoopContext& context) { context.attachments.erase("match " + std::to_string(id)); });
  m_queue.reset();
}

ConnectionThread::ConnectionThread(BusOptions options) : m_call_timeout(options.call_timeout) {
  // The session bus's address is read here, on the thread that makes the
  // connection thread: left to the library, the bus thread would read the
  // environment while it connects, and a variable set meanwhile on another
  // thread (SDL takes a window's class from the environment) can move the
  // environment under that read.
  if (options.address.empty())
    options.address = session_bus_address().value_or("");
  const bool found = !options.address.empty();
  m_loop = std::make_unique<BusLoop>([options = std::move(options), found]() -> std::unique_ptr<sdbus::IConnection> {
    if (!found)
      throw std::runtime_error("neither DBUS_SESSION_BUS_ADDRESS nor a bus in XDG_RUNTIME_DIR names one");
    expect_bus_answers(options.address);
    std::unique_ptr<sdbus::IConnection> connection = sdbus::createSessionBusConnectionWithAddress(options.address);
    // Calls the library makes on its own (adding a match rule) keep the
    // same limit as ours.
    connection->setMethodCallTimeout(microseconds_of(options.call_timeout));
    return connection;
  });
}

ConnectionThread::~ConnectionThread() = default;
ConnectionThread::ConnectionThread(ConnectionThread&&) noexcept = default;
ConnectionThread& ConnectionThread::operator=(ConnectionThread&&) noexcept = default;

Connection ConnectionThread::connection() const { return Connection(m_loop->queue(), m_call_timeout); }

}  // namespace fendrel::dbus
