// The shared building blocks of the tool-call mappers and the lenient JSON
// readers they use.
#include "engine/providers/activity/common.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/saturate.h"
#include "base/text.h"
#include "engine/base_names.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

// ---------------------------------------------------------------------------
// Lenient readers

const json::Value& at(const json::Value& value, std::string_view name) {
  // Function-local, so no object with a constructor runs at start-up.
  static const json::Value absent;
  // The result refers either into `value` or to the shared null, so it must not outlive `value`.
  // Callers can chain lookups without checks, but cannot tell a missing member from an explicit
  // null.
  const json::Value* found = member(value, name);
  return found != nullptr ? *found : absent;
}

// The view points into the JSON string and is valid only while that value lives unchanged. Unlike
// text_or_empty(), it keeps a missing text apart from an empty one.
std::optional<std::string_view> text_field(const json::Value& value, std::string_view name) {
  const json::Value& found = at(value, name);
  if (!found.is_string())
    return std::nullopt;
  return std::string_view(found.get_ref<const std::string&>());
}

std::string text_or_empty(const json::Value& value, std::string_view name) {
  std::optional<std::string_view> text = text_field(value, name);
  return text ? std::string(*text) : std::string();
}

// Numbers with a fraction and values that are not numbers give nothing; nothing is rounded or
// parsed from text.
std::optional<std::int64_t> signed_integer(const json::Value& value) {
  // Unsigned values are handled first, so that one above the signed maximum is refused instead of
  // being read as a signed number: 9223372036854775807 is kept and 9223372036854775808 gives
  // nothing.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return saturate_cast<std::int64_t>(number);
  }
  if (value.is_number_integer())
    return value.get<std::int64_t>();
  return std::nullopt;
}

// The counterpart for counts such as durations: a signed 5 gives 5, and -1 gives nothing rather
// than wrapping to a huge value.
std::optional<std::uint64_t> unsigned_integer(const json::Value& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number < 0)
      return std::nullopt;
    return saturate_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

// Changes only the letters A to Z. Bytes of multi-byte characters stay as they are, the length is
// kept and the locale plays no part.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Puts the dot in even when a part is empty, so a caller with an optional first part has to test
// it beforehand.
std::string dotted(std::string_view first, std::string_view second) {
  std::string joined(first);
  joined += " \u00B7 ";
  joined += second;
  return joined;
}

// ---------------------------------------------------------------------------
// Test commands

static bool is_word_separator(std::uint32_t c) {
  return c == '"' || c == '&' || c == '\'' || c == ';' || c == '|' || unicode::is_white_space(c);
}

// Bytes that are not UTF-8 belong to words: only real separators split.
static std::vector<std::string_view> command_words(std::string_view line) {
  // The words are views into `line` and must not outlive it.
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at_byte = 0;
  while (at_byte < line.size()) {
    std::optional<unicode::CodePoint> c = unicode::decode(line, at_byte);
    // A byte that does not decode counts as length 1, which keeps the loop moving forward.
    std::size_t length = c ? c->length : 1;
    if (c && is_word_separator(c->value)) {
      // Neighbouring separators give no empty words: "a && b" yields "a" and "b".
      if (at_byte > start)
        words.push_back(line.substr(start, at_byte - start));
      // Skips the separator's full length, since white space outside ASCII takes several bytes.
      start = at_byte + length;
    }
    at_byte += length;
  }
  if (line.size() > start)
    words.push_back(line.substr(start));
  return words;
}

// Tests two neighbouring words only: "npm test" matches, but "npm run test" does not, as neither
// of its pairs is listed.
static bool is_test_runner_pair(std::string_view first, std::string_view second) {
  if (second == "test") {
    static constexpr std::array<std::string_view, 7> runners = {"go",   "npm",   "bun",   "pnpm",
                                                                "yarn", "cargo", "dotnet"};
    return std::ranges::find(runners, first) != runners.end();
  }
  if (first == "node" && second == "--test")
    return true;
  return second == "-m" && (first == "python" || first == "python3");
}

protocol::ActivityKind command_kind(std::string_view command_line) {
  std::vector<std::string_view> words = command_words(command_line);
  if (words.empty())
    return protocol::ActivityKind::Command;
  auto has = [&](std::string_view word) { return std::ranges::find(words, word) != words.end(); };
  // Pairs are sought along the whole line, so "cd app && go test" is a test. Writing the bound as
  // `i + 1` keeps the second index in range, and a single word skips the loop.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (!is_test_runner_pair(words[i], words[i + 1]))
      continue;
    // "-m" may name a module that is no test runner ("python -m pip"), so a
    // matched pair with "-m" in the line needs a test module to be a test.
    if (!has("-m") || has("pytest") || has("unittest"))
      return protocol::ActivityKind::Test;
    // has() looks at the whole line, so a later pair would meet the same answer and the search can
    // stop.
    break;
  }
  // A lone runner counts only as the first word: "vitest run" is a test, "npx vitest" is a
  // command.
  std::string_view first = words.front();
  if (first == "jest" || first == "pytest" || first == "vitest")
    return protocol::ActivityKind::Test;
  return protocol::ActivityKind::Command;
}

// ---------------------------------------------------------------------------
// Tool results and display

std::string result_text(const json::Value& result) {
  if (result.is_string())
    return protocol::bounded_activity_text(result.get_ref<const std::string&>());
  // For a value that is neither array nor object, at() gives null and the result is the empty
  // text.
  const json::Value& blocks = result.is_array() ? result : at(result, "content");
  std::string text;
  if (!blocks.is_array())
    return text;
  for (const json::Value& block : blocks) {
    std::optional<std::string_view> type = text_field(block, "type");
    std::optional<std::string_view> piece = text_field(block, "text");
    if (!piece || !type || (*type != "text" && *type != "inputText"))
      continue;
    // Tests the text gathered so far, so empty leading blocks leave no newline at the start.
    if (!text.empty())
      protocol::append_activity_text(text, "\n");
    protocol::append_activity_text(text, *piece);
  }
  return text;
}

std::string display(const json::Value& value) {
  if (value.is_string())
    return protocol::bounded_activity_text(value.get_ref<const std::string&>());
  // Members missing under at() arrive here as null and show as nothing rather than as the word
  // "null".
  if (value.is_null() || value.is_discarded())
    return {};
  return protocol::bounded_activity_text(json::dump(value, json::Style::Pretty));
}

// ---------------------------------------------------------------------------
// Records

// The byte length of the first `limit` characters; a byte that is not UTF-8
// counts as one character, so nothing is ever cut inside a character.
static std::size_t prefix_of_chars(std::string_view text, std::size_t limit) {
  // Counts characters but returns bytes: for "éa" and a limit of 1 the result is 2, the length of
  // "é" in UTF-8. A text shorter than the limit gives its whole length.
  std::size_t bytes = 0;
  for (std::size_t count = 0; count < limit && bytes < text.size(); ++count) {
    std::optional<unicode::CodePoint> c = unicode::decode(text, bytes);
    bytes += c ? c->length : 1;
  }
  return bytes;
}

protocol::Activity item(std::string_view id, protocol::ActivityKind kind, std::string_view title,
                        std::string_view input) {
  protocol::Activity record;
  record.id = std::string(id);
  record.kind = kind;
  record.title = std::string(title.substr(0, prefix_of_chars(title, protocol::k_activity_title_max_chars)));
  record.input = protocol::bounded_activity_text(input);
  return record;
}

std::string mark_lines(std::string_view marker, std::string_view text) {
  std::string marked;
  bool first = true;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a carriage return that belongs to a line break goes; one at the end of a last line
    // without a newline is kept.
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    if (!first)
      marked += '\n';
    first = false;
    marked += marker;
    marked += ' ';
    marked += line;
    // After a final newline the rest is empty and the loop ends, so "a\n" gives one marked line
    // and "a\n\n" gives two, the second with an empty line after the marker.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return marked;
}

// ---------------------------------------------------------------------------
// Sub-agent states

enum class AgentEnd { Pending, Finished, Failed };

// Sorts one status word. A word in neither list, the empty one included, is `Pending`, so an
// unfamiliar status keeps the activity running. Cancelled agents count as finished, interrupted
// ones as failed.
static AgentEnd agent_end(std::string_view status) {
  static constexpr std::array<std::string_view, 9> finished = {
      "done",     "closed",   "stopped",   "complete", "finished",
      "shutdown", "canceled", "completed", "cancelled"};
  static constexpr std::array<std::string_view, 6> failed = {
      "error", "failed", "errored", "notfound", "not_found", "interrupted"};
  std::string lowered = ascii_lower(status);
  if (std::ranges::find(finished, lowered) != finished.end())
    return AgentEnd::Finished;
  if (std::ranges::find(failed, lowered) != failed.end())
    return AgentEnd::Failed;
  return AgentEnd::Pending;
}

protocol::ActivityState agents_state(std::span<const std::string_view> statuses) {
  bool any_failed = false;
  for (std::string_view status : statuses) {
    switch (agent_end(status)) {
      case AgentEnd::Pending:
        // One pending agent settles the result, even after a failure: "failed", "running" gives
        // `Running`, while "failed", "done" gives `Failed`.
        return protocol::ActivityState::Running;
      case AgentEnd::Failed:
        any_failed = true;
        break;
      case AgentEnd::Finished:
        break;
    }
  }
  return any_failed ? protocol::ActivityState::Failed : protocol::ActivityState::Completed;
}

protocol::ActivityState agent_state(std::string_view status) {
  // The span covers the parameter itself, which lives until the call returns.
  return agents_state(std::span<const std::string_view>(&status, 1));
}

protocol::ActivityState agents_state(const json::Value& agents) {
  std::vector<std::string_view> statuses;
  if (agents.is_object()) {
    // Visits the member values, not their names. An agent without a status adds an empty view
    // instead of being skipped, or it would wrongly count as finished. The views point into
    // `agents`, which outlives the list.
    for (const json::Value& agent : agents)
      statuses.push_back(text_field(agent, "status").value_or(std::string_view()));
  }
  return agents_state(std::span<const std::string_view>(statuses));
}

}  // namespace engine::providers::activity

namespace engine::providers {

// A plain status is an event, not the timed retry notice: the session must not
// count "Working" as an agent retrying without progress.
Effect status(std::string_view text) { return Effect::event(protocol::event::Status{std::string(text)}); }

}  // namespace engine::providers
