// The small floating label that explains a control: a text (or a rich-text
// view, or an element of the caller's) and, after it, the key binding of
// the action the control triggers. It draws only its bubble; where and when
// it shows belongs to whoever shows the view: the framework's per-element
// tooltip slot, or the window's managed tooltip overlay.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "fendrel/action/action.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel/view/any_view.h"
#include "fendrel_component/kbd.h"
#include "fendrel_component/text/compat.h"

namespace fendrel_component::tooltip {

// The widest a text tooltip's content grows before it wraps.
inline constexpr float k_tooltip_max_text_width = 320.0f;

using TooltipElementBuilder = std::function<fendrel::AnyElement(fendrel::Window&, fendrel::App&)>;

// What the bubble shows: a plain text, a rich-text view (cloned at every
// render), or an element built anew at every render. Plain value; copies
// share the builder.
class TooltipContext {
 public:
  explicit TooltipContext(fendrel::SharedString text) : m_value(std::move(text)) {}
  explicit TooltipContext(text::compat::TextView view) : m_value(std::make_shared<const text::compat::TextView>(std::move(view))) {}
  explicit TooltipContext(TooltipElementBuilder builder)
      : m_value(std::make_shared<const TooltipElementBuilder>(std::move(builder))) {}

  const fendrel::SharedString* text() const { return std::get_if<fendrel::SharedString>(&m_value); }
  const text::compat::TextView* rich_text() const {
    const auto* boxed = std::get_if<std::shared_ptr<const text::compat::TextView>>(&m_value);
    return boxed ? boxed->get() : nullptr;
  }
  const TooltipElementBuilder* builder() const {
    const auto* boxed = std::get_if<std::shared_ptr<const TooltipElementBuilder>>(&m_value);
    return boxed ? boxed->get() : nullptr;
  }

 private:
  std::variant<fendrel::SharedString, std::shared_ptr<const text::compat::TextView>,
               std::shared_ptr<const TooltipElementBuilder>>
      m_value;
};

// The action whose binding the tooltip names, and the key context (as text)
// to look it up in. Plain value; copies share the action.
struct TooltipActionBinding {
  std::shared_ptr<const fendrel::Action> action;
  std::optional<fendrel::SharedString> context;
};

// A component built with its setters; `build` moves it into a view entity,
// which owns it from then on. Keeps no state between frames: every render
// derives the binding and the elements from the fields.
// Threading: main-thread-only.
class Tooltip : public fendrel::Styled<Tooltip> {
 public:
  explicit Tooltip(fendrel::SharedString text) : m_content(std::move(text)) {}
  explicit Tooltip(std::string_view text) : m_content(fendrel::SharedString(text)) {}
  explicit Tooltip(const char* text) : m_content(fendrel::SharedString(std::string_view(text))) {}
  explicit Tooltip(TooltipContext content) : m_content(std::move(content)) {}

  Tooltip(Tooltip&&) noexcept = default;
  Tooltip& operator=(Tooltip&&) noexcept = default;

  // A rich-text view in place of the content.
  static Tooltip rich_text(text::compat::TextView view) { return Tooltip(TooltipContext(std::move(view))); }
  // An element made by `builder` at every render in place of the content;
  // it is not held to the text width.
  static Tooltip element(TooltipElementBuilder builder) { return Tooltip(TooltipContext(std::move(builder))); }

  // The binding of `action` within `context`, looked up at every render.
  Tooltip&& action(const fendrel::Action& action, std::optional<fendrel::SharedString> context = std::nullopt) && {
    m_action = TooltipActionBinding{std::shared_ptr<const fendrel::Action>(action.boxed_clone()), std::move(context)};
    return std::move(*this);
  }
  // The same with an action already shared.
  Tooltip&& action(std::shared_ptr<const fendrel::Action> action, std::optional<fendrel::SharedString> context) && {
    if (action)
      m_action = TooltipActionBinding{std::move(action), std::move(context)};
    return std::move(*this);
  }
  // A binding to show as it is; it wins over the action's.
  Tooltip&& key_binding(std::optional<kbd::Kbd> binding) && {
    m_key_binding = std::move(binding);
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  const TooltipContext& content() const { return m_content; }

  // A new entity holding the tooltip, as a view. The window is not used.
  fendrel::AnyView build(fendrel::Window& window, fendrel::App& app) &&;

  // The wrapper around the bubble, as the view draws it every frame.
  fendrel::Div render(fendrel::Window& window, fendrel::Context<Tooltip>& cx);

  // The binding shown now: the given one, else the action's in its
  // context, else none.
  std::optional<kbd::Kbd> shown_binding(fendrel::Window& window, fendrel::App& app) const;

 private:
  fendrel::StyleRefinement m_style;
  TooltipContext m_content;
  std::optional<kbd::Kbd> m_key_binding;
  std::optional<TooltipActionBinding> m_action;
};

}  // namespace fendrel_component::tooltip
