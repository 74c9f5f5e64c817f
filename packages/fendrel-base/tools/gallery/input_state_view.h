// The gallery's `input-state` view: a single-line input, a text area and a
// code editor, each shown as a read-out of its state rather than as a text
// element: its text with the carets marked, its undo and redo depths, the
// last event it sent and its caret's blink phase. Buttons under each type a
// letter at the caret, paste two lines, undo and redo, all through the
// input's own edit pipeline and history; a click on a read-out focuses its
// input, so its caret starts blinking.
#pragma once

#include <string>
#include <string_view>

#include "fendrel/view/any_view.h"
#include "fendrel_base/input/base/cursor.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the Type and Paste buttons insert.
inline constexpr std::string_view k_typed_letter = "x";
inline constexpr std::string_view k_pasted_text = "pasted\ntext";

// `text` with "|" at each caret and "[" and "]" around each selection. Where
// marks meet at one offset, a closing bracket comes first and an opening one
// last, so neighbouring selections read "[a][b]".
std::string marked_text(std::string_view text, const input::Selections& selections);

// The view's root for the gallery's table. No input is focused at first,
// so every caret is hidden and the first frame is the same whenever it is
// drawn.
fendrel::AnyView make_input_state_view(fendrel::App& app);

}  // namespace fendrel_base::gallery
