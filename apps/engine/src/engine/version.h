// The program version that both programs report and stamp into their logs.
#pragma once

#include <string_view>

namespace engine {

inline constexpr std::string_view version = "0.1.0";

}  // namespace engine
