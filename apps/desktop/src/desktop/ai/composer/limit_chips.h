// The rules of the footer's plan-limit chip and context meter that need no
// panel: the merge of the limits from their four sources, the card's
// columns and width, and the texts of the chip and the meter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/usage/usage.h"

namespace desktop::ai::composer {

// The candidates in source order, merged first by id (a later record wins
// only when observed strictly later) and then by display name (a record
// with a share beats one without; else the strictly later wins). A bare
// "Plan" is never merged with another.
std::vector<engine::usage::Limit> merge_limits(const std::vector<engine::usage::Limit>& candidates);
// The tiles per row of the limits card: 1, 2, 3, 2 for one to four limits,
// then 3.
std::size_t limit_columns(std::size_t shown);
// The limits popover's width in a window `window_width` wide.
float limits_width(std::size_t columns, float window_width);
// "Plan usage: 5 hours 42% used · resets in 1 h 1 min", or "… reset".
std::string limits_tooltip(const engine::usage::Limit& limit, std::uint64_t now);
// The meter's used-token text: 999, 1k, 12.3k.
std::string used_tokens(std::uint64_t tokens);

}  // namespace desktop::ai::composer
