// The callback shapes of a window's observer sets, and registration in them
// for code that sees `Window` only declared (entity contexts).
#pragma once

#include <cstdint>
#include <source_location>

#include "fendrel/entity/subscription.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/util/move_only.h"
#include "fendrel/window/focus_id.h"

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

// The same as `Window::on_next_frame`.
void on_next_frame(Window& window, MoveOnlyFunction<void(Window&, App&)> callback,
                   std::source_location where = std::source_location::current());

// Which way a drawn frame moved the focus for one element.
enum class FocusTransition : std::uint8_t { Gained, Lost };

// Over the window's focus listeners: `observer` runs each time a draw makes
// the element of `id` the focused one (`Gained`) or takes the focus from it
// (`Lost`). An inactive window counts as focusing nothing, so deactivating
// the window loses the focus and activating it again gains it. It hears the
// draws from the next effect flush on. Dropping the subscription
// unregisters it; detached, it stays until the observer declines.
Subscription observe_focus_transition(Window& window, FocusId id, FocusTransition transition,
                                      WindowStateObserver observer, App& app);

}  // namespace fendrel
