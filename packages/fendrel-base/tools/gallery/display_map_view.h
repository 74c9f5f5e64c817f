// The gallery's `display-map` view: 5,000 generated lines soft-wrapped at
// the window's width with a hanging indent, spaces and tabs shown by
// markers, and blocks of lines folded and unfolded by buttons in a gutter.
// The wheel scrolls by whole display rows, so a step over a folded block
// passes all of its hidden lines at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/view/any_view.h"
#include "fendrel_base/input/editor/display_map/fold_map.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

inline constexpr std::size_t k_generated_lines = 5'000;

// The generated text, the same on every call: blocks of indented lines
// under a header line, each closed by a line of its own and followed by a
// blank line; some lines run long enough to wrap, some hold tabs and runs of
// spaces. Lines are separated by "\n"; there is no line break at the end.
std::string generated_text();
// Every block of `generated_text`: from its header to its closing line,
// so folding one hides the block's body. Sorted by start line.
std::vector<input::FoldRange> generated_fold_candidates();

// What the view shows, read by tests that drive it. Plain value.
struct DisplayMapSnapshot {
  // The display row at the top of the text area and the buffer line it
  // shows (0-based).
  std::size_t top_row = 0;
  std::size_t top_line = 0;
  std::size_t row_count = 0;
  // The width the text was last wrapped at, and how many lines have been
  // wrapped since the view was made (the text is brought in unwrapped, then
  // wrapped whenever the width changes).
  float wrap_width = 0;
  std::size_t rewrapped_lines = 0;
  std::vector<input::FoldRange> folded;
};

// The view's root for the gallery's table.
fendrel::AnyView make_display_map_view(fendrel::App& app);

// The state behind a root made by `make_display_map_view`; none for another
// view.
std::optional<DisplayMapSnapshot> display_map_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
