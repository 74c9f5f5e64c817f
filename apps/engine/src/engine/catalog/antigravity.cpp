/*
 * Translates between Antigravity's flat model list, where each effort level is a model of its own,
 * and options that hold one base model with a list of efforts. `antigravity` groups the list for
 * display, and `antigravity_model` goes back from a base model and a level to a listed id. Both
 * rely on `antigravity_level` to recognise a variant, so a change to that rule affects both
 * directions alike.
 */
#include "engine/catalog/antigravity.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "engine/catalog/json_read.h"

namespace engine::catalog {

static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Id and name must agree on the level. "m-2-high" with "M 2 (High)" gives base id "m-2", level
// "high" and label "M 2"; "m-2-low" with "M 2 (High)" gives nothing. The level keeps the id's
// spelling, not the name's.
std::optional<AntigravityLevel> antigravity_level(std::string_view model_id, std::string_view name) {
  if (!name.ends_with(")"))
    return std::nullopt;
  name.remove_suffix(1);
  // The last bracket counts, so "M (beta) (High)" keeps "M (beta)" as its label.
  std::size_t open = name.rfind(" (");
  if (open == std::string_view::npos)
    return std::nullopt;
  std::string_view base_label = name.substr(0, open);
  std::string_view level_text = name.substr(open + 2);

  std::size_t dash = model_id.rfind('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  std::string_view base_id = model_id.substr(0, dash);
  std::string_view level = model_id.substr(dash + 1);
  if (base_id.empty() || base_label.empty() || !equal_ignoring_ascii_case(level, level_text))
    return std::nullopt;
  return AntigravityLevel{std::string(base_id), std::string(level), std::string(base_label)};
}

// Lower ranks are lighter efforts; unknown levels go last.
static int effort_rank(std::string_view level) {
  static constexpr std::array<std::string_view, 6> k_ranked = {"minimal", "low", "medium", "high", "xhigh", "max"};
  auto it = std::find(k_ranked.begin(), k_ranked.end(), level);
  // An unknown level yields 6, one past "max". The comparison is case-sensitive, so "High" is
  // unknown here.
  return static_cast<int>(it - k_ranked.begin());
}

Models antigravity(const json::Value& state) {
  Models models;
  const std::string* current_text = read::text(state, "currentModelId");
  // Without a current model this is empty and matches no non-empty id, so no option becomes the
  // default.
  std::string_view current = current_text != nullptr ? std::string_view(*current_text) : std::string_view();
  const json::Value* entries = read::array(state, "availableModels");
  if (entries == nullptr)
    return models;

  for (const json::Value& entry : *entries) {
    const std::string* model_id = read::non_empty(entry, "modelId");
    if (model_id == nullptr)
      continue;
    const std::string* name_text = read::text(entry, "name");
    const std::string& name = name_text != nullptr ? *name_text : *model_id;
    bool is_current = *model_id == current;

    std::optional<AntigravityLevel> variant = antigravity_level(*model_id, name);
    if (!variant) {
      protocol::ModelOption option;
      option.id = *model_id;
      option.label = name;
      option.description = providers::string(entry, "description");
      option.is_default = is_current;
      models.push_back(std::move(option));
      continue;
    }
    // Variants need not be adjacent in the list. A plain model listed earlier under the base id
    // also takes the efforts and keeps its own label.
    auto base = std::find_if(models.begin(), models.end(),
                             [&](const protocol::ModelOption& option) { return option.id == variant->base_id; });
    if (base == models.end()) {
      protocol::ModelOption option;
      option.id = variant->base_id;
      option.label = variant->base_label;
      models.push_back(std::move(option));
      base = models.end() - 1;
    }
    base->efforts.push_back(variant->level);
    if (is_current) {
      base->default_effort = variant->level;
      base->is_default = true;
    }
  }

  for (protocol::ModelOption& option : models) {
    // A stable sort keeps unknown levels in list order: "high", "turbo", "low" becomes "low",
    // "high", "turbo".
    std::stable_sort(option.efforts.begin(), option.efforts.end(),
                     [](const std::string& a, const std::string& b) { return effort_rank(a) < effort_rank(b); });
  }
  return models;
}

std::optional<std::string> antigravity_model(const json::Value& state, std::string_view base_id,
                                             std::optional<std::string_view> level) {
  const json::Value* entries = read::array(state, "availableModels");
  if (entries == nullptr)
    return std::nullopt;

  // (model id, level) of every variant of the base model, in list order.
  std::vector<std::pair<std::string, std::string>> variants;
  bool listed_as_is = false;
  for (const json::Value& entry : *entries) {
    const std::string* model_id = read::text(entry, "modelId");
    if (model_id == nullptr)
      continue;
    // Tested before the name, so an entry without a name still counts as listed.
    if (*model_id == base_id)
      listed_as_is = true;
    const std::string* name = read::text(entry, "name");
    if (name == nullptr)
      continue;
    std::optional<AntigravityLevel> variant = antigravity_level(*model_id, *name);
    if (variant && variant->base_id == base_id)
      variants.emplace_back(*model_id, std::move(variant->level));
  }

  // A requested level that no variant has gives nothing rather than a different effort. If the
  // model has no variants at all, the level is ignored and the plain id may be used.
  if (level && !variants.empty()) {
    for (const auto& [model_id, variant_level] : variants) {
      if (variant_level == *level)
        return model_id;
    }
    return std::nullopt;
  }
  if (listed_as_is)
    return std::string(base_id);
  if (variants.empty())
    return std::nullopt;
  // With no level and no plain entry, the variant in use is preferred: "m-2" yields "m-2-low" if
  // that is current. Otherwise the first variant in list order is taken, not the lightest.
  if (const std::string* current = read::text(state, "currentModelId")) {
    for (const auto& variant : variants) {
      if (variant.first == *current)
        return variant.first;
    }
  }
  return variants.front().first;
}

}  // namespace engine::catalog
