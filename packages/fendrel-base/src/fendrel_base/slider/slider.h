// The headless slider: one state entity, `SliderState`, and four components
// the caller composes and styles (root, track, indicator, thumbs). It picks
// one value, or a span of two, between a minimum and a maximum by pointer
// presses and drags along a horizontal or vertical track, and offers
// assistive technology increment and decrement actions. The components draw
// nothing: the caller places the thumbs from `thumb_start` and `thumb_end`.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/layout/axis.h"

namespace fendrel_base::slider {

using fendrel::layout::Axis;

// One value (start and end are the value) or a span. Plain value.
class SliderAmount {
 public:
  constexpr SliderAmount(float value = 0) : m_start(value), m_end(value) {}  // NOLINT(google-explicit-constructor)
  static constexpr SliderAmount single(float value) { return SliderAmount(value); }
  static constexpr SliderAmount span(float start, float end) { return SliderAmount(start, end); }

  constexpr bool is_span() const { return m_span; }
  constexpr float start() const { return m_start; }
  constexpr float end() const { return m_end; }

  friend constexpr bool operator==(const SliderAmount&, const SliderAmount&) = default;

 private:
  friend class SliderState;
  constexpr SliderAmount(float start, float end) : m_start(start), m_end(end), m_span(true) {}

  float m_start;
  float m_end;
  bool m_span = false;
};

enum class ValueScale : unsigned char { Linear, Logarithmic };

// Emitted on pointer input only: `Changed` after every pointer update,
// `Released` on the release that ends an interaction with at least one.
struct SliderEvent {
  enum class Kind : unsigned char { Changed, Released };
  Kind kind;
  SliderAmount amount;
};

// Threading: main-thread-only, an entity's state.
class SliderState {
 public:
  SliderState() = default;

  // Builders, for the entity's initial state.
  SliderState min(float min) &&;
  // Under `Logarithmic`, fatal unless `max` is above `min` and `min` above 0.
  SliderState max(float max) &&;
  SliderState step(float step) &&;
  // Set it before `max`, whose check depends on it.
  SliderState scale(ValueScale scale) &&;
  SliderState default_amount(SliderAmount amount) &&;

  // Stores `amount` unclamped, moves the thumbs and notifies observers; no
  // event.
  void set_amount(SliderAmount amount, fendrel::Context<SliderState>& cx);
  // Recomputes the thumb fractions from the amount.
  void update_thumb_pos();
  // One pointer position (window space) for the start or the end thumb.
  void update_value_by_position(Axis axis, bool start, fendrel::Point<fendrel::Pixels> position,
                                fendrel::Context<SliderState>& cx);
  // The release that ends a pointer interaction.
  void release(fendrel::Context<SliderState>& cx);
  // The assistive technology's step up or down from the end value.
  void increment(fendrel::Context<SliderState>& cx);
  void decrement(fendrel::Context<SliderState>& cx);
  // The assistive technology's value for the end: within the range, on the
  // step, never before a span's start; a value that is no number is
  // refused.
  void set_end(float value, fendrel::Context<SliderState>& cx);
  // The indicator's bounds at its last prepaint.
  void set_track_bounds(fendrel::Bounds<fendrel::Pixels> bounds) { m_track_bounds = bounds; }

  const SliderAmount& amount() const { return m_amount; }
  float min() const { return m_min; }
  float max() const { return m_max; }
  float step() const { return m_step; }
  ValueScale scale() const { return m_scale; }
  float thumb_start() const { return m_thumb_start; }
  float thumb_end() const { return m_thumb_end; }
  const fendrel::Bounds<fendrel::Pixels>& track_bounds() const { return m_track_bounds; }
  bool pointer_changed() const { return m_pointer_changed; }

 private:
  float fraction_of(float value) const;
  float value_at(float fraction) const;
  void check_range() const;
  void step_end(float delta, fendrel::Context<SliderState>& cx);
  void place_end(float end, fendrel::Context<SliderState>& cx);

  SliderAmount m_amount;
  float m_min = 0;
  float m_max = 100;
  float m_step = 1;
  ValueScale m_scale = ValueScale::Linear;
  float m_thumb_start = 0;
  float m_thumb_end = 0;
  fendrel::Bounds<fendrel::Pixels> m_track_bounds{};
  bool m_pointer_changed = false;
};

// Drag payloads: which slider, and which of its thumbs, a drag belongs to.
// A payload also serves as the drag's view, which shows nothing.
struct DragSlider {
  fendrel::EntityId slider;
  fendrel::Empty render(fendrel::Window&, fendrel::Context<DragSlider>&) { return {}; }
};
struct DragThumb {
  fendrel::EntityId slider;
  bool start = false;
  fendrel::Empty render(fendrel::Window&, fendrel::Context<DragThumb>&) { return {}; }
};

// The components. Each wraps a div that takes the caller's styles and
// children; give the root, track and thumbs the same axis and disabled
// setting. Threading: main-thread-only; each lives for one frame.
template <class Derived>
class SliderPart : public fendrel::Styled<Derived>, public fendrel::ParentElement<Derived> {
 public:
  fendrel::StyleRefinement& style() { return m_base.style(); }
  void push_child(fendrel::AnyElement child) { m_base.push_child(std::move(child)); }

 protected:
  explicit SliderPart(fendrel::Entity<SliderState> state) : m_state(std::move(state)) {}

  fendrel::Entity<SliderState> m_state;
  fendrel::Div m_base;
};

// The parts that move along the slider's axis and that a disabled slider
// leaves inert: the root, the track and the thumbs.
template <class Derived>
class SliderAxisPart : public SliderPart<Derived> {
 public:
  Derived&& axis(Axis axis) && {
    m_axis = axis;
    return std::move(static_cast<Derived&>(*this));
  }
  Derived&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(static_cast<Derived&>(*this));
  }

 protected:
  using SliderPart<Derived>::SliderPart;

  Axis m_axis = Axis::Horizontal;
  bool m_disabled = false;
};

// The root: the element id, the accessibility node, and the release that
// ends an interaction anywhere in the window.
class Slider : public SliderAxisPart<Slider> {
 public:
  explicit Slider(fendrel::Entity<SliderState> state) : SliderAxisPart(std::move(state)) {}
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;
};

// The pressable bar; for a single value it can be dragged too.
class SliderTrack : public SliderAxisPart<SliderTrack> {
 public:
  explicit SliderTrack(fendrel::Entity<SliderState> state) : SliderAxisPart(std::move(state)) {}
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;
};

// The element whose bounds define the value scale: lay it out over the
// track's whole usable length.
class SliderIndicator : public SliderPart<SliderIndicator> {
 public:
  explicit SliderIndicator(fendrel::Entity<SliderState> state) : SliderPart(std::move(state)) {}
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;
};

// One moving end: `start` for the start thumb of a span, else the end thumb
// (the only thumb of a single value).
class SliderThumb : public SliderAxisPart<SliderThumb> {
 public:
  SliderThumb(fendrel::Entity<SliderState> state, bool start) : SliderAxisPart(std::move(state)), m_start(start) {}
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  bool m_start;
};

}  // namespace fendrel_base::slider
