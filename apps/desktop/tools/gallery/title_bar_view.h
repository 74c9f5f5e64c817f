// The gallery view "title-bar": a window's title bar over a plain page, in
// one of its states: no tab, three tabs, many tabs, a narrow window,
// working threads, the project menu open or showing why a folder could not
// be opened, and a tab's context menu.
#pragma once

#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states, in the order the usage lists them.
inline constexpr std::string_view k_title_bar_states[] = {"empty",   "three-tabs", "many-tabs", "narrow",
                                                          "working", "menu-open",  "menu-error", "tab-menu"};
bool is_title_bar_state(std::string_view name);

// The view's window width for `state`: the narrow state is 690 wide.
float title_bar_view_width(std::string_view state);
// Its height, in which the project menu with its error and path field fits
// under its button.
inline constexpr float k_title_bar_view_height = 540.0f;

// The window's desktop in `state` drawn as its title bar above a plain
// page, with the tab menu while one is open.
fendrel::AnyView make_title_bar_view(std::string_view state, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
