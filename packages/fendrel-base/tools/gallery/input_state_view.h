// The gallery's `input-state` view: a single-line input, a text area, a
// code editor and a number field (a single-line input whose number mask
// groups digits by three), each shown as a read-out of its state rather
// than as a text element: its text with the carets and the composition
// marked, its undo and redo depths, the last event it sent and its caret's
// blink phase. Buttons under each type a letter at the caret, paste two
// lines, undo and redo, all through the input's own edit pipeline and
// history; a click on a read-out focuses its input, so its caret starts
// blinking, the platform's text input (typed characters, an input method's
// composition) goes to it, ctrl-v pastes the clipboard into it and escape
// leaves it. The code editor also has a find field, preset by the gallery's
// `--find`, with buttons that replace its current match or all of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/style/highlight.h"
#include "fendrel/view/any_view.h"
#include "fendrel_base/input/base/cursor.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the Type button types and the Paste button pastes (the paste
// command, so a single-line input joins the lines).
inline constexpr std::string_view k_typed_letter = "x";
inline constexpr std::string_view k_pasted_text = "pasted\ntext";
// What the code editor's "Replace" and "Replace all" buttons put in place
// of the matches of its find field.
inline constexpr std::string_view k_replacement_text = "words";

// `text` with "|" at each caret, "[" and "]" around each selection and "_"
// on either side of the composition (byte offsets; an empty one or one past
// the text is not shown). Where marks meet at one offset, closing marks
// come first and opening ones last, so neighbouring selections read
// "[a][b]" and a caret at a composition's end "_ka_|".
std::string marked_text(std::string_view text, const input::Selections& selections,
                        std::optional<fendrel::ByteRange> composition = std::nullopt);

// The view's root for the gallery's table. No input is focused at first,
// so every caret is hidden and the first frame is the same whenever it is
// drawn.
fendrel::AnyView make_input_state_view(fendrel::App& app);

}  // namespace fendrel_base::gallery
