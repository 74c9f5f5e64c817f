// The application's reduce-motion flag and its two writers: the user's own
// setting, and the desktop's system preference, which applies only while
// the flag still holds the system value last applied, so a user who has
// overridden it keeps the override.
#pragma once

#include <cstdint>
#include <optional>

namespace fendrel {
class App;
}

namespace fendrel_base::reduce_motion {

// Application global, made on first use. Plain value.
struct SystemReduceMotion {
  // The follower of the desktop's setting has been started (at most once).
  bool following = false;
  // The last system value applied, or that matched the flag when it came.
  std::optional<bool> value;
};

// Starts following the desktop's setting, once per application; does
// nothing under the test dispatcher, whose tests start the follower
// themselves. Called by the library's initialisation.
void apply_system_reduce_motion(fendrel::App& app);

// What `apply_system_reduce_motion` does outside tests: marks the record as
// following and calls `follow`, unless it is following already.
void start_following(fendrel::App& app);

// Spawns the follower on the UI thread and detaches it: it reads the
// portal's "reduced-motion" setting over the application's session bus,
// applies it, then applies every readable change. A missing bus or portal,
// a setting it lacks, an unreadable value or no reply in time ends it
// quietly; unreadable changes are skipped. Nothing waits for it.
void follow(fendrel::App& app);

// The portal's "reduced-motion" number: 1 asks for reduced motion, any
// other number for none.
constexpr bool preference_from_portal(std::uint32_t value) { return value == 1; }

// Applies a system value to the flag unless the user owns it (the flag
// differs from the value last applied, a missing one counting as false);
// records it as the system's. A change refreshes every window once. Called
// inside an application update.
void apply_preference(std::optional<bool> value, fendrel::App& app);

// The user's own setting: sets the flag (refreshing the windows when it
// changes) and leaves the system's record alone, so the next system change
// does not undo it while the two differ.
void set_user_reduce_motion(bool reduced, fendrel::App& app);

}  // namespace fendrel_base::reduce_motion
