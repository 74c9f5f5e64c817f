// The rules of the workspace footer that need no panel: folders compared
// component by component, the branch filter, the commit-message writer of
// a thread and the addresses a chip may open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/ai/model.h"
#include "engine/protocol/options.h"

namespace desktop::ai::workspace {

// Whether two folders are the same place: equal bytes, or equal component
// by component (a trailing or doubled separator makes no difference).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);
// The branches whose lower-cased name holds the trimmed, lower-cased
// search, in the list's order.
std::vector<std::string> visible_branches(const std::vector<std::string>& branches, std::string_view search);
// Codex and Claude Code write commit messages: with the thread's chosen
// model (even an empty one), else the model it reported, else the default.
std::optional<std::pair<engine::protocol::Provider, std::optional<std::string>>> writer(const Thread& thread);
// Only "https://" addresses are opened from a chip.
bool opens(std::string_view url);

}  // namespace desktop::ai::workspace
