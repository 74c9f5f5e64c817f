// The kit's control helpers.
#include "tavrolith_components/control/control.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"

namespace tavrolith_components::control {

using fendrel::App;
using fendrel::FocusHandle;
using fendrel::Window;

namespace {

// Gives a control its focus handle, click listener and focus ring. The handle lives in window
// state under the control's id, and the lambda makes it only when none is kept yet. Both public
// functions go through this one lookup, so they agree on the handle for an id.
fendrel::Entity<FocusHandle> kept_focus_handle(const fendrel::ElementId& id, Window& window, App& app) {
  return window.use_keyed_state<FocusHandle>(id, app, [](Window&, fendrel::Context<FocusHandle>& cx) {
    return FocusHandle(cx.app().focus_handles()).tab_stop(true);
  });
}

}  // namespace

FocusHandle focus_handle(const fendrel::ElementId& id, Window& window, App& app) {
  return kept_focus_handle(id, window, app).read(app);
}

Interactive interactive(fendrel::Stateful<fendrel::Div> element, const fendrel::ElementId& id, bool enabled,
                        ClickHandler on_click, Window& window, App& app) {
  if (!enabled)
    return {std::move(element), false};
  // Read in place: every copy of a handle takes the focus map's lock.
  const fendrel::Entity<FocusHandle> kept = kept_focus_handle(id, window, app);
  const FocusHandle& handle = kept.read(app);
  fendrel::Div tracked = std::move(element).track_focus(handle);
  // Without a handler the element still takes focus but gets no listener. The lambda copies the
  // shared pointer, so the function stays alive as long as the listener does, after this call has
  // returned.
  if (on_click)
    fendrel_base::click_and_reader_press(tracked.interactivity(), [on_click](const fendrel::ClickEvent& event,
                                                                             Window& window, App& app) {
      (*on_click)(event, window, app);
    });
  const bool ring = window.focused() == handle.id() && window.last_input_modality() == fendrel::InputModality::Keyboard;
  return {fendrel::Stateful<fendrel::Div>(std::move(tracked)), ring};
}

}  // namespace tavrolith_components::control
