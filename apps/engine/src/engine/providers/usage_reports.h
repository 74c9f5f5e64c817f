// Readers of the agents' usage reports: token counts, context fill, costs,
// compactions and plan limits, each turned into `usage` events for the chat.
//
// Every reader is a pure function of its input apart from one clock reading
// for the limits' `observed_at`: it keeps no state, never fails and never
// throws. A member that is missing or of the wrong type counts as absent and
// only leaves a field empty or, where a reader needs it, yields no update.
// Costs and percentages that reach an update are always finite and not
// negative, so every update can be written as JSON.
//
// Index:
//   reading rules     read_count, read_amount, read_window, limit_text
//   context readers   claude_context, opencode_context, acp_context, muse_context
//   totals readers    claude_result, opencode_totals, muse_tokens, acp_turn
//   combined readers  codex_tokens, pi_stats
//   limit readers     claude_limit, codex_limit_values, codex_limits, muse_limits
//   compaction        compact
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/providers/effect.h"
#include "engine/usage/usage.h"

namespace engine::providers {

// ---------------------------------------------------------------------------
// Reading rules, shared with the plan-limit readers outside a chat. Each takes
// a member as found (a null pointer when it is absent).

// Texts taken from agents for limit ids, labels and statuses keep at most this
// many characters.
inline constexpr std::size_t k_limit_text_max_chars = 160;

// A token count: a JSON integer of zero or more. Fractions and exponents
// (12.0, 1e3), negative numbers, integers past 64 bits, text and null give
// nothing.
std::optional<std::uint64_t> read_count(const json::Value* value);

// A cost, percentage or utilisation: any JSON number, accepted only when it is
// finite and not negative (negative zero included).
std::optional<double> read_amount(const json::Value* value);

// A context window: a count greater than zero; 0 counts as absent.
std::optional<std::uint64_t> read_window(const json::Value* value);

// The first `k_limit_text_max_chars` characters of `text` (characters, not
// bytes; a byte that is not UTF-8 counts as one character).
std::string limit_text(std::string_view text);

// ---------------------------------------------------------------------------
// Context readers: none or one context update.

// Claude Code's "usage" object of one model request: the prompt side summed
// (input plus cache reads and writes). A sum of 0 is no report.
Effects claude_context(const json::Value& usage);

// An OpenCode object that carries "tokens": the prompt side summed, 0 kept.
Effects opencode_context(const json::Value& value);

// An ACP usage update: "used" of a window of "size".
Effects acp_context(const json::Value& update);

// A Muse Code context report: "usedTokens" of a window of "windowTokens".
Effects muse_context(const json::Value& report);

// ---------------------------------------------------------------------------
// Totals readers: none or one totals update.

// A Claude Code result message. `model` is the chat's model name (may be
// empty); it picks the entry of "modelUsage" that gives the context window.
Effects claude_result(const json::Value& result, std::string_view model);

// An OpenCode object that carries "tokens" and "cost".
Effects opencode_totals(const json::Value& value);

// A Muse Code token report; a cost marked partial is left out.
Effects muse_tokens(const json::Value& report);

// An ACP turn's usage object. The window and the scope come from the driver
// and pass unchanged; the cost arrives in ticks of 10^-10 dollars.
Effects acp_turn(const json::Value& usage, std::optional<std::uint64_t> window, std::string_view scope);

// ---------------------------------------------------------------------------
// Combined readers: a context update, then a totals update, each when present.

// The "tokenUsage" object of Codex's "thread/tokenUsage/updated".
Effects codex_tokens(const json::Value& token_usage);

// The data of Pi's session statistics reply.
Effects pi_stats(const json::Value& data);

// ---------------------------------------------------------------------------
// Limit readers. The overloads without `observed_at` read `usage::now` once
// per call, so every limit of one report carries the same time.

// A Claude Code rate-limit information object: none, or one limit update,
// followed by a `limited` event when the request was rejected without
// overage to fall back on.
Effects claude_limit(const json::Value& info);
Effects claude_limit(const json::Value& info, std::uint64_t observed_at);

// The limits of Codex's "rateLimits" object (from "account/rateLimits/updated"
// or the answer to "account/rateLimits/read"): its primary and secondary
// windows and its latest limit notice. Families other than "codex" give none.
std::vector<usage::Limit> codex_limit_values(const json::Value& rate_limits);
std::vector<usage::Limit> codex_limit_values(const json::Value& rate_limits, std::uint64_t observed_at);

// `codex_limit_values` as limit updates, in the same order.
Effects codex_limits(const json::Value& rate_limits);
Effects codex_limits(const json::Value& rate_limits, std::uint64_t observed_at);

// A Muse Code limits object: its "window" and "weekly" limits.
Effects muse_limits(const json::Value& limits);
Effects muse_limits(const json::Value& limits, std::uint64_t observed_at);

// ---------------------------------------------------------------------------
// Compaction

// Exactly one compaction update with the driver's state text and counts.
Effects compact(std::string state, std::optional<std::uint64_t> before, std::optional<std::uint64_t> after);

}  // namespace engine::providers
