// The unstyled button: a focusable stateful div that announces itself as a
// button, reports clicks to one handler and takes its whole look from the
// styles its caller fills. Rebuilt every frame; its owner keeps `selected`
// and `disabled` and re-renders after the handler ran.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/role.h"

namespace fendrel_base::button {

// Per-state styles over the caller's own. Plain value.
struct ButtonStyles {
  fendrel::StyleRefinement selected;
  fendrel::StyleRefinement disabled;
};

using ClickHandler = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// Threading: main-thread-only; lives for one frame and is consumed by its
// render.
class Button : public fendrel::Styled<Button>,
               public fendrel::ParentElement<Button>,
               public fendrel::InteractiveElement<Button> {
 public:
  explicit Button(fendrel::ElementId id);
  Button(Button&&) noexcept = default;
  Button& operator=(Button&&) noexcept = default;

  Button&& selected(bool selected) && {
    m_selected = selected;
    return std::move(*this);
  }
  Button&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  Button&& tab_index(std::int64_t index) && {
    m_tab_index = index;
    return std::move(*this);
  }
  Button&& tab_stop(bool tab_stop) && {
    m_tab_stop = tab_stop;
    return std::move(*this);
  }
  Button&& focusable(bool focusable) && {
    m_focusable = focusable;
    return std::move(*this);
  }
  Button&& accessibility_label(fendrel::SharedString label) && {
    m_accessibility_label = std::move(label);
    return std::move(*this);
  }
  Button&& role(RoleSetting role) && {
    m_role = role;
    return std::move(*this);
  }
  // The handle to track in place of the one kept under the id.
  Button&& track_focus(const fendrel::FocusHandle& handle) && {
    m_focus_handle = handle;
    return std::move(*this);
  }
  // `f(ButtonStyles) -> ButtonStyles` replaces the record.
  template <class F>
  Button&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(*this);
  }
  // Only the last handler counts.
  Button&& on_click(ClickHandler handler) && {
    m_on_click = std::make_shared<const ClickHandler>(std::move(handler));
    return std::move(*this);
  }

  // The handle the button uses: the tracked one, or the one kept under its id.
  fendrel::FocusHandle focus_handle(fendrel::Window& window, fendrel::App& app) const;

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  fendrel::Interactivity& interactivity() { return m_base.interactivity(); }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

 private:
  fendrel::Stateful<fendrel::Div> m_base;
  fendrel::StyleRefinement m_style;
  ButtonStyles m_styles;
  std::optional<fendrel::FocusHandle> m_focus_handle;
  fendrel::ElementId m_id;
  std::optional<fendrel::SharedString> m_accessibility_label;
  fendrel::ChildList m_children;
  std::shared_ptr<const ClickHandler> m_on_click;
  std::int64_t m_tab_index = 0;
  bool m_selected = false;
  bool m_disabled = false;
  bool m_tab_stop = true;
  bool m_focusable = true;
  RoleSetting m_role = RoleSetting::control();
};

inline Button button(fendrel::ElementId id) { return Button(std::move(id)); }

}  // namespace fendrel_base::button
