// The kit's row of mutually exclusive options: a rounded track of equal
// segments with a raised indicator that slides under the selected one on
// the kit's spring. It keeps no selection: the caller passes the index every
// frame and a click on a segment (or Space or Enter on a focused one) hands
// its index to `on_pick`. Every enabled segment is its own tab stop.
//
// Threading: main-thread-only; a control lives for one frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "tavrolith_components/switch_/switch.h"

namespace tavrolith_components::theme {
struct Kit;
}  // namespace tavrolith_components::theme

namespace tavrolith_components::segmented {

// How wide the control is. Plain value.
struct SegmentWidth {
  enum class Tag : std::uint32_t { Fixed = 0, Fill = 1, Fit = 2 };
  Tag tag = Tag::Fit;
  // The total width of `Fixed`, in pixels.
  float width = 0;

  static constexpr SegmentWidth fixed(float total) { return {Tag::Fixed, total}; }
  static constexpr SegmentWidth fill() { return {Tag::Fill, 0}; }
  static constexpr SegmentWidth fit() { return {Tag::Fit, 0}; }

  friend bool operator==(const SegmentWidth&, const SegmentWidth&) = default;
};

// A size's lengths, in pixels. Plain value.
struct SegmentMetrics {
  float pad = 0;
  float height = 0;
  float radius = 0;
  float inner_radius = 0;

  friend bool operator==(const SegmentMetrics&, const SegmentMetrics&) = default;
};
SegmentMetrics segment_metrics(ControlSize size);

// The width of each segment of a `Fixed` control of `total` pixels with
// `count` segments (none counts as one); never negative, 0 for a total that
// is not a finite number.
float fixed_segment_width(float total, std::size_t count);

using PickHandler = std::function<void(std::size_t, fendrel::Window&, fendrel::App&)>;

// A component. Threading: main-thread-only; lives for one frame.
class SegmentedControl {
 public:
  SegmentedControl(fendrel::ElementId id, std::vector<fendrel::SharedString> segments)
      : m_segments(std::move(segments)), m_id(std::move(id)) {}
  SegmentedControl(SegmentedControl&&) noexcept = default;
  SegmentedControl& operator=(SegmentedControl&&) noexcept = default;

  SegmentedControl&& selected(std::size_t index) && { return set(m_selected, std::optional(index)); }
  SegmentedControl&& states(std::vector<ControlState> states) && { return set(m_states, std::move(states)); }
  SegmentedControl&& width(SegmentWidth width) && { return set(m_width, width); }
  SegmentedControl&& label(fendrel::SharedString text) && { return set(m_label, std::optional(std::move(text))); }
  SegmentedControl&& base(fendrel::Hsla color) && { return set(m_base, std::optional(color)); }
  SegmentedControl&& size(ControlSize size) && { return set(m_size, size); }
  // Replaces an earlier handler.
  SegmentedControl&& on_pick(PickHandler handler) && {
    return set(m_on_pick, std::make_shared<const PickHandler>(std::move(handler)));
  }

  const fendrel::ElementId& id() const { return m_id; }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  template <class T, class V>
  SegmentedControl&& set(T& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  std::shared_ptr<const PickHandler> m_on_pick;
  std::vector<fendrel::SharedString> m_segments;
  std::vector<ControlState> m_states;
  std::optional<fendrel::SharedString> m_label;
  fendrel::ElementId m_id;
  std::optional<std::size_t> m_selected;
  std::optional<fendrel::Hsla> m_base;
  SegmentWidth m_width;
  ControlSize m_size = ControlSize::Large;
};

}  // namespace tavrolith_components::segmented
