// A stand-in for the desktop's notification service on a test's private
// bus: it owns "org.freedesktop.Notifications", records every `Notify` and
// `CloseNotification`, answers as the test chose (a number, an error, a
// reply of another type, nothing at all), and emits the service's signals
// when told to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "fendrel/dbus/value.h"

namespace fendrel::dbus {
class BusLoop;
struct LoopContext;
}
namespace sdbus {
class MethodCall;
}

namespace fendrel::testing {

// How the fake answers a method.
enum class FakeAnswer {
  // As a service does: `Notify` a fresh number (or the replaced one's),
  // `GetCapabilities` the list set.
  Normal,
  // The error "org.freedesktop.DBus.Error.Failed".
  Error,
  // One string instead of what the method returns.
  WrongType,
  // A structure "(us)" of 7 and "seven", then the string "after".
  Structure,
  // `Notify` answers the number 0, which no service gives.
  Zero,
  // No reply at all.
  Silence,
};

// One `Notify` as it arrived, read with the bus library's own types. Plain
// value.
struct FakeNotify {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  // String hints by name; a hint of another type as "<signature>".
  std::map<std::string, std::string> hints;
  std::int32_t expire_timeout = 0;
  // What was answered; 0 when no number was.
  std::uint32_t number = 0;
};

// Threading: the test's thread drives it; the service answers on a thread
// of its own, so a test can await replies on the UI thread meanwhile.
class FakeNotificationService {
 public:
  // Connects to the bus at `address` and, once this returns, serves the
  // interface at "/org/freedesktop/Notifications" and owns its name
  // (unless `own_name` is false: an impostor whose signals a careful
  // listener ignores).
  static base::Result<FakeNotificationService> start(const std::string& address, bool own_name = true);

  FakeNotificationService(FakeNotificationService&&) noexcept;
  FakeNotificationService& operator=(FakeNotificationService&&) noexcept;
  ~FakeNotificationService();

  // What "GetCapabilities" lists; at first "body" and "actions".
  void set_capabilities(std::vector<std::string> capabilities);
  // Return once the service answers so.
  base::Result<void> set_capabilities_answer(FakeAnswer answer);
  base::Result<void> set_notify_answer(FakeAnswer answer);
  // While held, `Notify` replies wait; releasing sends them, in order, and
  // returns once sent.
  void hold_notify_replies();
  base::Result<void> release_notify_replies();

  std::vector<FakeNotify> notifies() const;
  // The numbers `CloseNotification` was called with, in order.
  std::vector<std::uint32_t> closes() const;
  std::size_t capability_calls() const;

  // Emits a signal of the interface with `arguments`; returns once sent.
  base::Result<void> emit(const std::string& member, const dbus::ValueList& arguments);
  base::Result<void> emit_action_invoked(std::uint32_t number, const std::string& key);
  base::Result<void> emit_closed(std::uint32_t number, std::uint32_t reason);

 private:
  struct Shared;
  FakeNotificationService(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop);
  // (Re)makes the service's object, declaring the reply types the answers
  // chosen give.
  static void serve(dbus::LoopContext& context, const std::shared_ptr<Shared>& shared);
  base::Result<void> serve_again();
  static void answer_notify(Shared& shared, sdbus::MethodCall& call);
  static void answer_capabilities(Shared& shared, sdbus::MethodCall& call);

  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<dbus::BusLoop> m_loop;
};

}  // namespace fendrel::testing
