// Focus traps: the region of a window (an open dialog's or sheet's body)
// inside which Tab and Shift-Tab keep the focus. A trap container wraps a
// stateful div, makes it track the trap's focus handle and registers the
// handle with the application's `FocusTrapManager` every frame it is laid
// out; `active_focus_trap` answers which trap holds the focus now. Nothing
// here moves the focus: the window root's Tab handlers do, with this answer.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "fendrel/element/element.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/elements/div.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"

namespace fendrel_base::focus_trap {

// Where a trap container was laid out: its window and its element path in
// that window. Keying by the path alone would let two windows that both
// show a dialog under the same path evict each other's trap. Plain value.
struct TrapKey {
  fendrel::WindowId window;
  fendrel::GlobalElementId path;

  friend bool operator==(const TrapKey&, const TrapKey&) = default;
};

struct TrapKeyHash {
  std::size_t operator()(const TrapKey& key) const noexcept {
    return std::hash<fendrel::GlobalElementId>{}(key.path) ^
           (std::hash<fendrel::WindowId>{}(key.window) * 0x9e3779b97f4a7c15ull);
  }
};

// The application's register of traps, installed empty by the base
// library's start-up. Threading: main-thread-only, an application global.
struct FocusTrapManager {
  std::unordered_map<TrapKey, fendrel::WeakFocusHandle, TrapKeyHash> traps;

  // Records (or refreshes) the trap laid out at `path` in `window`, then
  // drops every entry whose focus handle is gone. Needs the global.
  static void register_trap(fendrel::WindowId window, const fendrel::GlobalElementId& path,
                            fendrel::WeakFocusHandle handle, fendrel::App& app);
};

// A new handle of the live trap of `window` that contains the window's
// focused element, or none. With traps nested (a dialog inside a sheet),
// the innermost. Needs the global.
std::optional<fendrel::FocusHandle> active_focus_trap(fendrel::Window& window, fendrel::App& app);

// The trap element around a stateful div. Listeners, the key context,
// styles and children set on the container go to the div; the container
// lays the div out under its own id, so the id path of the registered trap
// is the container's. Threading: main-thread-only; lives for one frame.
class FocusTrapContainer : public fendrel::Styled<FocusTrapContainer>,
                           public fendrel::ParentElement<FocusTrapContainer>,
                           public fendrel::InteractiveElement<FocusTrapContainer> {
 public:
  using RequestLayoutState = fendrel::Stateful<fendrel::Div>::RequestLayoutState;
  using PrepaintState = fendrel::Stateful<fendrel::Div>::PrepaintState;

  // Makes `base` track `handle` (replacing a handle it tracked before).
  FocusTrapContainer(fendrel::SharedString id, fendrel::FocusHandle handle, fendrel::Stateful<fendrel::Div> base);
  FocusTrapContainer(FocusTrapContainer&&) noexcept = default;
  FocusTrapContainer& operator=(FocusTrapContainer&&) noexcept = default;

  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_base.style(); }
  fendrel::Interactivity& interactivity() { return m_base.interactivity(); }
  void push_child(fendrel::AnyElement child) { m_base.push_child(std::move(child)); }

  std::optional<fendrel::ElementId> id() const { return m_id; }
  const fendrel::ElementId* id_if() const { return &m_id; }
  std::optional<fendrel::A11yRole> a11y_role() const { return m_base.a11y_role(); }
  void write_a11y_info(fendrel::A11yNode& node) const { m_base.write_a11y_info(node); }
  fendrel::A11yChildrenHook take_a11y_children() { return m_base.take_a11y_children(); }

  // Registers the trap, then lays the div out.
  std::pair<fendrel::LayoutId, RequestLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                  fendrel::Window& window, fendrel::App& app);
  PrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                         RequestLayoutState& state, fendrel::Window& window, fendrel::App& app) {
    return m_base.prepaint(id, bounds, state, window, app);
  }
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             RequestLayoutState& state, PrepaintState& prepainted, fendrel::Window& window, fendrel::App& app) {
    m_base.paint(id, bounds, state, prepainted, window, app);
  }

 private:
  fendrel::Stateful<fendrel::Div> m_base;
  fendrel::FocusHandle m_focus_handle;
  fendrel::ElementId m_id;
};

// The same container from a borrowed handle, which it clones.
FocusTrapContainer focus_trap(fendrel::Stateful<fendrel::Div> base, fendrel::SharedString id,
                              const fendrel::FocusHandle& handle);

}  // namespace fendrel_base::focus_trap
