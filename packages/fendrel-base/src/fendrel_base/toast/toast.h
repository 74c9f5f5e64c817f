// The container of one toast's content: a box that assistive technology
// announces as an alert, holding what its owner puts in it and styled by
// its owner. An element is announced only when it has an id, so the toast
// has one: "toast" unless its owner names it. Inside a stack every toast
// sits under its own keyed wrapper, which keeps the default unique; toasts
// drawn side by side outside a stack each need an id of their own.
#pragma once

#include <utility>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"

namespace fendrel_base::toast {

// A component: built by its owner every frame, consumed by its render.
// Threading: main-thread-only.
class Toast : public fendrel::Styled<Toast>, public fendrel::ParentElement<Toast> {
 public:
  Toast() = default;
  Toast(Toast&&) noexcept = default;
  Toast& operator=(Toast&&) noexcept = default;

  Toast&& id(fendrel::ElementId id) && {
    m_id = std::move(id);
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // The children in the order given, the owner's style refined last.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::ElementId m_id = fendrel::ElementId::name(fendrel::SharedString::from_static("toast"));
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
};

inline Toast toast() { return Toast(); }

}  // namespace fendrel_base::toast
