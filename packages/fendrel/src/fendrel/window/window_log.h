// The log target under which a window reports what it could not do (a frame
// that failed to draw, input it could not deliver). Private to the window's
// own files.
#pragma once

#include <string_view>

namespace fendrel {

inline constexpr std::string_view k_window_target = "fendrel::window";

}  // namespace fendrel
