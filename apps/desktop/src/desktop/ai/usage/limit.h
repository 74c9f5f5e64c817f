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
#include "fendrel/color/hsla.h"
#include "fendrel/shared_string/shared_string.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::usage {

// The panel's wall clock in whole seconds, 0 before the epoch.
std::uint64_t now();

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
// `tokens` as a share of `total`: "12.5%", one decimal; "0.0%" of nothing.
std::string share(std::uint64_t tokens, std::uint64_t total);
// The one-line summary of a thread's context window.
std::string context(const engine::usage::Usage& usage);

// One coloured part of a context window.
struct ContextPart {
  fendrel::SharedString label;
  std::uint64_t tokens = 0;
  fendrel::Hsla color;

  friend bool operator==(const ContextPart&, const ContextPart&) = default;
};
// The parts of a window of `window` tokens (above 0) with `used` in it, in
// display order: the used tokens or the agent's categories, largest first,
// the autocompact buffer, and last the free space.
std::vector<ContextPart> context_parts(const engine::usage::Usage& usage, std::uint64_t used, std::uint64_t window,
                                       const tavrolith_ui::theme::Palette& palette);

}  // namespace desktop::ai::usage
