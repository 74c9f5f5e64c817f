// What a window that draws its own frame asks of the X server and its
// window manager (XWayland included): whether it can be shown translucent,
// which window controls the manager allows, and the requests that hand a
// pointer drag, the window menu and the shadow band to the manager.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/platform/window_params.h"

struct SDL_Window;

namespace fendrel::sdl {

// A 32-bit TrueColor visual of the default screen of the X server at
// `display_name`, whose id SDL is told to create a translucent window on;
// none when the server has none or does not answer.
std::optional<std::uint64_t> x11_argb_visual(const std::string& display_name);

// Per window; each does nothing (or answers the default) for a window that
// is not an X11 window.

// Whether the window has an alpha channel (a 32-bit visual).
bool x11_window_has_alpha(SDL_Window* window);
// Whether a compositing manager owns _NET_WM_CM_S<screen> of its screen.
bool x11_compositing(SDL_Window* window);
// The controls from the window's _NET_WM_ALLOWED_ACTIONS (minimise;
// maximise only with both directions; full screen), all offered when the
// manager sets none; the window menu only when the root's _NET_SUPPORTED
// holds _GTK_SHOW_WINDOW_MENU.
WindowControls x11_window_controls(SDL_Window* window);

// The _NET_WM_MOVERESIZE direction of a resize from `edge`, and of a move.
int x11_moveresize_direction(ResizeEdge edge);
inline constexpr int k_x11_moveresize_move = 8;
// Hands the pointer drag to the window manager: the pointer grab is
// released, then _NET_WM_MOVERESIZE goes to the root window with the root
// position the drag started at (the press, so the window follows the
// pointer from there; the pointer's position now when none is given),
// `direction` and button 1. False when the window is no X11 window or the
// pointer is on another screen.
bool x11_start_move_resize(SDL_Window* window, int direction, std::optional<std::pair<int, int>> press_root);
// Asks the window manager for its window menu at (x, y) of the window
// (_GTK_SHOW_WINDOW_MENU, after releasing the pointer grab).
void x11_show_window_menu(SDL_Window* window, int x, int y);
// Writes _GTK_FRAME_EXTENTS: `inset` on all four sides.
void x11_set_frame_extents(SDL_Window* window, int inset);

}  // namespace fendrel::sdl
