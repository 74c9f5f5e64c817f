// The gallery's `single-line`, `text-area` and `code-editor` views: four
// inputs of one mode, each drawn by its own text element in a bordered box
// of a labelled row. "Empty" has the focus from the first frame and shows
// its placeholder (or the `--text` file, the caret at its end); "Filled"
// holds a text long enough to soft-wrap in the multi-line modes, with an
// input method's composition in progress over one word; "Masked" shows its
// short value as bullets; "Disabled" shows its placeholder dimmed and takes
// neither the focus nor text. A press on a box focuses its input, so the
// platform's text input (typed keys, compositions) reaches that input alone.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::input {
class Rope;
struct InputEditorStyle;
}

namespace fendrel_base::gallery {

// The inputs' fixed colours, so the pictures do not follow a theme.
input::InputEditorStyle gallery_editor_style();
// What a screen reader hears of an input's box: the text, or for a masked
// input one bullet a character, never the secret.
std::string gallery_announced(const input::Rope& text, bool masked);

// The rows, top to bottom.
inline constexpr std::size_t k_text_input_rows = 4;

// The filled row's text, and the word of it that is being composed.
inline constexpr std::string_view k_filled_text =
    "Drafting a reply: the composition underlined here is still in progress, and the line runs on "
    "long enough to wrap.";
inline constexpr std::string_view k_composed_word = "composition";
// The masked row's value, shown as one bullet a character.
inline constexpr std::string_view k_masked_text = "hunter2";
// The text area's fifth row: mentions shown as chips that wrap whole.
inline constexpr std::string_view k_chips_text =
    "Ask @alice whether @design-notes.md still matches the plan, then check @build-log before the release goes out.";
// The code editor's fifth row.
inline constexpr std::string_view k_code_text =
    "fn main() {\n"
    "    let mut total = 0;\n"
    "    for item in items {\n"
    "        if item > 0 {\n"
    "            total += item;\n"
    "        }\n"
    "    }\n"
    "    println!(\"{total}\");\n"
    "}";

// What the inputs hold, read by tests. Plain value.
struct TextInputsSnapshot {
  // Each row's text, top to bottom.
  std::array<std::string, k_text_input_rows> texts;
  // The row whose input has the window's focus; none when no input has it.
  std::optional<std::size_t> focused;
  // The fifth box's input (text area and code editor) as last painted: its
  // text's origin in the window (the scroll applied), the gutter's width,
  // one row's height, its vertical scroll and the lines starting a folded
  // block. None before its first paint and in the single-line view.
  struct Extra {
    fendrel::Point<fendrel::Pixels> text_origin;
    fendrel::Pixels gutter;
    fendrel::Pixels line_height;
    fendrel::Pixels scroll_y;
    std::vector<std::size_t> folded_lines;
  };
  std::optional<Extra> extra;
};

fendrel::AnyView make_single_line_view(fendrel::App& app);
fendrel::AnyView make_text_area_view(fendrel::App& app);
fendrel::AnyView make_code_editor_view(fendrel::App& app);

// The state of `root` when it is one of these views and has drawn a frame;
// none otherwise.
std::optional<TextInputsSnapshot> text_inputs_snapshot(fendrel::Window& window, fendrel::App& app,
                                                       const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
