// Managed tooltips: what a control's tooltip shows, as the check box and the
// switch carry it (a text with an optional action binding whose keystroke it
// names, or a tooltip view of the caller's own), and how it is attached to a
// base control so that the window's one tooltip overlay shows it: after
// 700 ms of rest, sliding to a neighbour at once, gone on a press.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/action/action.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/view/any_view.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/switch/switch.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/popover/placement.h"

namespace fendrel {
class App;
class Window;
struct MouseDownEvent;
}  // namespace fendrel

namespace fendrel_component::tooltip {

// The action whose binding the text tooltip shows, looked up in an optional
// key context. Plain value; copies share the action.
struct TooltipAction {
  std::shared_ptr<const fendrel::Action> action;
  std::optional<fendrel::SharedString> context;
};

using TooltipBuilder = std::function<fendrel::AnyView(fendrel::Window&, fendrel::App&)>;

// Plain value; copies share the action and the builder. Empty by default:
// no tooltip.
struct ComponentTooltip {
  std::optional<fendrel::SharedString> text;
  std::optional<TooltipAction> action;
  std::shared_ptr<const TooltipBuilder> builder;

  static ComponentTooltip from_text(fendrel::SharedString text) {
    ComponentTooltip tooltip;
    tooltip.text = std::move(text);
    return tooltip;
  }
  static ComponentTooltip with_action(fendrel::SharedString text, const fendrel::Action& action,
                                      std::optional<fendrel::SharedString> context = std::nullopt) {
    ComponentTooltip tooltip = from_text(std::move(text));
    tooltip.action = TooltipAction{std::shared_ptr<const fendrel::Action>(action.boxed_clone()), std::move(context)};
    return tooltip;
  }
  static ComponentTooltip custom(TooltipBuilder build) {
    ComponentTooltip tooltip;
    tooltip.builder = std::make_shared<const TooltipBuilder>(std::move(build));
    return tooltip;
  }

  // Whether anything would be shown: a builder or a text.
  bool is_set() const { return builder != nullptr || text.has_value(); }
};

// The control with a managed tooltip whose view `content` makes each time
// the overlay draws it, on the side `side` asks for (none lets the
// positioner choose): a probe child that keeps the control's painted bounds,
// a hover listener that asks the window's overlay to show and hide (calling
// the control's own hover callback too), and left and right presses that
// hide at once. In a window without the component state they do nothing.
// `keep`, when given, stands for the control across frames (see
// `managed_tooltip_keep`): a tooltip still waiting when it is released
// never shows.
fendrel_base::button::Button managed_tooltip_with_side(fendrel_base::button::Button control,
                                                       std::optional<fendrel_base::positioner::PositionerSide> side,
                                                       TooltipBuilder content,
                                                       std::shared_ptr<const void> keep = nullptr);
// The same, attached to `control` where it stands.
void attach_managed_tooltip(fendrel_base::button::Button& control,
                            std::optional<fendrel_base::positioner::PositionerSide> side, TooltipBuilder content,
                            std::shared_ptr<const void> keep = nullptr);
fendrel_base::checkbox::Checkbox managed_tooltip_with_side(
    fendrel_base::checkbox::Checkbox control, std::optional<fendrel_base::positioner::PositionerSide> side,
    TooltipBuilder content, std::shared_ptr<const void> keep = nullptr);
fendrel_base::switch_::SwitchTrack managed_tooltip_with_side(
    fendrel_base::switch_::SwitchTrack control, std::optional<fendrel_base::positioner::PositionerSide> side,
    TooltipBuilder content, std::shared_ptr<const void> keep = nullptr);

// A token that lives while the control `id` keeps rendering at this place
// of the window (kept as the window's element state), and goes with the
// frame that no longer draws it. Called from a component's render.
std::shared_ptr<const void> managed_tooltip_keep(const fendrel::ElementId& id, fendrel::Window& window,
                                                 fendrel::App& app);

template <class Control>
Control managed_tooltip_with_placement(Control control, std::optional<popover::PopoverPlacement> placement,
                                       TooltipBuilder content) {
  std::optional<fendrel_base::positioner::PositionerSide> side;
  if (placement)
    side = popover::positioner_side(*placement);
  return managed_tooltip_with_side(std::move(control), side, std::move(content));
}

template <class Control>
Control managed_tooltip(Control control, TooltipBuilder content) {
  return managed_tooltip_with_side(std::move(control), std::nullopt, std::move(content));
}

// The text tooltip of `text`, naming the binding of `action` when given.
TooltipBuilder text_tooltip(fendrel::SharedString text, std::optional<TooltipAction> action);

// The record attached to `control` with no placement: its builder when it
// has one, else a text tooltip, else the control unchanged (no listeners,
// no probe).
template <class Control>
Control apply(const ComponentTooltip& tooltip, Control control, std::shared_ptr<const void> keep = nullptr) {
  if (tooltip.builder)
    return managed_tooltip_with_side(
        std::move(control), std::nullopt,
        [builder = tooltip.builder](fendrel::Window& window, fendrel::App& app) { return (*builder)(window, app); },
        std::move(keep));
  if (tooltip.text)
    return managed_tooltip_with_side(std::move(control), std::nullopt, text_tooltip(*tooltip.text, tooltip.action),
                                     std::move(keep));
  return control;
}

// As above from a component's render, where the control's keep token is
// made.
template <class Control>
Control apply(const ComponentTooltip& tooltip, Control control, fendrel::Window& window, fendrel::App& app) {
  if (!tooltip.is_set())
    return control;
  std::shared_ptr<const void> keep = managed_tooltip_keep(control.element_id(), window, app);
  return apply(tooltip, std::move(control), std::move(keep));
}

// Hides the window's managed tooltip at once; the next one waits the full
// delay again.
void hide_managed_tooltip(const fendrel::MouseDownEvent& event, fendrel::Window& window, fendrel::App& app);

// The overlay's renderer: the tooltip view in a div, rising 4 px and fading
// in over 150 ms where none was shown, sliding over 200 ms from the old
// centre when it replaces one in the same row, and without animation across
// rows. The motion is the same under reduced motion: short and slight, it
// tells where the tooltip came from.
fendrel::AnyElement render_tooltip(fendrel::AnyView view, const fendrel_base::tooltip::TooltipTransition& transition,
                                   fendrel::Window& window, fendrel::App& app);
// `render_tooltip` as the overlay takes it; the window state installs it.
fendrel_base::tooltip::TooltipRenderer tooltip_renderer();

}  // namespace fendrel_component::tooltip
