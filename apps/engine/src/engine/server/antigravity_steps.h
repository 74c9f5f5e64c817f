// The steps of a chat's session task that only Antigravity takes: a scratch
// folder for its server before the start, and the repository's instructions
// for its driver before the first message.
#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/options.h"
#include "engine/providers/driver.h"

namespace engine::server {

// For Antigravity, a scratch folder for `command` (nothing for other agents),
// to keep in Running::scratch; the refusal when none can be made.
Result<std::shared_ptr<void>> scratch_for(protocol::Provider provider, process::Command& command);

// For Antigravity, reads the instruction text of `cwd` on the blocking pool
// and gives it to `driver`; a failed job gives the empty text.
boost::asio::awaitable<void> give_instructions(protocol::Provider provider, providers::Driver& driver,
                                               std::filesystem::path cwd);

}  // namespace engine::server
