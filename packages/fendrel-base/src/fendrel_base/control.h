// What the focusable base controls share: the fields and builders that a
// button, a checkbox and a switch have alike, the focus handle they keep
// under their element id, and the order in which their style slots apply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "fendrel/window/element_id.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/window/focus.h"

namespace fendrel_base {

// `explicit_handle` when the caller passed one; otherwise the handle kept as
// window state under `id` below the current element path, made on the first
// frame that renders the control and reused while it keeps rendering there.
fendrel::FocusHandle control_focus_handle(const std::optional<fendrel::FocusHandle>& explicit_handle,
                                          const fendrel::ElementId& id, fendrel::Window& window,
                                          fendrel::App& app);

// One choice of a set of radio buttons: the focus handle it tracks and what
// choosing it does.
struct RadioChoice {
  fendrel::FocusHandle focus;
  std::function<void(fendrel::Window&, fendrel::App&)> choose;
};

// Where an arrow moves in a set of `count` choices from choice `at`, as
// GTK's radio buttons move: Left and Up to the one before, Right and Down
// to the one after, round past either end. None for any other key, a key
// with a modifier held, a place outside the set or an empty set.
std::optional<std::size_t> radio_step(const fendrel::Keystroke& keystroke, std::size_t at, std::size_t count);

// The key-down listener of a set's container: while one of `choices` has
// the window's focus, an arrow moves the focus to the choice `radio_step`
// names, brings it into view as Tab does, chooses it, and goes no further.
std::function<void(const fendrel::KeyDownEvent&, fendrel::Window&, fendrel::App&)> radio_keys(
    std::vector<RadioChoice> choices);

// What a click on a control does, shared by its pointer, its keys and a
// reader.
using ControlClick = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// Gives `element` `click` as its click listener and as its answer to a
// reader's press, which then reaches the control wherever it stands, as
// Enter on it does (a keyboard click of Enter): pressed at its centre on
// the screen, a control scrolled out of its box would press whatever is
// drawn there instead, or nothing. A press the owner answers itself (a
// popover's trigger) stays the owner's.
void click_and_reader_press(fendrel::Interactivity& element, ControlClick click);

// One style slot and whether it applies now.
struct StyleSlot {
  const fendrel::StyleRefinement* slot;
  bool applies;
};

// The caller's own style refined by each slot that applies, in the order
// given, so a later slot wins over an earlier one.
fendrel::StyleRefinement layered_style(const fendrel::StyleRefinement& own, std::initializer_list<StyleSlot> slots);

// The part of a focusable control that its kinds share: a stateful div
// carrying the id, the caller's style and children, the focus settings, the
// label and the disabled flag, with their builders. `Derived` adds its value,
// its style slots and its handler. Threading: main-thread-only; lives for
// one frame and is consumed by the derived control's render.
template <class Derived>
class FocusableControl : public fendrel::Styled<Derived>,
                         public fendrel::ParentElement<Derived>,
                         public fendrel::InteractiveElement<Derived> {
 public:
  Derived&& disabled(bool disabled) && {
    m_disabled = disabled;
    return self();
  }
  Derived&& tab_index(std::int64_t index) && {
    m_tab_index = index;
    return self();
  }
  Derived&& tab_stop(bool tab_stop) && {
    m_tab_stop = tab_stop;
    return self();
  }
  Derived&& accessibility_label(fendrel::SharedString label) && {
    m_accessibility_label = std::move(label);
    return self();
  }
  // The handle to track in place of the one kept under the id.
  Derived&& track_focus(const fendrel::FocusHandle& handle) && {
    m_focus_handle = handle;
    return self();
  }

  // The handle the control uses: the tracked one, or the one kept under its id.
  fendrel::FocusHandle focus_handle(fendrel::Window& window, fendrel::App& app) const {
    return control_focus_handle(m_focus_handle, m_id, window, app);
  }

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  fendrel::Interactivity& interactivity() { return m_base.interactivity(); }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // The id the control was made with.
  const fendrel::ElementId& element_id() const { return m_id; }
  // The hover callback set so far, taken out of the control (none left
  // behind), so that a listener installed over it can still call it.
  std::shared_ptr<std::function<void(bool, fendrel::Window&, fendrel::App&)>> take_hover_listener() {
    fendrel::PointerExtras* pointer = m_base.interactivity().pointer_extras_if();
    if (!pointer)
      return nullptr;
    return std::exchange(pointer->hover_listener, nullptr);
  }

 protected:
  explicit FocusableControl(fendrel::ElementId id) : m_base(fendrel::div().id(id)), m_id(std::move(id)) {}
  FocusableControl(FocusableControl&&) noexcept = default;
  FocusableControl& operator=(FocusableControl&&) noexcept = default;

  // The label, when the caller gave one, replaces the element's.
  void write_label() {
    if (m_accessibility_label)
      interactivity().extras().aria().label = std::move(*m_accessibility_label);
  }
  // The element takes focus by pointer and Tab with the control's tab index
  // and tab stop.
  void take_focus(fendrel::FocusHandle handle) {
    fendrel::Interactivity& i = interactivity();
    i.tracked_focus_handle = std::move(handle).tab_index(m_tab_index).tab_stop(m_tab_stop);
    i.focusable = true;
  }
  // Left presses stop at the element, so an ancestor that acts on presses
  // does not act on one meant for a disabled control.
  void stop_left_presses() {
    std::move(m_base).on_mouse_down(fendrel::MouseButton::Left,
                                    [](const fendrel::MouseDownEvent&, fendrel::Window&, fendrel::App& app) {
                                      app.set_propagate_event(false);
                                    });
  }
  // Appends the children and merges `style` over the element's own style.
  fendrel::Stateful<fendrel::Div> finish(const fendrel::StyleRefinement& style) {
    m_children.for_each([&](fendrel::AnyElement& child) { m_base.push_child(std::move(child)); });
    m_base.style().refine(style);
    return std::move(m_base);
  }

  fendrel::Stateful<fendrel::Div> m_base;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::FocusHandle> m_focus_handle;
  fendrel::ElementId m_id;
  std::optional<fendrel::SharedString> m_accessibility_label;
  fendrel::ChildList m_children;
  std::int64_t m_tab_index = 0;
  bool m_disabled = false;
  bool m_tab_stop = true;

 private:
  Derived&& self() { return std::move(static_cast<Derived&>(*this)); }
};

}  // namespace fendrel_base
