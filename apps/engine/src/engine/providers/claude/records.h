// Small readers and writers of Claude Code's stream-JSON records that the
// driver uses: none keeps state, writes anything or fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/attachments/prompt.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/usage/usage.h"

namespace engine::providers::claude {

// The feedback text of a stop-hook message that Claude Code adds to the
// conversation itself ("isMeta" or "isSynthetic"), with each hook's bracketed
// name dropped; nothing for any other line.
std::optional<std::string> stop_hook_feedback(const json::Value& line);

// The context breakdown of the answer to the context usage request (the
// object that carries "subtype" and "response"); nothing when it has no used
// category.
std::optional<usage::ContextBreakdown> context_breakdown(const json::Value& response);

// The sentence shown for the error code of an assistant message.
std::string assistant_error(std::string_view code);

// Whether the model writes its progress updates to the user as thinking
// blocks (claude-<family>-5-1 and later, 6 and later).
bool writes_updates_as_thinking(std::string_view model);

// One base64 image block per image, in order.
std::vector<json::Value> image_blocks(std::span<const attachments::PromptImage> images);

// The user's answers as Claude Code's question tool takes them: in the
// answers' key order, an array for a multi-select question, else the first
// text.
std::vector<std::pair<std::string, json::Value>> answer_values(
    const std::map<std::string, std::vector<std::string>>& answers,
    std::span<const protocol::Question> questions);

// The "text" of every "text" block of a content array, joined with line
// feeds.
std::string content_text(const json::Value& content);

// The "errors" of a result line as one text: strings as they are, anything
// else as compact JSON, diagnostics and crash markers left out.
std::string result_errors(const json::Value& errors);

// The summary of an approval: the tool input's "description", "command" and
// "file_path" and the request's "decision_reason", the non-empty ones joined
// with line feeds.
std::string approval_summary(const json::Value& request, const json::Value& input);

// Whether a content array holds a "tool_result" block: how the history's
// transcript reader knows a user record that carries tool results and no
// prompt. Over either kind of JSON value, as the reader keeps its lines in
// the unordered kind.
template <class Json>
bool has_tool_result(const Json& content) {
  if (!content.is_array())
    return false;
  for (const auto& block : content) {
    if (!block.is_object())
      continue;
    auto type = block.find("type");
    if (type != block.end() && type->is_string() && type->template get_ref<const std::string&>() == "tool_result")
      return true;
  }
  return false;
}

// The uuid of a steering message: the process id and the desktop's request
// number laid out as a version-4 uuid.
std::string steering_uuid(std::uint32_t pid, std::uint64_t request);

// The message of a failed turn for Claude Code's "terminal_reason"; for the
// reasons that mean the turn was interrupted, `interrupted` is set instead.
struct TerminalReason {
  std::optional<std::string> message;
  bool interrupted = false;
};
TerminalReason terminal_reason(std::string_view reason, const std::optional<std::string>& last_error);

}  // namespace engine::providers::claude
