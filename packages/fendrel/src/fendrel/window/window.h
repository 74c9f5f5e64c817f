// The window as the application sees it: an entry of the window table with
// its platform window, root view, focus and invalidator.
//
// FIXME: this is the application's stand-in until the window with its frame
// pipeline lands; it keeps only what the application's loans, flush and
// focus release use, under the names the real window keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "fendrel/platform/platform.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/any_window_handle.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window_invalidator.h"

namespace fendrel {

// Threading: main-thread-only.
class Window {
 public:
  Window(AnyWindowHandle handle, std::unique_ptr<PlatformWindow> platform_window);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  WindowId window_id() const { return m_handle.id; }
  AnyWindowHandle handle() const { return m_handle; }
  PlatformWindow& platform_window() { return *m_platform_window; }

  const std::optional<AnyView>& root_view() const { return m_root_view; }
  void set_root_view(AnyView view) {
    m_handle.root_type = view.entity_type();
    m_root_view.emplace(std::move(view));
  }

  // Closing: the window is closed when the update that set this ends.
  bool removed() const { return m_removed; }
  void remove_window() { m_removed = true; }

  const WindowInvalidator& invalidator() const { return m_invalidator; }
  // Unless a frame is being drawn: marks the window refreshing and dirty.
  void refresh();
  bool refreshing() const { return m_refreshing; }
  // Marks the window refreshing and dirty whatever it is drawing (a redraw
  // of every window).
  void mark_refreshing() {
    m_refreshing = true;
    m_invalidator.set_dirty(true);
  }

  // Focus: the focused element's id; changes count in `focus_change_count`.
  std::optional<FocusId> focused() const { return m_focus; }
  bool focus_enabled() const { return m_focus_enabled; }
  void set_focus_enabled(bool enabled) { m_focus_enabled = enabled; }
  std::uint64_t focus_change_count() const { return m_focus_change_count; }
  void focus(const FocusHandle& handle);
  void blur();
  // Pending keystrokes of a multi-key binding; cleared when focus moves.
  void clear_pending_keystrokes() { ++m_pending_keystroke_clears; }
  std::uint64_t pending_keystroke_clears() const { return m_pending_keystroke_clears; }

  // Whether the flush's end must ask the platform for a frame: dirty, a
  // drawn frame not yet presented, or callbacks waiting for the next frame.
  bool needs_frame() const { return m_invalidator.is_dirty() || m_needs_present || m_next_frame_callbacks > 0; }

 private:
  AnyWindowHandle m_handle;
  std::unique_ptr<PlatformWindow> m_platform_window;
  std::optional<AnyView> m_root_view;
  WindowInvalidator m_invalidator;
  std::optional<FocusId> m_focus;
  std::uint64_t m_focus_change_count = 0;
  std::uint64_t m_pending_keystroke_clears = 0;
  std::size_t m_next_frame_callbacks = 0;
  bool m_focus_enabled = true;
  bool m_removed = false;
  bool m_refreshing = false;
  bool m_needs_present = false;
};

}  // namespace fendrel
