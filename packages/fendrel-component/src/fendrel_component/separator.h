// Separators: a one-pixel rule across or down its container, solid or
// dashed, in the theme's border colour or the caller's, optionally with a
// short label over its middle on the theme's background.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel/scene/path.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::separator {

enum class SeparatorAxis : std::uint8_t { Vertical = 0, Horizontal = 1 };

// The dash pattern of a dashed rule, in pixels.
inline constexpr float k_separator_dash = 4;
inline constexpr float k_separator_gap = 2;

// The one stroked segment of a dashed rule over `bounds`, along the
// half-pixel line so that a 1 px stroke covers whole pixels.
base::Result<fendrel::Path<fendrel::Pixels>> separator_dashed_path(SeparatorAxis axis, fendrel::Bounds<fendrel::Pixels> bounds);

// The rule component. Plain value, consumed by `render`. The styling
// setters refine the container, laid over its own flex settings so that
// the caller's win.
class Separator : public fendrel::Styled<Separator> {
 public:
  static Separator vertical() { return Separator(SeparatorAxis::Vertical); }
  static Separator horizontal() { return Separator(SeparatorAxis::Horizontal); }

  Separator&& label(fendrel::SharedString text) && {
    m_label = std::move(text);
    return std::move(*this);
  }
  Separator&& color(fendrel::Hsla color) && {
    m_color = color;
    return std::move(*this);
  }
  Separator&& dashed(bool dashed) && {
    m_dashed = dashed;
    return std::move(*this);
  }

  SeparatorAxis axis() const { return m_axis; }
  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  explicit Separator(SeparatorAxis axis) : m_axis(axis) {}

  fendrel::Div m_base = fendrel::div();
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SharedString> m_label;
  std::optional<fendrel::Hsla> m_color;
  SeparatorAxis m_axis;
  bool m_dashed = false;
};

}  // namespace fendrel_component::separator
