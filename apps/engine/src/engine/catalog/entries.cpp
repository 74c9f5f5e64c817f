/*
 * Turns single entries of four agents' model lists into ModelOption records, and whole lists by
 * running the entry readers over them. An entry without its identifying text yields nothing and so
 * drops out of the list. Labels fall back to the model's own id when no name was sent. For Pi,
 * Grok Build and Cursor, a current or chosen effort is checked against the efforts just gathered,
 * so these must be read before the default is set.
 */
#include "engine/catalog/entries.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/catalog/json_read.h"
#include "engine/providers/builders.h"

namespace engine::catalog {

static bool contains(const std::vector<std::string>& list, std::string_view wanted) {
  return std::find(list.begin(), list.end(), wanted) != list.end();
}

// The "value" texts of the objects in `choices`, in order, empty ones left out.
static std::vector<std::string> choice_values(const json::Value* choices) {
  std::vector<std::string> values;
  // Null is accepted so that callers can pass on the result of `read::array` unchecked.
  if (choices == nullptr || !choices->is_array())
    return values;
  for (const json::Value& choice : *choices) {
    if (const std::string* value = read::non_empty(choice, "value"))
      values.push_back(*value);
  }
  return values;
}

PiCurrent pi_current(const json::Value& state) {
  PiCurrent current;
  // Without a "model" object both parts stay unset, and an unset optional equals no text, so
  // `pi_entry` then marks no model as the default.
  if (const json::Value* model = read::object(state, "model")) {
    current.provider = read::optional_text(*model, "provider");
    current.model = read::optional_text(*model, "id");
  }
  current.thinking_level = read::optional_text(state, "thinkingLevel");
  return current;
}

std::optional<protocol::ModelOption> omp_entry(const json::Value& entry) {
  const std::string* selector = read::non_empty(entry, "selector");
  if (selector == nullptr)
    return std::nullopt;
  protocol::ModelOption option;
  option.id = *selector;
  const std::string* name = read::text(entry, "name");
  option.label = name != nullptr ? *name : *selector;
  option.description = providers::string(entry, "provider");
  // An empty array still yields "off" as the one effort, while a missing array yields no efforts.
  if (const json::Value* thinking = read::array(entry, "thinking")) {
    // omp's levels leave out the switched-off state that it always accepts.
    option.efforts.emplace_back("off");
    for (const json::Value& level : *thinking) {
      if (level.is_string())
        option.efforts.push_back(level.get<std::string>());
    }
  }
  return option;
}

// Pi's thinking levels, lowest first. The two highest are opt-in: a model
// offers them only when its level map names them.
static constexpr std::array<std::string_view, 7> k_pi_levels = {"off",  "minimal", "low", "medium",
                                                                 "high", "xhigh",   "max"};

// Walks the fixed level table, so the efforts come out lowest first whatever the order of the map.
// A map of "minimal": null and "xhigh": "x" gives off, low, medium, high and xhigh: the null
// removes "minimal", and "max" is not named.
static std::vector<std::string> pi_efforts(const json::Value& entry) {
  std::vector<std::string> efforts;
  if (!read::is_true(entry, "reasoning"))
    return efforts;
  const json::Value* map = read::object(entry, "thinkingLevelMap");
  for (std::string_view level : k_pi_levels) {
    bool opt_in = level == "xhigh" || level == "max";
    // A null pointer means the map does not name the level; a JSON null means it names the level
    // to switch it off. The two checks below depend on that difference.
    const json::Value* mapped = map != nullptr ? providers::member(*map, level) : nullptr;
    if (mapped != nullptr && mapped->is_null())
      continue;
    if (opt_in && mapped == nullptr)
      continue;
    efforts.emplace_back(level);
  }
  return efforts;
}

std::optional<protocol::ModelOption> pi_entry(const json::Value& entry, const PiCurrent& current) {
  const std::string* provider = read::non_empty(entry, "provider");
  const std::string* id = read::non_empty(entry, "id");
  if (provider == nullptr || id == nullptr)
    return std::nullopt;
  protocol::ModelOption option;
  option.id = *provider + "/" + *id;
  const std::string* name = read::text(entry, "name");
  option.label = name != nullptr ? *name : *id;
  option.description = *provider;
  option.efforts = pi_efforts(entry);
  // Both parts must match, since two providers can list the same model id.
  option.is_default = current.provider == *provider && current.model == *id;
  // The thinking level belongs to the current model, so other options get no default effort, and a
  // level this model does not offer is dropped.
  if (option.is_default && current.thinking_level && contains(option.efforts, *current.thinking_level))
    option.default_effort = current.thinking_level;
  return option;
}

std::optional<protocol::ModelOption> grok_entry(const json::Value& entry, const json::Value& model_state) {
  const std::string* model_id = read::non_empty(entry, "modelId");
  if (model_id == nullptr)
    return std::nullopt;
  protocol::ModelOption option;
  option.id = *model_id;
  const std::string* name = read::text(entry, "name");
  option.label = name != nullptr ? *name : *model_id;

  std::string text = providers::string(entry, "description");
  // An id with a slash names its provider in front, which is put before the description:
  // "acme/alpha" described as "Quick" gives "acme · Quick". With no description, the provider
  // alone is not shown.
  std::size_t slash = model_id->find('/');
  if (slash == std::string::npos)
    option.description = std::move(text);
  else if (!text.empty())
    option.description = model_id->substr(0, slash) + " · " + text;

  const json::Value* meta = read::object(entry, "_meta");
  const json::Value* levels = meta != nullptr ? read::array(*meta, "reasoningEfforts") : nullptr;
  option.efforts = choice_values(levels);
  const std::string* chosen = meta != nullptr ? read::text(*meta, "reasoningEffort") : nullptr;
  // The effort named in "_meta" wins if it is among the listed ones. Otherwise the first level
  // flagged "default" decides, and the search stops there even if that level carries no "value"
  // text.
  if (chosen != nullptr && contains(option.efforts, *chosen)) {
    option.default_effort = *chosen;
  } else if (levels != nullptr) {
    for (const json::Value& level : *levels) {
      if (!read::is_true(level, "default"))
        continue;
      option.default_effort = read::optional_text(level, "value");
      break;
    }
  }

  // The current model is named beside the list, not in the entry, which is why the whole model
  // state is passed in.
  const std::string* current = read::text(model_state, "currentModelId");
  option.is_default = current != nullptr && *current == *model_id;
  return option;
}

const json::Value* effort_option(const json::Value& options) {
  if (!options.is_array())
    return nullptr;
  // Iterates by reference, so the address returned below is that of the element stored in
  // `options`, not of a loop copy.
  for (const json::Value& option : options) {
    const std::string* category = read::text(option, "category");
    if (category == nullptr || *category != "thought_level")
      continue;
    const json::Value* choices = read::array(option, "options");
    if (choices == nullptr)
      continue;
    // Choices of "false" and "true" alone are a switch and are passed over, while "false" and
    // "high" together count as levels. A choice without a "value" text also counts as a level
    // here, though `choice_values` later leaves it out.
    bool offers_level = std::any_of(choices->begin(), choices->end(), [](const json::Value& choice) {
      const std::string* value = read::text(choice, "value");
      return value == nullptr || (*value != "true" && *value != "false");
    });
    if (offers_level)
      return &option;
  }
  return nullptr;
}

std::optional<protocol::ModelOption> cursor_entry(const json::Value& entry) {
  const std::string* value = read::non_empty(entry, "value");
  if (value == nullptr)
    return std::nullopt;
  protocol::ModelOption option;
  option.id = *value;
  const std::string* name = read::text(entry, "name");
  option.label = name != nullptr ? *name : *value;
  const json::Value* config = read::array(entry, "configOptions");
  const json::Value* effort = config != nullptr ? effort_option(*config) : nullptr;
  if (effort != nullptr) {
    option.efforts = choice_values(read::array(*effort, "options"));
    const std::string* current = read::text(*effort, "currentValue");
    // A current value outside the choices, or one that is empty, leaves the default effort unset.
    if (current != nullptr && contains(option.efforts, *current))
      option.default_effort = *current;
  }
  return option;
}

std::vector<protocol::ModelOption> omp_models(const json::Value& models) {
  if (!models.is_array())
    return {};
  return providers::builders::collect<protocol::ModelOption>(
      models, [](const json::Value& entry) -> std::optional<protocol::ModelOption> {
        // The kind is checked here because `omp_entry` does not look at it.
        const std::string* kind = read::text(entry, "kind");
        if (kind == nullptr || *kind != "chat")
          return std::nullopt;
        return omp_entry(entry);
      });
}

std::vector<protocol::ModelOption> pi_models(const json::Value& models, const PiCurrent& current) {
  if (!models.is_array())
    return {};
  return providers::builders::collect<protocol::ModelOption>(
      models, [&current](const json::Value& entry) { return pi_entry(entry, current); });
}

std::vector<protocol::ModelOption> grok_models(const json::Value& model_state) {
  const json::Value* models = read::array(model_state, "availableModels");
  if (models == nullptr)
    return {};
  return providers::builders::collect<protocol::ModelOption>(
      *models, [&model_state](const json::Value& entry) { return grok_entry(entry, model_state); });
}

std::vector<protocol::ModelOption> cursor_models(const json::Value& models) {
  if (!models.is_array())
    return {};
  return providers::builders::collect<protocol::ModelOption>(models, cursor_entry);
}

}  // namespace engine::catalog
