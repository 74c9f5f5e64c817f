/*
 * Drives the paging of one Codex model listing. The caller sends the parameters built here, hands
 * the reply to `page`, and repeats with the cursor it answers until it answers nothing or an
 * error. One CodexCatalog has to serve the whole listing, because the ids and cursors it remembers
 * are what drop repeated models and end a listing that loops. An entry becomes an option through
 * `read_model`, which takes its fast service tier from `fast_tier`.
 */
#include "engine/catalog/codex_catalog.h"

#include <algorithm>

#include "engine/catalog/json_read.h"

namespace engine::catalog {

json::Value codex_list_params(const std::optional<std::string>& cursor) {
  json::Value params = json::Value::object();
  params["limit"] = k_codex_page_size;
  params["includeHidden"] = false;
  // Without a cursor the member is left out altogether, not sent as null.
  if (cursor)
    params["cursor"] = *cursor;
  return params;
}

static bool is_fast(const std::string* text) {
  static constexpr std::string_view k_fast = "fast";
  // The sizes must match first: std::equal reads as many characters of `k_fast` as `text` has, so
  // a longer text would run past its end.
  return text != nullptr && text->size() == k_fast.size() &&
         std::equal(text->begin(), text->end(), k_fast.begin(), [](char c, char f) {
           return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == f;
         });
}

// Only the first tier named fast counts: when it carries no id there is no
// value to select it by, and a later tier is not a substitute.
static std::optional<protocol::FastTier> fast_tier(const json::Value& entry) {
  const json::Value* tiers = read::array(entry, "serviceTiers");
  if (tiers == nullptr)
    return std::nullopt;
  for (const json::Value& tier : *tiers) {
    if (!tier.is_object() || !(is_fast(read::text(tier, "id")) || is_fast(read::text(tier, "name"))))
      continue;
    const std::string* id = read::non_empty(tier, "id");
    if (id == nullptr)
      return std::nullopt;
    return protocol::FastTier{*id, providers::string(tier, "description")};
  }
  return std::nullopt;
}

static protocol::ModelOption read_model(const json::Value& entry, const std::string& id) {
  protocol::ModelOption option;
  option.id = id;
  const std::string* label = read::text(entry, "displayName");
  // The id stands in only when "displayName" is absent or not a string; an empty string is kept as
  // the label.
  option.label = label != nullptr ? *label : id;
  option.description = providers::string(entry, "description");
  if (const json::Value* efforts = read::array(entry, "supportedReasoningEfforts")) {
    for (const json::Value& effort : *efforts) {
      if (const std::string* level = read::non_empty(effort, "reasoningEffort"))
        option.efforts.push_back(*level);
    }
  }
  option.default_effort = read::optional_text(entry, "defaultReasoningEffort");
  option.is_default = read::is_true(entry, "isDefault");
  option.fast = fast_tier(entry);
  return option;
}

Result<std::optional<std::string>> CodexCatalog::page(const json::Value& result) {
  const json::Value* data = read::array(result, "data");
  if (data == nullptr)
    return failure("Codex did not return a model catalog");
  for (const json::Value& entry : *data) {
    if (read::is_true(entry, "hidden"))
      continue;
    const std::string* id = read::non_empty(entry, "model");
    if (id == nullptr || m_ids.contains(*id))
      continue;
    m_ids.insert(*id);
    m_models.push_back(read_model(entry, *id));
  }

  const std::string* cursor = read::non_empty(result, "nextCursor");
  if (cursor == nullptr)
    return std::optional<std::string>();
  // Checked before the insert: once 100 cursors are stored, even a new one is refused, so page 101
  // must be the last.
  if (m_cursors.size() >= k_codex_max_cursors || m_cursors.contains(*cursor))
    return failure("Codex repeated a model catalog page. Update the CLI and refresh.");
  m_cursors.insert(*cursor);
  return std::optional<std::string>(*cursor);
}

}  // namespace engine::catalog
