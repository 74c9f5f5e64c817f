// Focus traps: registration while laid out, and the query for the trap that
// holds the focus.
#include "fendrel_base/focus_trap/focus_trap.h"

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel_base::focus_trap {

using namespace fendrel;

void FocusTrapManager::register_trap(WindowId window, const GlobalElementId& path, WeakFocusHandle handle, App& app) {
  FocusTrapManager& manager = app.global_mut<FocusTrapManager>();
  // A copy, never a borrow: the path handed to a layout may borrow the
  // frame's id block, which the next frame frees.
  TrapKey key{window, GlobalElementId(path)};
  manager.traps.insert_or_assign(std::move(key), std::move(handle));
  std::erase_if(manager.traps, [](const auto& entry) { return !entry.second.upgrade(); });
}

std::optional<FocusHandle> active_focus_trap(Window& window, App& app) {
  const FocusTrapManager& manager = app.global<FocusTrapManager>();
  const WindowId id = window.window_id();
  const DispatchTree& tree = window.rendered_frame().dispatch_tree;
  std::optional<FocusHandle> found;
  for (const auto& [key, weak] : manager.traps) {
    if (key.window != id)
      continue;
    std::optional<FocusHandle> handle = weak.upgrade();
    if (!handle || !window.contains_focused(handle->id(), app))
      continue;
    // Every trap that holds the focus lies on the focused element's path,
    // so of two the one inside the other is the deeper: a dialog opened in
    // a sheet keeps Tab in the dialog, whichever the map meets first.
    if (!found || tree.focus_contains(found->id(), handle->id()))
      found = std::move(handle);
  }
  return found;
}

FocusTrapContainer::FocusTrapContainer(SharedString id, FocusHandle handle, Stateful<Div> base)
    : m_base(Stateful<Div>(std::move(base).track_focus(handle))),
      m_focus_handle(std::move(handle)),
      m_id(ElementId::name(std::move(id))) {}

std::pair<LayoutId, FocusTrapContainer::RequestLayoutState> FocusTrapContainer::request_layout(
    const std::optional<GlobalElementId>& id, Window& window, App& app) {
  // The container always has an id, so the frame always hands it a path.
  if (id)
    FocusTrapManager::register_trap(window.window_id(), *id, m_focus_handle.downgrade(), app);
  return m_base.request_layout(id, window, app);
}

FocusTrapContainer focus_trap(Stateful<Div> base, SharedString id, const FocusHandle& handle) {
  return FocusTrapContainer(std::move(id), handle, std::move(base));
}

}  // namespace fendrel_base::focus_trap
