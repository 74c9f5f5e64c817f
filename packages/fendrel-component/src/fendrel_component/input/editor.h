// The code editor element: an input over a code editor's state in the
// theme's monospace font at a line height of one and a half, whose border
// keeps its colour while it has focus.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "fendrel/geometry/length.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel_component/input/input.h"

namespace fendrel_component::input {

// A component, consumed by its render, which gives the `Input`.
// Threading: main-thread-only; lives for one frame.
class Editor : public fendrel::Styled<Editor> {
 public:
  explicit Editor(const fendrel::Entity<InputBaseState<EditorMode>>& state) : m_state(state) {}
  Editor(Editor&&) noexcept = default;
  Editor& operator=(Editor&&) noexcept = default;

  Editor&& height(fendrel::Length height) && {
    m_height = height;
    return std::move(*this);
  }
  Editor&& aria_label(fendrel::SharedString label) && {
    m_aria_label = std::move(label);
    return std::move(*this);
  }
  Editor&& context_menu(std::shared_ptr<const ContextMenuBuilder> builder) && {
    m_context_menu = std::move(builder);
    return std::move(*this);
  }
  Editor&& on_paste(std::shared_ptr<const PasteHook> hook) && {
    m_on_paste = std::move(hook);
    return std::move(*this);
  }
  Editor&& framed(bool framed) && {
    m_framed = framed;
    return std::move(*this);
  }
  Editor&& bordered(bool bordered) && {
    m_bordered = bordered;
    return std::move(*this);
  }
  Editor&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  Editor&& readonly(bool readonly) && {
    m_readonly = readonly;
    return std::move(*this);
  }
  Editor&& role(InputRole role) && {
    m_role = role;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }

  // The `Input`: mono font family and size from the theme, line height 1.5,
  // no focus border, the options copied, the editor's own style last.
  Input render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Entity<InputBaseState<EditorMode>> m_state;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::Length> m_height;
  std::optional<fendrel::SharedString> m_aria_label;
  std::shared_ptr<const ContextMenuBuilder> m_context_menu;
  std::shared_ptr<const PasteHook> m_on_paste;
  InputRole m_role;
  bool m_framed = true;
  bool m_bordered = true;
  bool m_disabled = false;
  bool m_readonly = false;
};

}  // namespace fendrel_component::input
