// The gallery views "limit-tiles" (plan-limit tiles in each of their states,
// the settings page's provider groups of limit rows, and the footer's rings
// and batteries) and "limit-chips" (the footer's chip and meter with their
// popovers), over a fixed clock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/usage/usage.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The instant the view's limits are read against: Monday 28 December 2026,
// 12:00 UTC.
inline constexpr std::int64_t k_limits_now = 1'798'459'200;

// One limit of each look a tile has, in the order the view shows them.
std::vector<engine::usage::Limit> sample_limits();

fendrel::AnyView make_limit_tiles_view(fendrel::Window& window, fendrel::App& app);
// The view "limit-chips": a footer row with the plan-limit chip and the
// context meter of a Claude Code thread, both popovers open.
fendrel::AnyView make_limit_chips_view(fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
