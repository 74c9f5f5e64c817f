// Codex's threads through its application server: the threads of one folder,
// the folders that have threads, reading one thread (and continuing it in a
// fork of its own), forking at a turn and rewinding before one. Each
// operation is one run of the runner in app_server.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json/value.h"
#include "base/result.h"
#include "engine/base_names.h"
#include "engine/history/app_server.h"
#include "engine/history/folder_rows.h"
#include "engine/protocol/history.h"
#include "engine/protocol/options.h"

namespace engine::history {

inline constexpr std::string_view k_codex_no_new_thread = "it named no new thread.";
inline constexpr std::string_view k_codex_other_thread = "it opened a different conversation. Nothing changed.";
inline constexpr std::string_view k_codex_unconfirmed = "it did not confirm the change.";
inline constexpr std::string_view k_codex_folder_not_text = "the folder's name is not valid UTF-8 text.";

// What an opened thread gives: the thread it continues in, and its messages.
struct OpenedThread {
  std::string thread;
  std::vector<protocol::PastMessage> messages;
};

// A thread's "updatedAt" as a signed 64-bit number; 0 when it is missing, not
// an integer or out of range.
std::int64_t thread_updated(const json::Value& thread);

// Whether two folders are the same path component by component, so that a
// repeated or trailing separator or a "." makes no difference.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Appends the sessions of `threads` (already matched to the folder) to `out`:
// top-level, lasting threads with a text id and a title, not in `known`, not
// already listed.
void codex_sessions(const std::vector<const json::Value*>& threads, const std::vector<std::string>& known,
                    std::vector<protocol::SavedSession>& out);

// Appends the messages of one turn; the first user message carries the turn.
void codex_turn(const json::Value& turn, std::vector<protocol::PastMessage>& messages);

// The jobs, each to run inside `codex`.
boost::asio::awaitable<Result<std::vector<protocol::SavedSession>>> sessions_job(AppServer& server,
                                                                                 std::filesystem::path folder,
                                                                                 std::vector<std::string> known);
boost::asio::awaitable<Result<std::vector<FolderRow>>> folders_job(AppServer& server);
boost::asio::awaitable<Result<OpenedThread>> open_job(AppServer& server, std::string thread, std::string folder);
boost::asio::awaitable<Result<json::Value>> fork_job(AppServer& server, std::string thread, std::string through,
                                                     std::string folder);
boost::asio::awaitable<Result<json::Value>> rewind_job(AppServer& server, std::string thread, std::string before,
                                                       std::string folder);

// The threads of `folder` not in `known`, at most 50, in Codex's order of
// last update; or a bare clause of the runner or the server.
boost::asio::awaitable<Result<std::vector<protocol::SavedSession>>> codex_folder_sessions(
    std::filesystem::path folder, std::vector<std::string> known, runtime::Duration limit = k_codex_limit);

// Every folder with Codex threads, with their count and latest update;
// empty when Codex cannot say (not installed, failing, too slow).
boost::asio::awaitable<std::vector<FolderRow>> codex_folders(runtime::Duration limit = k_codex_limit);

// The messages of a thread and the id of the fork it continues in; or a
// bare clause.
boost::asio::awaitable<Result<OpenedThread>> codex_open(std::filesystem::path folder, std::string thread,
                                                        runtime::Duration limit = k_codex_limit);

// A new thread that takes over `session` through turn `through`, with its id;
// or the whole message, prefixed. Codex only.
boost::asio::awaitable<Result<std::string>> fork(protocol::Provider provider, std::filesystem::path cwd,
                                                 std::string session, std::string through,
                                                 runtime::Duration limit = k_codex_limit);

// Cuts `session` back to before turn `before`; or the whole message,
// prefixed. Codex only.
boost::asio::awaitable<Result<void>> rewind(protocol::Provider provider, std::filesystem::path cwd,
                                            std::string session, std::string before,
                                            runtime::Duration limit = k_codex_limit);

}  // namespace engine::history
