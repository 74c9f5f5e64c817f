/*
 * Turns bus calls and signals into setting values. `SettingsPortal` builds the call or match rule,
 * and a coroutine awaits the outcome and checks its form. Errors from the bus pass through
 * unchanged.
 */
#include "fendrel/dbus/settings_portal.h"

#include <utility>

namespace fendrel::dbus {

namespace {

// Strips at most one variant. A reply v(v(1)) loses its outer variant in `read_reply` and the
// second here, giving 1; v(1) also gives 1.
Value unwrapped(const Value& value) {
  const Value* inner = value.variant_inner();
  return inner ? *inner : value;
}

Task<base::Result<Value>> read_reply(Task<base::Result<ValueList>> reply) {
  base::Result<ValueList> values = co_await std::move(reply);
  if (!values)
    co_return std::unexpected(std::move(values.error()));
  if (values->size() != 1 || !(*values)[0].variant_inner())
    co_return base::failure("The settings portal's reply is not one variant");
  // The reply's own variant, then the extra one some portals add.
  co_return unwrapped(*(*values)[0].variant_inner());
}

Task<base::Result<SettingChanges>> watch_reply(Task<base::Result<Signals>> subscribed) {
  base::Result<Signals> signals = co_await std::move(subscribed);
  if (!signals)
    co_return std::unexpected(std::move(signals.error()));
  co_return SettingChanges(std::move(*signals));
}

}  // namespace

Task<std::optional<Value>> SettingChanges::next() {
  std::optional<SignalMessage> signal = co_await m_signals.next();
  if (!signal)
    co_return std::nullopt;
  // The value is the third argument, after namespace and key. A signal without it yields a marker,
  // because an empty result would tell the caller that the stream ended.
  if (signal->arguments.size() < 3 || !signal->arguments[2].variant_inner())
    co_return Value(Value::Other{"missing"});
  co_return *signal->arguments[2].variant_inner();
}

Task<base::Result<Value>> SettingsPortal::read(std::string name_space, std::string key) const {
  MethodCall call{k_portal_service, k_portal_path, k_settings_interface, "Read",
                  {Value(std::move(name_space)), Value(std::move(key))}};
  // `read_reply` takes the pending call by value, so its coroutine frame holds no pointer to this
  // object.
  return read_reply(m_connection.call(std::move(call)));
}

Task<base::Result<SettingChanges>> SettingsPortal::watch(std::string name_space, std::string key) const {
  MatchRule rule{k_portal_service, k_portal_path, k_settings_interface, "SettingChanged",
                 {std::move(name_space), std::move(key)}};
  return watch_reply(m_connection.subscribe(std::move(rule)));
}

}  // namespace fendrel::dbus
