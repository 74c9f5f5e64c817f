// What Claude Code and Codex report of themselves in one project folder: the
// program is started once, asked through its own protocol, and ended again;
// the answers go to the capability catalogue's readers. Also the whole
// capability check of one agent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "engine/base_names.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"

namespace engine::capabilities {

// The probe's standard output is read up to this much in all.
inline constexpr std::size_t k_probe_output_limit = 8388608;

struct ProbeSettings {
  // The whole exchange, named in its failure text.
  std::uint64_t limit_seconds = 25;
};

// Adds what the agent reports to `catalog`; yields the message for the user
// when the probe could not finish (what it added before stays). Only
// Claude Code and Codex are probed; any other agent yields nothing at once.
boost::asio::awaitable<std::optional<std::string>> probe(protocol::Provider provider, std::filesystem::path folder,
                                                         protocol::CapabilityCatalog& catalog,
                                                         ProbeSettings settings = {});

// The note of an agent whose capabilities are not probed; empty for
// Claude Code and Codex.
std::string fixed_note(protocol::Provider provider);

// The instruction files of `folder`, then the probe (Claude Code, Codex) or
// the agent's fixed note. Never fails: a broken instruction scan gives an
// empty start, a failed probe its message as the last note.
boost::asio::awaitable<protocol::CapabilityCatalog> check(protocol::Provider provider, std::filesystem::path folder,
                                                          ProbeSettings settings = {});

}  // namespace engine::capabilities
