// The kit's on/off switch, in two looks: the compact control (a rounded
// track with a pill thumb that stretches while pressed, in five sizes) and
// the standard control (a 28 × 16 bordered track with a round thumb). It
// keeps no value: the caller passes `checked` every frame and a click, or
// Space or Enter while it holds the focus, hands the opposite value to
// `on_toggle`. The thumb follows the value on the kit's spring, keyed by the
// switch's id, so a switch seen for the first time does not move.
//
// Also the kit's size scale and forced interaction looks, which the
// segmented control shares.
//
// Threading: main-thread-only; a switch lives for one frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace tavrolith_components {

// The kit's size scale. Plain value; any other byte counts as `Small`.
enum class ControlSize : std::uint8_t { XSmall = 0, Small = 1, Medium = 2, Large = 3, XLarge = 4 };

// A forced interaction look. Plain value; any other byte counts as `Idle`.
enum class ControlState : std::uint8_t { Idle = 0, Hovered = 1, Pressed = 2, Focused = 3, Disabled = 4 };

// The control height of a size: 16, 20, 24, 28 or 36 pixels.
float control_height(ControlSize size);

}  // namespace tavrolith_components

namespace tavrolith_components::switch_ {

// The compact control's lengths for one size, in pixels. Plain value.
struct CompactMetrics {
  float track_width = 0;
  float track_height = 0;
  float thumb_width = 0;
  float thumb_height = 0;
  float inset = 0;

  friend bool operator==(const CompactMetrics&, const CompactMetrics&) = default;
};
CompactMetrics compact_metrics(ControlSize size);

// Where the thumb sits at rest inside its track, in pixels. Plain value.
struct ThumbPlace {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  float radius = 0;

  friend bool operator==(const ThumbPlace&, const ThumbPlace&) = default;
};
// The thumb of the compact control of `size` (or of the standard control)
// in `state`, on or off; `left` is the spring's target.
ThumbPlace thumb_place(bool standard, ControlSize size, ControlState state, bool checked);

using ToggleHandler = std::function<void(bool, fendrel::Window&, fendrel::App&)>;

// A component. Threading: main-thread-only; lives for one frame.
class Switch {
 public:
  Switch(fendrel::ElementId id, bool checked) : m_id(std::move(id)), m_checked(checked) {}
  Switch(Switch&&) noexcept = default;
  Switch& operator=(Switch&&) noexcept = default;

  Switch&& label(fendrel::SharedString text) && { return set(m_label, std::optional(std::move(text))); }
  Switch&& description(fendrel::SharedString text) && { return set(m_description, std::optional(std::move(text))); }
  // The label stays the accessible name but is not drawn.
  Switch&& hide_label() && { return set(m_label_hidden, true); }
  Switch&& size(ControlSize size) && { return set(m_size, size); }
  Switch&& state(ControlState state) && { return set(m_state, state); }
  Switch&& standard() && { return set(m_standard, true); }
  // Called with the opposite of `checked`; replaces an earlier handler.
  Switch&& on_toggle(ToggleHandler handler) && {
    return set(m_on_toggle, std::make_shared<const ToggleHandler>(std::move(handler)));
  }

  const fendrel::ElementId& id() const { return m_id; }

  // The switch's element tree under the active kit.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  template <class T, class V>
  Switch&& set(T& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  std::shared_ptr<const ToggleHandler> m_on_toggle;
  std::optional<fendrel::SharedString> m_label;
  std::optional<fendrel::SharedString> m_description;
  fendrel::ElementId m_id;
  ControlSize m_size = ControlSize::Small;
  ControlState m_state = ControlState::Idle;
  bool m_checked = false;
  bool m_label_hidden = false;
  bool m_standard = false;
};

}  // namespace tavrolith_components::switch_
