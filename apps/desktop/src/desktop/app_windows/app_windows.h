// The registry of the program's windows (front-most first) and of its one
// engine connection, and the one way a window is opened.
//
// Threading: main-thread-only (application globals).
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/client/client.h"
#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/window/any_window_handle.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::shell {
struct Desktop;
}  // namespace desktop::shell

namespace desktop::app_windows {

// The minimum size of every window, in logical pixels.
inline constexpr fendrel::Size<fendrel::Pixels> k_min_size{fendrel::Pixels(840), fendrel::Pixels(560)};
inline constexpr std::string_view k_app_id = "tavrolith";
inline constexpr std::string_view k_title = "Tavrolith";

// Application global: the windows with their desktops, front-most first;
// entries of closed windows are pruned by `siblings`.
struct Windows {
  std::vector<std::pair<fendrel::AnyWindowHandle, fendrel::WeakEntity<shell::Desktop>>> entries;
};

// Application global: the engine connection every window shares. Removing
// it drops the program's own handle; the engine ends with the last one.
struct Engine {
  std::optional<engine::client::Client> client;
};

// The engine client, started on first use.
engine::client::Client engine_client(fendrel::App& app);

// Makes a window's desktop given the new window and its context.
using Build = std::function<shell::Desktop(fendrel::Window&, fendrel::Context<shell::Desktop>&)>;

// Opens a window at `bounds` with the program's options (no title text, a
// transparent title bar with its controls at (15, 15), at least 840 × 560,
// application id "tavrolith"), titles it "Tavrolith", builds its desktop
// and makes the base library's window root around it the root view. None
// when the window could not be opened.
std::optional<std::pair<fendrel::AnyWindowHandle, fendrel::Entity<shell::Desktop>>> open(
    fendrel::Bounds<fendrel::Pixels> bounds, Build build, fendrel::App& app);

// Registers `window` as the front-most, dropping earlier entries for it.
// Windows are told apart by their id.
void front(fendrel::AnyWindowHandle window, fendrel::WeakEntity<shell::Desktop> desktop, fendrel::App& app);

// Moves `window`'s entry to the front; nothing when it has none.
void activated(fendrel::AnyWindowHandle window, fendrel::App& app);

// The other open windows whose desktops still exist, front-most first;
// prunes the entries of closed windows. Empty when `window` has no entry.
std::vector<std::pair<fendrel::AnyWindowHandle, fendrel::Entity<shell::Desktop>>> siblings(
    fendrel::AnyWindowHandle window, fendrel::App& app);

}  // namespace desktop::app_windows
