// The select caret: the small downward chevron that marks a control as
// opening a list of choices, drawn at the control's size but never larger
// than a medium icon.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/styled/size.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::select {

using styled::ComponentSize;

// The icon size of a caret on a control of `size`: `XSmall` and `Small`
// keep theirs, every other size (`Custom` among them) gives `Medium`.
ComponentSize caret_icon_size(ComponentSize size);

// A component. Threading: main-thread-only; lives for one frame.
class Caret {
 public:
  // A medium caret in the inherited text colour.
  Caret() = default;

  // The chevron's colour; without one the icon's inherited colour.
  Caret&& color(fendrel::Hsla color) && {
    m_color = color;
    return std::move(*this);
  }
  // The size of the control that shows the caret.
  Caret&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }

  const std::optional<fendrel::Hsla>& caret_color() const { return m_color; }
  ComponentSize size() const { return m_size; }

  // The `ChevronDown` icon at `caret_icon_size`.
  icon::Icon render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::optional<fendrel::Hsla> m_color;
  ComponentSize m_size = ComponentSize::Medium;
};

inline Caret caret() { return Caret(); }

}  // namespace fendrel_component::select
