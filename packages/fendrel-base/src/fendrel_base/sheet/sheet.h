// The base library's side sheet: a host over the whole window with an
// optional backdrop and a layer that catches presses on it, the owner's
// content, a focus trap that keeps Tab inside, and Escape (`Cancel`) turned
// into a request to close. It has no open flag and refuses nothing: its
// owner renders it while it is open and stops when `on_dismiss` asks, and is
// told in `on_close` after. Unlike the dialog's, its `Cancel` keeps bubbling,
// so a listener further out (an enclosing dialog) hears it too. Placement,
// size and motion belong to the owner's content and style.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/focus.h"

namespace fendrel_base::sheet {

using DismissCallback = std::function<void(fendrel::Window&, fendrel::App&)>;
using CloseCallback = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// A component: built by its owner every frame, consumed by its render.
// Threading: main-thread-only.
class Sheet : public fendrel::Styled<Sheet> {
 public:
  // An empty host, a new focus handle, callbacks that do nothing, no
  // backdrop or content, no band, and presses on a backdrop caught and
  // closing.
  explicit Sheet(fendrel::App& app);
  Sheet(Sheet&&) noexcept = default;
  Sheet& operator=(Sheet&&) noexcept = default;

  // Each replaces the earlier callback.
  Sheet&& on_dismiss(DismissCallback f) &&;
  Sheet&& on_close(CloseCallback f) &&;
  template <class T>
  Sheet&& backdrop(T&& element) && {
    m_backdrop.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // The sheet itself; it should block the mouse (`occlude`) so that presses
  // on it do not reach the layer beneath.
  template <class T>
  Sheet&& content(T&& element) && {
    m_content.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // Backdrop presses above this window y are left to what lies beneath.
  Sheet&& pass_through_height(fendrel::Pixels height) && {
    m_pass_through_height = height;
    return std::move(*this);
  }
  // Off: presses on the backdrop are neither caught nor seen by the sheet.
  Sheet&& capture_backdrop_presses(bool capture) && {
    m_capture_backdrop_presses = capture;
    return std::move(*this);
  }
  // Off: presses on the backdrop are caught but close nothing.
  Sheet&& close_on_backdrop(bool close) && {
    m_close_on_backdrop = close;
    return std::move(*this);
  }
  Sheet&& focus_handle(fendrel::FocusHandle handle) && {
    m_focus_handle = std::move(handle);
    return std::move(*this);
  }

  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::Anchored render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Div m_base;
  fendrel::StyleRefinement m_style;
  fendrel::FocusHandle m_focus_handle;
  std::optional<fendrel::AnyElement> m_backdrop;
  std::optional<fendrel::AnyElement> m_content;
  std::shared_ptr<const DismissCallback> m_on_dismiss;
  std::shared_ptr<const CloseCallback> m_on_close;
  std::optional<fendrel::Pixels> m_pass_through_height;
  bool m_capture_backdrop_presses = true;
  bool m_close_on_backdrop = true;
};

inline Sheet sheet(fendrel::App& app) { return Sheet(app); }

}  // namespace fendrel_base::sheet
