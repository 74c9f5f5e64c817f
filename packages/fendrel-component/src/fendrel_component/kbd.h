// Key caps: one keystroke written the way the desktop writes shortcuts
// ("Ctrl+Shift+P") in a small rounded box, and the lookup of the keystroke
// bound to an action in the application's keymap, for tooltips and menus.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fendrel/action/action.h"
#include "fendrel/element/any_element.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::kbd {

// The system key's name in shortcuts; one constant so that the modifier
// list and the "cmd" key agree.
inline constexpr std::string_view k_system_key_name = "Win";

// `key` with its first character upper-cased by the full mapping (ß gives
// "SS") and the rest unchanged; a key that does not start with UTF-8 stays
// as it is.
std::string capitalise(std::string_view key);

// One keystroke shown as a key cap. A component: built with its setters and
// consumed by `render`. Owns its copy of the keystroke. Plain value.
class Kbd : public fendrel::Styled<Kbd> {
 public:
  explicit Kbd(fendrel::Keystroke stroke) : m_stroke(std::move(stroke)) {}

  // The binding's first keystroke; none for a binding without keystrokes.
  // The later keystrokes of a sequence are not shown.
  static std::optional<Kbd> from_binding(const fendrel::KeyBinding& binding);
  // The binding that typing would dispatch first for `action`: within the
  // one context `context` names when it is given and reads as a context,
  // else within the window's focused context stack. None without a binding.
  static std::optional<Kbd> binding_for_action(const fendrel::Action& action, std::optional<std::string_view> context,
                                               fendrel::Window& window, fendrel::App& app);
  // As above within one empty context: only bindings that hold anywhere.
  static std::optional<Kbd> global_binding_for_action(const fendrel::Action& action, fendrel::Window& window,
                                                      fendrel::App& app);

  // "Ctrl+Alt+Shift+Win+" then the key's name; the function key is never
  // shown. Key texts that are not UTF-8 are read lossily first.
  static std::string format(const fendrel::Keystroke& stroke);

  // False shows the bare text without the box.
  Kbd&& appearance(bool appearance) && {
    m_appearance = appearance;
    return std::move(*this);
  }
  // A bordered cap on the plain background instead of the muted fill.
  Kbd&& outline(bool outline) && {
    m_outline = outline;
    return std::move(*this);
  }

  const fendrel::Keystroke& stroke() const { return m_stroke; }
  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  fendrel::Keystroke m_stroke;
  bool m_appearance = true;
  bool m_outline = false;
};

}  // namespace fendrel_component::kbd
