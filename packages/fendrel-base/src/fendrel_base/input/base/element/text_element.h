// The element that draws one input's text. The input's view builds a new one
// every frame; it asks for its size by mode, finds the buffer lines the
// bounds show at the scroll position, shapes only those with their style
// runs, places a caret per selection (scrolling the primary one into view),
// paints the text and the carets, hands the focused input the platform's
// text input and stores the frame's layout back into the input's state,
// where pointers, keys and the input method read it until the next frame.
//
// Pixels are logical; comparisons of pixel values use the IEEE total order
// and float-to-count conversions saturate, so zero or non-finite sizes give
// empty ranges, never a fault.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/element/element.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/scene/path.h"
#include "fendrel/text_system/shaped_line.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/input/base/element/fold_icons.h"
#include "fendrel_base/input/base/last_layout.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

// One caret to draw: its left edge in window coordinates with the
// horizontal scroll applied, its top without the vertical scroll (paint adds
// it), 2 px wide and 0.85 of a line tall. Plain value.
struct CursorRenderInfo {
  fendrel::Pixels x;
  fendrel::Pixels y;
  fendrel::Pixels width;
  fendrel::Pixels height;
  bool primary = false;

  friend bool operator==(const CursorRenderInfo&, const CursorRenderInfo&) = default;
};

// The buffer lines the bounds show: those from `start` to one before `end`
// that have a visible row (folded-away lines left out), and the top of the
// first one's first row in the unscrolled content. Plain value.
struct VisibleRange {
  std::vector<std::size_t> lines;
  std::size_t start = 0;
  std::size_t end = 0;
  fendrel::Pixels top;

  friend bool operator==(const VisibleRange&, const VisibleRange&) = default;
};

// The visible range of a text area or code editor `height` tall: the
// scroll position (a pending one first) in whole rows, the line of the row
// under the bottom edge and one more line after it.
template <class M>
VisibleRange calculate_visible_range(const InputBaseState<M>& state, fendrel::Pixels line_height,
                                     fendrel::Pixels height);

// The gutter left of the text: the line numbers' digits and the fold
// chevrons' room in a code-editor layout, 6 px in a code editor without
// line numbers, none in the other modes.
template <class M>
fendrel::Pixels gutter_width(const InputBaseState<M>& state, fendrel::Pixels font_size, fendrel::Window& window);

// The digit cells the gutter keeps for line numbers: 3 to 7, by the
// text's line count.
std::size_t line_number_digits(std::size_t line_count);
// Buffer line `line`'s number right-aligned in `digits` cells; lines from
// 9,999,998 on all read "9999999".
std::string line_number_label(std::size_t line, std::size_t digits);

// Whether this frame draws the carets: the input holds the focus, is not
// disabled, its blink shows the caret (or holds it solid) and the window is
// active.
template <class M>
bool caret_visible(const InputBaseState<M>& state, const fendrel::Window& window, const fendrel::App& app);

// What prepaint hands to paint. Plain value; the line layouts are shared
// with the `LastLayout` that paint stores.
struct TextPrepaintState {
  LastLayout last_layout;
  // The buffer line of the primary caret, when one was placed.
  std::optional<std::size_t> cursor_line;
  std::vector<CursorRenderInfo> cursors;
  // The shaded ranges: find matches (with whether each is the current
  // one), selections, and in the code editor the hover's range, document
  // colour swatches and range decorations filled or framed, each with its
  // colour.
  std::vector<std::pair<fendrel::Path<fendrel::Pixels>, bool>> search_paths;
  std::vector<fendrel::Path<fendrel::Pixels>> selection_paths;
  // The code editor's range that the shown language-server hover is about.
  std::optional<fendrel::Path<fendrel::Pixels>> hover_path;
  std::vector<std::pair<fendrel::Path<fendrel::Pixels>, fendrel::Hsla>> document_color_paths;
  std::vector<std::pair<fendrel::Path<fendrel::Pixels>, fendrel::Hsla>> decoration_fills;
  std::vector<std::pair<fendrel::Path<fendrel::Pixels>, fendrel::Hsla>> decoration_frames;
  // The gutter's numbers: per visible line one shaped line per display row
  // (the number on the first, empty ones after it); none without numbers.
  std::vector<std::vector<fendrel::ShapedLine>> line_numbers;
  std::optional<fendrel::Path<fendrel::Pixels>> indent_guides;
  // The code editor's pending completion as ghost text: its first line
  // (none when empty), the lines after it, and the height those add.
  std::optional<fendrel::ShapedLine> ghost_first;
  std::vector<fendrel::ShapedLine> ghost_lines;
  fendrel::Pixels ghost_height;
  fendrel::Hitbox gutter_hitbox;
  // The fold chevrons, prepainted at their boxes, shared by every copy;
  // null when the frame has none.
  std::shared_ptr<std::vector<FoldIconLayout>> fold_icons;
  fendrel::Hitbox hitbox;
  // Over the code editor's definition link while one is shown, where the
  // pointer turns into a pointing hand.
  std::optional<fendrel::Hitbox> link_hitbox;
  fendrel::Size<fendrel::Pixels> scroll_size;
  fendrel::Point<fendrel::Pixels> scroll_offset;
  // The element's bounds moved by the scroll offset.
  fendrel::Bounds<fendrel::Pixels> text_bounds;
  // The token chips, prepainted at their boxes, to paint over the rows;
  // shared, so that the prepaint result stays a copyable value.
  std::shared_ptr<std::vector<fendrel::AnyElement>> token_chips;
};

// Holds its input strongly for the frame it is built for.
//
// Threading: main-thread-only; one frame's element.
template <class M>
class TextElement {
 public:
  using State = InputBaseState<M>;
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = TextPrepaintState;

  TextElement(fendrel::Entity<State> state, fendrel::SharedString placeholder)
      : m_state(std::move(state)), m_placeholder(std::move(placeholder)) {}

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  // A leaf: one line high in single-line inputs; the parent's whole box,
  // at least the layout's rows high, in the other modes.
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                fendrel::Window& window, fendrel::App& app);
  TextPrepaintState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                             fendrel::NoState&, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds, fendrel::NoState&,
             TextPrepaintState& prepaint, fendrel::Window& window, fendrel::App& app);

  const fendrel::Entity<State>& state() const { return m_state; }

 private:
  // The pointer listeners of this frame: a touch stamped as such, a long
  // press that begins over `hitbox` selecting in the input, and the
  // window-wide drag and release: a drag that began in the input goes on
  // extending it outside, and a release anywhere ends it with its
  // auto-scroll.
  void paint_pointer_listeners(const fendrel::Hitbox& hitbox, fendrel::Window& window) const;

  fendrel::Entity<State> m_state;
  fendrel::SharedString m_placeholder;
};

extern template class TextElement<InputMode>;
extern template class TextElement<TextareaMode>;
extern template class TextElement<EditorMode>;

}  // namespace fendrel_base::input
