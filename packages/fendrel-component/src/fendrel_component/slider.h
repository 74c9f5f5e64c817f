// The themed slider: a rounded bar in the theme's slider colours with a
// filled part between the range's ends, one or two round thumbs, and around
// each thumb a ring that grows and fades in while the thumb is hovered or
// pressed. The value, range and step live in the caller's base-library
// `SliderState` entity; every press and drag that changes them is handled
// by the base slider's parts that this component dresses. An enabled
// slider is a tab stop whose arrow keys step the value.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel_base/slider/slider.h"

namespace fendrel_component::slider {

using fendrel_base::slider::Axis;
using fendrel_base::slider::SliderState;

// A thumb's hover and press flags, kept in the window per thumb. Threading:
// main-thread-only, an entity's state.
struct ThumbInteraction {
  bool hovered = false;
  bool pressed = false;

  // Each notifies only when the flag really changes, so a pointer moving
  // over a thumb asks for no frames.
  void set_hovered(bool hovered, fendrel::Context<ThumbInteraction>& cx);
  void set_pressed(bool pressed, fendrel::Context<ThumbInteraction>& cx);
};

// One thumb's ring this frame. Plain value.
struct ThumbRing {
  fendrel::Entity<ThumbInteraction> interaction;
  // "ring" with alpha 0.5 × the ring's progress.
  fendrel::Hsla color;
  // 3 pixels × the progress.
  float width = 0;

  // The ring of the start thumb (`start`) or the end thumb of the slider
  // over `state`: its interaction kept under ("slider-thumb-ring", state,
  // "start" or "end"), its progress a spring toward 1 while hovered or
  // pressed and toward 0 otherwise.
  static ThumbRing for_thumb(fendrel::EntityId state, bool start, fendrel::Hsla ring, fendrel::Window& window,
                             fendrel::App& app);
};

// The fill's insets along the axis, as fractions of the bar: from the
// start (left, or bottom when vertical) and from the end. Plain value.
struct FillSpan {
  float start = 0;
  float end = 0;
};
// From the start to the end thumb; with `inverted` and a single value, from
// the thumb to the far end. NaN fractions count as 0.
FillSpan fill_span(float start_fraction, float end_fraction, bool range, bool inverted);

// A component. The caller's style: its background is the bar's colour, its
// text colour the thumbs', its corner radii round the bar; the whole style
// also refines the root. Threading: main-thread-only; lives for one frame.
class Slider : public fendrel::Styled<Slider> {
 public:
  explicit Slider(fendrel::Entity<SliderState> state) : m_state(std::move(state)) {}
  Slider(Slider&&) noexcept = default;
  Slider& operator=(Slider&&) noexcept = default;

  Slider&& axis(Axis axis) && {
    m_axis = axis;
    return std::move(*this);
  }
  // Bare thumbs that take no drags; the bar and the fill still show.
  Slider&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  // For a single value: the fill runs from the thumb to the far end.
  Slider&& inverted_fill(bool inverted) && {
    m_inverted_fill = inverted;
    return std::move(*this);
  }

  // The name assistive technology announces for the slider.
  Slider&& accessibility_label(fendrel::SharedString label) && {
    m_accessibility_label = std::move(label);
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Entity<SliderState> m_state;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SharedString> m_accessibility_label;
  Axis m_axis = Axis::Horizontal;
  bool m_disabled = false;
  bool m_inverted_fill = false;
};

inline Slider slider(fendrel::Entity<SliderState> state) { return Slider(std::move(state)); }

}  // namespace fendrel_component::slider
