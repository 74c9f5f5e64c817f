// The cache of parsed assistant replies, filled while rendering.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace desktop::ai {

// One parsed reply with the use stamp of its last lookup.
struct ParsedReply {
  std::uint64_t stamp = 0;
};

// Replies by (thread id, message position), with the use counter. Lookups
// happen while drawing, through a shared reference, hence the cell.
struct ParsedReplies {
  std::map<std::pair<std::uint64_t, std::uint64_t>, ParsedReply> entries;
  std::uint64_t uses = 0;
};

using ParsedCell = std::shared_ptr<ParsedReplies>;

}  // namespace desktop::ai
