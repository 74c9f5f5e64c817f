/*
 * Plays a notification service on the thread of a BusLoop, with answers the test can bend.
 * Handlers and the test's calls share one Shared under its mutex: the test sets answers and reads
 * records, the handlers record calls and give out numbers. Changing the kind of answer registers
 * the bus object anew, because its declared reply signature has to match. Held replies, hand-made
 * signals and re-registration all go through run_on_fake_loop, so bus work stays on the loop's
 * thread.
 */
#include "fendrel/testing/dbus/fake_notification_service.h"

#include <mutex>
#include <optional>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "fendrel/dbus/loop.h"
#include "fendrel/testing/dbus/fake_loop.h"
#include "fendrel/dbus/message_values.h"
#include "fendrel/dbus/notifications.h"

namespace fendrel::testing {

using dbus::LoopContext;
using dbus::Value;

// The handlers reach this through a weak_ptr, the test through the service object; both lock the
// mutex for every access.
struct FakeNotificationService::Shared {
  mutable std::mutex mutex;
  std::vector<std::string> capabilities{"body", "actions"};
  FakeAnswer capabilities_answer = FakeAnswer::Normal;
  FakeAnswer notify_answer = FakeAnswer::Normal;
  std::size_t capability_calls = 0;
  std::vector<FakeNotify> notifies;
  std::vector<std::uint32_t> closes;
  // The highest number given out so far. It is raised before use, so the first notification gets
  // 1.
  std::uint32_t last_number = 0;
  bool hold = false;
  // Finished "Notify" replies waiting for release_notify_replies, in the order of their calls.
  std::vector<sdbus::MethodReply> held;
};

namespace {

constexpr const char* k_fake_notifications_object = "notifications object";

// Answers as told; true when the normal answer is still to be given.
bool fake_notifications_answer_other(FakeAnswer answer, sdbus::MethodCall& call) {
  switch (answer) {
    case FakeAnswer::Normal:
    // Zero is left to the caller: answer_notify then skips giving out a number, while
    // answer_capabilities treats it just like Normal.
    case FakeAnswer::Zero:
      return true;
    case FakeAnswer::Error:
      call.createErrorReply(sdbus::Error("org.freedesktop.DBus.Error.Failed", "The fake refuses")).send();
      return false;
    case FakeAnswer::WrongType: {
      sdbus::MethodReply reply = call.createReply();
      reply << std::string("not what was asked for");
      reply.send();
      return false;
    }
    case FakeAnswer::Structure: {
      sdbus::MethodReply reply = call.createReply();
      // Writes a structure and then a second value, which together make the signature "(us)s"
      // declared for this answer.
      reply << sdbus::make_struct(std::uint32_t{7}, std::string("seven")) << std::string("after");
      reply.send();
      return false;
    }
    case FakeAnswer::Silence:
      // Nothing is sent, so the caller is left to its own timeout.
      return false;
  }
  return false;
}

}  // namespace

void FakeNotificationService::answer_notify(Shared& shared, sdbus::MethodCall& call) {
  FakeNotify notify;
  std::map<std::string, sdbus::Variant> hints;
  // The values must be read in the order of the signature "susssasa{sv}i", with the hints as the
  // second to last.
  call >> notify.app_name >> notify.replaces_id >> notify.app_icon >> notify.summary >> notify.body >>
      notify.actions >> hints >> notify.expire_timeout;
  for (const auto& [name, value] : hints) {
    const std::string type = value.peekValueType();
    // Strings are kept as they are, and other hints are reduced to their type: a byte, whose type
    // is "y", is stored as "<y>".
    notify.hints[name] = type == "s" ? value.get<std::string>() : "<" + type + ">";
  }
  FakeAnswer answer;
  {
    std::lock_guard lock(shared.mutex);
    answer = shared.notify_answer;
    // A known number is used again, anything else gets a new one. With last_number at 2,
    // replaces_id 2 gives 2, while replaces_id 0 or 9 gives 3. Numbers already closed still count
    // as known, since closes is not consulted.
    if (answer == FakeAnswer::Normal)
      notify.number = notify.replaces_id != 0 && notify.replaces_id <= shared.last_number ? notify.replaces_id
                                                                                         : ++shared.last_number;
    // Every call is recorded, also one that is about to be refused or left unanswered, and before
    // any reply goes out.
    shared.notifies.push_back(notify);
  }
  if (!fake_notifications_answer_other(answer, call))
    return;
  sdbus::MethodReply reply = call.createReply();
  reply << notify.number;
  {
    std::lock_guard lock(shared.mutex);
    // Only replies that get this far can be held; errors, wrong types and structures have already
    // been sent. The lock is taken afresh because the code above sends without it.
    if (shared.hold) {
      shared.held.push_back(std::move(reply));
      return;
    }
  }
  reply.send();
}

void FakeNotificationService::answer_capabilities(Shared& shared, sdbus::MethodCall& call) {
  FakeAnswer answer;
  std::vector<std::string> capabilities;
  {
    std::lock_guard lock(shared.mutex);
    // Counts calls rather than successful answers, so refused and silent ones are included.
    ++shared.capability_calls;
    answer = shared.capabilities_answer;
    capabilities = shared.capabilities;
  }
  if (!fake_notifications_answer_other(answer, call))
    return;
  sdbus::MethodReply reply = call.createReply();
  reply << capabilities;
  reply.send();
}

namespace {

// The bus library checks every reply against the signature its object
// declares, so an answer of another type needs an object that declares it.
std::string fake_notifications_reply_signature(FakeAnswer answer, const char* normal) {
  switch (answer) {
    case FakeAnswer::WrongType:
      return "s";
    case FakeAnswer::Structure:
      return "(us)s";
    default:
      return normal;
  }
}

}  // namespace

// Must run on the loop's thread, since it changes the attachments and the bus object. start calls
// it once, and serve_again repeats it after an answer has changed.
void FakeNotificationService::serve(LoopContext& context, const std::shared_ptr<Shared>& shared) {
  // The old object goes first: one path holds one object.
  context.attachments.erase(k_fake_notifications_object);
  FakeAnswer notify_answer;
  FakeAnswer capabilities_answer;
  {
    // The answers are read here to choose the signatures, and the handlers read them again at each
    // call. The two readings have to agree, or the reply would not match what the object declares.
    std::lock_guard lock(shared->mutex);
    notify_answer = shared->notify_answer;
    capabilities_answer = shared->capabilities_answer;
  }
  std::shared_ptr<sdbus::IObject> object = sdbus::createObject(*context.connection, dbus::k_notifications_path);
  const char* interface = dbus::k_notifications_interface;
  // The object outlives its handlers: both go with the loop.
  std::weak_ptr<Shared> weak = shared;
  object->registerMethod(interface, "Notify", "susssasa{sv}i", fake_notifications_reply_signature(notify_answer, "u"),
                         [weak](sdbus::MethodCall call) {
                           if (std::shared_ptr<Shared> alive = weak.lock())
                             answer_notify(*alive, call);
                         });
  object->registerMethod(interface, "GetCapabilities", "", fake_notifications_reply_signature(capabilities_answer, "as"),
                         [weak](sdbus::MethodCall call) {
                           if (std::shared_ptr<Shared> alive = weak.lock())
                             answer_capabilities(*alive, call);
                         });
  // self is a bare pointer because a shared_ptr held by the object's own handler would keep the
  // object alive for good. Any number is accepted, even one that was not given out, and the reply
  // goes before the signal.
  object->registerMethod(interface, "CloseNotification", "u", "", [weak, self = object.get()](sdbus::MethodCall call) {
    std::uint32_t number = 0;
    call >> number;
    if (std::shared_ptr<Shared> alive = weak.lock()) {
      std::lock_guard lock(alive->mutex);
      alive->closes.push_back(number);
    }
    call.createReply().send();
    // As a service does: the notice closed, by this call (reason 3).
    sdbus::Signal signal = self->createSignal(dbus::k_notifications_interface, "NotificationClosed");
    signal << number << std::uint32_t{3};
    self->emitSignal(signal);
  });
  object->registerSignal(interface, "ActionInvoked", "us");
  object->registerSignal(interface, "NotificationClosed", "uu");
  object->finishRegistration();
  // The entry was erased at the start, so this emplace takes effect; emit looks the object up
  // under the same key.
  context.attachments.emplace(k_fake_notifications_object, std::move(object));
}

base::Result<FakeNotificationService> FakeNotificationService::start(const std::string& address, bool own_name) {
  auto shared = std::make_shared<Shared>();
  auto loop = std::make_unique<dbus::BusLoop>([address, own_name]() {
    std::unique_ptr<sdbus::IConnection> connection = sdbus::createSessionBusConnectionWithAddress(address);
    if (own_name)
      connection->requestName(dbus::k_notifications_service);
    return connection;
  });
  TRY(run_on_fake_loop(*loop, "the fake notification service", [shared](LoopContext& context) -> base::Result<void> {
    serve(context, shared);
    return {};
  }));
  return FakeNotificationService(std::move(shared), std::move(loop));
}

FakeNotificationService::FakeNotificationService(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop)
    : m_shared(std::move(shared)), m_loop(std::move(loop)) {}
FakeNotificationService::FakeNotificationService(FakeNotificationService&&) noexcept = default;
FakeNotificationService& FakeNotificationService::operator=(FakeNotificationService&&) noexcept = default;
FakeNotificationService::~FakeNotificationService() = default;

// No new registration is needed: the list may change, but its type stays "as".
void FakeNotificationService::set_capabilities(std::vector<std::string> capabilities) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->capabilities = std::move(capabilities);
}

base::Result<void> FakeNotificationService::set_capabilities_answer(FakeAnswer answer) {
  {
    // The lock must end before serve_again, which blocks until serve has run on the other thread,
    // and serve takes this same mutex.
    std::lock_guard lock(m_shared->mutex);
    m_shared->capabilities_answer = answer;
  }
  return serve_again();
}

base::Result<void> FakeNotificationService::set_notify_answer(FakeAnswer answer) {
  {
    std::lock_guard lock(m_shared->mutex);
    // Stored before serve_again so that serve picks the signature for the new answer. On failure
    // the new answer stays stored although the object may not have been replaced.
    m_shared->notify_answer = answer;
  }
  return serve_again();
}

base::Result<void> FakeNotificationService::serve_again() {
  return run_on_fake_loop(*m_loop, "the fake notification service",
                          [shared = m_shared](LoopContext& context) -> base::Result<void> {
    serve(context, shared);
    return {};
  });
}

// Calls are still recorded and numbered while held; only the sending of the reply waits.
void FakeNotificationService::hold_notify_replies() {
  std::lock_guard lock(m_shared->mutex);
  m_shared->hold = true;
}

base::Result<void> FakeNotificationService::release_notify_replies() {
  return run_on_fake_loop(*m_loop, "the fake notification service",
                          [shared = m_shared](LoopContext&) -> base::Result<void> {
    std::vector<sdbus::MethodReply> held;
    {
      // Ending the hold and taking the replies happen under one lock, so no reply can be added to
      // the list after it was taken and before the hold ends.
      std::lock_guard lock(shared->mutex);
      shared->hold = false;
      held = std::move(shared->held);
      // A moved-from vector has no guaranteed contents, so it is cleared before the next hold
      // fills it.
      shared->held.clear();
    }
    // Sent without the lock and in the order the calls came in.
    for (sdbus::MethodReply& reply : held)
      reply.send();
    return {};
  });
}

std::vector<FakeNotify> FakeNotificationService::notifies() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->notifies;
}

std::vector<std::uint32_t> FakeNotificationService::closes() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->closes;
}

std::size_t FakeNotificationService::capability_calls() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->capability_calls;
}

base::Result<void> FakeNotificationService::emit(const std::string& member, const dbus::ValueList& arguments) {
  return run_on_fake_loop(*m_loop, "the fake notification service",
                          [member, arguments](LoopContext& context) -> base::Result<void> {
    // The cast relies on serve storing an IObject under this key, which start has done before a
    // service exists to call emit on.
    auto* object = static_cast<sdbus::IObject*>(context.attachments.at(k_fake_notifications_object).get());
    sdbus::Signal signal = object->createSignal(dbus::k_notifications_interface, member);
    // If the arguments can't be written, the error goes back to the test and no signal is sent.
    TRY(dbus::write_arguments(signal, arguments));
    object->emitSignal(signal);
    return {};
  });
}

base::Result<void> FakeNotificationService::emit_action_invoked(std::uint32_t number, const std::string& key) {
  // The two values give the signature "us" that serve registers for this signal.
  return emit("ActionInvoked", {Value(number), Value(key)});
}

base::Result<void> FakeNotificationService::emit_closed(std::uint32_t number, std::uint32_t reason) {
  // Sends the signal alone: closes is not changed, and the number need not belong to a
  // notification that was shown.
  return emit("NotificationClosed", {Value(number), Value(reason)});
}

}  // namespace fendrel::testing
