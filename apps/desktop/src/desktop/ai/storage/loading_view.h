// The placeholders a panel draws while its saved conversations, or a
// thread's first page, are still being read: message and reply bones, the
// loading bar and the pulse that every placeholder block shares.
//
// Threading: main-thread-only (element trees).
#pragma once

#include <span>

#include "fendrel/elements/div.h"
#include "fendrel/element/any_element.h"
#include "fendrel/window/element_id.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::storage {

// The fill of every bone and (at 0.1) of the loading bar's track; the
// palette's text colour, so bones read on every surface and look.
fendrel::Hsla bone_color(const tavrolith_ui::theme::Palette& palette, float opacity);

// A bone's width: a fraction of its parent's up to 1.0, logical pixels above.
fendrel::Length bone_width(float width);

// A user's message bubble: a 40 px rounded block of `width`, at the end of
// its row.
fendrel::Div bubble_bone(const tavrolith_ui::theme::Palette& palette, float width);
// An agent's reply: a header (avatar circle and name bar) and one 12 px line
// per width.
fendrel::Div reply_bones(std::span<const float> widths, const tavrolith_ui::theme::Palette& palette);
// The loading bar: a 168 × 4 px track with a part that swings across it
// every 1.8 s.
fendrel::AnyElement progress_bar(const tavrolith_ui::theme::Palette& palette);
// `element` fading between full and half opacity every 1.6 s. Every pulse
// keeps to the application's clock, so placeholders drawn at different
// times pulse together.
fendrel::AnyElement pulsing(fendrel::Div element, fendrel::ElementId id);

// Where the loading bar's moving part starts, as a fraction of the track,
// at progress `t` (0 … 1) of its period; and a pulse's opacity.
float bar_position(float t);
float pulse_opacity(float t);

}  // namespace desktop::ai::storage
