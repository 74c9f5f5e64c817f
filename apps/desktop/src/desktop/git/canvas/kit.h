// The canvas's building blocks for every state that is not a list of rows:
// the empty state with its icon tile, heading and description; a quiet
// one-line note; the centring wrapper; the large pill button; the quiet
// loading indicator. And the text of a diff line as drawn.
//
// Threading: main-thread-only while a view renders; `diff_text` is pure.
#pragma once

#include <string>
#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/symbol.h"

namespace desktop::git::view {

using tavrolith_ui::components::Symbol;

// Columns a tab takes in a diff line.
inline constexpr std::size_t k_tab_width = 4;

// "empty-state": the tile with `icon`, the heading and the description, in
// a column at most 440 wide; the caller may add children, then centres it.
fendrel::Stateful<fendrel::Div> empty_state(Symbol icon, std::string_view heading, std::string description,
                                            const fendrel::App& app);
// A centred note `id` of `text` in `color`, at most 440 wide.
fendrel::AnyElement quiet(const char* id, std::string text, fendrel::Hsla color);
// `inner` centred both ways in a container that takes the space it is given.
fendrel::Div centered(fendrel::Div inner);
// A pill-shaped button without a click handler.
fendrel_component::button::Button large_button(const char* id, std::string label, Symbol icon);
// The row kit's loader with `text`, centred.
fendrel::AnyElement quiet_loading(const char* id, std::string_view text, const fendrel::App& app);

// A diff line's text as drawn: each tab as four spaces (when `tabs`), other
// control characters as their visible pictures, invalid UTF-8 as U+FFFD,
// so that every row keeps one line's height.
std::string diff_text(std::string_view text, bool tabs = true);

}  // namespace desktop::git::view
