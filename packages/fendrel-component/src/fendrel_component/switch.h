// The themed on/off switch: a rounded track whose thumb slides on a spring,
// with an optional label on either side. It keeps no state of its own: the
// caller passes `checked` every frame and a click (or Space and Enter while
// it has focus) hands the wanted value to `on_change`. It dresses the base
// library's switch, track and thumb.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/styled/size.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/tooltip/managed.h"

namespace fendrel_component::switch_ {

using styled::ComponentSize;

enum class Side : std::uint8_t { Left = 0, Right = 1 };

// The lengths of the regular and the small switch, in pixels but for the
// label's text size in rems. Plain value.
struct SwitchMetrics {
  float track_width = 36;
  float track_height = 20;
  float thumb = 16;
  float travel = 16;
  float label_text = 1.0f;
};
// `XSmall` and `Small` give the small switch, the others the regular one.
SwitchMetrics switch_metrics(ComponentSize size);

// The radius of track and thumb: the theme radius below 4 pixels, else the
// track's height, which makes both round.
fendrel::Pixels switch_radius(fendrel::Pixels theme_radius, float track_height);

using ChangeHandler = std::function<void(const bool& checked, fendrel::Window&, fendrel::App&)>;

// A component. Threading: main-thread-only; lives for one frame.
class Switch : public fendrel::Styled<Switch> {
 public:
  explicit Switch(fendrel::ElementId id) : m_id(std::move(id)) {}
  explicit Switch(const char* name) : Switch(fendrel::ElementId::name(fendrel::SharedString(name))) {}
  Switch(Switch&&) noexcept = default;
  Switch& operator=(Switch&&) noexcept = default;

  Switch&& label(text::compat::Text label) && { return set(m_label, std::optional(std::move(label))); }
  Switch&& accessibility_label(fendrel::SharedString label) && {
    return set(m_accessibility_label, std::optional(std::move(label)));
  }
  // Called with the opposite of `checked`; replaces an earlier handler.
  Switch&& on_change(ChangeHandler handler) && {
    return set(m_on_change, std::make_shared<const ChangeHandler>(std::move(handler)));
  }
  Switch&& tooltip(tooltip::ComponentTooltip tooltip) && { return set(m_tooltip, std::move(tooltip)); }
  Switch&& with_size(ComponentSize size) && { return set(m_size, size); }
  // The track's colour when on, in place of "primary.background".
  Switch&& color(fendrel::Hsla color) && { return set(m_color, std::optional(color)); }
  Switch&& tab_index(std::int32_t index) && { return set(m_tab_index, std::optional(index)); }
  Switch&& checked(bool checked) && { return set(m_checked, checked); }
  Switch&& disabled(bool disabled) && { return set(m_disabled, disabled); }
  Switch&& label_side(Side side) && { return set(m_label_side, side); }
  Switch&& tab_stop(bool tab_stop) && { return set(m_tab_stop, tab_stop); }
  Switch&& focus_ring(bool focus_ring) && { return set(m_focus_ring, focus_ring); }

  const fendrel::ElementId& id() const { return m_id; }
  const tooltip::ComponentTooltip& tooltip() const { return m_tooltip; }
  fendrel::StyleRefinement& style() { return m_style; }

  // The outer container, holding the base switch.
  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  template <class T, class V>
  Switch&& set(T& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  fendrel::ElementId m_id;
  fendrel::StyleRefinement m_style;
  std::optional<text::compat::Text> m_label;
  std::optional<fendrel::SharedString> m_accessibility_label;
  std::shared_ptr<const ChangeHandler> m_on_change;
  tooltip::ComponentTooltip m_tooltip;
  ComponentSize m_size = ComponentSize::Medium;
  std::optional<fendrel::Hsla> m_color;
  std::optional<std::int32_t> m_tab_index;
  bool m_checked = false;
  bool m_disabled = false;
  Side m_label_side = Side::Right;
  bool m_tab_stop = true;
  bool m_focus_ring = true;
};

inline Switch switch_(fendrel::ElementId id) { return Switch(std::move(id)); }

}  // namespace fendrel_component::switch_
