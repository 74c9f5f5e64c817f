// The themed check box: a small square that fades a check mark in and out,
// with an optional label and extra children in a column to its right. It
// keeps no state of its own: the caller passes `checked` every frame and a
// click hands the wanted value to `on_change`. It dresses the base library's
// check box and indicator in the theme's colours and sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/svg.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/role.h"
#include "fendrel_component/styled/size.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/tooltip/managed.h"

namespace fendrel_component::checkbox {

using styled::ComponentSize;

// The lengths of one size, in rems: the box's edge, the mark's edge and the
// text size (none: the inherited size, for `Custom`). Plain value.
struct CheckboxMetrics {
  float indicator = 1.0f;
  float mark = 0.75f;
  std::optional<float> text;
};
CheckboxMetrics checkbox_metrics(ComponentSize size);

// Custom colours, replacing all three theme colours together. Plain value.
struct CheckboxColors {
  fendrel::Hsla border;
  fendrel::Hsla fill;
  fendrel::Hsla check;
};

// The corner radius of the box: the theme radius, at most 4 pixels.
fendrel::Pixels checkbox_radius(fendrel::Pixels theme_radius);

// The check mark inside a box of `size`: its opacity follows a spring kept
// under (`id`, "mark") toward 1 when checked and 0 when not, so it fades in
// over a few frames; at 0 it has no path and draws nothing. In `check` (else
// "primary.foreground"), at half alpha when disabled.
fendrel::Svg checkbox_check_icon(const fendrel::ElementId& id, ComponentSize size, bool checked, bool disabled,
                                 std::optional<fendrel::Hsla> check, fendrel::Window& window, fendrel::App& app);

using ChangeHandler = std::function<void(const bool& checked, fendrel::Window&, fendrel::App&)>;

// A component. Threading: main-thread-only; lives for one frame.
class Checkbox : public fendrel::Styled<Checkbox>, public fendrel::ParentElement<Checkbox> {
 public:
  explicit Checkbox(fendrel::ElementId id) : m_id(std::move(id)) {}
  explicit Checkbox(const char* name) : Checkbox(fendrel::ElementId::name(fendrel::SharedString(name))) {}
  Checkbox(fendrel::SharedString name, std::uint64_t index)
      : Checkbox(fendrel::ElementId::named_integer(std::move(name), index)) {}
  Checkbox(Checkbox&&) noexcept = default;
  Checkbox& operator=(Checkbox&&) noexcept = default;

  Checkbox&& label(text::compat::Text label) && { return set(m_label, std::optional(std::move(label))); }
  Checkbox&& accessibility_label(fendrel::SharedString label) && {
    return set(m_accessibility_label, std::optional(std::move(label)));
  }
  // Called with the opposite of `checked` on a click; replaces an earlier
  // handler.
  Checkbox&& on_change(ChangeHandler handler) && {
    return set(m_on_change, std::make_shared<const ChangeHandler>(std::move(handler)));
  }
  Checkbox&& tooltip(tooltip::ComponentTooltip tooltip) && { return set(m_tooltip, std::move(tooltip)); }
  Checkbox&& with_size(ComponentSize size) && { return set(m_size, size); }
  Checkbox&& colors(CheckboxColors colors) && { return set(m_colors, std::optional(colors)); }
  Checkbox&& tab_index(std::int32_t index) && { return set(m_tab_index, std::optional(index)); }
  Checkbox&& checked(bool checked) && { return set(m_checked, checked); }
  Checkbox&& disabled(bool disabled) && { return set(m_disabled, disabled); }
  Checkbox&& tab_stop(bool tab_stop) && { return set(m_tab_stop, tab_stop); }
  Checkbox&& focus_ring(bool focus_ring) && { return set(m_focus_ring, focus_ring); }
  Checkbox&& role(fendrel_base::RoleSetting role) && { return set(m_role, std::optional(role)); }

  const fendrel::ElementId& id() const { return m_id; }
  const tooltip::ComponentTooltip& tooltip() const { return m_tooltip; }

  fendrel::StyleRefinement& style() { return m_style; }
  // Children go under the label, in the column.
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  template <class T, class V>
  Checkbox&& set(T& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  fendrel::ElementId m_id;
  fendrel::StyleRefinement m_style;
  std::optional<text::compat::Text> m_label;
  std::optional<fendrel::SharedString> m_accessibility_label;
  fendrel::ChildList m_children;
  std::shared_ptr<const ChangeHandler> m_on_change;
  tooltip::ComponentTooltip m_tooltip;
  ComponentSize m_size = ComponentSize::Medium;
  std::optional<CheckboxColors> m_colors;
  std::optional<std::int32_t> m_tab_index;
  bool m_checked = false;
  bool m_disabled = false;
  bool m_tab_stop = true;
  bool m_focus_ring = true;
  std::optional<fendrel_base::RoleSetting> m_role;
};

inline Checkbox checkbox(fendrel::ElementId id) { return Checkbox(std::move(id)); }

}  // namespace fendrel_component::checkbox
