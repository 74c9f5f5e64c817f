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
