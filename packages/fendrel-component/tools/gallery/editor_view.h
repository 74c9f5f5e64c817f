// The gallery view "editor": the base library's code editor, highlighted by
// the component library's highlighter factory, which its layout gets
// directly. `--language NAME` chooses its language (Rust by default),
// `--text FILE` its text and `--generate-lines N` fills it with N generated
// Rust lines; the caret starts at the text's start and the editor has the
// keyboard focus.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::gallery {

// What the command line gave the view; an application global. Plain value.
struct EditorViewInput {
  std::string language = "rust";
  std::optional<std::string> text;
};

// `lines` lines of Rust: functions of five lines, each followed by an empty
// line, the last cut where the count ends; no line feed after the last.
std::string generated_rust_lines(std::size_t lines);

// What the editor holds, read by tests. Plain value.
struct EditorViewSnapshot {
  std::size_t length = 0;
  // The text's first 256 bytes.
  std::string head;
  std::size_t caret = 0;
  bool focused = false;
  bool highlighter = false;
  bool parse_pending = false;
};

fendrel::AnyView make_editor_view(fendrel::App& app);
// None when `root` is not the view or it has not drawn yet.
std::optional<EditorViewSnapshot> editor_view_snapshot(fendrel::Window& window, fendrel::App& app,
                                                       const fendrel::AnyView& root);

}  // namespace fendrel_component::gallery
