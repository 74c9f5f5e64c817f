// The input state's moving and selecting keys (state.h): up and down by a
// row or a page, to the ends of the text and added carets above and below,
// over the moves of movement.cpp and add_cursors.cpp. The vertical keys mean
// nothing in a single-line input, which hands them on to the elements
// around it; the code editor lets an open menu answer up and down first.
#include <memory>
#include <optional>
#include <type_traits>

#include "fendrel/window/window.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

using fendrel::Window;

namespace {

// Whether a vertical key passes the input by: single-line inputs have one
// row, so the key is left to the elements around the input.
template <class M>
bool mov_hands_vertical_on(fendrel::App& app) {
  if constexpr (std::is_same_v<M, InputMode>) {
    app.set_propagate_event(true);
    return true;
  } else {
    (void)app;
    return false;
  }
}

}  // namespace

template <class M>
bool InputBaseState<M>::handle_action_for_context_menu(fendrel::BoxedAction action, Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    if (!action)
      return false;
    const ContextMenuContent& menu = m_extras.context_menu;
    std::optional<InputOverlayKind> target;
    if (menu.completion_open)
      target = InputOverlayKind::Completion;
    else if (menu.code_actions_open)
      target = InputOverlayKind::CodeActions;
    // The handler is held for the call: it may replace itself.
    const std::shared_ptr<const MenuActionHandler> handler = m_extras.menu_action_handler;
    if (!handler || !*handler || !target)
      return false;
    const Enter* enter = fendrel::action_cast<Enter>(*action);
    const bool confirm_or_cancel = (enter && !enter->secondary) || fendrel::action_cast<Escape>(*action) != nullptr;
    const bool handled = (*handler)(*target, *action, window, cx.app());
    if (handled && confirm_or_cancel) {
      // The word is done with either way; a later trigger starts afresh.
      m_extras.end_completion();
      m_extras.menu_task = fendrel::Task<void>::ready();
      cx.notify();
    }
    return handled;
  } else {
    (void)action;
    (void)window;
    (void)cx;
    return false;
  }
}

template <class M>
void InputBaseState<M>::up(Window& window, Cx& cx) {
  if (mov_hands_vertical_on<M>(cx.app()))
    return;
  if constexpr (is_editor_mode<M>) {
    if (handle_action_for_context_menu(std::make_unique<MoveUp>(), window, cx))
      return;
  }
  move_vertical(-1, true, window, cx);
}

template <class M>
void InputBaseState<M>::down(Window& window, Cx& cx) {
  if (mov_hands_vertical_on<M>(cx.app()))
    return;
  if constexpr (is_editor_mode<M>) {
    if (handle_action_for_context_menu(std::make_unique<MoveDown>(), window, cx))
      return;
  }
  move_vertical(1, true, window, cx);
}

template <class M>
void InputBaseState<M>::page_up(Window& window, Cx& cx) {
  if (!mov_hands_vertical_on<M>(cx.app()))
    move_page(false, window, cx);
}

template <class M>
void InputBaseState<M>::page_down(Window& window, Cx& cx) {
  if (!mov_hands_vertical_on<M>(cx.app()))
    move_page(true, window, cx);
}

template <class M>
void InputBaseState<M>::move_to_start(Window& window, Cx& cx) {
  move_to_with_affinity(0, false, window, cx);
}

template <class M>
void InputBaseState<M>::move_to_end(Window& window, Cx& cx) {
  move_to_with_affinity(m_text.len(), false, window, cx);
}

template <class M>
void InputBaseState<M>::add_cursor_above(Window&, Cx& cx) {
  if (!mov_hands_vertical_on<M>(cx.app()))
    add_cursor_vertical(-1, cx);
}

template <class M>
void InputBaseState<M>::add_cursor_below(Window&, Cx& cx) {
  if (!mov_hands_vertical_on<M>(cx.app()))
    add_cursor_vertical(1, cx);
}

#define FENDREL_BASE_ACTIONS_MOVE_MEMBERS(M)                                                                    \
  template bool InputBaseState<M>::handle_action_for_context_menu(fendrel::BoxedAction, Window&,              \
                                                                  InputBaseState<M>::Cx&);                    \
  template void InputBaseState<M>::up(Window&, InputBaseState<M>::Cx&);                                       \
  template void InputBaseState<M>::down(Window&, InputBaseState<M>::Cx&);                                     \
  template void InputBaseState<M>::page_up(Window&, InputBaseState<M>::Cx&);                                  \
  template void InputBaseState<M>::page_down(Window&, InputBaseState<M>::Cx&);                                \
  template void InputBaseState<M>::move_to_start(Window&, InputBaseState<M>::Cx&);                            \
  template void InputBaseState<M>::move_to_end(Window&, InputBaseState<M>::Cx&);                              \
  template void InputBaseState<M>::add_cursor_above(Window&, InputBaseState<M>::Cx&);                        \
  template void InputBaseState<M>::add_cursor_below(Window&, InputBaseState<M>::Cx&);

FENDREL_BASE_ACTIONS_MOVE_MEMBERS(InputMode)
FENDREL_BASE_ACTIONS_MOVE_MEMBERS(TextareaMode)
FENDREL_BASE_ACTIONS_MOVE_MEMBERS(EditorMode)

#undef FENDREL_BASE_ACTIONS_MOVE_MEMBERS

}  // namespace fendrel_base::input
