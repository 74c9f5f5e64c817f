// The conversations agents keep outside the system: their listing, the one
// being opened, and the conversion of an opened one into messages.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/message.h"
#include "engine/protocol/history.h"
#include "engine/protocol/options.h"

namespace desktop::ai {

struct Outside {
  // The number of the latest listing.
  std::uint64_t check = 0;
  // The agent whose sessions the latest listing asked for.
  engine::protocol::Provider listing = engine::protocol::Provider::Codex;
  std::vector<std::pair<engine::protocol::Provider, engine::protocol::SavedSession>> sessions;
  std::optional<std::string> error;
  // The session being opened.
  std::optional<std::pair<engine::protocol::Provider, engine::protocol::SavedSession>> opening;
  bool dialog_open = false;
  // A listing was sent and its answer has not come.
  bool waiting = false;
  // An imported thread waiting for its refresh: the check number and the
  // thread's id.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> refreshing;
  std::set<std::uint64_t> refreshed;
};

}  // namespace desktop::ai

namespace desktop::ai::outside {

// The messages of an opened outside session stamped with `time`, and the
// number of turns they make up.
std::pair<std::vector<Message>, std::uint64_t> past_messages(const std::vector<engine::protocol::PastMessage>& past,
                                                            std::int64_t time);

}  // namespace desktop::ai::outside
