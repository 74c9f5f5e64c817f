// A dialog's heading: the base library's title container ("dialog-title")
// in the heading's type, 600 weight at 1 rem with a line height of 1.25
// times the text size, under the caller's style.
#pragma once

#include "fendrel/element/any_element.h"
#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel_base/dialog/dialog.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::dialog::title {

// A component: consumed by `render`. Threading: main-thread-only.
class DialogTitle : public fendrel::Styled<DialogTitle>, public fendrel::ParentElement<DialogTitle> {
 public:
  DialogTitle() = default;
  DialogTitle(DialogTitle&&) noexcept = default;
  DialogTitle& operator=(DialogTitle&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  // The caller's style wins over the heading's type; the children follow
  // any the base element holds.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel_base::dialog::DialogTitle m_base;
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
};

}  // namespace fendrel_component::dialog::title
