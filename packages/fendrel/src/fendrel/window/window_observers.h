// The callback shapes of a window's observer sets, and registration in them
// for code that sees `Window` only declared (entity contexts).
#pragma once

#include <cstdint>

#include "fendrel/entity/subscription.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/util/move_only.h"

namespace fendrel {

class App;
class Window;

// Each returns whether it stays registered.
using WindowStateObserver = MoveOnlyFunction<bool(Window&, App&)>;
using WindowVisibilityObserver = MoveOnlyFunction<bool(WindowVisibility, Window&, App&)>;

// The window's observer sets of the one shape (visibility has its own).
enum class WindowStateChange : std::uint8_t { Bounds, Appearance, ButtonLayout, Activation };

// The same as the `Window::observe_window_*` members.
Subscription observe_window_state(Window& window, WindowStateChange change, WindowStateObserver observer);
Subscription observe_window_visibility(Window& window, WindowVisibilityObserver observer);

}  // namespace fendrel
