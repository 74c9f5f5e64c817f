// The gallery view "buttons": every button family in every look, with and
// without the outline look; sizes, roundings, icon-only squares, the drop-down
// caret, a hover group with a tinted member; toggles for a gallery button
// skin and for bare buttons. Each button sits in a box that counts the
// button's clicks and the left presses that bubble up to the box, and prints
// both under it ("clicks · presses").
#pragma once

#include <map>
#include <optional>
#include <string>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_buttons_view(fendrel::App& app);

// Where the view places its grid, in logical pixels from the window's
// origin: one row per family (in the order of `ButtonVariant`'s plain
// members, then `Custom`), one column per look (rest, selected, disabled,
// loading, then the same four with the outline look). A button's top left
// corner is its cell's.
inline constexpr float k_buttons_grid_left = 84;
inline constexpr float k_buttons_grid_top = 52;
inline constexpr float k_buttons_cell_width = 124;
inline constexpr float k_buttons_cell_height = 48;
inline constexpr int k_buttons_grid_rows = 11;
inline constexpr int k_buttons_grid_columns = 8;
// The two toggles ("Skin", then "Bare buttons"), each a small button at
// this height, from the left padding.
inline constexpr float k_buttons_toggle_top = 12;

// The counts of one box. Plain value.
struct ButtonCounts {
  int clicks = 0;
  int presses = 0;
  friend bool operator==(const ButtonCounts&, const ButtonCounts&) = default;
};

// What the view holds, for its tests: every box's counts by the button's
// accessible name, and the two toggles. Plain value.
struct ButtonsViewState {
  std::map<std::string, ButtonCounts> counts;
  bool skin = false;
  bool bare = false;
};

// The state of a "buttons" view, or none for another view.
std::optional<ButtonsViewState> buttons_view_state(const fendrel::AnyView& view, const fendrel::App& app);

}  // namespace fendrel_component::gallery
