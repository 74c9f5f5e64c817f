// The import of outside conversations into the panel.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/protocol/history.h"
#include "engine/protocol/options.h"

namespace desktop::ai {

namespace import {

// An outside conversation of one agent.
using Listed = std::pair<engine::protocol::Provider, engine::protocol::SavedSession>;

// The listing of the Claude Code and Codex conversations kept outside the
// program: the listing steps done (Claude Code at step 0, Codex at step 1,
// both listed from 2 on), the listed pairs sorted, and why a listing
// failed.
struct Finder {
  std::uint32_t steps = 0;
  std::vector<Listed> listed;
  std::optional<std::string> error;
};

// How far back a past chat counts as recent: 30 days.
inline constexpr std::int64_t k_recent_seconds = 2'592'000;

// The listed conversations changed at or after `now` less 30 days, in list
// order.
std::vector<Listed> recent(const std::vector<Listed>& listed, std::int64_t now);

}  // namespace import

struct Import {
  // The start-up offer to import past chats is wanted.
  bool hint = false;
  bool dismissed = false;
  // Session id to import state; 2 and above mean the import has ended.
  std::map<std::string, std::uint8_t> running;
  // None until a listing started.
  std::optional<import::Finder> finder;
};

}  // namespace desktop::ai
