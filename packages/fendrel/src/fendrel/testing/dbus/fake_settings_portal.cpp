/*
 * Answers settings reads on a message bus from values the test puts in place, and announces
 * changes as signals. `start` registers the read handler and keeps the object among the loop's
 * attachments, where `emit_changed` looks it up again. The test's calls and the handler run on
 * different threads and meet in one `Shared` record, touched only under its mutex. A read passes
 * through `answer_read`: count, look up, reply, then apply and signal a change the test has armed.
 */
#include "fendrel/testing/dbus/fake_settings_portal.h"

#include <map>
#include <mutex>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "fendrel/dbus/loop.h"
#include "fendrel/testing/dbus/fake_loop.h"
#include "fendrel/dbus/message_values.h"
#include "fendrel/dbus/settings_portal.h"

namespace fendrel::testing {

using dbus::LoopContext;
using dbus::Value;

// Held through a shared pointer, so it keeps its address when the handle is moved while the
// handler still refers to it.
struct FakeSettingsPortal::Shared {
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Value> settings;
  bool silent = false;
  std::size_t reads = 0;
  struct Change {
    std::string name_space;
    std::string key;
    Value value;
  };
  std::optional<Change> change_after_read;
};

namespace {

constexpr const char* k_object_key = "portal object";

}  // namespace

void FakeSettingsPortal::answer_read(Shared& shared, sdbus::MethodCall& call, sdbus::IObject& object) {
  std::string name_space;
  std::string key;
  call >> name_space >> key;
  std::optional<Value> value;
  {
    std::lock_guard lock(shared.mutex);
    ++shared.reads;
    // Silent reads are counted too, but return before an armed change can fire.
    if (shared.silent)
      return;
    auto found = shared.settings.find({name_space, key});
    if (found != shared.settings.end())
      value = found->second;
  }
  // A missing setting also returns before the armed change is taken, so that change waits for a
  // read that finds a value.
  if (!value) {
    call.createErrorReply(sdbus::Error("org.freedesktop.portal.Error.NotFound", "Requested setting not found"))
        .send();
    return;
  }
  sdbus::MethodReply reply = call.createReply();
  // The reply is declared as one variant, so the stored value is wrapped once: a string goes out
  // as a variant holding a string, a stored variant as a variant within a variant.
  if (!dbus::write_arguments(reply, {Value::variant(*value)}))
    return;
  reply.send();
  std::optional<Shared::Change> change;
  {
    std::lock_guard lock(shared.mutex);
    // Taking the change out under the lock makes it fire once. The setting is updated before the
    // signal goes out, so a listener that reads again on the signal gets the new value.
    change = std::exchange(shared.change_after_read, std::nullopt);
    if (change)
      shared.settings[{change->name_space, change->key}] = change->value;
  }
  if (!change)
    return;
  sdbus::Signal signal = object.createSignal(dbus::k_settings_interface, "SettingChanged");
  if (!dbus::write_arguments(signal, {Value(change->name_space), Value(change->key), Value::variant(change->value)}))
    return;
  object.emitSignal(signal);
}

base::Result<FakeSettingsPortal> FakeSettingsPortal::start(const std::string& address, bool own_name) {
  auto shared = std::make_shared<Shared>();
  auto loop = std::make_unique<dbus::BusLoop>([address, own_name]() {
    std::unique_ptr<sdbus::IConnection> connection = sdbus::createSessionBusConnectionWithAddress(address);
    if (own_name)
      connection->requestName(dbus::k_portal_service);
    return connection;
  });
  TRY(run_on_fake_loop(*loop, "the fake portal", [shared](LoopContext& context) -> base::Result<void> {
    std::shared_ptr<sdbus::IObject> object = sdbus::createObject(*context.connection, dbus::k_portal_path);
    object->registerMethod(dbus::k_settings_interface, "Read", "ss", "v",
                           // The object outlives its handlers: both go with the loop.
                           [weak = std::weak_ptr<Shared>(shared), self = object.get()](sdbus::MethodCall call) {
                             if (std::shared_ptr<Shared> alive = weak.lock())
                               answer_read(*alive, call, *self);
                           });
    object->finishRegistration();
    context.attachments.emplace(k_object_key, std::move(object));
    return {};
  }));
  return FakeSettingsPortal(std::move(shared), std::move(loop));
}

FakeSettingsPortal::FakeSettingsPortal(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop)
    : m_shared(std::move(shared)), m_loop(std::move(loop)) {}
FakeSettingsPortal::FakeSettingsPortal(FakeSettingsPortal&&) noexcept = default;
// Members move in declaration order, so the old record can go while the old loop still runs; the
// handler's weak pointer then fails to lock and the call is dropped.
FakeSettingsPortal& FakeSettingsPortal::operator=(FakeSettingsPortal&&) noexcept = default;
FakeSettingsPortal::~FakeSettingsPortal() = default;

void FakeSettingsPortal::set(const std::string& name_space, const std::string& key, Value value) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->settings[{name_space, key}] = std::move(value);
}

void FakeSettingsPortal::set_silent(bool silent) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->silent = silent;
}

std::size_t FakeSettingsPortal::read_count() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->reads;
}

void FakeSettingsPortal::change_after_next_read(const std::string& name_space, const std::string& key,
                                                Value value) {
  std::lock_guard lock(m_shared->mutex);
  m_shared->change_after_read = Shared::Change{name_space, key, std::move(value)};
}

// Leaves the stored setting alone: a listener that reads after this signal gets the old value
// unless `set` was called too.
base::Result<void> FakeSettingsPortal::emit_changed(const std::string& name_space, const std::string& key,
                                                    Value value) {
  return run_on_fake_loop(*m_loop, "the fake portal",
                          [name_space, key, value = std::move(value)](LoopContext& context) -> base::Result<void> {
    auto* object = static_cast<sdbus::IObject*>(context.attachments.at(k_object_key).get());
    sdbus::Signal signal = object->createSignal(dbus::k_settings_interface, "SettingChanged");
    TRY(dbus::write_arguments(signal, {Value(name_space), Value(key), Value::variant(value)}));
    object->emitSignal(signal);
    return {};
  });
}

}  // namespace fendrel::testing
