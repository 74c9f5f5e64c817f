// What the SDL shell asks of the X server itself: whether a display answers,
// the desktop's scale from its Xft.dpi resource, a window's class and
// background, and the notice that the desktop's resources changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/atspi/atspi_bridge.h"
#include "fendrel/color/hsla.h"

struct SDL_Window;
union SDL_Event;

namespace fendrel::sdl {

// The scale X11 toolkits derive from an Xft.dpi value ("192", "144.0"): the
// dots per inch over 96, rounded to the nearest quarter, at least 1 and at
// most 8. Text that is not a positive number gives 1.
float scale_for_xft_dpi(std::string_view dpi);

// The Xft.dpi entry of an X resource database in text form (as
// `xrdb -query` prints it and the root window's RESOURCE_MANAGER holds it),
// matched as Xlib matches "Xft.dpi" (so "*dpi" counts); none when absent.
std::optional<std::string> xft_dpi_resource(std::string_view resources);

// Whether an X server answers at `display_name` (a DISPLAY value): a
// connection is opened and closed at once.
bool x11_display_answers(const std::string& display_name);

// The desktop's scale on the X server at `display_name` (see
// `scale_for_xft_dpi`; 1 when it sets no Xft.dpi); none when no server answers.
std::optional<float> x11_desktop_scale(const std::string& display_name);

// Per window. Each does nothing for a window that is not an X11 window.

// Sets WM_CLASS (instance and class both `app_id`) of an open window.
void set_x11_window_class(SDL_Window* window, std::string_view app_id);
// Makes the X server paint the window in `color` wherever no frame was
// presented yet: before the first, and in the part a resize adds until the
// next. Alpha is taken as opaque.
void set_x11_window_background(SDL_Window* window, Rgba color);
// Asks the X server to report changes of the root window's properties to
// SDL's connection, and SDL to hand over the report of a change of the
// desktop's resources (`desktop_scale_change`) and of its keys
// (`x11_native_key_event`). Every other native X event
// SDL would copy into its queue is dropped on arrival, so the queue holds no
// duplicates. Once per SDL start is enough; the first window does it.
void watch_x11_resources(SDL_Window* window);
// A key press or release as an X toolkit tells a screen reader of it: the
// key's X keysym, its keycode on `window`'s X server (0 for a window that is
// not an X11 window), the X modifier mask and its text (`typed_text`, else
// the keysym's name). None for another event or a key without a keysym.
std::optional<atspi::KeyEvent> x11_key_event(SDL_Window* window, const SDL_Event& event,
                                             std::optional<std::string_view> typed_text);

// For SDL's copy of an X key event (which comes just ahead of the key event
// SDL makes of it), the key as the X server reported it: keysym, keycode,
// modifier mask, time and text. The keypad's keys keep their own keysyms
// (KP_Enter, KP_Up, KP_Add), which SDL's key names do not tell apart by Num
// Lock. None for every other event.
std::optional<atspi::KeyEvent> x11_native_key_event(const SDL_Event& event);

// For the report of a change of the desktop's resources, the desktop's scale
// it now states; none for every other event.
std::optional<float> desktop_scale_change(const SDL_Event& event);

}  // namespace fendrel::sdl
