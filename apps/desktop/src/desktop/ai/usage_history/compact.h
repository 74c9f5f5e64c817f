// The short form of token counts that the usage panels and the context
// card share: 950, 1.5k, 12M, 3.4B.
#pragma once

#include <cstdint>
#include <string>

namespace desktop::ai::usage_history {

std::string compact(std::uint64_t count);

}  // namespace desktop::ai::usage_history
