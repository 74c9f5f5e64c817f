// What the title bar's parts share: the palettes they draw with, the
// wrapper that keeps presses on a control from moving the window, and the
// run state that stands for a work summary.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/ai/run_state.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {
struct Desktop;
}  // namespace desktop::shell

namespace desktop::shell::project_bar {

// The window palette (a default one before any theme is applied) and its
// variant for the window's outer surface.
struct Palettes {
  tavrolith_ui::theme::Palette window;
  tavrolith_ui::theme::Palette outer;
};
Palettes palettes(const fendrel::App& app);

// Whether the palette asks for bordered popovers: a plain raised surface,
// which casts no shadow, takes a one-pixel border instead.
bool bordered_popovers(const fendrel::App& app);

// The width of the title bar's row in a window `window_width` wide: what
// the window controls leave, never below 0 (a width that is not a number
// counts as 0).
float row_width(float window_width);

// A popover of the title bar under `trigger`, open while `open`, on the
// surface its menus share (376 wide, padding 6, the kit's floating surface
// with corners of 12, and a border in place of the shadow where the palette
// asks for one); its content is `content` of the window's desktop, built in
// an update of it while the popover shows.
using MenuContent = fendrel::AnyElement (Desktop::*)(fendrel::Window&, fendrel::Context<Desktop>&);
fendrel_component::popover::Popover menu_popover(const char* id, fendrel_component::button::Button trigger, bool open,
                                                 fendrel::WeakEntity<Desktop> desktop, MenuContent content,
                                                 const fendrel::App& app);

// `text` on one line, cut with an ellipsis where its box ends, in `color` and
// at `size` pixels (the inherited size when 0), in a box that may shrink to
// nothing.
fendrel::Div one_line(std::string text, float size, fendrel::Hsla color);
// A column growing from a zero basis that holds `first` in the text colour
// above `second` in the muted colour at `second_size`, each on one line.
fendrel::Div two_lines(std::string first, std::string second, float second_size, const Palettes& p);
// A menu row's content: a full-width row, free to shrink, of children
// centred across it and 10 apart.
fendrel::Div menu_row();

// `wrapper` with a left-button press listener whose only effect is to stop
// the press, so that it never starts a window move in the title bar.
fendrel::Div stop_left_presses(fendrel::Div wrapper);

// The run state whose mark stands for the threads of rank `rank` (0 waiting
// … 4 stopped).
ai::RunState rank_state(std::uint32_t rank);
// The state of the most urgent kind a summary counts, or none when it
// counts nothing.
std::optional<ai::RunState> summary_state(const ai::WorkSummary& summary);

}  // namespace desktop::shell::project_bar
