// The pointer work of the panel's frame: a press on the canvas that brings
// the keyboard back to the conversation, and files dropped on the canvas,
// which become attachments of the current thread's draft. The divider's
// drag reaches `drag_divider` through the root's capture-phase listener, so
// a drag that leaves the panel still resizes the sidebar.
#include <utility>

#include "desktop/ai/ai.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

void Ai::press_canvas(fendrel::Window& window, Cx& cx) {
  // Focus already inside the canvas (the composer, a find bar) stays.
  bool inside = false;
  for (const fendrel::KeyContext& context : window.context_stack())
    inside = inside || context.contains("TavrolithChat");
  if (!inside)
    focus_thread(window, cx);
  // No element around the canvas moves the focus on this press.
  window.prevent_default();
}

void Ai::drop_paths(const fendrel::ExternalPaths& dropped, fendrel::Window& window, Cx& cx) {
  if (settings_open)
    return;
  if (busy())
    return;
  if (selected >= threads.size() || threads[selected].archived || dropped.paths.empty())
    return;
  stage_paths(threads[selected].id, dropped.paths, window, cx);
}

}  // namespace desktop::ai
