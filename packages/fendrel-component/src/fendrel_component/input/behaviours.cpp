/*
 * Builds what an input's frame attaches to a `TextInputState`: listeners, small buttons, and the
 * touch handles with their edit menu. Callbacks reach the state through a weak handle that they
 * upgrade when they run, so a button or overlay never keeps its input alive. The touch menu's Cut,
 * Copy and Paste travel as actions through the last rendered frame's dispatch tree, while Select
 * All and the two buttons call the state directly. The frame's focus handle is the one thing here
 * that the window keeps from frame to frame.
 */
#include "fendrel_component/input/behaviours.h"

#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/platform/platform.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/touch/overlay.h"

namespace fendrel_component::input {

using namespace fendrel;
namespace base_input = fendrel_base::input;

namespace {

// `action` dispatched on the node that `focus` had in the last rendered
// frame, as a key binding would; nothing when it had none.
void dispatch_on_focus_node(const FocusHandle& focus, const Action& action, Window& window, App& app) {
  const std::optional<DispatchNodeId> node = window.rendered_frame().dispatch_tree.node_for_focus(focus.id());
  if (!node)
    return;
  window.dispatch_action_on_node(*node, action, app);
}

// An edit-menu entry whose tap dispatches A on the state's focus node.
template <class A>
touch::EditMenuItem dispatch_item(std::string_view key, const TextInputState& state, const App& app,
                                  bool then_close) {
  // The focus handle is taken now, while the state is at hand; the tap comes later and has only
  // the weak handle left to reach the state.
  return touch::EditMenuItem::make(
      SharedString(locale::translate(key)),
      [weak = state.downgrade(), focus = state.focus_handle(app), then_close](Window& window, App& app) {
        dispatch_on_focus_node(focus, A{}, window, app);
        // Upgraded after the dispatch, so a handler that released the input leaves no menu to
        // close.
        if (const std::optional<TextInputState> state = weak.upgrade(); then_close && state)
          state->close_edit_menu(app);
      });
}

}  // namespace

PasteCapture paste_capture(std::shared_ptr<const PasteHook> hook) {
  // The listener shares ownership of `hook`, which therefore lives as long as the listener does.
  // `hook` must not be null: it is called without a test.
  return [hook = std::move(hook)](const base_input::Paste&, Window& window, App& app) {
    // A hook that takes what the clipboard holds stops the action.
    const std::shared_ptr<Platform>& platform = app.platform();
    if (!platform)
      return;
    const std::optional<ClipboardItem> item = platform->read_from_clipboard();
    // Like a missing platform, an empty clipboard returns with propagation untouched, and the
    // paste goes on to the state.
    if (!item || item->entries.empty())
      return;
    if ((*hook)(*item, window, app))
      app.set_propagate_event(false);
  };
}

void stop_press(const MouseDownEvent&, Window&, App& app) { app.set_propagate_event(false); }

AnyElement clean_button(const TextInputState& state) {
  // The button is kept out of the tab order, so tabbing through a form does not halt on it.
  return into_any_element(button::Button(ElementId::name(SharedString::from_static("clean")))
                              .icon(icon::IconName::Close)
                              .ghost()
                              .xsmall()
                              .tab_stop(false)
                              .on_click([weak = state.downgrade()](const ClickEvent&, Window& window, App& app) {
                                const std::optional<TextInputState> state = weak.upgrade();
                                if (!state)
                                  return;
                                state->clean(window, app);
                                // The click may have moved the focus away from the text; giving it
                                // back lets the user type on at once.
                                state->focus(window, app);
                              }));
}

AnyElement mask_toggle_button(const TextInputState& state, bool masked) {
  // `masked` picks only the icon. The click flips whatever the state holds by then, so a button
  // drawn a frame ago still toggles correctly.
  return into_any_element(button::Button(ElementId::name(SharedString::from_static("toggle-mask")))
                              .icon(masked ? icon::IconName::Eye : icon::IconName::EyeOff)
                              .ghost()
                              .xsmall()
                              .on_click([weak = state.downgrade()](const ClickEvent&, Window& window, App& app) {
                                if (const std::optional<TextInputState> state = weak.upgrade())
                                  state->toggle_masked(window, app);
                              }));
}

std::vector<touch::EditMenuItem> touch_edit_items(const TextInputState& state, const App& app) {
  const base_input::InputContextMenuCapabilities caps = state.context_menu_capabilities(app);
  // A read-only input with part of its text selected gets Copy and Select All. An editable masked
  // one gets Paste, and perhaps Select All, but neither Cut nor Copy, which would put the hidden
  // text on the clipboard.
  const bool editable = !caps.disabled && !caps.readonly;
  std::vector<touch::EditMenuItem> items;
  if (caps.has_selection && !caps.masked && editable)
    items.push_back(dispatch_item<base_input::Cut>("Input.Cut", state, app, false));
  if (caps.has_selection && !caps.masked)
    items.push_back(dispatch_item<base_input::Copy>("Input.Copy", state, app, true));
  if (editable)
    items.push_back(dispatch_item<base_input::Paste>("Input.Paste", state, app, false));
  // With no text, or with all of it selected already, the entry would change nothing.
  if (state.text(app).len() > 0 && !state.is_all_selected(app))
    items.push_back(touch::EditMenuItem::make(SharedString(locale::translate("Input.Select All")),
                                              [weak = state.downgrade()](Window& window, App& app) {
                                                if (const std::optional<TextInputState> state = weak.upgrade())
                                                  state->select_all_from_edit_menu(window, app);
                                              }));
  return items;
}

std::vector<AnyElement> touch_elements(const TextInputState& state, Window& window, App& app) {
  if (!state.touch_selection(app))
    return {};
  std::vector<touch::EditMenuItem> items = touch_edit_items(state, app);
  // The entity id in the overlay's id keeps two inputs of one window apart. The geometry is a
  // function, asked again when needed, whereas the menu's entries are fixed when the elements are
  // built.
  touch::TouchSelectionOverlay overlay(
      touch::touch_overlay_id(SharedString::from_static("input-touch-selection"), state.entity_id()),
      touch::GeometryFn(
          [weak = state.downgrade()](const Window&, const App& app) -> std::optional<touch::TouchSelectionGeometry> {
            const std::optional<TextInputState> state = weak.upgrade();
            if (!state)
              return std::nullopt;
            return state->touch_selection(app);
          }));
  return std::move(overlay)
      .handles([weak = state.downgrade()](fendrel_base::SelectionEdge edge, TouchPhase phase, Point<Pixels> position,
                                          Window&, App& app) {
        const std::optional<TextInputState> state = weak.upgrade();
        if (!state)
          return;
        // Only the start names the edge; moves and the end rely on the drag it began. The default
        // branch takes the remaining phases, so a cancelled touch ends the drag just as a lifted
        // finger does.
        switch (phase) {
          case TouchPhase::Started:
            state->begin_edge_drag(edge, position, app);
            break;
          case TouchPhase::Moved:
            state->update_edge_drag(position, app);
            break;
          default:
            state->end_edge_drag(app);
            break;
        }
      })
      .items(std::move(items))
      .into_elements(window, app);
}

FocusHandle frame_focus_handle(const TextInputState& state, Window& window, App& app) {
  // Focus is matched by the handle's id, so a handle made anew for each frame would lose the focus
  // at the next draw.
  const Entity<FocusHandle> kept = window.use_keyed_state<FocusHandle>(
      ElementId::named_integer(SharedString::from_static("input-frame-focus"), state.entity_id().as_u64()), app,
      [](Window&, Context<FocusHandle>& cx) { return FocusHandle(cx.app().focus_handles()); });
  return kept.read(app);
}

}  // namespace fendrel_component::input
