// Antigravity's models: Antigravity lists one model per effort level
// ("model-x-high" named "Model X (High)"), which the catalogue folds into one
// option per base model with the levels as its efforts, and which a chat's
// base model and effort turn back into.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/catalog/readers.h"
#include "base/json/value.h"
#include "engine/base_names.h"

namespace engine::catalog {

// One level variant of a base model.
struct AntigravityLevel {
  std::string base_id;
  // As written at the end of the model id ("high"), not as in the name.
  std::string level;
  std::string base_label;

  friend bool operator==(const AntigravityLevel&, const AntigravityLevel&) = default;
};

// The variant that `model_id` and its display `name` describe: the name ends
// in " (Level)" and the id in "-level", the two levels equal ignoring ASCII
// case. Nothing when they do not pair up that way.
std::optional<AntigravityLevel> antigravity_level(std::string_view model_id, std::string_view name);

// The catalogue of the cached Antigravity model state ("availableModels" and
// "currentModelId"). Never fails; a state without a list gives no models.
Models antigravity(const json::Value& state);

// The concrete Antigravity model id that selects `base_id` at `level`. With a
// level, only a variant at exactly that level answers. Without one, a model
// listed under the base id itself, else the current variant, else the first.
std::optional<std::string> antigravity_model(const json::Value& state, std::string_view base_id,
                                             std::optional<std::string_view> level);

}  // namespace engine::catalog
