// The base popover: a trigger (usually a button) that opens a focused panel
// beside it. A press of the trigger's button or `Confirm` on the trigger
// toggles it; `Cancel` in the panel, a press outside the panel or a
// `DismissEvent` emitted on its state closes it; its owner may impose the
// open value at every render. Opening moves the keyboard focus into the
// panel and closing gives it back to where it was, but only when the focus
// is still inside the panel; while the focus is inside, Tab and Shift-Tab
// go round the panel's stops and never leave it. The open flag lives in a `PopoverState` that
// the window keeps under the popover's id; the panel is placed through a
// `Popup`, hence drawn deferred above the main tree. It has no look: the
// trigger and the content come from the owner.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/a11y/a11y.h"
#include "fendrel/app/app.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/entity/subscription.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/popup/popup.h"

namespace fendrel_base::actions {
class Cancel;
}

namespace fendrel_base::popover {

struct PopoverState;

// Told of open changes that the user caused: (new open value, window, app).
using OpenChangeCallback = std::function<void(const bool&, fendrel::Window&, fendrel::App&)>;
using SharedOpenChange = std::shared_ptr<const OpenChangeCallback>;
// Builds the trigger for the open value read at render.
using TriggerBuilder = std::move_only_function<fendrel::AnyElement(bool, fendrel::Window&, fendrel::App&)>;
// The same, handed too what an assistive technology's press on the trigger
// does: it opens a closed popover and closes an open one, as a press of the
// pointer does, without the pointer (a trigger shown only under the pointer
// cannot be pressed at its place).
using PressTriggerBuilder =
    std::move_only_function<fendrel::AnyElement(bool, fendrel::A11yActionHandler, fendrel::Window&, fendrel::App&)>;
// Builds the panel's content while open, inside an update of the state.
using ContentBuilder =
    std::move_only_function<fendrel::AnyElement(PopoverState&, fendrel::Window&, fendrel::Context<PopoverState>&)>;

// What survives a popover's frames: the open flag, the panel's focus handle,
// where the focus was before opening, and while open the dismiss
// subscription and the token that counts the popover as open. Threading:
// main-thread-only, an entity kept by the window under the popover's id.
struct PopoverState {
  PopoverState(fendrel::FocusHandle focus_handle, bool open) : focus_handle(std::move(focus_handle)), open(open) {}

  // `DismissEvent` on this very entity; held while open.
  std::optional<fendrel::Subscription> dismiss_subscription;
  // The panel's own handle.
  fendrel::FocusHandle focus_handle;
  // The owner's `track_focus`, refreshed at every render.
  std::optional<fendrel::FocusHandle> tracked_focus;
  // What had the focus when the popover opened.
  std::optional<fendrel::FocusHandle> previous_focus;
  // The owner's `on_open_change`, refreshed at every render.
  SharedOpenChange on_open_change;
  // Held while open (none for a state created open).
  LivenessHandle open_token;
  bool open;

  // Moves to `open`, with the focus, the subscription and the registration
  // that go with it; `emit` tells `on_open_change`. Nothing at all happens
  // when the flag is already `open`.
  void transition_to(bool open, bool emit, fendrel::Window& window, fendrel::Context<PopoverState>& cx);
  // Closes an open popover, telling `on_open_change`.
  void on_action_cancel(const actions::Cancel& action, fendrel::Window& window, fendrel::Context<PopoverState>& cx);
};

// A component: rebuilt by its owner every frame, consumed by its render.
// Without an anchor and a gap the panel opens below the trigger's left edge,
// 4 px away. The style refines the trigger wrapper's. Threading:
// main-thread-only.
class Popover : public fendrel::Styled<Popover> {
 public:
  explicit Popover(fendrel::ElementId id) : m_id(std::move(id)) {}
  Popover(Popover&&) noexcept = default;
  Popover& operator=(Popover&&) noexcept = default;

  // Focused on opening instead of the panel; replaces an earlier handle.
  Popover&& track_focus(const fendrel::FocusHandle& handle) && {
    m_track_focus.emplace(handle);
    return std::move(*this);
  }
  // `f(bool open, Window&, App&)` returning anything that becomes an
  // element. Without a trigger the popover renders an empty div and never
  // its panel.
  template <class F>
  Popover&& trigger(F&& f) && {
    m_pressed_trigger.reset();
    m_trigger.emplace([f = std::forward<F>(f)](bool open, fendrel::Window& window, fendrel::App& app) mutable {
      return fendrel::into_any_element(f(open, window, app));
    });
    return std::move(*this);
  }
  // `f(bool open, A11yActionHandler press, Window&, App&)`: a trigger that
  // an assistive technology presses through `press`; replaces `trigger`.
  template <class F>
  Popover&& pressed_trigger(F&& f) && {
    m_trigger.reset();
    m_pressed_trigger.emplace([f = std::forward<F>(f)](bool open, fendrel::A11yActionHandler press,
                                                       fendrel::Window& window, fendrel::App& app) mutable {
      return fendrel::into_any_element(f(open, std::move(press), window, app));
    });
    return std::move(*this);
  }
  // The panel's name for a reader (a dialog otherwise unnamed): the name of
  // the control that opens it.
  Popover&& label(fendrel::SharedString label) && {
    m_label = std::move(label);
    return std::move(*this);
  }
  // `f(PopoverState&, Window&, Context<PopoverState>&)` returning anything
  // that becomes an element; called only while open. The context may emit
  // `DismissEvent` to close the popover.
  template <class F>
  Popover&& content(F&& f) && {
    m_content.emplace([f = std::forward<F>(f)](PopoverState& state, fendrel::Window& window,
                                               fendrel::Context<PopoverState>& cx) mutable {
      return fendrel::into_any_element(f(state, window, cx));
    });
    return std::move(*this);
  }
  Popover&& on_open_change(OpenChangeCallback f) && {
    m_on_open_change = std::make_shared<const OpenChangeCallback>(std::move(f));
    return std::move(*this);
  }
  Popover&& on_position(popup::PopupPositionCallback f) && {
    m_on_position = std::move(f);
    return std::move(*this);
  }
  Popover&& gap(fendrel::Pixels gap) && {
    m_gap = gap;
    return std::move(*this);
  }
  // Which point of the panel is pinned, and where on the trigger (the
  // component library's placements are these values).
  Popover&& anchor(fendrel::AnchorCorner anchor) && {
    m_anchor = anchor;
    return std::move(*this);
  }
  // The open value of a state created by this render; such a state shows
  // its panel without moving the focus until its next change.
  Popover&& default_open(bool open) && {
    m_default_open = open;
    return std::move(*this);
  }
  Popover&& close_on_click_outside(bool close) && {
    m_close_on_click_outside = close;
    return std::move(*this);
  }
  // The open value imposed at every render; such changes are not told to
  // `on_open_change`.
  Popover&& open(bool open) && {
    m_open = open;
    return std::move(*this);
  }
  Popover&& mouse_button(fendrel::MouseButton button) && {
    m_mouse_button = button;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::FocusHandle> m_track_focus;
  fendrel::ElementId m_id;
  popup::PopupPositionCallback m_on_position;
  std::optional<TriggerBuilder> m_trigger;
  std::optional<PressTriggerBuilder> m_pressed_trigger;
  std::optional<ContentBuilder> m_content;
  SharedOpenChange m_on_open_change;
  fendrel::Pixels m_gap{4};
  bool m_default_open = false;
  bool m_close_on_click_outside = true;
  std::optional<bool> m_open;
  std::optional<fendrel::SharedString> m_label;
  fendrel::MouseButton m_mouse_button = fendrel::MouseButton::Left;
  fendrel::AnchorCorner m_anchor = fendrel::AnchorCorner::TopLeft;
};

inline Popover popover(fendrel::ElementId id) { return Popover(std::move(id)); }

// Binds, in the key context "Popover": "escape" to `Cancel`, "enter" and
// "space" to `Confirm` (not secondary).
void init(fendrel::App& app);

}  // namespace fendrel_base::popover
