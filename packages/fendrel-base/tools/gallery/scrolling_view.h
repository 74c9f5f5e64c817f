// The gallery's `scrolling` view: the overlay scrollbar in each show mode
// over a long column, a wide table that scrolls sideways inside a page that
// scrolls down, a virtual list of 100,000 rows with a button that jumps to
// its middle, and a list whose rows are picked by dragging, which keeps
// scrolling while the pointer is held past its top or bottom edge.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// Rows of the virtual list, and the row the jump button centres (counted
// from 1, as the rows are labelled).
inline constexpr std::size_t k_virtual_rows = 100'000;
inline constexpr std::size_t k_jump_row = 50'000;

// "Row 1", "Row 50,000": a row's label, its number grouped by thousands.
std::string row_label(std::size_t number);

// What the view shows of its scrolled parts, read by tests that drive it in
// a window. Plain value.
struct ScrollingSnapshot {
  // How far the page has scrolled down and the table sideways (≥ 0).
  float page_scrolled = 0;
  float table_scrolled = 0;
  // The virtual list's rows that meet its viewport, counted from 1, as of
  // its last frame; none before it was drawn.
  std::optional<std::pair<std::size_t, std::size_t>> shown_rows;
  // The picked rows of the drag list, counted from 1, first to last.
  std::optional<std::pair<std::size_t, std::size_t>> picked;
  // How far the drag list has scrolled down (≥ 0).
  float picks_scrolled = 0;
};

// The view's root for the gallery's table.
fendrel::AnyView make_scrolling_view(fendrel::App& app);

// The state behind a root made by `make_scrolling_view`; none for another
// view.
std::optional<ScrollingSnapshot> scrolling_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
