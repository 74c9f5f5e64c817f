// The component library's modal dialog, as the window's dialog layer builds
// it every frame: a fresh value from `Dialog(App&)`, passed through the open
// dialog's builder, then given the open dialog's focus handle, its place in
// the stack and its text-selection scope. This form holds what the layer
// sets and reads, a width and the dialog's content, which it draws in a
// plain panel over an overlay that covers the window.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::dialog {

// A component: lives for one frame and is consumed by `render`.
// Threading: main-thread-only.
class Dialog {
 public:
  // A new focus handle of its own, 448 px wide, the overlay on and not
  // tinted, layer 0, scope 0 (no scope), no content.
  explicit Dialog(fendrel::App& app);
  Dialog(Dialog&&) noexcept = default;
  Dialog& operator=(Dialog&&) noexcept = default;

  // Builder operations: each takes the dialog and gives it back.
  Dialog&& width(fendrel::Pixels width) && {
    m_width = width;
    return std::move(*this);
  }
  // Whether an overlay covers the window behind the panel.
  Dialog&& overlay(bool overlay) && {
    m_overlay = overlay;
    return std::move(*this);
  }
  // Replaces the content shown in the panel.
  template <class T>
  Dialog&& child(T&& element) && {
    m_content.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }

  // Set by the dialog layer, whatever the builder set; a builder may call
  // them too, to no effect.
  Dialog&& focus_handle(fendrel::FocusHandle handle) && {
    m_focus_handle = std::move(handle);
    return std::move(*this);
  }
  Dialog&& layer_ix(std::size_t index) && {
    m_layer_ix = index;
    return std::move(*this);
  }
  Dialog&& selection_scope(fendrel_base::text_selection::TextSelectionScopeId scope) && {
    m_selection_scope = scope;
    return std::move(*this);
  }
  // Paints the overlay in the theme's "overlay" colour; the layer sets it on
  // the topmost dialog that wants an overlay.
  Dialog&& overlay_visible(bool visible) && {
    m_overlay_visible = visible;
    return std::move(*this);
  }

  void set_overlay_visible(bool visible) { m_overlay_visible = visible; }

  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  std::size_t layer_ix() const { return m_layer_ix; }
  fendrel_base::text_selection::TextSelectionScopeId selection_scope() const { return m_selection_scope; }
  fendrel::Pixels width() const { return m_width; }
  bool overlay() const { return m_overlay; }
  bool overlay_visible() const { return m_overlay_visible; }

  // A layer over the whole window: the overlay (transparent unless
  // `overlay_visible`; none with the overlay off) and, 16 px lower for each
  // layer below it, the panel holding the content inside the dialog's
  // selection scope and focus.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::optional<fendrel::AnyElement> m_content;
  fendrel::FocusHandle m_focus_handle;
  std::size_t m_layer_ix = 0;
  fendrel_base::text_selection::TextSelectionScopeId m_selection_scope;
  fendrel::Pixels m_width{448};
  bool m_overlay = true;
  bool m_overlay_visible = false;
};

}  // namespace fendrel_component::dialog
