// The check of a chat's model, effort and speed choices against the model
// catalogue that the agent listed, before a turn starts.
#pragma once

#include <span>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"

namespace engine::catalog {

// Reads only the options' model, effort and tier. Fails with the first of,
// in this order: an effort or a tier without a model; a model the catalogue
// does not list; an effort the model does not offer; a tier other than
// "default" that is not the model's fast tier. The message is the whole
// error that the driver reports for the turn.
Result<void> validate(const protocol::SessionOptions& options, std::span<const protocol::ModelOption> models);

}  // namespace engine::catalog
