// Model-catalogue builders of omp, Pi, Grok Build and Cursor: one reader per
// catalogue entry, and the walk that turns an agent's array of entries into
// ModelOption records in the agent's order. Entries of an unexpected shape
// are passed over; nothing here fails.
#pragma once

#include <optional>
#include <string>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"

namespace engine::catalog {

// Pi's current model and thinking level, read from the "data" of its
// "get_state" reply; each part only when the agent sent it as a string.
struct PiCurrent {
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::optional<std::string> thinking_level;
};

PiCurrent pi_current(const json::Value& state);

// One entry of omp's model listing whose "kind" is already known to be
// "chat"; nothing without a non-empty "selector".
std::optional<protocol::ModelOption> omp_entry(const json::Value& entry);

// One entry of Pi's model listing; nothing unless "provider" and "id" are
// non-empty texts. The option's id is "provider/id".
std::optional<protocol::ModelOption> pi_entry(const json::Value& entry, const PiCurrent& current);

// One entry of Grok Build's "availableModels"; nothing without a non-empty
// "modelId". `model_state` is the object that holds the list and names the
// current model.
std::optional<protocol::ModelOption> grok_entry(const json::Value& entry, const json::Value& model_state);

// One entry of Cursor's model list; nothing without a non-empty "value".
std::optional<protocol::ModelOption> cursor_entry(const json::Value& entry);

// The builders: each walks its array once, first to last, and keeps the
// records that its reader yields. Something other than an array gives an
// empty list; the catalogue readers report that case themselves.

// Only objects whose "kind" is exactly the text "chat" are read.
std::vector<protocol::ModelOption> omp_models(const json::Value& models);
std::vector<protocol::ModelOption> pi_models(const json::Value& models, const PiCurrent& current);
// Walks `model_state`'s "availableModels".
std::vector<protocol::ModelOption> grok_models(const json::Value& model_state);
std::vector<protocol::ModelOption> cursor_models(const json::Value& models);

// The first of an ACP session's configuration options that chooses a
// reasoning effort: "category" "thought_level" and at least one choice whose
// "value" is not the text "true" or "false". On/off thinking switches and
// effort options without choices are passed over. Points into `options`;
// null when there is none or `options` is not an array.
const json::Value* effort_option(const json::Value& options);

}  // namespace engine::catalog
