// The base library's modal dialog and its companions. The dialog has no look
// of its own: while open it covers the window with a host that centres the
// caller's content over an optional backdrop, keeps Tab inside through a
// focus trap, turns Escape and Enter (`Cancel`, `Confirm`) and left presses
// on the backdrop into closing requests, and reports each request through
// callbacks that may refuse it. `DialogHandle` is the shared open flag that a
// dialog, its triggers and its owner agree on; `DialogTrigger` opens it on a
// press; `DialogClose` closes the dialog around it from its own place in the
// tree; `DialogTitle` is the title's container.
//
// Every closing request runs, in this order: the refusable callback
// (`on_cancel` or `on_ok`; false stops everything after it), the handle's
// change (or `on_open_change` without a handle), `on_dismiss`, `on_close`.
// Callbacks that no real click caused receive a default `ClickEvent`. The
// dialog never moves focus: its opener focuses it and gives focus back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/element/any_element.h"
#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/button/button.h"

namespace fendrel_base::dialog {

// Why the open state changed; the order is part of the interface.
enum class DialogChangeReason : std::uint8_t {
  TriggerPress = 0,   // a `DialogTrigger` was pressed (opens)
  BackdropPress = 1,  // a left press on the backdrop (closes)
  CancelAction = 2,   // `Cancel`: Escape or a `DialogClose` (closes)
  ConfirmAction = 3,  // `Confirm`: Enter (closes)
};

// (click, window, app) -> whether the request may go on.
using RefusableCallback = std::function<bool(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;
using CloseCallback = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;
// (confirmed, window, app): true after a confirm, false after a cancel or a
// backdrop press.
using DismissCallback = std::function<void(bool, fendrel::Window&, fendrel::App&)>;
using OpenChangeCallback = std::function<void(bool, DialogChangeReason, fendrel::Window&, fendrel::App&)>;

// A shared open flag with a change callback. Copies share both cells.
// Threading: main-thread-only; the cells never leave the main thread.
class DialogHandle {
 public:
  // Closed, with no callback.
  DialogHandle();
  explicit DialogHandle(bool open);

  bool open() const { return *m_open; }
  // Installs or replaces the callback told of every change (none clears it).
  // Allowed at any time, also from inside the callback itself.
  void set_on_change(std::optional<OpenChangeCallback> callback);

  // Stores `open`; when that changed it, calls the change callback with the
  // new value and the reason, then redraws the window. The callback's cell
  // is released before the call, so the callback may replace itself or call
  // `set_open` again. Setting the value it already has does nothing.
  void set_open(bool open, DialogChangeReason reason, fendrel::Window& window, fendrel::App& app);

 private:
  std::shared_ptr<bool> m_open;
  std::shared_ptr<fendrel::CheckedCell<std::shared_ptr<const OpenChangeCallback>>> m_on_change;
};

// The modal layer. A component: rebuilt by its owner every frame, consumed
// by its render. Threading: main-thread-only.
class Dialog : public fendrel::Styled<Dialog>, public fendrel::ParentElement<Dialog> {
 public:
  // A new focus handle and every other setting at its default: no backdrop,
  // no content, callbacks that accept and do nothing, no handle, id 0, no
  // pass-through band, keyboard on, backdrop presses closing, open, and the
  // dialog role.
  explicit Dialog(fendrel::App& app);
  Dialog(Dialog&&) noexcept = default;
  Dialog& operator=(Dialog&&) noexcept = default;

  // Each replaces the earlier callback.
  Dialog&& on_ok(RefusableCallback f) &&;
  Dialog&& on_cancel(RefusableCallback f) &&;
  Dialog&& on_close(CloseCallback f) &&;
  Dialog&& on_dismiss(DismissCallback f) &&;
  // Told of closing requests when there is no handle.
  Dialog&& on_open_change(OpenChangeCallback f) &&;
  // With a handle, the handle's flag decides whether the dialog is open.
  Dialog&& handle(DialogHandle handle) && {
    m_callbacks.handle = std::move(handle);
    return std::move(*this);
  }
  // Drawn under the content across the whole window; presses on it are
  // closing requests. Without one, presses outside the content are not seen.
  template <class T>
  Dialog&& backdrop(T&& element) && {
    m_backdrop.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // The element the host centres; it should block the mouse (`occlude`) so
  // that presses on it do not reach the backdrop beneath.
  template <class T>
  Dialog&& content(T&& element) && {
    m_content.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // Names the host ("dialog-host" with the id) and the trap ("dialog-<id>"),
  // and draws the dialog at priority id + 10: a larger id is drawn on top.
  Dialog&& id(std::uint64_t id) && {
    m_id = id;
    return std::move(*this);
  }
  // Backdrop presses above this window y are left to what lies beneath (a
  // title bar); a press at it counts.
  Dialog&& pass_through_height(fendrel::Pixels height) && {
    m_pass_through_height = height;
    return std::move(*this);
  }
  // Off: no "Dialog" key context, so Escape and Enter do not reach it.
  Dialog&& keyboard(bool keyboard) && {
    m_keyboard = keyboard;
    return std::move(*this);
  }
  // A backdrop press closes only while both flags are set; otherwise it is
  // consumed.
  Dialog&& close_on_backdrop(bool close) && {
    m_close_on_backdrop = close;
    return std::move(*this);
  }
  Dialog&& backdrop_closable(bool closable) && {
    m_backdrop_closable = closable;
    return std::move(*this);
  }
  // Whether it is open when it has no handle.
  Dialog&& open(bool open) && {
    m_open = open;
    return std::move(*this);
  }
  Dialog&& role(fendrel::A11yRole role) && {
    m_role = role;
    return std::move(*this);
  }
  // The name a screen reader gives the dialog, most often its title.
  Dialog&& accessibility_label(fendrel::SharedString label) && {
    m_label = std::move(label);
    return std::move(*this);
  }
  // A handle the owner keeps, so that focus stays in the dialog from frame
  // to frame.
  Dialog&& focus_handle(fendrel::FocusHandle handle) && {
    m_focus_handle = std::move(handle);
    return std::move(*this);
  }

  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // Closed: an empty div. Open: the host in its trap, anchored and deferred.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

  // What the dialog's listeners share: its callbacks, handle and change
  // callback, cloned out of the dialog when it renders. Plain value.
  struct Callbacks {
    std::shared_ptr<const RefusableCallback> on_ok;
    std::shared_ptr<const RefusableCallback> on_cancel;
    std::shared_ptr<const CloseCallback> on_close;
    std::shared_ptr<const DismissCallback> on_dismiss;
    std::optional<DialogHandle> handle;
    std::shared_ptr<const OpenChangeCallback> on_open_change;
  };

 private:
  fendrel::StyleRefinement m_style;
  fendrel::FocusHandle m_focus_handle;
  std::optional<fendrel::AnyElement> m_backdrop;
  std::optional<fendrel::AnyElement> m_content;
  fendrel::ChildList m_children;
  Callbacks m_callbacks;
  std::uint64_t m_id = 0;
  fendrel::Pixels m_pass_through_height{0};
  bool m_keyboard = true;
  bool m_close_on_backdrop = true;
  bool m_backdrop_closable = true;
  bool m_open = true;
  fendrel::A11yRole m_role = fendrel::A11yRole::Dialog;
  std::optional<fendrel::SharedString> m_label;
};

inline Dialog dialog(fendrel::App& app) { return Dialog(app); }

// Wraps an element; a left press on it opens the handle's dialog, then calls
// `on_open`, and stops there. A component. Threading: main-thread-only.
class DialogTrigger {
 public:
  template <class T>
  explicit DialogTrigger(T&& child) : m_child(fendrel::into_any_element(std::forward<T>(child))) {}
  DialogTrigger(DialogTrigger&&) noexcept = default;
  DialogTrigger& operator=(DialogTrigger&&) noexcept = default;

  DialogTrigger&& on_open(std::function<void(fendrel::Window&, fendrel::App&)> f) &&;
  DialogTrigger&& handle(DialogHandle handle) && {
    m_handle = std::move(handle);
    return std::move(*this);
  }

  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::AnyElement m_child;
  std::shared_ptr<const std::function<void(fendrel::Window&, fendrel::App&)>> m_on_open;
  std::optional<DialogHandle> m_handle;
};

// Where a close element dispatches `Cancel` from: the focus handle of its
// anchor in the last render, empty before the first.
using CloseTarget = std::shared_ptr<fendrel::CheckedCell<std::optional<fendrel::FocusHandle>>>;

// Closes the nearest dialog around it by dispatching `Cancel` from its own
// node: the action bubbles through its ancestors only, so it works with the
// dialog's keyboard off and does nothing outside a dialog. Without a child
// of its own a click on it closes; with one (`trigger`) the child does.
// A component. Threading: main-thread-only.
class DialogClose : public fendrel::Styled<DialogClose>, public fendrel::ParentElement<DialogClose> {
 public:
  DialogClose();
  DialogClose(DialogClose&&) noexcept = default;
  DialogClose& operator=(DialogClose&&) noexcept = default;

  // `Cancel` from the node of the target's anchor in the window's last
  // frame; from the focused element while the target is empty (never
  // rendered); nothing when the anchor was not in the last frame.
  static void activate(const CloseTarget& target, fendrel::Window& window, fendrel::App& app);

  // `build(Button) -> element`: makes the close control from the base button
  // "close" (labelled "Close"), whose click activates this element's
  // target. Replaces an earlier control.
  template <class F>
  DialogClose&& trigger(F&& build) && {
    m_child.emplace(fendrel::into_any_element(std::forward<F>(build)(close_button(m_target))));
    return std::move(*this);
  }

  const CloseTarget& target() const { return m_target; }

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  static button::Button close_button(CloseTarget target);

  fendrel::StyleRefinement m_style;
  CloseTarget m_target;
  fendrel::ChildList m_children;
  std::optional<fendrel::AnyElement> m_child;
};

// The container of a dialog's title, with the element id "dialog-title".
// A component. Threading: main-thread-only.
class DialogTitle : public fendrel::Styled<DialogTitle>, public fendrel::ParentElement<DialogTitle> {
 public:
  DialogTitle() = default;
  DialogTitle(DialogTitle&&) noexcept = default;
  DialogTitle& operator=(DialogTitle&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Div m_base;
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
};

}  // namespace fendrel_base::dialog
