// The gallery view "agent-settings": the agent settings page of a panel over
// the fake engine, on one section with sample data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/ai/usage_history/usage_history.h"
#include "engine/protocol/setup.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The scenes, by their --state names; the first is the default.
inline constexpr std::string_view k_agent_settings_states[] = {
    "usage",           "usage-empty",      "commands-search", "codex-ready",
    "claude-attention", "antigravity-installing", "antigravity-signed-in"};
bool is_agent_settings_state(std::string_view name);

// What --section, --history and --statuses give the view in place of the
// state's own section and samples.
struct AgentSettingsFiles {
  // A section id of the page ("usage", "skills", "codex", …).
  std::optional<std::string> section;
  std::optional<ai::usage_history::History> history;
  std::optional<std::vector<engine::protocol::ProviderStatus>> statuses;
};
// Whether `name` is a section id of the agent settings page.
bool is_agent_settings_section(std::string_view name);
// A history as one JSON object: "days" as [{"date": "2026-03-14", "tokens":
// {"input": 1, "output": 2, "cache_read": 3, "cache_write": 4}}], "models"
// and "projects" as [{"name": …, "tokens": …}], and "total" as tokens (the
// days' sum when left out). Counts left out are 0.
base::Result<ai::usage_history::History> read_history_file(const std::filesystem::path& file);
// The provider statuses as a JSON array of the engine's ProviderStatus.
base::Result<std::vector<engine::protocol::ProviderStatus>> read_statuses_file(const std::filesystem::path& file);

fendrel::AnyView make_agent_settings_view(std::string_view state, const AgentSettingsFiles& files,
                                          fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
