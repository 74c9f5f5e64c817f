// The texts and tests of plan limits that the accounts card, the composer
// and the transcript share. "Now" is the panel's wall clock in whole
// seconds, 0 before the epoch. None of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/usage/usage.h"

namespace desktop::ai::usage {

// The limit's window ("5 hours", "7 days") and the rest of its label as a
// detail; "Plan" when nothing names it.
std::pair<std::string, std::optional<std::string>> limit_name(const engine::usage::Limit& limit);
// The name, or the name and the detail joined by " · ".
std::string limit_title(const engine::usage::Limit& limit);
// Whether the limit is used up now.
bool limit_reached(const engine::usage::Limit& limit);
// When the latest used-up limit resets: "Usage limit resets at 3:05 PM · in
// 2 h 10 min"; none when no limit is used up.
std::optional<std::string> limit_reset(const std::vector<engine::usage::Limit>& limits);
// How old a report is: "Reported 5 min ago"; "Not reported" for 0.
std::string age(std::uint64_t observed_at);
// A waiting time of `minutes`: "45 min", "1 h 59 min", "2 d 0 h".
std::string wait(std::uint64_t minutes);
// The decimal digits with "," every three: 1,234,567.
std::string grouped(std::uint64_t number);
// The one-line summary of a thread's context window.
std::string context(const engine::usage::Usage& usage);

}  // namespace desktop::ai::usage
