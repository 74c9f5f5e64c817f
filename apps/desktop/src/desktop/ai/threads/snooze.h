// The snooze choices the thread menu offers, in the local time zone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop::ai::thread_view {

struct SnoozePreset {
  std::string id;
  std::string label;
  // Whole seconds since 1970-01-01 00:00 UTC.
  std::int64_t time = 0;
};

// The presets at `now` (UTC seconds), read in the process's time zone:
// in 1 hour, in 3 hours, this evening at 18:00 (while that is more than an
// hour away), tomorrow at 09:00 and next Monday at 09:00 (not on Sundays).
// A local time that does not exist is left out; one that occurs twice
// takes the earlier instant.
std::vector<SnoozePreset> snooze_presets(std::int64_t now);

// The time a preset row shows: "%-I:%M %p" on the local date of `now`,
// else "%a %-I:%M %p"; empty when the time cannot be shown.
std::string snooze_detail(std::int64_t time, std::int64_t now);

// The longest single wait of the wake task: the background timer's clock
// stands still while the machine sleeps, so the wall clock is read again at
// least this often.
inline constexpr std::int64_t k_snooze_check_seconds = 60;

}  // namespace desktop::ai::thread_view
