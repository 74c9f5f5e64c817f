// Whether a provider's limit reading says that a usage limit is reached.
#pragma once

#include "engine/usage/usage.h"

namespace desktop::ai::usage {

bool limit_reached(const engine::usage::Limit& limit);

}  // namespace desktop::ai::usage
