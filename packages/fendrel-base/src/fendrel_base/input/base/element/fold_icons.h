// The gutter's fold chevrons: one beside every visible line where a foldable
// block starts, pointing down while the block is open and right while it is
// folded. Open blocks show theirs only while the pointer is over the gutter
// (and on the caret's line); folded ones always do. A press on a chevron
// folds or unfolds its block.
//
// Chevrons live for one frame: prepaint lays them out for the visible lines,
// paint draws the ones to show and listens for the pointer entering or
// leaving the gutter, which costs one more frame to show the new set.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/point.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"

namespace fendrel_base::input {

struct TextPrepaintState;

// One chevron of a frame: the buffer line its block starts at, whether that
// block is folded, and its box, laid out and prepainted in place.
//
// Threading: main-thread-only; one frame's element.
struct FoldIconLayout {
  std::size_t line = 0;
  bool folded = false;
  fendrel::AnyElement element;
};

// The chevron's icon and its box are this square.
inline constexpr float k_fold_icon_size = 14.0f;
// The room each chevron is laid out in: this wide, one line high.
inline constexpr float k_fold_icon_room = 18.0f;
// A chevron box's left edge lies this far left of the gutter's right edge.
inline constexpr float k_fold_icon_inset = 22.0f;

// The default icons' keys and documents.
inline constexpr std::string_view k_fold_chevron_down_key = "input-fold-chevron-down";
inline constexpr std::string_view k_fold_chevron_right_key = "input-fold-chevron-right";
inline constexpr std::string_view k_fold_chevron_down_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"m6 9 6 6 6-6\"/></svg>";
inline constexpr std::string_view k_fold_chevron_right_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"m9 18 6-6-6-6\"/></svg>";

// Where prepaint placed the frame's lines. Plain value.
struct FoldIconGeometry {
  // The element's top-left corner, without scrolling.
  fendrel::Point<fendrel::Pixels> element_origin;
  // This frame's vertical scroll offset (0 or negative).
  fendrel::Pixels scroll_y;
  // The top of the first visible line in the unscrolled content.
  fendrel::Pixels top;
  // The whole gutter, folding's column included.
  fendrel::Pixels gutter_width;
  fendrel::Pixels line_height;
};

// The chevrons of the visible lines (`lines[i]` laid out for buffer line
// `visible_lines[i]`), in display order, each box prepainted at its place.
// Empty unless the input's layout is a code editor with folding on. A line
// without a layout counts one row.
template <class M>
std::vector<FoldIconLayout> layout_fold_icons(const fendrel::Entity<InputBaseState<M>>& entity,
                                              const InputBaseState<M>& state,
                                              std::span<const std::size_t> visible_lines,
                                              std::span<const LineLayout> lines, const FoldIconGeometry& geometry,
                                              fendrel::Window& window, fendrel::App& app);

// Draws the chevrons to show this frame and, when there are any, listens
// for the pointer crossing the gutter's edge to notify `input`. Call once
// per frame: an element is painted at most once.
void paint_fold_icons(TextPrepaintState& prepaint, fendrel::EntityId input, fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_base::input
