// The two checks a session runs around a turn: that the chat's folder is still
// there before an agent works in it, and the report of what the turn changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/changes/turn_capture.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"

namespace engine::server {

// Success when `folder` is absolute and names an existing folder (links
// followed); otherwise the message that tells the user to restore it. Runs
// the check on the blocking pool.
boost::asio::awaitable<Result<void>> check_directory(std::filesystem::path folder);

// Takes the capture out of `slot` (so it is never finished twice), compares
// on the blocking pool and sends one "changes" event for the turn, even when
// nothing changed. An empty slot sends nothing; a closed channel drops the
// event. Never fails.
boost::asio::awaitable<void> finish_changes(std::optional<changes::TurnCapture>& slot,
                                            runtime::Sender<protocol::Envelope>& channel, protocol::ChatId chat,
                                            std::uint64_t turn);

}  // namespace engine::server
