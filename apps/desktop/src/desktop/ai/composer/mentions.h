// The composer's mention picker: the "@" token at the caret, the matches of
// the last search for it and the counter that retires searches in flight.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/protocol/options.h"
#include "fendrel/elements/interactivity.h"

namespace desktop::ai {

// An "@" and the query typed after it: `start` is the offset of the "@",
// `end` the caret's, both bytes of the composer text.
struct MentionToken {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string query;

  friend bool operator==(const MentionToken&, const MentionToken&) = default;
};

// The counter a search reads once per walked entry; raised on the main
// thread by every close.
using MentionGeneration = std::shared_ptr<std::atomic<std::uint64_t>>;

struct Mentions {
  std::vector<engine::protocol::Attachment> results;
  std::optional<MentionToken> token;
  MentionGeneration generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  fendrel::ScrollHandle scroll;
  std::size_t selected = 0;
  bool loading = false;

  bool open() const { return token.has_value(); }
  // Retires every search in flight and forgets the token and its results.
  void close();
};

}  // namespace desktop::ai
