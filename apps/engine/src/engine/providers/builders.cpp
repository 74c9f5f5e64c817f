/*
 * Converts the question options and task lists of several agents into protocol records, each
 * through one `collect` call whose lambda decides what an entry becomes. Every builder first
 * insists on an array, since `collect` would also walk an object's member values.
 */
#include "engine/providers/builders.h"

#include <string>

#include "base/text.h"
#include "engine/base_names.h"
#include "engine/providers/fields.h"

namespace engine::providers::builders {

std::vector<protocol::QuestionOption> pi_options(const json::Value& options) {
  if (!options.is_array())
    return {};
  return collect<protocol::QuestionOption>(options, [](const json::Value& entry) {
    std::optional<protocol::QuestionOption> option;
    // The type test must come before `get_ref`, which throws for a value that is not a string.
    if (entry.is_string())
      option = protocol::QuestionOption{entry.get_ref<const std::string&>(), {}};
    return option;
  });
}

// Passes over no entry, so the position of an option equals its position in the array.
std::vector<protocol::QuestionOption> muse_options(const json::Value& options) {
  if (!options.is_array())
    return {};
  return collect<protocol::QuestionOption>(options, [](const json::Value& entry) {
    return std::optional(protocol::QuestionOption{string(entry, "label"), string(entry, "description")});
  });
}

std::vector<protocol::QuestionOption> opencode_options(const json::Value& options) {
  if (!options.is_array())
    return {};
  return collect<protocol::QuestionOption>(options, [](const json::Value& entry) {
    // The trimmed views point into these texts, so they must outlive them.
    std::string label = string(entry, "label");
    std::string value = string(entry, "value");
    std::string_view shown = unicode::trim(label);
    if (shown.empty())
      shown = unicode::trim(value);
    // A label of spaces with the value " a " shows "a"; only when both are blank does the fixed
    // word stand in, so no option is left without a label.
    if (shown.empty())
      shown = "Option";
    return std::optional(protocol::QuestionOption{std::string(shown), string(entry, "description")});
  });
}

std::vector<protocol::TaskItem> task_items(const json::Value& entries, std::string_view text_member) {
  if (!entries.is_array())
    return {};
  return collect<protocol::TaskItem>(entries, [text_member](const json::Value& entry) {
    std::optional<protocol::TaskItem> item;
    std::string text = string(entry, text_member);
    // Blankness only decides whether the entry is kept; a kept text is not trimmed.
    if (unicode::is_blank(text))
      return item;
    std::string status = string(entry, "status");
    // Both spellings of "in progress" are accepted, and an unknown or missing status leaves the
    // item pending.
    protocol::TaskStatus state = protocol::TaskStatus::Pending;
    if (status == "in_progress" || status == "inProgress")
      state = protocol::TaskStatus::InProgress;
    else if (status == "completed")
      state = protocol::TaskStatus::Completed;
    item = protocol::TaskItem{std::move(text), state};
    return item;
  });
}

}  // namespace engine::providers::builders
