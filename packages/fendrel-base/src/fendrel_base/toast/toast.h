// The container of one toast's content: a box that assistive technology
// announces as an alert, holding what its owner puts in it and styled by
// its owner.
#pragma once

#include <utility>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel_base::toast {

// A component: built by its owner every frame, consumed by its render.
// Threading: main-thread-only.
class Toast : public fendrel::Styled<Toast>, public fendrel::ParentElement<Toast> {
 public:
  Toast() = default;
  Toast(Toast&&) noexcept = default;
  Toast& operator=(Toast&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // The children in the order given, the owner's style refined last.
  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
};

inline Toast toast() { return Toast(); }

}  // namespace fendrel_base::toast
