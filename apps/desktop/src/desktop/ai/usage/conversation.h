// The texts of the Usage section's "This conversation" block: what the
// selected thread's agent reported of its context, tokens, cost and
// compaction. Pure functions of the usage record; none of them fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/usage/usage.h"

namespace desktop::ai::usage {

// One "{count} {label}" text per present count, in the given order, the
// count grouped ("1,234 input"); the caller joins them with " · ".
std::vector<std::string> token_line(
    const std::array<std::pair<std::string_view, std::optional<std::uint64_t>>, 5>& counts);

// The token line of `totals`: its present counts in the order total, input,
// output, cache read, cache write, joined with " · "; empty when none is.
std::string token_summary(const engine::usage::TokenTotals& totals);

struct ConversationTexts {
  // `context` of the record.
  std::string context;
  // The context's share of a non-zero window, 0..100 and beyond when the
  // agent reports more than its window.
  std::optional<double> share;
  std::string tokens;
  std::string cost;
  std::string compaction;
  std::string description;

  friend bool operator==(const ConversationTexts&, const ConversationTexts&) = default;
};

// The block's rows and description for a thread titled `title` on the
// provider labelled `provider_label`.
ConversationTexts conversation(const engine::usage::Usage& usage, std::string_view title,
                               std::string_view provider_label);

}  // namespace desktop::ai::usage
