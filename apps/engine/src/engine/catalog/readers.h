// Model catalogue readers: each agent's own JSON shape of its model list
// turned into one ordered list of ModelOption records. Readers keep no state
// and do no input or output; a member that is missing or of another type
// counts as absent, single malformed entries are skipped, and only a missing
// list is an error, worded for the user. An empty list is a success.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"

namespace engine::catalog {

using Models = std::vector<protocol::ModelOption>;

// Claude Code's "response" payload of its answer to "initialize". Entries
// that resolve to an id already listed update that option instead of adding
// one. Fails with "Claude did not return a model catalog".
Result<Models> claude(const json::Value& response);

// The result of Cursor's "cursor/list_available_models". Fails with "Cursor
// did not return a model catalog".
Result<Models> cursor(const json::Value& result);

// The result of Grok Build's ACP "initialize", whose "_meta"/"modelState"
// carries the models. Fails with "Grok Build did not return a model catalog".
Result<Models> grok(const json::Value& result);

// The data of Pi's "get_available_models" and of its "get_state" (a state
// without a model names no current model). Fails with "Pi did not return a
// model catalog".
Result<Models> pi(const json::Value& models, const json::Value& state);

// The text that omp prints for its model listing. Fails with "omp did not
// return a model catalog" when that is not JSON with a "models" array.
Result<Models> omp(std::string_view text);

// The array of models that OpenCode's local server lists. Anything but an
// array gives an empty catalogue; a repeated provider/model id keeps its
// first listing.
Models opencode(const json::Value& models);

// The result of Muse Code's model-list reply. Fails with "Muse returned a
// catalog for another provider." unless its "providerId" is "meta", then with
// "Muse Code did not return a model catalog" without a "models" array.
Result<Models> muse(const json::Value& result);

}  // namespace engine::catalog
