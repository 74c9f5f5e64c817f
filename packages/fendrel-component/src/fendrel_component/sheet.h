// The component library's side sheet, as the window's sheet layer builds it
// every frame: a fresh value from `Sheet(Window&, App&)`, passed through the
// open sheet's builder, then given the open sheet's focus handle, placement
// and text-selection scope. This form holds what the layer sets and reads,
// and the sheet's content, which it draws in a plain panel along its side
// of the window.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/length.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::sheet {

// The window side a sheet is attached to.
enum class SheetPlacement : std::uint8_t {
  Top = 0,
  Bottom = 1,
  Left = 2,
  Right = 3,
};

// A component: lives for one frame and is consumed by `render`.
// Threading: main-thread-only.
class Sheet {
 public:
  // 350 px, on the right, a new focus handle of its own, scope 0, no
  // content.
  Sheet(fendrel::Window& window, fendrel::App& app);
  Sheet(Sheet&&) noexcept = default;
  Sheet& operator=(Sheet&&) noexcept = default;

  // Its width (left or right) or height (top or bottom).
  Sheet&& size(fendrel::DefiniteLength size) && {
    m_size = size;
    return std::move(*this);
  }
  template <class T>
  Sheet&& child(T&& element) && {
    m_content.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }

  // Set by the sheet layer, whatever the builder set.
  Sheet&& placement(SheetPlacement placement) && {
    m_placement = placement;
    return std::move(*this);
  }
  Sheet&& focus_handle(fendrel::FocusHandle handle) && {
    m_focus_handle = std::move(handle);
    return std::move(*this);
  }
  Sheet&& selection_scope(fendrel_base::text_selection::TextSelectionScopeId scope) && {
    m_selection_scope = scope;
    return std::move(*this);
  }

  fendrel::DefiniteLength size() const { return m_size; }
  SheetPlacement placement() const { return m_placement; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  fendrel_base::text_selection::TextSelectionScopeId selection_scope() const { return m_selection_scope; }

  // The panel along its side, `size` across, the content inside the sheet's
  // selection scope and focus.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::optional<fendrel::AnyElement> m_content;
  fendrel::FocusHandle m_focus_handle;
  fendrel_base::text_selection::TextSelectionScopeId m_selection_scope;
  fendrel::DefiniteLength m_size{fendrel::Pixels(350)};
  SheetPlacement m_placement = SheetPlacement::Right;
};

}  // namespace fendrel_component::sheet
