// The progress ring: a faint full track and, over it, an arc from twelve
// o'clock running clockwise in proportion to a value from 0 to 100, which
// glides to a new value instead of jumping. The loading form shows an arc
// that chases itself around the ring. Built on the base library's progress
// element, which carries the progress role and the accessible value.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/element/child_list.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/styled/size.h"

namespace fendrel_component::progress {

using styled::ComponentSize;

// The ring within a canvas of `bounds`: the stroke is 15 % of the width but
// at most 5 pixels; the outer radius is half the smaller side and the inner
// one the outer less the stroke (never below 0). Plain value.
struct RingGeometry {
  float stroke = 0;
  float inner_radius = 0;
  float outer_radius = 0;
};
RingGeometry ring_geometry(fendrel::Bounds<fendrel::Pixels> bounds);

// The loading arc at progress t of its second, as values 0 to 100: the head
// runs once around, easing in and out; the tail waits at twelve o'clock for
// half a second, then runs twice as fast and meets the head at the end.
struct ArcValues {
  float start = 0;
  float end = 0;
};
ArcValues loading_arc(float t);

// The value a ring shows and announces: clamped to 0 … 100, NaN as 0.
float ring_value(float value);

// A component. Threading: main-thread-only; lives for one frame.
class ProgressCircle : public fendrel::Styled<ProgressCircle>, public fendrel::ParentElement<ProgressCircle> {
 public:
  // Value 0, not loading, the theme's colour, `Medium` (1 rem).
  explicit ProgressCircle(fendrel::ElementId id) : m_id(std::move(id)) {}
  ProgressCircle(ProgressCircle&&) noexcept = default;
  ProgressCircle& operator=(ProgressCircle&&) noexcept = default;

  ProgressCircle&& value(float value) && {
    m_value = value;
    return std::move(*this);
  }
  // The indeterminate form: the ring animates and no value is announced.
  ProgressCircle&& loading(bool loading) && {
    m_loading = loading;
    return std::move(*this);
  }
  // The arc's colour; without one the theme's "progress.bar.background".
  ProgressCircle&& color(fendrel::Hsla color) && {
    m_color = color;
    return std::move(*this);
  }
  ProgressCircle&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  ProgressCircle&& label(fendrel::SharedString label) && {
    m_label = std::move(label);
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  // Children come before the ring (a figure in the middle, say).
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

  // The ring canvas, filling its parent: the track in `color` at a fifth of
  // its alpha, then the arc from `start` to `end` (values 0 to 100) when
  // `end` is above 0.
  static fendrel::AnyElement render_circle(fendrel::Hsla color, float start, float end);

 private:
  fendrel::ElementId m_id;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SharedString> m_label;
  fendrel::ChildList m_children;
  float m_value = 0;
  bool m_loading = false;
  std::optional<fendrel::Hsla> m_color;
  ComponentSize m_size = ComponentSize::Medium;
};

inline ProgressCircle progress_circle(fendrel::ElementId id) { return ProgressCircle(std::move(id)); }

}  // namespace fendrel_component::progress
