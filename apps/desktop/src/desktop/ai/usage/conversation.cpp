/*
 * Turns one thread's usage record into the display texts and the context share of a single block.
 * The conversation function takes the context summary and the report's age from the limit texts
 * and builds the rest here from the record's optional fields, so a missing value is left out or
 * put in words instead of shown as zero. Nothing is kept between calls, and only the age depends
 * on the clock.
 */
#include "desktop/ai/usage/conversation.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "desktop/ai/usage/limit.h"

namespace desktop::ai::usage {

std::vector<std::string> token_line(
    const std::array<std::pair<std::string_view, std::optional<std::uint64_t>>, 5>& counts) {
  // A count of 0 is present and prints as "0 input"; only an empty optional drops its label.
  std::vector<std::string> texts;
  for (const auto& [label, count] : counts)
    if (count)
      texts.push_back(fmt::format("{} {}", grouped(*count), label));
  return texts;
}

std::string token_summary(const engine::usage::TokenTotals& totals) {
  const std::vector<std::string> texts = token_line({{{"total", totals.total},
                                                      {"input", totals.input},
                                                      {"output", totals.output},
                                                      {"cache read", totals.cached},
                                                      {"cache write", totals.cache_write}}});
  return fmt::format("{}", fmt::join(texts, " · "));
}

namespace {

std::string tokens_text(const std::optional<engine::usage::TokenTotals>& totals) {
  // Totals that exist but hold no count give an empty line, which then reads the same as no totals
  // at all.
  const std::string line = totals ? token_summary(*totals) : std::string();
  return line.empty() ? std::string("Not reported") : line;
}

std::string compaction_text(const std::optional<engine::usage::Compaction>& compaction) {
  if (!compaction)
    return "None reported";
  // A size after with no size before falls through to the last return and shows the state alone.
  if (compaction->before && compaction->after)
    return fmt::format("{} · {} → {} tokens", compaction->state, grouped(*compaction->before),
                       grouped(*compaction->after));
  if (compaction->before)
    return fmt::format("{} · {} tokens before; the size after waits for a new report", compaction->state,
                       grouped(*compaction->before));
  return compaction->state;
}

}  // namespace

ConversationTexts conversation(const engine::usage::Usage& usage, std::string_view title,
                               std::string_view provider_label) {
  ConversationTexts texts;
  texts.context = context(usage);
  // The test for a zero window keeps the division defined; the share then stays empty. 50,000
  // tokens of 200,000 give 25.0.
  if (usage.context && usage.window && *usage.window > 0)
    texts.share = static_cast<double>(usage.context->tokens) * 100.0 / static_cast<double>(*usage.window);
  texts.tokens = tokens_text(usage.totals);
  texts.cost = usage.cost_usd ? fmt::format("${:.4f} USD, provider estimate", *usage.cost_usd)
                              : std::string("Not reported by this provider");
  texts.compaction = compaction_text(usage.compaction);
  texts.description = fmt::format("{} · {}. {}.", title, provider_label,
                                  usage.observed_at == 0 ? std::string("Nothing reported yet") : age(usage.observed_at));
  texts.description += usage.context && usage.context->input_only
                           ? " Context counts the latest model input, cache included."
                           : " Context is the provider's latest snapshot.";
  // An empty scope would read "Tokens: ." and say nothing.
  if (usage.totals && !usage.totals->scope.empty())
    texts.description += fmt::format(" Tokens: {}.", usage.totals->scope);
  return texts;
}

}  // namespace desktop::ai::usage
