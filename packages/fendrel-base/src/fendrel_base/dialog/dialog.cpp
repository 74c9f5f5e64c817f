/*
 * Builds a modal layer from a host, a backdrop and a focus trap, and funnels Escape, Enter and
 * backdrop presses into one closing routine. `Dialog::render` moves the callbacks into a shared
 * block that its listeners keep after the dialog itself is consumed. Opening and closing through a
 * handle both end in `DialogHandle::set_open`, whose flag the next render reads. A close element
 * takes the other route: it dispatches `Cancel` from its own place in the tree, and the action
 * bubbles up to the host's listener.
 */
#include "fendrel_base/dialog/dialog.h"

#include "fendrel_base/actions/actions.h"
#include "fendrel_base/dialog/modal_host.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "base/saturate.h"

#include <string>

namespace fendrel_base::dialog {

using namespace fendrel;

namespace {

// Which closing request reached the dialog.
enum class Request : std::uint8_t { Cancel, Confirm, Backdrop };

// Runs one closing request in the fixed order; a refusal ends it at once.
void request_close(const Dialog::Callbacks& c, Request request, Window& window, App& app) {
  const ClickEvent no_click{};
  // Cancel and Backdrop both ask `on_cancel` and both report false to `on_dismiss`; just the
  // reason passed with the open change tells them apart. The pointers are dereferenced unchecked
  // because the `Dialog` constructor fills them with defaults.
  const RefusableCallback& ask = request == Request::Confirm ? *c.on_ok : *c.on_cancel;
  if (!ask(no_click, window, app))
    return;
  const DialogChangeReason reason = request == Request::Confirm  ? DialogChangeReason::ConfirmAction
                                    : request == Request::Cancel ? DialogChangeReason::CancelAction
                                                                 : DialogChangeReason::BackdropPress;
  // The handle is a copy sharing the owner's cells.
  if (c.handle) {
    // `c` is const and `set_open` is not, hence the local copy. If the flag is already false,
    // `set_open` returns early, yet `on_dismiss` and `on_close` below still run.
    DialogHandle handle = *c.handle;
    handle.set_open(false, reason, window, app);
  } else if (c.on_open_change) {
    (*c.on_open_change)(false, reason, window, app);
  }
  (*c.on_dismiss)(request == Request::Confirm, window, app);
  (*c.on_close)(no_click, window, app);
}

template <class F>
std::shared_ptr<const F> share(F f) {
  return std::make_shared<const F>(std::move(f));
}

}  // namespace

// ---------------------------------------------------------------------------
// DialogHandle

DialogHandle::DialogHandle() : DialogHandle(false) {}

DialogHandle::DialogHandle(bool open)
    : m_open(std::make_shared<bool>(open)),
      m_on_change(std::make_shared<CheckedCell<std::shared_ptr<const OpenChangeCallback>>>()) {}

void DialogHandle::set_on_change(std::optional<OpenChangeCallback> callback) {
  *m_on_change->borrow_mut() = callback ? share(std::move(*callback)) : nullptr;
}

void DialogHandle::set_open(bool open, DialogChangeReason reason, Window& window, App& app) {
  // The new value is stored before the callback runs, so a callback that reads `open()` sees it,
  // and one that sets the same value again returns at the test below instead of recursing.
  const bool was = std::exchange(*m_open, open);
  if (was == open)
    return;
  // Cloned out, so that no borrow is out while the callback runs.
  std::shared_ptr<const OpenChangeCallback> callback = *m_on_change->borrow();
  if (callback)
    (*callback)(open, reason, window, app);
  window.refresh();
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(App& app) : m_focus_handle(app.focus_handles()) {
  // `request_close` calls these four without a null test, so each needs a default. `handle` and
  // `on_open_change` stay empty and are tested there.
  m_callbacks.on_ok = share<RefusableCallback>([](const ClickEvent&, Window&, App&) { return true; });
  // Shares the accepting default; a later `on_ok` swaps its own pointer and leaves this one alone.
  m_callbacks.on_cancel = m_callbacks.on_ok;
  m_callbacks.on_close = share<CloseCallback>([](const ClickEvent&, Window&, App&) {});
  m_callbacks.on_dismiss = share<DismissCallback>([](bool, Window&, App&) {});
}

Dialog&& Dialog::on_ok(RefusableCallback f) && {
  m_callbacks.on_ok = share(std::move(f));
  return std::move(*this);
}
Dialog&& Dialog::on_cancel(RefusableCallback f) && {
  m_callbacks.on_cancel = share(std::move(f));
  return std::move(*this);
}
Dialog&& Dialog::on_close(CloseCallback f) && {
  m_callbacks.on_close = share(std::move(f));
  return std::move(*this);
}
Dialog&& Dialog::on_dismiss(DismissCallback f) && {
  m_callbacks.on_dismiss = share(std::move(f));
  return std::move(*this);
}
Dialog&& Dialog::on_open_change(OpenChangeCallback f) && {
  m_callbacks.on_open_change = share(std::move(f));
  return std::move(*this);
}

AnyElement Dialog::render(Window& window, App&) && {
  // Must be read before `m_callbacks` is moved into the shared block below.
  const bool open = m_callbacks.handle ? m_callbacks.handle->open() : m_open;
  if (!open)
    return into_any_element(div());

  // The host covers the viewport and centres what it holds.
  Stateful<Div> host = div().id(ElementId::named_integer("dialog-host"_ss, m_id));
  cover_viewport(host.style(), window);
  host.style().display = Display::Flex;
  host.style().align_items = AlignItems::Center;
  host.style().justify_content = AlignContent::Center;
  host.interactivity().role = m_role;
  if (m_label)
    host.interactivity().extras().aria().label = m_label;
  // The builder's result is dropped and `host` is used afterwards: the rvalue call changes it in
  // place.
  std::move(host).track_focus(m_focus_handle);
  if (m_keyboard)
    std::move(host).key_context(KeyContext::parse("Dialog"));

  auto callbacks = std::make_shared<const Callbacks>(std::move(m_callbacks));
  // Installed even with the keyboard off, since a `DialogClose` inside still needs the `Cancel`
  // listener; what is left out then is the key context.
  std::move(host)
      .on_action<actions::Cancel>([callbacks](const actions::Cancel&, Window& window, App& app) {
               request_close(*callbacks, Request::Cancel, window, app);
             })
             .on_action<actions::Confirm>([callbacks](const actions::Confirm&, Window& window, App& app) {
               request_close(*callbacks, Request::Confirm, window, app);
             });

  // The backdrop layer: the caller's backdrop over the whole host, and over
  // it the layer that catches presses and blocks the mouse for the window
  // beneath.
  if (m_backdrop) {
    // Copied into locals because the press listener outlives this dialog object, so it can't read
    // the members.
    const Pixels band = m_pass_through_height;
    const bool closes = m_close_on_backdrop && m_backdrop_closable;
    Div layer = covering_layer();
    layer.push_child(std::move(*m_backdrop));
    layer.push_child(into_any_element(
        press_catcher(band, window, [callbacks, band, closes](const MouseDownEvent& event, Window& window, App& app) {
          // Tested before propagation is stopped, so a press in the band travels on: with a band
          // of 30, y = 29 passes through and y = 30 is handled here.
          if (event.position.y < band)
            return;
          app.set_propagate_event(false);
          // Propagation has already been stopped, so a right press, or a left press while closing
          // is off, ends here without a request.
          if (event.button != MouseButton::Left || !closes)
            return;
          request_close(*callbacks, Request::Backdrop, window, app);
        })));
    host.push_child(into_any_element(std::move(layer)));
  }
  if (m_content)
    host.push_child(std::move(*m_content));
  m_children.for_each([&](AnyElement& child) { host.push_child(std::move(child)); });
  // Refined last, so the caller's style wins over the flex and centring set above.
  host.style().refine(m_style);

  // The trap's id, like the host's, names the dialog: two dialogs open with
  // one id share their trap.
  auto trap = focus_trap::focus_trap(std::move(host), SharedString("dialog-" + std::to_string(m_id)), m_focus_handle);
  // Id 0 gives 10 and id 5 gives 15. An id too large for 32 bits is held at the maximum instead of
  // wrapping round to a low priority, which would draw the dialog beneath others.
  const std::uint32_t priority = base::saturating_add(base::saturate_cast<std::uint32_t>(m_id), std::uint32_t{10});
  return into_any_element(deferred(anchored().child(std::move(trap))).with_priority(priority));
}

// ---------------------------------------------------------------------------
// DialogTrigger

DialogTrigger&& DialogTrigger::on_open(std::function<void(Window&, App&)> f) && {
  m_on_open = share(std::move(f));
  return std::move(*this);
}

Div DialogTrigger::render(Window&, App&) && {
  return div()
      .on_mouse_down(MouseButton::Left,
                     [handle = std::move(m_handle), on_open = std::move(m_on_open)](const MouseDownEvent&,
                                                                                    Window& window, App& app) {
                       // The handle is optional, and `on_open` runs on each left press, even when
                       // the dialog was already open and `set_open` did nothing.
                       if (handle) {
                         DialogHandle shared = *handle;
                         shared.set_open(true, DialogChangeReason::TriggerPress, window, app);
                       }
                       if (on_open)
                         (*on_open)(window, app);
                       app.set_propagate_event(false);
                     })
      .child(std::move(m_child));
}

// ---------------------------------------------------------------------------
// DialogClose

namespace {

// The close element's anchor: the focus handle that gives it a dispatch
// node, kept under its place in the tree.
struct DialogCloseAnchor {
  FocusHandle handle;
};

}  // namespace

// The cell exists from construction because `trigger` hands it to the close button before any
// render; `render` fills in the anchor later, and the button's listener sees it through the shared
// pointer.
DialogClose::DialogClose() : m_target(std::make_shared<CheckedCell<std::optional<FocusHandle>>>()) {}

void DialogClose::activate(const CloseTarget& target, Window& window, App& app) {
  std::optional<FocusHandle> anchor;
  // Copies the handle out, so the borrow has ended before the dispatch runs listeners.
  if (target)
    anchor = *target->borrow();
  if (!anchor) {
    window.dispatch_action(actions::Cancel().boxed_clone(), app);
    return;
  }
  if (std::optional<DispatchNodeId> node = window.rendered_frame().dispatch_tree.node_for_focus(anchor->id()))
    window.dispatch_action_on_node(*node, actions::Cancel(), app);
}

button::Button DialogClose::close_button(CloseTarget target) {
  return button::button("close")
      .accessibility_label(SharedString("Close"))
      .on_click([target = std::move(target)](const ClickEvent&, Window& window, App& app) {
        activate(target, window, app);
      });
}

Stateful<Div> DialogClose::render(Window& window, App& app) && {
  // Keyed state hands back the same focus handle from frame to frame, so the anchor can be found
  // in the last rendered dispatch tree.
  Entity<DialogCloseAnchor> kept = window.use_keyed_state<DialogCloseAnchor>(
      "dialog-close-anchor", app,
      [](Window&, Context<DialogCloseAnchor>& cx) { return DialogCloseAnchor{FocusHandle(cx.app().focus_handles())}; });
  FocusHandle anchor = app.read_entity(kept).handle;
  *m_target->borrow_mut() = anchor;

  Stateful<Div> outer = div().id("dialog-close");
  // The anchor sits on an absolute element of zero size, so it adds a node inside the close
  // element without taking room in its layout.
  Div mark = div().track_focus(anchor);
  mark.style().position = Position::Absolute;
  mark.style().size.width = Length(px(0));
  mark.style().size.height = Length(px(0));
  outer.push_child(into_any_element(std::move(mark)));
  // Just one of the two gets the click: the outer element when there is no child, otherwise the
  // child made by `trigger`. Listening on both could dispatch `Cancel` twice for one click.
  if (!m_child) {
    std::move(outer).on_click([target = m_target](const ClickEvent&, Window& window, App& app) {
      activate(target, window, app);
    });
  } else {
    outer.push_child(std::move(*m_child));
  }
  m_children.for_each([&](AnyElement& child) { outer.push_child(std::move(child)); });
  outer.style().refine(m_style);
  return outer;
}

// ---------------------------------------------------------------------------
// DialogTitle

Stateful<Div> DialogTitle::render(Window&, App&) && {
  // Giving the base an id turns the `Div` into the `Stateful<Div>` returned here, so children and
  // style go on the new element, with the caller's style last.
  Stateful<Div> title = std::move(m_base).id("dialog-title");
  m_children.for_each([&](AnyElement& child) { title.push_child(std::move(child)); });
  title.style().refine(m_style);
  return title;
}

}  // namespace fendrel_base::dialog
