// The short texts of thread rows: a time span ("5m", "3h", "2mo") and a
// one-line excerpt of a longer text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/ai/run_state.h"
#include "fendrel/element/element.h"
#include "tavrolith_ui/theme/palette.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace desktop::ai {

struct Thread;

// How far `thread` has got.
RunState run_state(const Thread& thread);

// The marks of a run state: about 14 px for transcript rows and the
// shell's working rows; the small bar of a thread-list row; the dot of a
// project tab. Running and stopping states show the animated loader.
fendrel::AnyElement mark(RunState state, const tavrolith_ui::theme::Palette& palette, fendrel::Window& window,
                         fendrel::App& app);
fendrel::AnyElement bar(RunState state, const tavrolith_ui::theme::Palette& palette, fendrel::Window& window,
                        fendrel::App& app);
fendrel::AnyElement tab_mark(RunState state, const tavrolith_ui::theme::Palette& palette, fendrel::Window& window,
                             fendrel::App& app);

}  // namespace desktop::ai

namespace desktop::ai::status {

// A span of `seconds` in its largest whole unit: m, h, d, w, mo, y. Spans
// under an hour, negative ones too, count minutes truncated toward zero.
std::string span(std::int64_t seconds);

// `text` on one line: white-space runs become single blanks, the ends are
// trimmed, and more than 80 characters are cut to 80 followed by "…".
// Ill-formed UTF-8 counts one character a byte and is kept as it is.
std::string excerpt(std::string_view text);

}  // namespace desktop::ai::status
