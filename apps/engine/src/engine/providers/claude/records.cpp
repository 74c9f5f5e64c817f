/*
 * Translates between Claude Code's JSON and the plain texts and values the driver works with. One
 * group of functions reads incoming records such as hook feedback, context usage, errors and stop
 * reasons; another builds outgoing values such as image blocks, question answers and message ids.
 * No function keeps state between calls, so they can be used in any order. Fields are checked for
 * presence and type before use, and a record that does not fit gives an empty result instead of an
 * error.
 */
#include "engine/providers/claude/records.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "engine/providers/fields.h"

namespace engine::providers::claude {

// A missing member, or one that is not a boolean, counts as false.
static bool is_true(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found && found->is_boolean() && found->get<bool>();
}

static std::optional<std::uint64_t> unsigned_member(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  if (!found || !found->is_number_unsigned())
    return std::nullopt;
  return found->get<std::uint64_t>();
}

// Returns the text of a stop hook's feedback, or nullopt when the line is something else. Only
// lines marked as meta or synthetic qualify, so a user who types the same prefix is not mistaken
// for a hook.
std::optional<std::string> stop_hook_feedback(const json::Value& line) {
  if (!is_true(line, "isMeta") && !is_true(line, "isSynthetic"))
    return std::nullopt;
  const json::Value* message = member(line, "message");
  const json::Value* content = message ? member(*message, "content") : nullptr;
  if (!content)
    return std::nullopt;
  std::string text;
  if (content->is_string()) {
    // The content may be a plain string or an array with exactly one text block. Several blocks
    // are not treated as feedback.
    text = content->get<std::string>();
  } else if (content->is_array() && content->size() == 1) {
    const json::Value* inner = member((*content)[0], "text");
    if (!inner || !inner->is_string())
      return std::nullopt;
    text = inner->get<std::string>();
  } else {
    return std::nullopt;
  }
  constexpr std::string_view prefix = "Stop hook feedback:\n";
  if (!std::string_view(text).starts_with(prefix))
    return std::nullopt;
  std::string_view rest = std::string_view(text).substr(prefix.size());
  std::vector<std::string_view> lines;
  // Splits into views of `text`, which must therefore outlive `lines`. A carriage return is
  // dropped only before a newline, and a final newline adds no empty line: "a\r\nb\n" gives "a"
  // and "b".
  while (!rest.empty()) {
    std::size_t newline = rest.find('\n');
    std::string_view one = rest.substr(0, newline);
    if (newline != std::string_view::npos && one.ends_with('\r'))
      one.remove_suffix(1);
    lines.push_back(one);
    if (newline == std::string_view::npos)
      break;
    rest.remove_prefix(newline + 1);
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view one = lines[i];
    // Cuts a leading bracketed label, so "[check.sh]: tests failed" becomes "tests failed". A line
    // without "]: " after its opening bracket is kept whole.
    if (one.starts_with('[')) {
      std::size_t close = one.find("]: ", 1);
      if (close != std::string_view::npos)
        one.remove_prefix(close + 3);
    }
    if (i > 0)
      joined += '\n';
    joined += one;
  }
  return joined;
}

// Gives nullopt unless the request succeeded and at least one category is in use, so the caller
// never reports an empty breakdown.
std::optional<usage::ContextBreakdown> context_breakdown(const json::Value& response) {
  if (string(response, "subtype") != "success")
    return std::nullopt;
  const json::Value* body = member(response, "response");
  const json::Value* categories = body ? member(*body, "categories") : nullptr;
  if (!categories || !categories->is_array())
    return std::nullopt;
  usage::ContextBreakdown breakdown;
  for (const json::Value& category : *categories) {
    // At most 16 categories are kept, in the order received. Skipped entries do not count towards
    // the limit.
    if (breakdown.categories.size() == 16)
      break;
    if (string(category, "kind") != "used")
      continue;
    std::optional<std::uint64_t> tokens = unsigned_member(category, "tokens");
    const json::Value* name = member(category, "name");
    if (!tokens || *tokens == 0 || !name || !name->is_string())
      continue;
    breakdown.categories.emplace_back(name->get<std::string>(), *tokens);
  }
  if (breakdown.categories.empty())
    return std::nullopt;
  std::optional<std::uint64_t> threshold = unsigned_member(*body, "autoCompactThreshold");
  // The threshold is passed on only when automatic compaction is on; otherwise compact_at stays
  // unset.
  if (threshold && is_true(*body, "isAutoCompactEnabled"))
    breakdown.compact_at = threshold;
  return breakdown;
}

// Turns an error code into a sentence for the user. A code outside the table is still shown, as
// "Claude error: " and the code.
std::string assistant_error(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> k_texts[] = {
      {"unknown", "Claude returned an unspecified error."},
      {"rate_limit", "Claude usage limit reached \u2014 try again after the limit resets."},
      {"overloaded", "Claude is overloaded right now \u2014 try again shortly."},
      {"server_error", "Claude had a server error \u2014 try again."},
      {"billing_error", "Billing error \u2014 check your Claude plan or payment method."},
      {"invalid_request", "The request was rejected as invalid."},
      {"model_not_found", "The selected model isn't available."},
      {"max_output_tokens", "The reply hit the maximum output length."},
      {"authentication_failed", "Authentication failed \u2014 sign in to Claude again."},
      {"oauth_org_not_allowed", "This organization isn't allowed to use Claude here."},
  };
  for (const auto& [known, text] : k_texts) {
    if (known == code)
      return std::string(text);
  }
  return fmt::format("Claude error: {}", code);
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Judges by the version in the model's name: true from 5.1 upwards. The name must contain
// "claude-", a lowercase family, a hyphen and a major number, so "claude-3-5-sonnet", with no
// family before the digits, gives false.
bool writes_updates_as_thinking(std::string_view model) {
  std::size_t start = model.find("claude-");
  if (start == std::string_view::npos)
    return false;
  std::string_view rest = model.substr(start + 7);
  std::size_t family = 0;
  while (family < rest.size() && rest[family] >= 'a' && rest[family] <= 'z')
    ++family;
  if (family == 0 || family >= rest.size() || rest[family] != '-')
    return false;
  rest.remove_prefix(family + 1);
  std::size_t digits = 0;
  std::uint64_t major = 0;
  while (digits < rest.size() && is_digit(rest[digits])) {
    major = major * 10 + static_cast<std::uint64_t>(rest[digits] - '0');
    // Checked after every digit, so the 64-bit value cannot overflow however long the number is.
    if (major > 0xFFFFFFFFu)
      return false;
    ++digits;
  }
  if (digits == 0)
    return false;
  rest.remove_prefix(digits);
  std::optional<std::uint64_t> minor;
  if (rest.starts_with('-')) {
    std::size_t count = 1;
    while (count < rest.size() && is_digit(rest[count]))
      ++count;
    std::size_t minor_digits = count - 1;
    // Only one or two digits are read as a minor version; a longer run is taken as no minor at
    // all. "claude-opus-5-1" gives 5 and 1, hence true, while "claude-opus-5-20990101" gives 5
    // without a minor, hence false.
    if (minor_digits == 1 || minor_digits == 2) {
      minor = 0;
      for (std::size_t i = 1; i < count; ++i)
        *minor = *minor * 10 + static_cast<std::uint64_t>(rest[i] - '0');
    }
  }
  return major >= 6 || (major == 5 && minor && *minor >= 1);
}

std::vector<json::Value> image_blocks(std::span<const attachments::PromptImage> images) {
  std::vector<json::Value> blocks;
  blocks.reserve(images.size());
  for (const attachments::PromptImage& image : images) {
    json::Value source = json::Value::object();
    source["type"] = "base64";
    source["media_type"] = image.media_type;
    source["data"] = image.data;
    json::Value block = json::Value::object();
    block["type"] = "image";
    block["source"] = std::move(source);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Pairs each answered question's id with its value, in the map's sorted order. A multi-select
// question gets an array, even for one or no choice. Others, including ids that match no question,
// get the first text, or an empty string when there is none.
std::vector<std::pair<std::string, json::Value>> answer_values(
    const std::map<std::string, std::vector<std::string>>& answers,
    std::span<const protocol::Question> questions) {
  std::vector<std::pair<std::string, json::Value>> values;
  for (const auto& [id, texts] : answers) {
    bool multi = std::ranges::any_of(questions, [&](const protocol::Question& question) {
      return question.id == id && question.multi_select;
    });
    if (multi) {
      json::Value list = json::Value::array();
      for (const std::string& text : texts)
        list.push_back(text);
      values.emplace_back(id, std::move(list));
    } else {
      values.emplace_back(id, json::Value(texts.empty() ? std::string() : texts.front()));
    }
  }
  return values;
}

// Joins the text blocks with newlines and skips other block types. The `first` flag, rather than a
// test for an empty result, keeps the line of an empty leading block.
std::string content_text(const json::Value& content) {
  std::string joined;
  bool first = true;
  if (!content.is_array())
    return joined;
  for (const json::Value& block : content) {
    if (string(block, "type") != "text")
      continue;
    if (!first)
      joined += '\n';
    first = false;
    joined += string(block, "text");
  }
  return joined;
}

std::string result_errors(const json::Value& errors) {
  std::string joined;
  if (!errors.is_array())
    return joined;
  bool first = true;
  for (const json::Value& entry : errors) {
    // An entry that is not a string is shown as its JSON text. Entries with one of the two
    // diagnostic prefixes are left out, so the result can be empty although errors were listed.
    std::string text = entry.is_string() ? entry.get<std::string>() : json::dump(entry);
    if (text.starts_with("[ede_diagnostic]") || text.starts_with("[session_crash]"))
      continue;
    if (!first)
      joined += '\n';
    first = false;
    joined += text;
  }
  return joined;
}

// Puts the known details of a request on separate lines, from description to decision reason.
// Empty ones leave no blank line.
std::string approval_summary(const json::Value& request, const json::Value& input) {
  std::string parts[] = {string(input, "description"), string(input, "command"), string(input, "file_path"),
                         string(request, "decision_reason")};
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty())
      continue;
    if (!joined.empty())
      joined += '\n';
    joined += part;
  }
  return joined;
}

// Builds a uuid-shaped id from the process id and the request number, so the same pair always
// gives the same id. The request's upper 16 bits fill the second group and its lower 48 bits the
// last, so no bit is lost: pid 4660 and request 5 give "00001234-0000-4000-8000-000000000005".
std::string steering_uuid(std::uint32_t pid, std::uint64_t request) {
  return fmt::format("{:08x}-{:04x}-4000-8000-{:012x}", pid, request >> 48, request & 0xFFFFFFFFFFFFull);
}

// Maps the reason a turn stopped to a message and a flag that is true only for the two aborted
// reasons, which carry no message. For API errors and the blocking limit, the last error seen is
// preferred because it is more specific than the fixed text. An unknown reason gives neither
// message nor flag.
TerminalReason terminal_reason(std::string_view reason, const std::optional<std::string>& last_error) {
  constexpr std::string_view too_long =
      "Claude stopped: the prompt exceeds the model's context window. Run /compact or start a new thread.";
  if (reason == "aborted_tools" || reason == "aborted_streaming")
    return {std::nullopt, true};
  if (reason == "api_error")
    return {last_error ? *last_error : "Claude gave up after repeated API errors.", false};
  if (reason == "blocking_limit")
    return {last_error ? *last_error : std::string(too_long), false};
  static constexpr std::pair<std::string_view, std::string_view> k_messages[] = {
      {"image_error", "Claude stopped: an image in the conversation could not be processed."},
      {"model_error", "Claude stopped: the model returned an error."},
      {"prompt_too_long", too_long},
      {"budget_exhausted", "Claude stopped: the turn's token budget was exhausted."},
      {"turn_setup_failed", "Claude could not start the turn."},
      {"rapid_refill_breaker", "Claude stopped: the context refilled too quickly after compaction."},
      {"tool_deferred_unavailable", "Claude could not resume a deferred tool call: the tool is no longer available."},
      {"malformed_tool_use_exhausted", "Claude gave up after repeated malformed tool calls."},
      {"structured_output_retry_exhausted", "Claude could not produce the requested structured output."},
  };
  for (const auto& [known, message] : k_messages) {
    if (known == reason)
      return {std::string(message), false};
  }
  return {};
}

}  // namespace engine::providers::claude
