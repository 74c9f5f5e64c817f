// The unstyled progress indicator: a stateful div announced as a progress
// indicator on a fixed scale of 0 to 100, showing only what the caller puts
// into it.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/element_id.h"

namespace fendrel_base::progress {

// Threading: main-thread-only; lives for one frame and is consumed by its
// render.
class Progress : public fendrel::Styled<Progress>, public fendrel::ParentElement<Progress> {
 public:
  explicit Progress(fendrel::ElementId id) : m_base(fendrel::div().id(std::move(id))) {}
  Progress(Progress&&) noexcept = default;
  Progress& operator=(Progress&&) noexcept = default;

  // Announced as given: neither clamped nor rounded.
  Progress&& value(float value) && {
    m_value = value;
    return std::move(*this);
  }
  // No value is announced while set.
  Progress&& indeterminate(bool indeterminate) && {
    m_indeterminate = indeterminate;
    return std::move(*this);
  }
  Progress&& accessibility_label(fendrel::SharedString label) && {
    m_accessibility_label = std::move(label);
    return std::move(*this);
  }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

 private:
  fendrel::Stateful<fendrel::Div> m_base;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SharedString> m_accessibility_label;
  fendrel::ChildList m_children;
  float m_value = 0;
  bool m_indeterminate = false;
};

inline Progress progress(fendrel::ElementId id) { return Progress(std::move(id)); }

}  // namespace fendrel_base::progress
