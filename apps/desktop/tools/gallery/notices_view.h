// The gallery view "notices": a window with one project tab showing one of
// the notices it raises by itself (the last run's crash, the watchdog's
// record of a hang, a thread that wants attention) or one of the two
// prompts that closing a window with unsaved work asks.
#pragma once

#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states, by their --state names; the first is the default.
inline constexpr std::string_view k_notices_states[] = {"crash", "hang", "attention", "close-prompt-chat",
                                                        "close-prompt-files"};
bool is_notices_state(std::string_view name);

fendrel::AnyView make_notices_view(std::string_view state, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
