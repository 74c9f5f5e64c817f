// The Files page's search palette: the texts and sizes of its view, the
// line under the query that says what the results are, and the frame every
// result row is drawn in. Opening, closing, its keys and choosing a row are
// operations of `Files` (palette.cpp).
//
// Threading: main-thread-only, while the page renders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "desktop/files/files.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/element_id.h"

namespace desktop::files {

// Result rows are all this high in each mode, which the list relies on; the
// list shows this many before it scrolls.
inline constexpr float k_file_result_height = 44;
inline constexpr float k_text_result_height = 28;
inline constexpr std::size_t k_file_results_shown = 9;
inline constexpr std::size_t k_text_results_shown = 14;

// The query's placeholder in `mode` (the file-name one while closed).
std::string_view palette_placeholder(SearchMode mode);

// The status line: what it says and whether that is a search error.
struct PaletteStatus {
  std::string text;
  bool error = false;

  friend bool operator==(const PaletteStatus&, const PaletteStatus&) = default;
};
// The first that applies: the hint of an empty query, a text search's
// error, "Searching…" while a search or the index runs, then the counts.
PaletteStatus palette_status(const Files& page, const fendrel::App& app);

}  // namespace desktop::files

namespace desktop::files::search {

// The frame of one result row: full width, rounded, the selection's
// background when `selected`, the hover background otherwise under the
// pointer. The caller adds the content and the click.
fendrel::Stateful<fendrel::Div> result_row(fendrel::ElementId id, bool selected, const fendrel::App& app);

}  // namespace desktop::files::search
