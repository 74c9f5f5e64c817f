// Texts that several drivers answer with.
#pragma once

#include <string_view>

namespace engine::providers {

// A send while the conversation's turn is still running.
inline constexpr std::string_view k_busy = "This conversation already has an active request.";

}  // namespace engine::providers
