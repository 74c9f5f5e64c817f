// The gallery view "agent-settings": the agent settings page of a panel over
// the fake engine, on one section with sample data.
#pragma once

#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The scenes, by their --state names; the first is the default.
inline constexpr std::string_view k_agent_settings_states[] = {
    "usage",           "usage-empty",      "commands-search", "codex-ready",
    "claude-attention", "antigravity-installing", "antigravity-signed-in"};
bool is_agent_settings_state(std::string_view name);
fendrel::AnyView make_agent_settings_view(std::string_view state, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
