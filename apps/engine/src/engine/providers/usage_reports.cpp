// The usage readers: each agent's message shapes mapped onto the engine's
// usage updates by the shared reading rules.
#include "engine/providers/usage_reports.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/saturate.h"
#include "base/text.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/providers/fields.h"

namespace engine::providers {

// ---------------------------------------------------------------------------
// Reading rules

std::optional<std::uint64_t> read_count(const json::Value* value) {
  // A null pointer is how callers pass an absent member, so this test has to come before the first
  // dereference.
  if (value == nullptr)
    return std::nullopt;
  if (value->is_number_unsigned())
    return value->get<std::uint64_t>();
  // Our reader files non-negative integers as unsigned, but a tree built in
  // code may hold them signed; "-0" is read as a signed zero and is a count.
  if (value->is_number_integer())
    return exact_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

std::optional<double> read_amount(const json::Value* value) {
  if (value == nullptr || !value->is_number())
    return std::nullopt;
  // The three branches below follow how the JSON value is stored, so a whole-number cost such as 3
  // is accepted just like 3.0. Integers above 2^53 may round when they become a double, which does
  // not matter for amounts but is why token counts go through read_count.
  double amount = 0;
  if (value->is_number_unsigned())
    amount = static_cast<double>(value->get<std::uint64_t>());
  else if (value->is_number_integer())
    amount = static_cast<double>(value->get<std::int64_t>());
  else
    amount = value->get<double>();
  // A NaN fails both tests; negative zero passes the second.
  if (!std::isfinite(amount) || amount < 0)
    return std::nullopt;
  return amount;
}

std::optional<std::uint64_t> read_window(const json::Value* value) {
  std::optional<std::uint64_t> window = read_count(value);
  // An empty optional never equals 0u, so an absent or malformed count skips this branch and is
  // returned empty below; a real 0 is turned into the same empty result.
  if (window == 0u)
    return std::nullopt;
  return window;
}

std::string limit_text(std::string_view text) {
  // `at` is a byte offset while `chars` counts characters. Stepping by whole code points keeps the
  // cut from landing inside a multi-byte character: 200 two-byte characters are cut to 160 of
  // them, which is 320 bytes.
  std::size_t at = 0;
  for (std::size_t chars = 0; chars < k_limit_text_max_chars && at < text.size(); ++chars) {
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    // A byte that does not decode still moves `at` by one, so the loop makes progress on malformed
    // text and keeps such bytes in the result.
    at += point ? point->length : 1;
  }
  return std::string(text.substr(0, at));
}

// ---------------------------------------------------------------------------
// Helpers

// The member at the end of a chain of member names, or null when any link is
// missing or not an object.
static const json::Value* path(const json::Value& value, std::initializer_list<std::string_view> names) {
  // The walk starts at the value itself and replaces `at` with each member found, so {"tokens",
  // "cache", "read"} means value.tokens.cache.read. The result points into `value` and is valid no
  // longer than that tree.
  const json::Value* at = &value;
  for (std::string_view name : names) {
    at = member(*at, name);
    if (at == nullptr)
      return nullptr;
  }
  return at;
}

// Folds "missing" and "present but not an object" into one null result, so the readers need a
// single test before they look inside.
static const json::Value* object_at(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found != nullptr && found->is_object() ? found : nullptr;
}

// The member's text when it is a non-empty string, cut for a limit.
static std::optional<std::string> nonempty_limit_text(const json::Value& value, std::string_view name) {
  std::string text = string(value, name);
  // An empty text counts as absent, which lets callers put their fallback in value_or and have it
  // apply to both cases.
  if (text.empty())
    return std::nullopt;
  return limit_text(text);
}

static Effect usage_event(usage::UsageUpdate update) {
  return Effect::event(protocol::event::Usage{std::move(update)});
}

// `input_only` is true where the count was summed from the prompt side of a request (Claude Code,
// OpenCode) and false where the agent gave one ready-made figure. An empty window means that the
// report did not name one.
static Effect context_event(std::uint64_t tokens, bool input_only, std::optional<std::uint64_t> window) {
  return usage_event(usage::update::Context{{tokens, input_only}, window});
}

// The prompt side of one request: a required input count plus whatever cache
// counts are present. Agents count cache reads and writes apart from input,
// and together they fill the context.
static std::optional<std::uint64_t> prompt_tokens(const json::Value* input, const json::Value* cache_read,
                                                  const json::Value* cache_write) {
  // Input is the one required part: without it the cache counts alone yield nothing. An input of 0
  // is still a count, so a prompt served wholly from cache is reported.
  std::optional<std::uint64_t> sum = read_count(input);
  if (!sum)
    return std::nullopt;
  // An absent or malformed cache count adds 0. Input 1200, cache read 30000 and cache write 500
  // give 31700. The addition saturates, so absurd counts stop at the largest value instead of
  // wrapping round to a small one.
  for (const json::Value* cache : {cache_read, cache_write})
    *sum = saturating_add(*sum, read_count(cache).value_or(0));
  return sum;
}

// ---------------------------------------------------------------------------
// Context readers

Effects claude_context(const json::Value& usage) {
  std::optional<std::uint64_t> tokens =
      prompt_tokens(member(usage, "input_tokens"), member(usage, "cache_read_input_tokens"),
                    member(usage, "cache_creation_input_tokens"));
  // Claude Code sends all-zero usage for requests that never reached the
  // model; reporting those would empty the desktop's context gauge.
  if (!tokens || *tokens == 0)
    return {};
  // This usage object is not searched for a window; for Claude Code the window comes with the
  // totals, in claude_result.
  return {context_event(*tokens, true, std::nullopt)};
}

Effects opencode_context(const json::Value& value) {
  std::optional<std::uint64_t> tokens =
      prompt_tokens(path(value, {"tokens", "input"}), path(value, {"tokens", "cache", "read"}),
                    path(value, {"tokens", "cache", "write"}));
  // Tests for a missing input count, not for zero: unlike claude_context, a sum of 0 goes on to be
  // reported.
  if (!tokens)
    return {};
  return {context_event(*tokens, true, std::nullopt)};
}

Effects acp_context(const json::Value& update) {
  std::optional<std::uint64_t> used = read_count(member(update, "used"));
  if (!used)
    return {};
  // A "used" of 0 is reported as an empty context, while a "size" of 0 drops out in read_window
  // and leaves the update without a window.
  return {context_event(*used, false, read_window(member(update, "size")))};
}

Effects muse_context(const json::Value& report) {
  std::optional<std::uint64_t> used = read_count(member(report, "usedTokens"));
  if (!used)
    return {};
  return {context_event(*used, false, read_window(member(report, "windowTokens")))};
}

// ---------------------------------------------------------------------------
// Totals readers

// Claude Code reports the window per model of the turn; the chat's model
// picks the entry by key, then by canonical name, and an unnamed model takes
// a lone entry.
static std::optional<std::uint64_t> claude_model_window(const json::Value& result, std::string_view model) {
  const json::Value* models = object_at(result, "modelUsage");
  if (models == nullptr)
    return std::nullopt;
  // The lookups run from most to least specific, and a later one is tried only while `picked` is
  // still null, so an exact key wins over a canonical name.
  const json::Value* picked = member(*models, model);
  if (picked == nullptr) {
    for (const json::Value& entry : *models) {
      const json::Value* canonical = member(entry, "canonicalModel");
      // The is_string test must stay ahead of get_ref, which throws when the stored type differs;
      // the readers promise not to throw. The first matching entry ends the search.
      if (canonical != nullptr && canonical->is_string() && canonical->get_ref<const std::string&>() == model) {
        picked = &entry;
        break;
      }
    }
  }
  // A model that was named but not found does not fall back to the lone entry, since that window
  // may belong to a different model. With no name and two or more entries the choice would be a
  // guess, so none is made.
  if (picked == nullptr && model.empty() && models->size() == 1)
    picked = &models->front();
  if (picked == nullptr)
    return std::nullopt;
  return read_window(member(*picked, "contextWindow"));
}

Effects claude_result(const json::Value& result, std::string_view model) {
  const json::Value* usage = object_at(result, "usage");
  std::optional<double> cost = read_amount(member(result, "total_cost_usd"));
  // Either part is enough for an update: a cost without usage gives totals with empty counts, and
  // usage without a cost leaves the cost empty.
  if (usage == nullptr && !cost)
    return {};
  // Each count is an optional, so a member that cannot be read stays empty and remains distinct
  // from a reported 0.
  usage::TokenTotals totals;
  if (usage != nullptr) {
    totals.input = read_count(member(*usage, "input_tokens"));
    totals.output = read_count(member(*usage, "output_tokens"));
    totals.cached = read_count(member(*usage, "cache_read_input_tokens"));
    totals.cache_write = read_count(member(*usage, "cache_creation_input_tokens"));
  }
  totals.scope = "Last turn · main agent tokens; input excludes cache";
  return {usage_event(usage::update::Totals{std::move(totals), cost, claude_model_window(result, model)})};
}

Effects opencode_totals(const json::Value& value) {
  const json::Value* tokens = object_at(value, "tokens");
  // The token object is required here, so a cost on its own gives no update, unlike in
  // claude_result.
  if (tokens == nullptr)
    return {};
  usage::TokenTotals totals;
  totals.input = read_count(member(*tokens, "input"));
  totals.output = read_count(member(*tokens, "output"));
  totals.cached = read_count(path(*tokens, {"cache", "read"}));
  totals.cache_write = read_count(path(*tokens, {"cache", "write"}));
  totals.scope = "OpenCode session · all model calls; input excludes cache";
  // The cost is read from `value`, where it sits beside "tokens", not from inside the token
  // object.
  return {usage_event(usage::update::Totals{std::move(totals), read_amount(member(value, "cost")), std::nullopt})};
}

Effects muse_tokens(const json::Value& report) {
  const json::Value* cumulative = object_at(report, "cumulative");
  if (cumulative == nullptr)
    return {};
  // No cache-write count is read from this report, so `cache_write` stays empty rather than 0.
  usage::TokenTotals totals;
  totals.input = read_count(member(*cumulative, "promptTokens"));
  totals.output = read_count(member(*cumulative, "outputTokens"));
  totals.cached = read_count(member(*cumulative, "cacheReadTokens"));
  totals.total = read_count(member(*cumulative, "totalTokens"));
  totals.scope = "Muse session · all model calls; input includes cache";
  // A partial cost leaves out calls whose price Muse did not know; showing it
  // would understate the session.
  const json::Value* partial = path(*cumulative, {"cost", "partial"});
  std::optional<double> cost;
  // The comparison is against the JSON literal true. A missing flag, false or a value of another
  // type keeps the cost; true leaves `cost` empty while the token counts are still reported.
  if (partial == nullptr || *partial != true)
    cost = read_amount(path(*cumulative, {"cost", "usd"}));
  return {usage_event(usage::update::Totals{std::move(totals), cost, std::nullopt})};
}

Effects acp_turn(const json::Value& usage, std::optional<std::uint64_t> window, std::string_view scope) {
  // Being an object is the one requirement. An object with none of the known members still gives a
  // totals update, with empty counts and the caller's window and scope.
  if (!usage.is_object())
    return {};
  usage::TokenTotals totals;
  totals.input = read_count(member(usage, "inputTokens"));
  totals.output = read_count(member(usage, "outputTokens"));
  totals.cached = read_count(member(usage, "cachedReadTokens"));
  totals.cache_write = read_count(member(usage, "cacheCreationTokens"));
  // The second member name is a fallback for a first that is absent or malformed. A first value of
  // 0 is a filled optional, so it is kept and the fallback is not read.
  if (!totals.cache_write)
    totals.cache_write = read_count(member(usage, "cachedWriteTokens"));
  totals.total = read_count(member(usage, "totalTokens"));
  totals.scope = std::string(scope);
  // The tick count is checked before the division; dividing a finite,
  // non-negative number by 10^10 keeps it so.
  std::optional<double> ticks = read_amount(member(usage, "costUsdTicks"));
  std::optional<double> cost;
  // For example, 25000000000 ticks become 2.5 dollars.
  if (ticks)
    cost = *ticks / 1e10;
  return {usage_event(usage::update::Totals{std::move(totals), cost, window})};
}

// ---------------------------------------------------------------------------
// Combined readers

Effects codex_tokens(const json::Value& token_usage) {
  Effects effects;
  // Read once and given to both updates, so the context and the totals of one report agree on the
  // window.
  std::optional<std::uint64_t> window = read_window(member(token_usage, "modelContextWindow"));
  if (std::optional<std::uint64_t> last = read_count(path(token_usage, {"last", "totalTokens"})))
    effects.push_back(context_event(*last, false, window));
  const json::Value* total = object_at(token_usage, "total");
  // Returns what was gathered so far: a report without "total" still delivers its context update.
  if (total == nullptr)
    return effects;
  usage::TokenTotals totals;
  totals.input = read_count(member(*total, "inputTokens"));
  totals.output = read_count(member(*total, "outputTokens"));
  totals.cached = read_count(member(*total, "cachedInputTokens"));
  totals.cache_write = read_count(member(*total, "cacheWriteInputTokens"));
  totals.total = read_count(member(*total, "totalTokens"));
  // The context above comes from "last" and these counts from "total", so the two updates describe
  // different spans and their token numbers need not match.
  totals.scope = "Native conversation totals";
  effects.push_back(usage_event(usage::update::Totals{std::move(totals), std::nullopt, window}));
  return effects;
}

Effects pi_stats(const json::Value& data) {
  Effects effects;
  std::optional<std::uint64_t> window = read_window(path(data, {"contextUsage", "contextWindow"}));
  // The two halves are independent: a missing context count skips the first update without
  // affecting the totals, and a missing "tokens" object ends the reader with the context update
  // alone.
  if (std::optional<std::uint64_t> used = read_count(path(data, {"contextUsage", "tokens"})))
    effects.push_back(context_event(*used, false, window));
  const json::Value* tokens = object_at(data, "tokens");
  if (tokens == nullptr)
    return effects;
  usage::TokenTotals totals;
  totals.input = read_count(member(*tokens, "input"));
  totals.output = read_count(member(*tokens, "output"));
  totals.cached = read_count(member(*tokens, "cacheRead"));
  totals.cache_write = read_count(member(*tokens, "cacheWrite"));
  totals.total = read_count(member(*tokens, "total"));
  totals.scope = "Pi session · all model calls; input excludes cache";
  effects.push_back(usage_event(usage::update::Totals{std::move(totals), read_amount(member(data, "cost")), window}));
  return effects;
}

// ---------------------------------------------------------------------------
// Limit readers

static Effect limit_event(usage::Limit limit) { return usage_event(usage::update::Limit{std::move(limit)}); }

Effects claude_limit(const json::Value& info) { return claude_limit(info, usage::now()); }

Effects claude_limit(const json::Value& info, std::uint64_t observed_at) {
  // The uncut status is kept beside the display text because the test for "rejected" further down
  // needs the agent's own word, without the overage suffix.
  std::string raw_status = string(info, "status");
  if (raw_status.empty())
    return {};
  // The cut comes before the suffixes are added, so a long status cannot push the overage note off
  // the end. The finished text may therefore exceed the character limit.
  std::string status = limit_text(raw_status);
  const json::Value* using_overage = member(info, "isUsingOverage");
  const json::Value* overage_in_use = member(info, "overageInUse");
  if ((using_overage != nullptr && *using_overage == true) || (overage_in_use != nullptr && *overage_in_use == true))
    status += " · using overage";
  else if (std::optional<std::string> overage = nonempty_limit_text(info, "overageStatus"))
    status += " · overage " + *overage;

  usage::Limit limit;
  // The id keeps the agent's spelling and the label is a readable copy: "five_hour" stays the id
  // and is shown as "five hour".
  limit.id = nonempty_limit_text(info, "rateLimitType").value_or("unspecified");
  limit.label = limit.id;
  for (char& c : limit.label) {
    if (c == '_')
      c = ' ';
  }
  // Claude Code reports utilisation as a fraction; the product can still
  // overflow for absurd inputs, and then the percentage is left out.
  if (std::optional<double> utilization = read_amount(member(info, "utilization"))) {
    // A utilisation of 0.5 becomes 50 percent.
    double percent = *utilization * 100;
    if (std::isfinite(percent))
      limit.used_percent = percent;
  }
  std::optional<std::uint64_t> resets_at = read_count(member(info, "resetsAt"));
  // The limit carries the reset time as reported, even a 0; the `limited` event below treats 0 as
  // no known time.
  limit.resets_at = resets_at;
  limit.observed_at = observed_at;

  // Overage lets requests go on past the limit, so only a rejection without
  // it stops the chat.
  bool limited = raw_status == "rejected" && status.find("using overage") == std::string::npos;
  // `limited` has to be worked out before this move, because it searches the text that `status`
  // gives up here.
  limit.status = std::move(status);
  Effects effects{limit_event(std::move(limit))};
  if (limited) {
    if (resets_at == 0u)
      resets_at.reset();
    effects.push_back(Effect::event(protocol::event::Limited{resets_at}));
  }
  return effects;
}

std::vector<usage::Limit> codex_limit_values(const json::Value& rate_limits) {
  return codex_limit_values(rate_limits, usage::now());
}

std::vector<usage::Limit> codex_limit_values(const json::Value& rate_limits, std::uint64_t observed_at) {
  std::vector<usage::Limit> limits;
  // Limits of other families belong to other products on the same account;
  // the engine only shows Codex's own.
  std::string family = nonempty_limit_text(rate_limits, "limitId").value_or("codex");
  if (family != "codex")
    return limits;
  std::string name = nonempty_limit_text(rate_limits, "limitName").value_or(family);
  // The fixed key order decides the order of the result, primary before secondary, and a window
  // that is absent is skipped without affecting the other.
  for (std::string_view key : {"primary", "secondary"}) {
    const json::Value* window = object_at(rate_limits, key);
    if (window == nullptr)
      continue;
    usage::Limit limit;
    // Ids are built from the family and the key, such as "codex:primary", not from the display
    // name, so a changed "limitName" alters the label but not the id.
    limit.id = family + ":" + std::string(key);
    limit.label = name + " · " + std::string(key);
    // The value is already a percentage and is taken unscaled, unlike Claude Code's fraction.
    limit.used_percent = read_amount(member(*window, "usedPercent"));
    limit.duration_mins = read_count(member(*window, "windowDurationMins"));
    limit.resets_at = read_count(member(*window, "resetsAt"));
    limit.observed_at = observed_at;
    limits.push_back(std::move(limit));
  }
  if (std::optional<std::string> reached = nonempty_limit_text(rate_limits, "rateLimitReachedType")) {
    // The notice travels as a limit of its own, with a status text and no percentage, duration or
    // reset time, so it does not overwrite either window.
    usage::Limit notice;
    notice.id = family + ":notice";
    notice.label = name + " · latest limit notice";
    notice.status = std::move(*reached);
    notice.observed_at = observed_at;
    limits.push_back(std::move(notice));
  }
  return limits;
}

Effects codex_limits(const json::Value& rate_limits) { return codex_limits(rate_limits, usage::now()); }

Effects codex_limits(const json::Value& rate_limits, std::uint64_t observed_at) {
  Effects effects;
  // The temporary vector lives until the loop ends, and the non-const reference lets each limit be
  // moved out of it instead of copied.
  for (usage::Limit& limit : codex_limit_values(rate_limits, observed_at))
    effects.push_back(limit_event(std::move(limit)));
  return effects;
}

Effects muse_limits(const json::Value& limits) { return muse_limits(limits, usage::now()); }

Effects muse_limits(const json::Value& limits, std::uint64_t observed_at) {
  struct Window {
    // Serves both as the JSON key to look up and as the suffix of the limit's id, so "weekly"
    // gives "muse:weekly"; changing it changes both.
    std::string_view member;
    std::string_view label;
  };
  static constexpr Window k_windows[] = {{"window", "Muse · window"}, {"weekly", "Muse · weekly"}};
  Effects effects;
  for (const Window& entry : k_windows) {
    const json::Value* window = object_at(limits, entry.member);
    if (window == nullptr)
      continue;
    // A window object is enough for an update; members that cannot be read leave their fields
    // empty. The reset time is rounded down, so 1999 ms becomes second 1.
    usage::Limit limit;
    limit.id = "muse:" + std::string(entry.member);
    limit.label = std::string(entry.label);
    limit.used_percent = read_amount(member(*window, "usedPercent"));
    limit.duration_mins = read_count(member(*window, "windowDurationMins"));
    // Muse times its resets in milliseconds; limits count whole seconds.
    if (std::optional<std::uint64_t> resets_ms = read_count(member(*window, "resetsAtMs")))
      limit.resets_at = *resets_ms / 1000;
    limit.observed_at = observed_at;
    effects.push_back(limit_event(std::move(limit)));
  }
  return effects;
}

// ---------------------------------------------------------------------------
// Compaction

Effects compact(std::string state, std::optional<std::uint64_t> before, std::optional<std::uint64_t> after) {
  // The inner braces build the compaction record that the update wraps. Absent counts are passed
  // on as absent, so the update is sent even when neither size is known.
  return {usage_event(usage::update::Compaction{{std::move(state), before, after}})};
}

}  // namespace engine::providers
