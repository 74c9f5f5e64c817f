// Usage reports of a running agent (context, token totals, plan limits,
// compactions, context breakdowns) and the usage a thread accumulates, with
// the JSON forms that the engine writes and the desktop reads and stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::usage {

// How full the agent's context window is now.
struct ContextUsage {
  std::uint64_t tokens = 0;
  // The figure counts input tokens only.
  bool input_only = false;

  friend bool operator==(const ContextUsage&, const ContextUsage&) = default;
};

// Token counts as the agent reports them; "scope" says what they cover, and a
// scope that begins "Last turn" marks the counts of the latest turn.
struct TokenTotals {
  std::optional<std::uint64_t> input;
  std::optional<std::uint64_t> output;
  std::optional<std::uint64_t> cached;
  std::optional<std::uint64_t> cache_write;
  std::optional<std::uint64_t> total;
  std::string scope;

  friend bool operator==(const TokenTotals&, const TokenTotals&) = default;
};

// A compaction of the context window; "state" is the agent's own word for it
// ("Compacting" while it runs).
struct Compaction {
  std::string state;
  std::optional<std::uint64_t> before;
  std::optional<std::uint64_t> after;

  friend bool operator==(const Compaction&, const Compaction&) = default;
};

// One plan or usage limit of an agent account. Reports of the same limit are
// recognised by "id". Times are seconds since the Unix epoch.
struct Limit {
  std::string id;
  std::string label;
  // Percent of the quota used; 100 or more counts as reached. A value that is
  // not finite is written as null.
  std::optional<double> used_percent;
  std::optional<std::uint64_t> duration_mins;
  std::optional<std::uint64_t> resets_at;
  std::optional<std::string> status;
  std::uint64_t observed_at = 0;

  // Floating-point members compare by value: a NaN equals nothing.
  friend bool operator==(const Limit&, const Limit&) = default;
};

// How the context window divides among categories, as [name, tokens] pairs.
// Only ever read from events; the desktop never stores it.
struct ContextBreakdown {
  std::vector<std::pair<std::string, std::uint64_t>> categories;
  // The token count at which the agent compacts by itself.
  std::optional<std::uint64_t> compact_at;

  friend bool operator==(const ContextBreakdown&, const ContextBreakdown&) = default;
};

// The variants of UsageUpdate; each carries one record under a key equal to
// its tag.
namespace update {

struct Context {
  ContextUsage context;
  std::optional<std::uint64_t> window;

  friend bool operator==(const Context&, const Context&) = default;
};

struct Totals {
  TokenTotals totals;
  std::optional<double> cost_usd;
  std::optional<std::uint64_t> window;

  friend bool operator==(const Totals&, const Totals&) = default;
};

struct Limit {
  usage::Limit limit;

  friend bool operator==(const Limit&, const Limit&) = default;
};

struct Compaction {
  usage::Compaction compaction;

  friend bool operator==(const Compaction&, const Compaction&) = default;
};

struct Breakdown {
  ContextBreakdown breakdown;

  friend bool operator==(const Breakdown&, const Breakdown&) = default;
};

}  // namespace update

// One usage report of a running agent, tagged by "kind" (written first).
using UsageUpdate =
    std::variant<update::Context, update::Totals, update::Limit, update::Compaction, update::Breakdown>;

// The usage that one thread has accumulated. `breakdown` lives in memory only:
// it has no JSON member, so a Usage read back from JSON has none.
struct Usage {
  std::optional<ContextUsage> context;
  std::optional<std::uint64_t> window;
  std::optional<TokenTotals> totals;
  std::optional<double> cost_usd;
  std::optional<Compaction> compaction;
  // In the order first reported.
  std::vector<Limit> limits;
  // Seconds since the Unix epoch of the last update folded in; 0 before any.
  std::uint64_t observed_at = 0;
  std::optional<ContextBreakdown> breakdown;

  // Folds one report in and stamps `observed_at` with now(). A "context" or
  // "totals" report replaces its record whole (a report without a window
  // keeps the held one; totals without a cost clear the held cost); a
  // compaction sets the context to its "after" figure, or clears it; a limit
  // is merged into the entry of the same id (see merge_limit). Never fails.
  void apply(UsageUpdate update);

  friend bool operator==(const Usage&, const Usage&) = default;
};

// A thread's token counts per turn number, written as an object keyed by the
// turn in decimal, in ascending numeric order.
using TurnTokens = std::map<std::uint64_t, TokenTotals>;

// How many limits one thread collects at most; later new ones are dropped.
inline constexpr std::size_t k_max_limits = 64;

// Merges a reported limit into `limits`: into the first entry with its id
// (replaced whole when the report resets later than the entry, or the entry
// has no reset time; else the report's known values win, the entry keeps its
// id and label), or appended while fewer than k_max_limits are held, or
// dropped.
void merge_limit(std::vector<Limit>& limits, Limit limit);

// The clock of usage reports and limits: whole seconds since the Unix epoch
// by the system's real-time clock, or 0 while that clock reads earlier than
// the epoch.
std::uint64_t now();

}  // namespace engine::usage

template <>
struct base::json::Record<engine::usage::ContextUsage> {
  using T = engine::usage::ContextUsage;
  static constexpr std::string_view name = "ContextUsage";
  static constexpr auto fields =
      std::make_tuple(json::field("tokens", &T::tokens), json::field("input_only", &T::input_only));
};

template <>
struct base::json::Record<engine::usage::TokenTotals> {
  using T = engine::usage::TokenTotals;
  static constexpr std::string_view name = "TokenTotals";
  static constexpr auto fields = std::make_tuple(
      json::nullable("input", &T::input), json::nullable("output", &T::output),
      json::nullable("cached", &T::cached), json::nullable("cache_write", &T::cache_write),
      json::nullable("total", &T::total), json::field("scope", &T::scope));
};

template <>
struct base::json::Record<engine::usage::Compaction> {
  using T = engine::usage::Compaction;
  static constexpr std::string_view name = "Compaction";
  static constexpr auto fields =
      std::make_tuple(json::field("state", &T::state), json::nullable("before", &T::before),
                      json::nullable("after", &T::after));
};

template <>
struct base::json::Record<engine::usage::Limit> {
  using T = engine::usage::Limit;
  static constexpr std::string_view name = "Limit";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &T::id), json::field("label", &T::label),
      json::nullable("used_percent", &T::used_percent),
      json::nullable("duration_mins", &T::duration_mins), json::nullable("resets_at", &T::resets_at),
      json::nullable("status", &T::status), json::field("observed_at", &T::observed_at));
};

template <>
struct base::json::Record<engine::usage::ContextBreakdown> {
  using T = engine::usage::ContextBreakdown;
  static constexpr std::string_view name = "ContextBreakdown";
  static constexpr auto fields = std::make_tuple(json::field("categories", &T::categories),
                                                 json::nullable("compact_at", &T::compact_at));
};

template <>
struct base::json::Record<engine::usage::update::Context> {
  using T = engine::usage::update::Context;
  static constexpr std::string_view name = "Context";
  static constexpr std::string_view tag = "context";
  static constexpr auto fields =
      std::make_tuple(json::field("context", &T::context), json::nullable("window", &T::window));
};

template <>
struct base::json::Record<engine::usage::update::Totals> {
  using T = engine::usage::update::Totals;
  static constexpr std::string_view name = "Totals";
  static constexpr std::string_view tag = "totals";
  static constexpr auto fields =
      std::make_tuple(json::field("totals", &T::totals), json::nullable("cost_usd", &T::cost_usd),
                      json::nullable("window", &T::window));
};

template <>
struct base::json::Record<engine::usage::update::Limit> {
  using T = engine::usage::update::Limit;
  static constexpr std::string_view name = "Limit";
  static constexpr std::string_view tag = "limit";
  static constexpr auto fields = std::make_tuple(json::field("limit", &T::limit));
};

template <>
struct base::json::Record<engine::usage::update::Compaction> {
  using T = engine::usage::update::Compaction;
  static constexpr std::string_view name = "Compaction";
  static constexpr std::string_view tag = "compaction";
  static constexpr auto fields = std::make_tuple(json::field("compaction", &T::compaction));
};

template <>
struct base::json::Record<engine::usage::update::Breakdown> {
  using T = engine::usage::update::Breakdown;
  static constexpr std::string_view name = "Breakdown";
  static constexpr std::string_view tag = "breakdown";
  static constexpr auto fields = std::make_tuple(json::field("breakdown", &T::breakdown));
};

// The desktop reads updates from the held members of a "usage" event, and
// accepts the variant's index as its tag.
template <>
struct base::json::Union<engine::usage::UsageUpdate> {
  static constexpr std::string_view name = "UsageUpdate";
  static constexpr std::string_view tag_key = "kind";
  static constexpr bool holds_members = true;
  static constexpr bool numbered_tags = true;
};

template <>
struct base::json::Record<engine::usage::Usage> {
  using T = engine::usage::Usage;
  static constexpr std::string_view name = "Usage";
  // `breakdown` is deliberately absent: it is never written or read.
  static constexpr auto fields = std::make_tuple(
      json::nullable("context", &T::context), json::nullable("window", &T::window),
      json::nullable("totals", &T::totals), json::nullable("cost_usd", &T::cost_usd),
      json::nullable("compaction", &T::compaction), json::field("limits", &T::limits),
      json::field("observed_at", &T::observed_at));
};
