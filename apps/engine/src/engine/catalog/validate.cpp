/*
 * Finds the chosen model by exact id, then holds effort and tier against that one catalogue entry,
 * returning at the first mismatch.
 */
#include "engine/catalog/validate.h"

#include <algorithm>

#include <fmt/format.h>

namespace engine::catalog {

Result<void> validate(const protocol::SessionOptions& options, std::span<const protocol::ModelOption> models) {
  if (!options.model) {
    if (options.effort)
      return failure("Choose a model before setting reasoning effort.");
    if (options.tier)
      return failure("Choose a model before setting its speed.");
    // With nothing chosen the catalogue is never consulted, so even an empty one passes.
    return {};
  }
  const std::string& chosen = *options.model;
  auto model = std::find_if(models.begin(), models.end(),
                            [&](const protocol::ModelOption& option) { return option.id == chosen; });
  if (model == models.end())
    return failure(fmt::format("The CLI no longer lists model {}. Refresh models and choose an available model.", chosen));

  // A model with an empty effort list refuses every effort, while an unset effort skips the check.
  if (options.effort &&
      std::find(model->efforts.begin(), model->efforts.end(), *options.effort) == model->efforts.end()) {
    return failure(fmt::format("{} does not offer {} effort. Refresh models and choose a supported level.",
                               model->label, *options.effort));
  }
  // "default" passes even for a model without a fast tier, which is why model->fast is tested
  // before its id is read.
  if (options.tier && *options.tier != "default" && !(model->fast && model->fast->id == *options.tier))
    return failure(fmt::format("{} does not offer the Fast tier. Refresh models and choose Standard.", model->label));
  return {};
}

}  // namespace engine::catalog
