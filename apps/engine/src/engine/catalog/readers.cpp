/*
 * Reads each agent's reply into one list of options, or an error when the list itself is missing.
 * Cursor, Grok Build, Pi and omp only have their list located here and leave the entries to the
 * shared builders. Claude Code, OpenCode and Muse Code are read entry by entry in this code,
 * because they need checks across entries: Claude merges entries that resolve to the same id, the
 * other two keep the first listing of an id.
 */
#include "engine/catalog/readers.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "base/text.h"
#include "engine/base_names.h"
#include "engine/catalog/entries.h"
#include "engine/catalog/json_read.h"

namespace engine::catalog {

// Points into `models`, so the result holds only until the next push_back, which may move the
// elements.
static protocol::ModelOption* find(Models& models, std::string_view id) {
  auto it = std::find_if(models.begin(), models.end(), [id](const protocol::ModelOption& m) { return m.id == id; });
  return it == models.end() ? nullptr : &*it;
}

// ---------------------------------------------------------------------------
// Claude Code

Result<Models> claude(const json::Value& response) {
  const json::Value* entries = read::array(response, "models");
  if (entries == nullptr)
    return failure("Claude did not return a model catalog");
  Models models;
  for (const json::Value& entry : *entries) {
    std::string value = providers::string(entry, "value");
    // A value like "alpha[1m]" selects a variant of the resolved model, so
    // the resolved name would lose the variant.
    const std::string* resolved = read::non_empty(entry, "resolvedModel");
    // With a resolved name of "beta-1", the value "alpha" is listed as "beta-1", while "alpha[1m]"
    // keeps its own value as the id.
    std::string id = resolved != nullptr && !value.ends_with("]") ? *resolved : value;
    // A "default" entry that does not say which model it resolves to names nothing concrete to
    // list.
    if (id.empty() || id == "default")
      continue;
    bool is_default_entry = value == "default";

    std::string text = providers::string(entry, "description");
    std::string label;
    std::string description;
    if (is_default_entry) {
      // Claude describes its default as "Name · what it is for".
      std::size_t dot = text.find(" · ");
      // Without the separator the whole text is the label and the description stays empty.
      if (dot == std::string::npos) {
        label = std::move(text);
      } else {
        label = text.substr(0, dot);
        // The length is taken from the literal because the middle dot is more than one byte in
        // UTF-8.
        description = text.substr(dot + std::string_view(" · ").size());
      }
    } else {
      label = providers::string(entry, "displayName");
      description = std::move(text);
    }
    if (label.empty())
      label = id;
    // "Alpha" becomes "Alpha (1M context)", while a label that already says "1M" is left alone.
    // The search is case-sensitive, so a label that fell back to the id "alpha[1m]" gets the
    // suffix too.
    if (value.size() >= 4 && value.ends_with("[1m]") && label.find("1M") == std::string::npos)
      label += " (1M context)";

    // The default entry and an ordinary entry can name the same model in either order. The default
    // only adds its mark; an ordinary entry replaces label and description but leaves the mark,
    // the position and the efforts of the first listing.
    if (protocol::ModelOption* known = find(models, id)) {
      if (is_default_entry) {
        known->is_default = true;
      } else {
        known->label = std::move(label);
        known->description = std::move(description);
      }
      continue;
    }
    protocol::ModelOption option;
    option.id = std::move(id);
    option.label = std::move(label);
    option.description = std::move(description);
    if (const json::Value* levels = read::array(entry, "supportedEffortLevels")) {
      for (const json::Value& level : *levels) {
        if (level.is_string() && !level.get_ref<const std::string&>().empty())
          option.efforts.push_back(level.get<std::string>());
      }
    }
    option.is_default = is_default_entry;
    models.push_back(std::move(option));
  }
  return models;
}

// ---------------------------------------------------------------------------
// ACP agents and Pi, through the shared builders

Result<Models> cursor(const json::Value& result) {
  const json::Value* models = read::array(result, "models");
  if (models == nullptr)
    return failure("Cursor did not return a model catalog");
  return cursor_models(*models);
}

Result<Models> grok(const json::Value& result) {
  const json::Value* meta = read::object(result, "_meta");
  const json::Value* state = meta != nullptr ? read::object(*meta, "modelState") : nullptr;
  // The list is checked here because `grok_models` answers a missing one with an empty catalogue,
  // which would pass for a success.
  if (state == nullptr || read::array(*state, "availableModels") == nullptr)
    return failure("Grok Build did not return a model catalog");
  return grok_models(*state);
}

Result<Models> pi(const json::Value& models, const json::Value& state) {
  const json::Value* entries = read::array(models, "models");
  if (entries == nullptr)
    return failure("Pi did not return a model catalog");
  return pi_models(*entries, pi_current(state));
}

Result<Models> omp(std::string_view text) {
  Result<json::Value> document = json::parse(text);
  // Text that does not parse takes the same path as a missing list. The pointer looks into
  // `document`, which must stay alive until `omp_models` has run.
  const json::Value* entries = document ? read::array(*document, "models") : nullptr;
  if (entries == nullptr)
    return failure("omp did not return a model catalog");
  return omp_models(*entries);
}

// ---------------------------------------------------------------------------
// OpenCode

Models opencode(const json::Value& entries) {
  Models models;
  if (!entries.is_array())
    return models;
  std::unordered_set<std::string> seen;
  for (const json::Value& entry : entries) {
    // Only an explicit false hides a model: when "enabled" is missing or not a boolean, the empty
    // optional does not equal false.
    if (read::boolean(entry, "enabled") == false)
      continue;
    const std::string* provider = read::non_empty(entry, "providerID");
    const std::string* id = read::non_empty(entry, "id");
    if (provider == nullptr || id == nullptr)
      continue;
    std::string option_id = *provider + "/" + *id;
    // The key includes the provider, so the same model id under two providers gives two options.
    if (!seen.insert(option_id).second)
      continue;
    protocol::ModelOption option;
    option.id = std::move(option_id);
    const std::string* name = read::text(entry, "name");
    option.label = name != nullptr ? *name : *id;
    option.description = *provider;
    if (const json::Value* variants = read::array(entry, "variants")) {
      for (const json::Value& variant : *variants) {
        if (const std::string* level = read::non_empty(variant, "id"))
          option.efforts.push_back(*level);
      }
    }
    models.push_back(std::move(option));
  }
  return models;
}

// ---------------------------------------------------------------------------
// Muse Code

static constexpr std::array<std::string_view, 8> k_muse_levels = {"none", "minimal", "low",  "medium",
                                                                  "high", "xhigh",   "max",  "ultra"};

// "muse-alpha-mini" becomes "Muse Alpha Mini": Muse leaves some of its own
// models without a display label.
static std::string muse_title(std::string_view id) {
  std::string title;
  bool word_start = true;
  for (char c : id) {
    if (c == '-') {
      title += ' ';
      word_start = true;
      continue;
    }
    // Only a to z are raised, and any other character also ends the word start, so "muse-3d"
    // becomes "Muse 3d".
    title += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return title;
}

static bool is_meta(const json::Value& value) {
  const std::string* provider = read::text(value, "providerId");
  return provider != nullptr && *provider == "meta";
}

Result<Models> muse(const json::Value& result) {
  if (!is_meta(result))
    return failure("Muse returned a catalog for another provider.");
  const json::Value* entries = read::array(result, "models");
  if (entries == nullptr)
    return failure("Muse Code did not return a model catalog");
  Models models;
  std::unordered_set<std::string> seen;
  for (const json::Value& entry : *entries) {
    const std::string* model_id = read::non_empty(entry, "modelId");
    // The provider is tested before the id is recorded, so an entry of another provider cannot use
    // up an id that a later "meta" entry carries.
    if (model_id == nullptr || !is_meta(entry) || !seen.insert(*model_id).second)
      continue;
    protocol::ModelOption option;
    option.id = *model_id;
    // Trimmed before the test for empty, so a label of nothing but white space falls back to the
    // id.
    option.label = std::string(unicode::trim(providers::string(entry, "displayLabel")));
    if (option.label.empty())
      option.label = *model_id;
    // Holds both for the fallback above and for a label that was sent equal to the id; ids without
    // the "muse-" prefix stay as they are.
    if (option.label == *model_id && model_id->starts_with("muse-"))
      option.label = muse_title(*model_id);
    if (const json::Value* variants = read::array(entry, "variants")) {
      for (const json::Value& variant : *variants) {
        if (!variant.is_string())
          continue;
        const std::string& level = variant.get_ref<const std::string&>();
        // Levels outside the table are dropped, and the rest keep the order in which the entry
        // lists them, not that of the table.
        if (std::find(k_muse_levels.begin(), k_muse_levels.end(), level) != k_muse_levels.end())
          option.efforts.push_back(level);
      }
    }
    const std::string* chosen = read::text(entry, "defaultReasoningEffort");
    // Compared with the efforts kept above, so a default that is unknown or not among the variants
    // is left unset.
    if (chosen != nullptr && std::find(option.efforts.begin(), option.efforts.end(), *chosen) != option.efforts.end())
      option.default_effort = *chosen;
    option.is_default = read::is_true(entry, "isDefault");
    models.push_back(std::move(option));
  }
  return models;
}

}  // namespace engine::catalog
