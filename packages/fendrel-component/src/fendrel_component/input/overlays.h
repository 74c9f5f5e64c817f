// The elements an input's mode adds over its text: the search panel of every
// input and a code editor's language-server popovers. The input element asks
// once per render and appends what it gets.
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
  // Drawn after the text, in order: completion, code action, hover,
  // diagnostic.
  std::vector<fendrel::AnyElement> popovers;
};

// The overlays of the input `state` this frame, kept across frames by the
// input's overlay host (overlay.h).
InputOverlays render_overlays(const TextInputState& state, fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_component::input
