// The gallery's `form` view: a single-line input, a text area, a code editor
// (without a highlighter), a masked single-line input and a button, in that
// tab order, each input drawn as the input view that takes the keyboard.
// The single-line input has the focus at start unless `--focus` names
// another; `--text NAME=FILE` presets an input ("single", "area", "editor"
// or "masked").
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/geometry/point.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The names `--text NAME=FILE` and `--focus NAME` take.
inline constexpr const char* k_form_inputs[] = {"single", "area", "editor", "masked"};

// What the form's inputs hold, read by tests. Plain value.
struct FormSnapshot {
  std::string single;
  std::string area;
  std::string editor;
  std::string masked;
  // "single", "area", "editor", "masked" or "button"; none when nothing of the form
  // has the focus.
  std::optional<std::string> focused;
  // Each input's selections as (start, end) byte offsets, by the names
  // above, the primary first.
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> selections;
  // How far the text area's text is scrolled up, in logical pixels (0 at
  // its start).
  float area_scrolled = 0;
  // The code editor's definition link (start, end), while one is shown.
  std::optional<std::pair<std::size_t, std::size_t>> editor_link;
  // The ghost text the code editor shows at its caret, if any.
  std::optional<std::string> editor_ghost;
};

fendrel::AnyView make_form_view(fendrel::App& app);
// None when the root is not the form view.
std::optional<FormSnapshot> form_snapshot(fendrel::Window& window, fendrel::App& app, const fendrel::AnyView& root);
// Where the code editor's last frame drew the character at `offset`: its
// left edge at the middle of its row, in window coordinates. None when the
// root is not the form view or the offset was not drawn.
std::optional<fendrel::Point<fendrel::Pixels>> form_editor_point(fendrel::App& app, const fendrel::AnyView& root,
                                                                 std::size_t offset);

}  // namespace fendrel_base::gallery
