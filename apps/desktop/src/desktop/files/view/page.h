// How the Files page draws itself: the page root with its divider and
// palette overlay (page.cpp), the tree sidebar (tree.cpp) and the document
// canvas (document.cpp), and the few builders and texts they share.
//
// Threading: main-thread-only, while the page renders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/files/files.h"
#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::files::view {

// Tree rows are all this high, which the virtual list relies on.
inline constexpr float k_tree_row_height = 28;
// Indentation stops growing below this depth.
inline constexpr std::size_t k_deepest_indent = 12;

// The application's palette, or the built-in dark one where none is set.
tavrolith_ui::theme::Palette palette(const fendrel::App& app);

// A flex row with its items centred, and a flex column, `gap` apart (the
// shell's style shortcuts serve the rest).
fendrel::Div row(float gap = 0);
fendrel::Div column(float gap = 0);
// A line of `size`-pixel text in `color`, cut with an ellipsis where it
// does not fit.
fendrel::Div one_line_text(std::string text, float size, fendrel::Hsla color);

// `text` fit for one line: every ASCII control character, line breaks
// included, shown as a space (so byte ranges into it stay valid).
std::string one_line(std::string_view text);
// A relative path as text: ill-formed UTF-8 replaced, and every character
// that draws nothing or reorders its neighbours, control characters and
// line breaks included, shown as a marker (`base::unicode::show_hidden`), so
// one name never passes for another and stays on one line.
std::string path_text(const std::filesystem::path& path);
// The last component of `path` the same way; empty when it has none.
std::string file_name(const std::filesystem::path& path);

// The kit icon of `symbol` at `size` pixels in `color`.
tavrolith_ui::components::Icon sized_icon(tavrolith_ui::components::Symbol symbol, float size, fendrel::Hsla color);

// The left column "sidebar": search trigger and tree commands, the tree,
// its notices and the index footer.
fendrel::Stateful<fendrel::Div> sidebar(Files& page, fendrel::Window& window, Files::Cx& cx);
// A row's place among the rows of its folder, as a reader counts a tree:
// its position from 1 and how many they are; 0s when not counted.
struct TreePlace {
  std::size_t position = 0;
  std::size_t size = 0;
};
// The place of each row of `rows` (a folder's rows follow it, one deeper).
std::vector<TreePlace> tree_places(const std::vector<Row>& rows);
// The keyboard's part in a row: the tree's handle when the row is the one
// the keys start from (a reader's focus while the tree has the keys), and
// whether the ring shows round it (the keys brought the focus there).
struct TreeKeys {
  std::optional<fendrel::FocusHandle> focus;
  bool ring = false;
};
// One row of the tree, from a copy of the row. `shown` is what the document
// area shows of the row's file once opened (whether it opened, or why not),
// which a reader is told as the row's description.
fendrel::AnyElement tree_row(Row row, std::size_t index, bool selected, bool loading,
                             std::optional<fendrel::SharedString> shown, TreePlace place, TreeKeys keys,
                             const fendrel::WeakEntity<Files>& self, const tavrolith_ui::theme::Palette& palette,
                             const fendrel::Window& window, const fendrel::App& app);
// The document canvas "workspace-canvas": tabs, header, save error, editor
// or message, status line.
fendrel::Stateful<fendrel::Div> canvas(Files& page, fendrel::Window& window, Files::Cx& cx);

}  // namespace desktop::files::view
