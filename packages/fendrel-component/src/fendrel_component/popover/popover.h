// The component library's popover: a trigger (usually a button) that opens a
// themed panel beside itself, with an optional arrow towards the trigger,
// the panel's entering slide and fade, and the trigger's selected look
// while open. The open state, the placing, the focus and the closing live
// in the base popover it configures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/popover/popover.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/popover/placement.h"

namespace fendrel_component::popover {

// The base popover's anchor for a placement: the same numbering.
constexpr fendrel::AnchorCorner anchor_corner(PopoverPlacement placement) {
  return static_cast<fendrel::AnchorCorner>(placement);
}

// The point of the trigger the arrow aims at for `placement`.
fendrel::Point<fendrel::Pixels> arrow_target(PopoverPlacement placement, fendrel::Bounds<fendrel::Pixels> trigger);

// The arrow's three points, first base corner, tip, second base corner: on
// the panel's edge facing the trigger, its tip `size` away from the edge,
// its base 2 × min(size, half the edge) wide, its centre aimed at the
// target's centre but kept `corner` clear of the panel's rounded corners.
// Sizes that are zero, negative or not finite give a degenerate arrow that
// paints nothing.
std::array<fendrel::Point<fendrel::Pixels>, 3> arrow_points(fendrel::Bounds<fendrel::Pixels> panel,
                                                            fendrel::Bounds<fendrel::Pixels> target, ArrowSide side,
                                                            fendrel::Pixels size, fendrel::Pixels corner);

// Whether the points enclose any area worth painting.
bool arrow_paints(const std::array<fendrel::Point<fendrel::Pixels>, 3>& points);

// The bare panel the hover card uses: a column with id "content", with the
// popover surface and 0.75 rem padding when `surface`, and a 0.25 rem inset
// on the side facing the trigger.
fendrel::Stateful<fendrel::Div> render_popover_content(PopoverPlacement placement, bool surface,
                                                        fendrel::Window& window, fendrel::App& app);

// The design kit's floating look, as the kit picks it from its palette and
// active component kit; the kit calls `Popover::floating_surface` with it.
// Plain value; copies share the painter.
struct FloatingLook {
  enum class Kind : std::uint8_t {
    // The active kit supplies the surface: its colour, backdrop and shadows.
    KitSurface,
    // Frosted glass: a transparent panel over a painted glass canvas.
    Glass,
    // The palette's floating-surface colour; the shadows stay.
    Plain,
  };
  Kind kind = Kind::Plain;
  fendrel::Hsla surface{};
  std::optional<fendrel::BackdropStyle> backdrop;
  std::vector<fendrel::BoxShadow> shadows;
  // Glass only: a dark palette's deeper shadows.
  bool dark = false;
  // Glass only: paints the frosted glass over the bounds with the radius.
  std::shared_ptr<const std::function<void(fendrel::Bounds<fendrel::Pixels>, fendrel::Pixels, fendrel::Window&,
                                           fendrel::App&)>>
      frosted;
  // Kit only: the kit's border colour, when it has one.
  std::optional<fendrel::Hsla> border;
};

using PopoverContentBuilder =
    std::function<fendrel::AnyElement(fendrel_base::popover::PopoverState&, fendrel::Window&,
                                      fendrel::Context<fendrel_base::popover::PopoverState>&)>;

// A component: built anew every frame and consumed by its render. Without a
// trigger it never shows a panel. Threading: main-thread-only.
class Popover : public fendrel::Styled<Popover>, public fendrel::ParentElement<Popover> {
 public:
  explicit Popover(fendrel::ElementId id) : m_id(std::move(id)) {}
  Popover(Popover&&) noexcept = default;
  Popover& operator=(Popover&&) noexcept = default;

  Popover&& wrapper_style(fendrel::StyleRefinement style) && { return set(m_wrapper_style, std::optional(std::move(style))); }
  Popover&& gap(fendrel::Pixels gap) && { return set(m_gap, std::optional(gap)); }
  Popover&& content_builder(PopoverContentBuilder builder) && {
    m_content_builder = std::make_shared<const PopoverContentBuilder>(std::move(builder));
    return std::move(*this);
  }
  Popover&& arrow(bool arrow) && { return set(m_arrow, arrow); }
  Popover&& initially_open(bool open) && { return set(m_initially_open, open); }
  Popover&& surface(bool surface) && { return set(m_surface, surface); }
  Popover&& close_on_outside_click(bool close) && { return set(m_close_on_outside_click, close); }
  Popover&& open(bool open) && { return set(m_open, std::optional(open)); }
  Popover&& trigger_button(fendrel::MouseButton button) && { return set(m_trigger_button, button); }
  Popover&& placement(PopoverPlacement placement) && { return set(m_placement, placement); }
  // The button shows its selected look while the panel is open; one marked
  // selected already stays so while closed.
  Popover&& trigger(button::Button trigger);
  Popover&& track_focus(const fendrel::FocusHandle& handle) && {
    m_tracked_focus.emplace(handle);
    return std::move(*this);
  }
  Popover&& on_open_change(fendrel_base::popover::OpenChangeCallback callback) && {
    m_on_open_change = std::make_shared<const fendrel_base::popover::OpenChangeCallback>(std::move(callback));
    return std::move(*this);
  }

  // The design kit's floating look with all four corners at `radius`; the
  // rest of the style stays. A glass look adds one frosted canvas per call.
  Popover&& floating_surface(const FloatingLook& look, fendrel::Pixels radius) &&;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push_back(std::move(child)); }

  PopoverPlacement placement() const { return m_placement; }
  // The children, a glass look's canvases among them.
  std::size_t child_count() const { return m_under.size() + m_children.size(); }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  template <class T, class V>
  Popover&& set(T& field, V value) {
    field = std::move(value);
    return std::move(*this);
  }

  fendrel::ElementId m_id;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::StyleRefinement> m_wrapper_style;
  std::vector<fendrel::AnyElement> m_children;
  // Painted first, under the content builder's element and the children:
  // the glass of a frosted look.
  std::vector<fendrel::AnyElement> m_under;
  std::optional<fendrel::Pixels> m_gap;
  std::optional<fendrel::FocusHandle> m_tracked_focus;
  std::optional<fendrel_base::popover::PressTriggerBuilder> m_trigger;
  // The trigger's name, which the panel is named by.
  std::optional<fendrel::SharedString> m_trigger_name;
  std::shared_ptr<const PopoverContentBuilder> m_content_builder;
  fendrel_base::popover::SharedOpenChange m_on_open_change;
  bool m_arrow = false;
  bool m_initially_open = false;
  bool m_surface = true;
  bool m_close_on_outside_click = true;
  std::optional<bool> m_open;
  fendrel::MouseButton m_trigger_button = fendrel::MouseButton::Left;
  PopoverPlacement m_placement = PopoverPlacement::BelowStart;
};

}  // namespace fendrel_component::popover
