// The component library's side sheet: a panel docked to one edge of the
// window over a backdrop, with a title row and a close button, a scrolling
// body and an optional footer row, sliding 100 px in from its edge when it
// is shown. The window's sheet layer builds it every frame: a fresh value
// from `Sheet(Window&, App&)`, passed through the open sheet's builder, then
// given the open sheet's focus handle, placement and text-selection scope.
// The base library's sheet host supplies the "Sheet" key context, the focus
// trap, Escape and the backdrop presses; closing always goes through
// `WindowExt::close_sheet`, then `on_close` runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/element/child_list.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/length.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel {
class App;
class Window;
struct ClickEvent;
}  // namespace fendrel

namespace fendrel_component::sheet {

// The window edge a sheet is docked to; the order is part of the interface.
enum class SheetPlacement : std::uint8_t {
  Top = 0,
  Bottom = 1,
  Left = 2,
  Right = 3,
};

using SheetCloseCallback = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// The host's margins inside the window: 0 with system decorations and on
// tiled edges, else the client inset plus 1 px, or 21 px without an inset.
fendrel::Edges<fendrel::Pixels> sheet_margins(fendrel::Decorations decorations,
                                              std::optional<fendrel::Pixels> client_inset);

// A horizontal padding of the sheet's style in pixels: rems times
// `rem_size`, a fraction times `font_size`, 16 when unset.
fendrel::Pixels sheet_padding(std::optional<fendrel::DefiniteLength> padding, fendrel::Pixels rem_size,
                              fendrel::Pixels font_size);

// A component: lives for one frame and is consumed by `render`.
// Threading: main-thread-only.
class Sheet : public fendrel::Styled<Sheet>, public fendrel::ParentElement<Sheet> {
 public:
  // 350 px on the right, a new focus handle of its own, an on_close that
  // does nothing, scope 0, no title or footer, the overlay on and closing.
  Sheet(fendrel::Window& window, fendrel::App& app);
  Sheet(Sheet&&) noexcept = default;
  Sheet& operator=(Sheet&&) noexcept = default;

  template <class T>
  Sheet&& title(T&& element) && {
    m_title.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  template <class T>
  Sheet&& footer(T&& element) && {
    m_footer.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // Its height (top or bottom) or width (left or right); a fraction is one
  // of the inner area's.
  Sheet&& size(fendrel::DefiniteLength size) && {
    m_size = size;
    return std::move(*this);
  }
  // Whether the backdrop is tinted and takes presses.
  Sheet&& overlay(bool overlay) && {
    m_overlay = overlay;
    return std::move(*this);
  }
  // Whether a press on the backdrop closes the sheet; only with the overlay.
  Sheet&& overlay_closable(bool closable) && {
    m_overlay_closable = closable;
    return std::move(*this);
  }
  Sheet&& on_close(SheetCloseCallback f) && {
    m_on_close = std::make_shared<const SheetCloseCallback>(std::move(f));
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

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  fendrel::DefiniteLength size() const { return m_size; }
  SheetPlacement placement() const { return m_placement; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  fendrel_base::text_selection::TextSelectionScopeId selection_scope() const { return m_selection_scope; }
  bool overlay() const { return m_overlay; }
  bool overlay_closable() const { return m_overlay_closable; }

  // The base sheet host at the window's inner area holding the backdrop and
  // the sliding panel inside the sheet's selection scope.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
  fendrel::DefiniteLength m_size{fendrel::Pixels(350)};
  fendrel::FocusHandle m_focus_handle;
  std::shared_ptr<const SheetCloseCallback> m_on_close;
  fendrel_base::text_selection::TextSelectionScopeId m_selection_scope;
  std::optional<fendrel::AnyElement> m_title;
  std::optional<fendrel::AnyElement> m_footer;
  bool m_overlay = true;
  bool m_overlay_closable = true;
  SheetPlacement m_placement = SheetPlacement::Right;
};

}  // namespace fendrel_component::sheet
