// The small building blocks the source-control page draws its lists and
// messages from: a text note, a loading indicator that shows only when a
// load takes a while, the row wrapper that lets a selected row flow into
// the canvas panel, the row surface with its selected and hover looks, a
// container that keeps clicks for itself, a two-line title block, and the
// pure helpers: a path's name and folder, a change kind's mark, a commit's
// age in words and a text made fit for one line.
//
// Threading: main-thread-only while a view renders; the pure helpers are
// safe anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/git/status.h"
#include "fendrel/color/hsla.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/executor/instant.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git::sidebar {

using tavrolith_ui::theme::Palette;

// A file's name and the folder it lies in. Plain value.
struct SplitPath {
  std::string name;
  // Absent for a path without "/" (other than trailing ones); present and
  // empty for one right under the root ("/x").
  std::optional<std::string> folder;

  friend bool operator==(const SplitPath&, const SplitPath&) = default;
};

// The one-letter mark of a change, its colour from the palette's terminal
// colours and the words of its tooltip. Plain value.
struct ChangeMark {
  std::string_view mark;
  fendrel::Hsla color;
  std::string label;

  friend bool operator==(const ChangeMark&, const ChangeMark&) = default;
};

// The name after the last "/" that is not trailing (trailing slashes stay
// on the name), and the part before it. Works on the bytes.
SplitPath split_path(std::string_view path);

// The last normal component of a repository's path as text (invalid UTF-8
// replaced); empty for the root.
std::string folder_name(const std::filesystem::path& path);

// "M", "A", "D", "R", "C", "T", "U" or "!" in yellow, green or red of
// `palette`'s terminal colours (blue for renames and copies).
ChangeMark kind_mark(const engine::git::Change& change, const Palette& palette);

// "just now", "1 minute ago", "3 days ago", "2 years ago" for a time in
// Unix seconds against `now`; months are 30 days and years 365. A time in
// the future is "just now".
std::string relative_age(std::int64_t time, std::int64_t now);
// The same against the clock.
std::string relative_age(std::int64_t time);

// Text that is safe on one line: invalid UTF-8 replaced, control characters
// (line breaks, tabs, escapes) shown as their visible pictures, and past
// `most` characters cut in the middle with "…".
std::string one_line(std::string_view text, std::size_t most = 240);

// The whole of `text` made safe to draw on one line: invalid UTF-8
// replaced, each tab as `tab_spaces` spaces (its picture when 0), other
// control characters as their visible pictures.
std::string shown_text(std::string_view text, std::size_t tab_spaces);

// A loader's opacity `elapsed` after it first showed: 0 for the first
// 160 ms, rising linearly to 1 at 400 ms.
float loader_opacity(fendrel::Duration elapsed);

// The window's palette, or the default dark one where none is set.
Palette palette_of(const fendrel::App& app);

// The id `name` with a row's `index`.
fendrel::ElementId indexed_id(const char* name, std::size_t index);

// `element` with a plain tooltip of `text`.
fendrel::Div with_tooltip(fendrel::Div element, std::string text);

// A text note: padding 10 by 8, text 11 at 1.45 line height, in `color`.
fendrel::Stateful<fendrel::Div> note(const char* id, fendrel::SharedString text, fendrel::Hsla color);
fendrel::Stateful<fendrel::Div> note(const char* id, fendrel::AnyElement child, fendrel::Hsla color);

// The spinner and `text` in the muted colour, invisible while the load it
// stands for is quick (see `loader_opacity`).
fendrel::AnyElement loader(const char* id, fendrel::SharedString text, const Palette& palette);

// The wrapper of one list row `height` high; a joined row reaches the
// sidebar's right edge and curves into the canvas above and below it.
fendrel::Div joined_row(bool joined, const Palette& palette, float height);

// `row`, positioned, with the two 10 × 10 concave pieces at its right edge
// just above and just below it, in `color`: the row's surface curves into
// whatever lies above and below it.
fendrel::Div concave_corners(fendrel::Div row, float height, fendrel::Hsla color);

// A row of controls whose left presses stop at it, so they do not select
// the row around them.
fendrel::Stateful<fendrel::Div> own_clicks(fendrel::ElementId id);

// The clickable body of a list row: the card colour with the panel join and
// square right corners when selected, else rounded with the selection
// colour on hover (half as strong on dark palettes).
fendrel::Stateful<fendrel::Div> row_surface(fendrel::ElementId id, const char* group, bool selected,
                                            const Palette& palette, float height, const fendrel::App& app);

// The label over its detail line, both cut with an ellipsis; `id` names
// the first line.
fendrel::Div two_lines(const char* id, fendrel::SharedString first, fendrel::SharedString second,
                       const Palette& palette);

}  // namespace desktop::git::sidebar
