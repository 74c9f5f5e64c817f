// The elements an input's mode adds over its text: a code editor's search
// panel and its language-server popovers. The input element asks once per
// render and appends what it gets.
#pragma once

#include <optional>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel_component/input/state.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::input {

// Move-only; lives for one render.
struct InputOverlays {
  // Shown above the text while the input's search is open.
  std::optional<fendrel::AnyElement> search_panel;
  // Drawn after the text, in order.
  std::vector<fendrel::AnyElement> popovers;
};

// No mode has overlays yet: the search panel and the popovers come with the
// find-and-replace and language-server work.
inline InputOverlays render_overlays(const TextInputState&, fendrel::Window&, fendrel::App&) { return {}; }

}  // namespace fendrel_component::input
