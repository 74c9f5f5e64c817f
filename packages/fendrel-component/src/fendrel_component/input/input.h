// The one element through which every single-line input, text area and code
// editor is drawn. Built on every frame over a `TextInputState`, it pushes
// its options into the state, keeps the window's record of the focused input
// current, and draws the frame: the state's own text element, the prefix and
// suffix, the clear and mask buttons, the loading spinner, the overlays and
// the touch selection, with the paste hook, the default context menu and the
// accessibility description of the field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/element/any_element.h"
#include "fendrel/geometry/length.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/input/state.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/styled/size.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::input {

using styled::ComponentSize;

// What a field is for: it picks the accessibility role of a single-line
// input, and a password's tokens are inert.
enum class InputPurpose : std::uint8_t { Text, Password, Email, Telephone, Url, Date, DateTime };

// The accessibility role the frame reports: derived from the state and the
// purpose, none at all, or one given. Plain value.
class InputRole {
 public:
  enum class Kind : std::uint8_t { Derived, None, Named };

  constexpr InputRole() = default;
  static constexpr InputRole derived() { return InputRole(); }
  static constexpr InputRole none() { return InputRole(Kind::None, fendrel::A11yRole::Unknown); }
  static constexpr InputRole named(fendrel::A11yRole role) { return InputRole(Kind::Named, role); }

  constexpr Kind kind() const { return m_kind; }
  constexpr fendrel::A11yRole role() const { return m_role; }
  friend constexpr bool operator==(InputRole, InputRole) = default;

 private:
  constexpr InputRole(Kind kind, fendrel::A11yRole role) : m_kind(kind), m_role(role) {}

  Kind m_kind = Kind::Derived;
  fendrel::A11yRole m_role = fendrel::A11yRole::Unknown;
};

// The role of a frame: none for `InputRole::none`, a named role as given,
// else the multi-line role for text areas and code editors and the
// purpose's role for single-line inputs.
std::optional<fendrel::A11yRole> input_a11y_role(InputRole role, InputPurpose purpose, bool multi_line);

// The shared callables an input forwards. Copies share the function.
using ContextMenuBuilder =
    std::function<native_menu::NativeMenu(native_menu::NativeMenu, fendrel::Window&, fendrel::App&)>;
using PasteHook = std::function<bool(const fendrel::ClipboardItem&, fendrel::Window&, fendrel::App&)>;

// The lengths that follow from a size: the text size, a single-line frame's
// height, the paddings (single-line frame, or text inside a multi-line one)
// and the gap between the frame's children. Plain value.
struct InputSizeMetrics {
  fendrel::AbsoluteLength text_size;
  fendrel::AbsoluteLength height;
  fendrel::Pixels padding_y;
  fendrel::Pixels padding_x;
  fendrel::Pixels gap;
};
// A custom length that is negative or not finite counts as 0.
InputSizeMetrics input_size_metrics(ComponentSize size);

// The frame's background for the current theme: disabled "input.border" at
// 0.8, enabled dark "input.border" at 0.3 (both mixed with transparent),
// enabled light "background".
fendrel::Hsla input_style(bool disabled, const fendrel::App& app);

// The default context menu for `capabilities`: the code editor's two
// entries and a separator first, then Cut, Copy, Paste, a separator and
// Select All, each disabled where it cannot act.
native_menu::NativeMenu default_input_context_menu(const fendrel_base::input::InputContextMenuCapabilities& capabilities);

// How many times an input's accessibility value was built from its text
// in this process: once per change of a text, never per frame.
std::uint64_t input_a11y_value_builds();

// A component, consumed by its render. Threading: main-thread-only; lives
// for one frame.
class Input : public fendrel::Styled<Input> {
 public:
  explicit Input(TextInputState state) : m_state(std::move(state)) {}
  Input(Input&&) noexcept = default;
  Input& operator=(Input&&) noexcept = default;

  Input&& id(fendrel::ElementId id) && {
    m_id = std::move(id);
    return std::move(*this);
  }
  Input&& accessibility_id(fendrel::SharedString id) && {
    m_accessibility_id = std::move(id);
    return std::move(*this);
  }
  Input&& aria_label(fendrel::SharedString label) && {
    m_aria_label = std::move(label);
    return std::move(*this);
  }
  // `f(const InlineTokenContext&, Window&, App&)` returning anything that
  // becomes an element.
  template <class F>
  Input&& token(F&& f) && {
    m_token = std::make_shared<const TokenRenderer>(
        [f = std::forward<F>(f)](const fendrel_base::input::InlineTokenContext& context, fendrel::Window& window,
                                 fendrel::App& app) { return fendrel::into_any_element(f(context, window, app)); });
    return std::move(*this);
  }
  Input&& token_renderer(std::shared_ptr<const TokenRenderer> renderer) && {
    m_token = std::move(renderer);
    return std::move(*this);
  }
  Input&& on_token_click(std::shared_ptr<const TokenClickHandler> handler) && {
    m_on_token_click = std::move(handler);
    return std::move(*this);
  }
  Input&& context_menu(std::shared_ptr<const ContextMenuBuilder> builder) && {
    m_context_menu = std::move(builder);
    return std::move(*this);
  }
  Input&& on_paste(std::shared_ptr<const PasteHook> hook) && {
    m_on_paste = std::move(hook);
    return std::move(*this);
  }
  // Multi-line frames only; a length that is not finite is ignored.
  Input&& height(fendrel::Length height) && {
    m_height = height;
    return std::move(*this);
  }
  Input&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  Input&& framed(bool framed) && {
    m_framed = framed;
    return std::move(*this);
  }
  Input&& bordered(bool bordered) && {
    m_bordered = bordered;
    return std::move(*this);
  }
  Input&& focus_border(bool focus_border) && {
    m_focus_border = focus_border;
    return std::move(*this);
  }
  Input&& cleanable(bool cleanable) && {
    m_cleanable = cleanable;
    return std::move(*this);
  }
  Input&& mask_toggle(bool mask_toggle) && {
    m_mask_toggle = mask_toggle;
    return std::move(*this);
  }
  Input&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  Input&& readonly(bool readonly) && {
    m_readonly = readonly;
    return std::move(*this);
  }
  Input&& role(InputRole role) && {
    m_role = role;
    return std::move(*this);
  }
  Input&& purpose(InputPurpose purpose) && {
    m_purpose = purpose;
    return std::move(*this);
  }
  template <class E>
  Input&& prefix(E&& element) && {
    m_prefix = fendrel::into_any_element(std::forward<E>(element));
    return std::move(*this);
  }
  template <class E>
  Input&& suffix(E&& element) && {
    m_suffix = fendrel::into_any_element(std::forward<E>(element));
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  const TextInputState& state() const { return m_state; }

  // Applies the options to the state and builds the frame; an input over a
  // state that is gone draws an empty element.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  TextInputState m_state;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::Length> m_height;
  ComponentSize m_size = ComponentSize::Medium;
  std::optional<fendrel::ElementId> m_id;
  std::optional<fendrel::SharedString> m_accessibility_id;
  std::optional<fendrel::SharedString> m_aria_label;
  std::shared_ptr<const TokenRenderer> m_token;
  std::shared_ptr<const TokenClickHandler> m_on_token_click;
  std::shared_ptr<const ContextMenuBuilder> m_context_menu;
  std::shared_ptr<const PasteHook> m_on_paste;
  std::optional<fendrel::AnyElement> m_prefix;
  std::optional<fendrel::AnyElement> m_suffix;
  InputRole m_role;
  InputPurpose m_purpose = InputPurpose::Text;
  bool m_framed = true;
  bool m_cleanable = false;
  bool m_mask_toggle = false;
  bool m_disabled = false;
  bool m_readonly = false;
  bool m_bordered = true;
  bool m_focus_border = true;
};

// Shared callables from plain functions.
template <class F>
std::shared_ptr<const ContextMenuBuilder> context_menu_builder(F&& f) {
  return std::make_shared<const ContextMenuBuilder>(std::forward<F>(f));
}
template <class F>
std::shared_ptr<const PasteHook> paste_hook(F&& f) {
  return std::make_shared<const PasteHook>(std::forward<F>(f));
}

}  // namespace fendrel_component::input
