// Exchanging commits with a remote: fetch, a fast-forward pull, push, and
// publishing a branch that has no upstream yet. Each runs one git command.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::git {

// What `pull` says when the branch and its upstream have diverged.
inline constexpr std::string_view diverged_message =
    "This branch and its upstream have both changed. Merge or rebase them in Terminal.";

// Whether git would take `remote` as a remote's name and not as an option.
bool usable_remote(std::string_view remote);

// Updates the remote-tracking branches, dropping deleted ones; without a
// remote, git chooses. Blocking.
Result<void> fetch(const std::filesystem::path& folder, std::optional<std::string_view> remote = std::nullopt);
// Fast-forwards the checked-out branch to its upstream, never merging. Blocking.
Result<void> pull(const std::filesystem::path& folder);
// Sends the checked-out branch to its upstream. Blocking.
Result<void> push(const std::filesystem::path& folder);
// Pushes `branch` to the same name on `remote` and makes that its upstream.
// Blocking.
Result<void> publish(const std::filesystem::path& folder, std::string_view remote, std::string_view branch);

}  // namespace engine::git
