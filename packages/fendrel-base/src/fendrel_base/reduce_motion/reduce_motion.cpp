#include "fendrel_base/reduce_motion/reduce_motion.h"

#include <cstdint>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/dbus/session.h"
#include "fendrel/dbus/settings_portal.h"

namespace fendrel_base::reduce_motion {

using namespace fendrel;

namespace {

constexpr const char* k_namespace = "org.freedesktop.appearance";
constexpr const char* k_key = "reduced-motion";

// A readable value is an unsigned 32-bit number; anything else is not.
std::optional<bool> readable(const dbus::Value& value) {
  const std::uint32_t* number = value.get_if<std::uint32_t>();
  if (!number)
    return std::nullopt;
  return preference_from_portal(*number);
}

Task<void> run_follower(AsyncApp async, dbus::Connection bus) {
  const dbus::SettingsPortal portal(std::move(bus));
  // Watched before the first read: a change made between the two would
  // otherwise be lost, and the flag would stay stale until the next one.
  // Changes queued meanwhile come after the read, in order, so the last one
  // wins as it should.
  base::Result<dbus::SettingChanges> changes = co_await portal.watch(k_namespace, k_key);
  base::Result<dbus::Value> value = co_await portal.read(k_namespace, k_key);
  if (!value)
    co_return;
  const std::optional<bool> first = readable(*value);
  if (!first)
    co_return;
  if (!async.update([first](App& app) { apply_preference(first, app); }))
    co_return;
  if (!changes)
    co_return;
  while (std::optional<dbus::Value> change = co_await changes->next()) {
    const std::optional<bool> preference = readable(*change);
    if (!preference)
      continue;
    if (!async.update([preference](App& app) { apply_preference(preference, app); }))
      co_return;
  }
}

}  // namespace

void apply_system_reduce_motion(App& app) {
  if (app.background_executor().dispatcher()->is_test())
    return;
  start_following(app);
}

void start_following(App& app) {
  SystemReduceMotion& record = app.default_global<SystemReduceMotion>();
  if (record.following)
    return;
  record.following = true;
  follow(app);
}

void follow(App& app) {
  app.spawn([bus = dbus::session_bus(app)](AsyncApp async) { return run_follower(std::move(async), bus); })
      .detach();
}

void apply_preference(std::optional<bool> value, App& app) {
  if (!value)
    return;
  if (app.has_global<SystemReduceMotion>()) {
    if (app.reduced_motion() != app.global<SystemReduceMotion>().value.value_or(false))
      return;
  } else if (app.reduced_motion()) {
    return;
  }
  app.set_reduced_motion(*value);
  app.default_global<SystemReduceMotion>();
  app.global_mut<SystemReduceMotion>().value = *value;
}

void set_user_reduce_motion(bool reduced, App& app) { app.set_reduced_motion(reduced); }

}  // namespace fendrel_base::reduce_motion
