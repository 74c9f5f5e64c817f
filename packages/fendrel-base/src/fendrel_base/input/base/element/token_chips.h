// The text element's inline token chips: the chip element of one token with
// its press, move and click listeners, the state-side step that turns a
// click on a chip into the selection of its token and the call of the
// application's handler, the measuring of chip widths into the input's
// width cache (which the display map wraps around), the widest line with
// chips counted at their widths, and the placing of the measured chips at
// their boxes in the laid-out lines.
//
// Chips are built outside every update of the input's state: building one
// reads the state. Everything here runs on the main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/point.h"
#include "fendrel/style/text_style.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

// The chips laid out in one frame, by their token's start offset; built by
// the measuring and emptied by the placing of the same frame.
using TokenChipMap = std::unordered_map<std::size_t, fendrel::AnyElement>;

// Whether the input's tokens take part in layout, chips and activation: not
// masked, the presentation not inert, no mask pattern with characters, and
// a store that holds a span. Being disabled or read-only does not matter.
template <class M>
bool tokens_active(const InputBaseState<M>& state);

// A token's place on screen as the last paint drew it: from its start's
// position to its end's, one line tall when it sits on one row. None before
// the first paint or when either end is not laid out.
template <class M>
std::optional<fendrel::Bounds<fendrel::Pixels>> token_bounds(const InputBaseState<M>& state, fendrel::ByteRange range);

// The chip of one token: a flex box one line high, at most the context's
// maximum width wide, clipping what the presentation draws for the token.
// Its listeners:
// - capture-phase guards that stop every press and release (and key) at
//   the chip of a disabled input;
// - a left press that records the pending press (a single press without
//   Shift or Alt), or selects the whole token and focuses the input (a
//   double press, which then marks the press handled);
// - a move that drops the pending press once the pointer went more than
//   4 px (|dx| + |dy|) from where it went down;
// - a click that resolves the pending press and, after the input's update
//   has ended, calls the application's handler.
// A chip with a handler, of an enabled input, is a button for assistive
// technology, whose click activates the token without selecting it.
// Reads the input's state: never call it while the state is being updated.
template <class M>
fendrel::AnyElement token_element(const fendrel::Entity<InputBaseState<M>>& input, const InlineTokenContext& context,
                                  fendrel::Window& window, fendrel::App& app);

// A click on the chip at `start`: takes the pending press; when it was a
// press on this chip at the current text version and the click holds
// neither Alt nor Shift, selects the token's range and, when the last
// paint placed both its ends, answers whom to call with the token's bounds
// (none when the token is not activatable). Run inside one update of the
// input; the caller calls the handler after it.
template <class M>
std::optional<TokenActivation> resolve_token_click(InputBaseState<M>& state, std::size_t start,
                                                   const fendrel::ClickEvent& click,
                                                   typename InputBaseState<M>::Cx& cx);

// One frame's measuring of the chips. When tokens are not active it only
// empties the display map's metrics (once a cache exists) and lays nothing
// out. Otherwise it lays out the chips of the visible lines — and, when the
// cache cannot be trusted (new key, new text version, a token without a
// width), every other token whose width is not cached under this frame's
// key — at max-content width and one line high, records their widths
// (held to the text width and at least 1 px) in one update of the state,
// hands the cache's metrics to the display map and, for an auto-growing
// layout, the wrapped row count to the layout. Answers the laid-out chips.
template <class M>
TokenChipMap measure_tokens(const fendrel::Entity<InputBaseState<M>>& input, const fendrel::TextStyle& text_style,
                            fendrel::Pixels line_height, fendrel::Pixels text_width, fendrel::Pixels element_height,
                            fendrel::Window& window, fendrel::App& app);

// The widest of the buffer lines `rows` (ascending, without repeats), each
// on one row: its text pieces between tokens shaped as one run of `style`
// at `font_size`, and its tokens at their widths in `widths` (0 without
// one). Never less than `from`.
fendrel::Pixels token_line_width(const Rope& text, std::span<const InlineTokenSpan> spans, const TokenWidths& widths,
                                 std::span<const std::size_t> rows, const fendrel::TextRun& style,
                                 fendrel::Pixels font_size, fendrel::WindowTextSystem& text_system,
                                 fendrel::Pixels from = {});

// An auto-growing layout's rows after a re-wrap to `wrapped_rows` rows:
// stores them clamped to the layout's bounds and answers whether the input
// must be laid out again (no row and one row count as the same height).
bool update_token_rows(AutoGrowLayout& layout, std::size_t wrapped_rows);

// One chip to show: what it is drawn from and its top left corner in
// window coordinates.
struct TokenPlacement {
  InlineTokenContext context;
  fendrel::Point<fendrel::Pixels> origin;
};

// Prepaints one chip per placement, in order, at its origin: the chip the
// measuring laid out for the token's start (taken out of `chips`), else a
// new one laid out here one line high. Chips left in `chips` are dropped.
template <class M>
std::vector<fendrel::AnyElement> prepaint_tokens(const fendrel::Entity<InputBaseState<M>>& input,
                                                 std::vector<TokenPlacement> placements, TokenChipMap chips,
                                                 fendrel::Pixels line_height, fendrel::Window& window,
                                                 fendrel::App& app);

}  // namespace fendrel_base::input
