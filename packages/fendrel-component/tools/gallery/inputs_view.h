// The gallery view "inputs": single-line inputs at every size, framed and
// bare, disabled, read-only, masked with its toggle, cleanable, loading, with
// a prefix and a suffix and for each purpose; text areas with token chips
// (the default chip and a drawn one) and two paste hooks, one taking every
// paste and one declining every paste; and a code editor. Every field has an
// accessibility label, can be typed into, pasted into and right-clicked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}

namespace fendrel_component::gallery {

// With `paste_log` set, every paste offered to a hook is printed on
// standard error with its length, its first line and the hook's answer.
// With `fake_language_server` set, the code editor gets stand-in language
// sources: a word list that completes as a word is typed, with
// documentation, after 50 ms; two code actions for the selection
// (ctrl-.); the word under the pointer as markdown hover text; and an
// error and a hint diagnostic on its sample. A global.
struct InputsViewOptions {
  bool paste_log = false;
  bool fake_language_server = false;
};

// One field as the view holds it: its label, text, masked flag, whether it
// has the focus, and where its text was last laid out (window coordinates).
struct InputsViewField {
  std::string label;
  std::string text;
  bool masked = false;
  bool focused = false;
  fendrel::Bounds<fendrel::Pixels> bounds;
};

// The fields in the order drawn: the single-line fields, the two text areas
// and the code editor; none before the view's first frame or in a window
// that does not show it.
std::optional<std::vector<InputsViewField>> inputs_view_status(fendrel::Window& window, fendrel::App& app);

// The code editor of the view `root` (the view itself, not the window's
// root); none before its first frame.
std::optional<fendrel::Entity<fendrel_base::input::InputBaseState<fendrel_base::input::EditorMode>>>
inputs_view_code_editor(const fendrel::AnyView& root, fendrel::App& app);

fendrel::AnyView make_inputs_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
