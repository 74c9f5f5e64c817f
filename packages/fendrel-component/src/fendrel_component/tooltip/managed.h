// What a control's tooltip shows, as the check box and the switch carry it:
// a text with an optional action binding whose keystroke it names, or a
// tooltip view of the caller's own. Attaching it to an element is the
// tooltip overlay's business; this is the record alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/action/action.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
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

}  // namespace fendrel_component::tooltip
