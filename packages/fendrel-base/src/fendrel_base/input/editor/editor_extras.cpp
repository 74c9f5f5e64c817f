// The code editor's extra state and the refresh of its language features
// (editor_extras.h).
#include "fendrel_base/input/editor/editor_extras.h"

#include <utility>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

using fendrel::Window;

// Each revision moves only when its own flag goes from open to closed, so a repeated call changes
// nothing.
void EditorExtras::hide_menus() {
  if (std::exchange(context_menu.completion_open, false))
    ++context_menu.revision;
  if (std::exchange(context_menu.code_actions_open, false))
    ++context_menu.code_actions.revision;
}

// Also forgets the trigger offset and query, which hide_menus alone keeps; menu_task and the
// inline completion stay as they are.
void EditorExtras::end_completion() {
  hide_menus();
  context_menu.trigger_offset.reset();
  context_menu.query.clear();
}

void EditorExtras::close_menus() {
  end_completion();
  menu_task = fendrel::Task<void>::ready();
  inline_completion.clear();
}

// The returned vector belongs to the caller, but its spans only view the decorations and must not
// outlive their storage.
std::vector<std::span<const TextDecoration>> EditorExtras::decoration_layers() const {
  return text_decorations.layers();
}

void refresh_language_features(InputBaseState<EditorMode>& state, Window& window,
                               fendrel::Context<InputBaseState<EditorMode>>& cx) {
  update_document_colors(state, window, cx);
  update_semantic_tokens(state, window, cx);
}

}  // namespace fendrel_base::input
