// The block of a dialog's main content: a full-width column that takes the
// panel's spare height, with the theme's large corner radius, under the
// caller's style. The dialog makes one, with its horizontal padding and its
// gap, and hands it to its content builder.
#pragma once

#include "fendrel/element/any_element.h"
#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::dialog::content {

// A component: consumed by `render`. Threading: main-thread-only.
class DialogContent : public fendrel::Styled<DialogContent>, public fendrel::ParentElement<DialogContent> {
 public:
  DialogContent() = default;
  DialogContent(DialogContent&&) noexcept = default;
  DialogContent& operator=(DialogContent&&) noexcept = default;

  fendrel::StyleRefinement& style() { return m_style; }
  const fendrel::StyleRefinement& style() const { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  fendrel::ChildList m_children;
};

}  // namespace fendrel_component::dialog::content
