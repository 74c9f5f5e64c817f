// What the title bar's parts share: the palettes they draw with, the
// wrapper that keeps presses on a control from moving the window, and the
// run state that stands for a work summary.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include <cstdint>
#include <optional>

#include "desktop/ai/run_state.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "tavrolith_ui/theme/palette.h"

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
