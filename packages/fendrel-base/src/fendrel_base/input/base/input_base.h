// The frame that a host element draws around an input: a stateful
// container with its own style, a focused and a disabled style laid over
// it, its children (the input itself, and around it whatever the host adds)
// and an accessibility role. Built anew on every render of the host and
// consumed by its own render.
#pragma once

#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/style/styled.h"
#include "fendrel_base/role.h"

namespace fendrel_base::input {

// The styles laid over the frame's own while it is focused and while it is
// disabled; the disabled one wins where both set a property. Plain value.
struct InputStyles {
  fendrel::StyleRefinement focused;
  fendrel::StyleRefinement disabled;
};

// Threading: main-thread-only; lives for one frame.
class InputBase : public fendrel::Styled<InputBase>, public fendrel::ParentElement<InputBase> {
 public:
  // `base` carries the element id (and whatever the host adds to it: focus
  // tracking, listeners, accessibility values).
  explicit InputBase(fendrel::Stateful<fendrel::Div> base) : m_base(std::move(base)) {}
  InputBase(InputBase&&) noexcept = default;
  InputBase& operator=(InputBase&&) noexcept = default;

  InputBase&& focused(bool focused) && {
    m_focused = focused;
    return std::move(*this);
  }
  InputBase&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  // The frame's own role is a text input's.
  InputBase&& role(RoleSetting role) && {
    m_role = role;
    return std::move(*this);
  }
  // `f(InputStyles) -> InputStyles` replaces the record.
  template <class F>
  InputBase&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(*this);
  }

  // The frame's listener of action A on its way down (see
  // `InteractiveElement::capture_action`): the frame sits around the input,
  // so it runs before the input's own handler.
  template <class A, class F>
  InputBase&& capture_action(F&& f) && {
    fendrel::Stateful<fendrel::Div> listened(std::move(m_base).template capture_action<A>(std::forward<F>(f)));
    m_base = std::move(listened);
    return std::move(*this);
  }

  // For the builder mixins.
  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // The container: its role set, the children appended after its own, and
  // the frame's style, then the focused one, then the disabled one, merged
  // over its style.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Stateful<fendrel::Div> m_base;
  fendrel::StyleRefinement m_style;
  InputStyles m_styles;
  fendrel::ChildList m_children;
  RoleSetting m_role = RoleSetting::control();
  bool m_focused = false;
  bool m_disabled = false;
};

}  // namespace fendrel_base::input
