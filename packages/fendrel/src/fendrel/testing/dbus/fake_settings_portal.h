// A stand-in for the desktop's settings portal on a test's private bus: it
// owns the portal's name and object, answers "Read" with what the test set,
// can stay silent, and emits "SettingChanged" when told to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"
#include "fendrel/dbus/value.h"

namespace fendrel::dbus {
class BusLoop;
}
namespace sdbus {
class MethodCall;
class IObject;
}

namespace fendrel::testing {

// Threading: the test's thread drives it; the portal answers on a thread
// of its own, so a test can await replies on the UI thread meanwhile.
class FakeSettingsPortal {
 public:
  // Connects to the bus at `address` and, once this returns, serves the
  // settings interface at "/org/freedesktop/portal/desktop" and owns
  // "org.freedesktop.portal.Desktop" (unless `own_name` is false: an
  // impostor whose signals a careful listener ignores).
  static base::Result<FakeSettingsPortal> start(const std::string& address, bool own_name = true);

  FakeSettingsPortal(FakeSettingsPortal&&) noexcept;
  FakeSettingsPortal& operator=(FakeSettingsPortal&&) noexcept;
  ~FakeSettingsPortal();

  // What "Read" answers for the setting: `value` inside the reply's
  // variant (a test passes a variant for the doubly wrapped form). A
  // setting never set answers the portal's "not found" error.
  void set(const std::string& name_space, const std::string& key, dbus::Value value);
  // While silent, "Read" gets no reply at all.
  void set_silent(bool silent);
  // Emits "SettingChanged" with `value` in its variant; returns once sent.
  base::Result<void> emit_changed(const std::string& name_space, const std::string& key, dbus::Value value);
  // How many "Read" calls have arrived.
  std::size_t read_count() const;
  // Right after answering the next "Read", sets the setting to `value` and
  // emits "SettingChanged" for it: a change that lands between a reader's
  // first read and anything it does next.
  void change_after_next_read(const std::string& name_space, const std::string& key, dbus::Value value);

 private:
  struct Shared;
  FakeSettingsPortal(std::shared_ptr<Shared> shared, std::unique_ptr<dbus::BusLoop> loop);
  static void answer_read(Shared& shared, sdbus::MethodCall& call, sdbus::IObject& object);

  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<dbus::BusLoop> m_loop;
};

}  // namespace fendrel::testing
