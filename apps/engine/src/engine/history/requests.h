// The desktop's three questions about conversations kept outside the system:
// which sessions a project folder has, which folders have any, and what one
// session says. Claude Code's side is file reading on the blocking pool;
// Codex's runs a short-lived application server. Only these two agents keep
// sessions that can be listed or opened here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/history/folder_rows.h"
#include "engine/protocol/history.h"
#include "engine/protocol/options.h"

namespace engine::history {

// The most folders the desktop is offered.
inline constexpr std::size_t k_folder_cap = 12;

inline constexpr std::string_view k_claude_home_missing = "Claude Code's folder was not found.";

// An opened session: the thread it continues in (Codex only) and its messages.
using Opened = std::pair<std::optional<std::string>, std::vector<protocol::PastMessage>>;

boost::asio::awaitable<Result<std::vector<protocol::SavedSession>>> sessions(protocol::Provider provider,
                                                                             std::filesystem::path cwd,
                                                                             std::vector<std::string> known);

// Never fails: what cannot be read leaves the list shorter.
boost::asio::awaitable<std::vector<protocol::KnownFolder>> folders();

boost::asio::awaitable<Result<Opened>> open(protocol::Provider provider, std::filesystem::path cwd,
                                            std::string session);

// The merge of Claude Code's and Codex's folder rows, in that order: one
// folder per key, the home folder and folders inside hidden ones left out,
// newest first. `home_key` is the folder key of HOME, if set.
std::vector<protocol::KnownFolder> merge_folders(const std::vector<FolderRow>& claude,
                                                 const std::vector<FolderRow>& codex,
                                                 const std::optional<std::string>& home_key);

// The first k_folder_cap of `folders` that exist as folders.
std::vector<protocol::KnownFolder> existing_folders(std::vector<protocol::KnownFolder> folders);

}  // namespace engine::history
