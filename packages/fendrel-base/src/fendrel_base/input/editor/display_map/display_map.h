// The rows a text input shows: its text soft-wrapped into wrap rows (the
// text wrapper) with the rows of folded blocks taken out (the fold map), and
// the translations between byte offsets, buffer lines, wrap rows and display
// rows that the cursor, scrolling and selection code ask for. Glyph layout is
// not kept here; the text element lays out the visible rows itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/font.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/display_map/fold_map.h"
#include "fendrel_base/input/editor/display_map/text_wrapper.h"

namespace fendrel {
class App;
}

namespace fendrel_base::input {

// A place on screen: a display row and the byte column from the start of
// that row's wrap row. Plain value.
struct DisplayPosition {
  std::size_t row = 0;
  std::size_t column = 0;

  friend bool operator==(const DisplayPosition&, const DisplayPosition&) = default;
};

// Threading: main-thread-only, inside updates of the input that owns it.
// Nothing here fails: lines, columns and rows out of range are held to the
// nearest valid place, and a place inside a folded block answers the
// nearest visible row. Every operation that can change the rows ends by
// refreshing the folds against them.
class DisplayMap {
 public:
  // Empty until the owner brings its text in through `on_text_changed`, as
  // the insertion of the whole text at 0.
  DisplayMap(fendrel::Font font, std::optional<fendrel::Pixels> wrap_width, fendrel::Pixels font_size);

  // After the owner replaced the bytes `range` of its old text (offsets of
  // that text) with `inserted`: re-wraps the lines from the edit's start to
  // the end of the inserted text and carries the inline metrics across.
  void on_text_changed(const Rope& text, fendrel::ByteRange range, const Rope& inserted, fendrel::App& app);
  // Before `on_text_changed` of the same edit: `before` is the text the
  // range counts in. Moves and drops folds and candidates.
  void adjust_folds_for_edit(const Rope& before, fendrel::ByteRange range, std::string_view inserted);

  // The settings, pushed again every frame: an unchanged value costs a
  // comparison and the fold refresh; a changed one re-wraps every line.
  // A width absent, not finite or not positive means no soft wrap; a size
  // that is not finite or not positive is ignored.
  void on_layout_changed(std::optional<fendrel::Pixels> wrap_width, fendrel::App& app);
  void set_font(fendrel::Font font, fendrel::Pixels font_size, fendrel::App& app);
  void set_wrapping_indent(bool on, fendrel::App& app);
  // The widths of inline elements, sorted by range start. Re-wraps only the
  // lines of the entries that appeared, went or changed, each line once.
  void set_inline_metrics(InlineMetrics metrics, fendrel::App& app);

  // Recomputes the hidden rows after the folds or the rows changed; the
  // owner calls it after toggling a fold or taking new candidates.
  void refresh_folds();

  // A column past the line's end maps as the end; a place on a soft-wrap
  // boundary starts the later row; a place inside a fold gives the nearest
  // visible row and column 0.
  DisplayPosition buffer_pos_to_display_pos(std::size_t line, std::size_t column) const;
  std::size_t buffer_line_to_display_row(std::size_t line) const;
  // Rows at or past `display_row_count` give the last line, as lines past
  // the end do, so a caller that forgets to clamp stays at the bottom.
  std::size_t display_row_to_buffer_line(std::size_t display_row) const;
  // None for a line with no visible row (folded away, or past the text).
  std::optional<RowRange> buffer_line_to_display_row_range(std::size_t line) const;
  std::size_t display_row_count() const;

  const WrapMap& wrap_map() const { return m_wrap_map; }
  const TextWrapper& wrapper() const { return m_wrap_map.wrapper; }
  const FoldMap& fold_map() const { return m_fold_map; }
  // For toggling folds and replacing candidates; call `refresh_folds` after.
  FoldMap& fold_map() { return m_fold_map; }

 private:
  void rewrap_all(fendrel::App& app);

  WrapMap m_wrap_map;
  FoldMap m_fold_map;
};

}  // namespace fendrel_base::input
