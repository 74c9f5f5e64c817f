/*
 * Gives the base controls their shared behaviour: a focus handle kept between frames, arrow keys
 * inside a radio set, layered styles, and one callback for both clicks and a reader's press. On a
 * key press `radio_keys` finds the focused choice, `radio_step` works out the next index, and
 * focus moves there before that choice's `choose` runs. Keys that cause no move go on propagating.
 */
#include "fendrel_base/control.h"

#include <algorithm>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base {

using namespace fendrel;

FocusHandle control_focus_handle(const std::optional<FocusHandle>& explicit_handle, const ElementId& id,
                                 Window& window, App& app) {
  if (explicit_handle)
    return *explicit_handle;
  Entity<FocusHandle> kept = window.use_keyed_state<FocusHandle>(
      id, app, [](Window&, Context<FocusHandle>& cx) { return FocusHandle(cx.app().focus_handles()); });
  return app.read_entity(kept);
}

std::optional<std::size_t> radio_step(const Keystroke& keystroke, std::size_t at, std::size_t count) {
  // `at == count` is what `radio_keys` passes when none of its choices has the focus, so this test
  // turns that case into no move.
  if (count == 0 || at >= count || keystroke.modifiers.modified())
    return std::nullopt;
  // Adding `count` before taking 1 keeps the unsigned sum from wrapping below zero: from 0 of 3,
  // (0 + 3 - 1) % 3 gives 2.
  if (keystroke.key == "left" || keystroke.key == "up")
    return (at + count - 1) % count;
  if (keystroke.key == "right" || keystroke.key == "down")
    return (at + 1) % count;
  return std::nullopt;
}

std::function<void(const KeyDownEvent&, Window&, App&)> radio_keys(std::vector<RadioChoice> choices) {
  return [choices = std::move(choices)](const KeyDownEvent& event, Window& window, App& app) {
    const std::optional<FocusId> focused = window.focused();
    if (!focused)
      return;
    std::size_t at = 0;
    while (at < choices.size() && choices[at].focus.id() != *focused)
      ++at;
    const std::optional<std::size_t> next = radio_step(event.keystroke, at, choices.size());
    if (!next)
      return;
    app.set_propagate_event(false);
    // The choice reached is the checked one, as it is reached.
    const RadioChoice& reached = choices[*next];
    window.focus(reached.focus);
    window.focus_reveal().request();
    if (reached.choose)
      reached.choose(window, app);
  };
}

StyleRefinement layered_style(const StyleRefinement& own, std::initializer_list<StyleSlot> slots) {
  StyleRefinement style = own;
  for (const StyleSlot& slot : slots)
    if (slot.applies)
      style.refine(*slot.slot);
  return style;
}

void click_and_reader_press(fendrel::Interactivity& element, ControlClick click) {
  // Both closures hold this one callable, so state it carries is common to clicks and reader
  // presses.
  auto shared = std::make_shared<const ControlClick>(std::move(click));
  element.pointer_extras().click_listeners.push_back(
      [shared](const fendrel::ClickEvent& event, fendrel::Window& window, fendrel::App& app) {
        (*shared)(event, window, app);
      });
  fendrel::A11yActionHandlers& handlers = element.extras().a11y_action_handlers;
  // A `Click` answer already on the element stays the only one; the click listener above has been
  // added by then.
  if (std::ranges::any_of(handlers, [](const auto& entry) { return entry.first == fendrel::A11yAction::Click; }))
    return;
  handlers.emplace_back(fendrel::A11yAction::Click,
                        [shared](const std::optional<fendrel::A11yActionData>&, fendrel::Window& window,
                                 fendrel::App& app) {
                          const fendrel::ClickEvent press{
                              fendrel::ClickEvent::Keyboard{fendrel::ClickKey::Enter, fendrel::Bounds<fendrel::Pixels>{}}};
                          (*shared)(press, window, app);
                        });
}

}  // namespace fendrel_base
