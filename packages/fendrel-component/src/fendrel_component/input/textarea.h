// The text area element: an input over a text area's state that keeps the
// surrounding text style, with a control size, its own token chips and an
// accessibility id.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "fendrel/geometry/length.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel_component/input/input.h"

namespace fendrel_component::input {

// A component, consumed by its render (`into_input`). Threading:
// main-thread-only; lives for one frame.
class Textarea : public fendrel::Styled<Textarea> {
 public:
  explicit Textarea(const fendrel::Entity<InputBaseState<TextareaMode>>& state) : m_state(state) {}
  Textarea(Textarea&&) noexcept = default;
  Textarea& operator=(Textarea&&) noexcept = default;

  Textarea&& height(fendrel::Length height) && {
    m_height = height;
    return std::move(*this);
  }
  Textarea&& aria_label(fendrel::SharedString label) && {
    m_aria_label = std::move(label);
    return std::move(*this);
  }
  Textarea&& accessibility_id(fendrel::SharedString id) && {
    m_accessibility_id = std::move(id);
    return std::move(*this);
  }
  Textarea&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  // `f(const InlineTokenContext&, Window&, App&)` returning anything that
  // becomes an element.
  template <class F>
  Textarea&& token(F&& f) && {
    m_token = std::make_shared<const TokenRenderer>(
        [f = std::forward<F>(f)](const fendrel_base::input::InlineTokenContext& context, fendrel::Window& window,
                                 fendrel::App& app) { return fendrel::into_any_element(f(context, window, app)); });
    return std::move(*this);
  }
  Textarea&& on_token_click(std::shared_ptr<const TokenClickHandler> handler) && {
    m_on_token_click = std::move(handler);
    return std::move(*this);
  }
  Textarea&& context_menu(std::shared_ptr<const ContextMenuBuilder> builder) && {
    m_context_menu = std::move(builder);
    return std::move(*this);
  }
  Textarea&& on_paste(std::shared_ptr<const PasteHook> hook) && {
    m_on_paste = std::move(hook);
    return std::move(*this);
  }
  Textarea&& framed(bool framed) && {
    m_framed = framed;
    return std::move(*this);
  }
  Textarea&& bordered(bool bordered) && {
    m_bordered = bordered;
    return std::move(*this);
  }
  Textarea&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  Textarea&& readonly(bool readonly) && {
    m_readonly = readonly;
    return std::move(*this);
  }
  Textarea&& role(InputRole role) && {
    m_role = role;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }

  // The `Input` with the options copied and the text area's style last.
  Input into_input() &&;
  Input render(fendrel::Window&, fendrel::App&) && { return std::move(*this).into_input(); }

 private:
  fendrel::Entity<InputBaseState<TextareaMode>> m_state;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::Length> m_height;
  std::optional<fendrel::SharedString> m_aria_label;
  std::optional<fendrel::SharedString> m_accessibility_id;
  std::shared_ptr<const TokenRenderer> m_token;
  std::shared_ptr<const TokenClickHandler> m_on_token_click;
  std::shared_ptr<const ContextMenuBuilder> m_context_menu;
  std::shared_ptr<const PasteHook> m_on_paste;
  ComponentSize m_size = ComponentSize::Medium;
  InputRole m_role;
  bool m_framed = true;
  bool m_bordered = true;
  bool m_disabled = false;
  bool m_readonly = false;
};

}  // namespace fendrel_component::input
