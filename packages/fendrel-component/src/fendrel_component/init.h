// The component library's start-up, `fendrel_component::init`: the theme and
// its scrollbar mode, the base library and its globals, the window state as a
// plugin of every window root opened afterwards, and the default keys of the
// library's components, in a fixed order. Also the small initialisers of the
// components whose keys it binds, and the dock's two actions.
#pragma once

#include <functional>
#include <string_view>

#include "fendrel/action/action.h"
#include "fendrel/forward.h"

namespace fendrel {
class ActionRegistry;
}  // namespace fendrel

namespace fendrel_component {

// Adds the library's own action kinds ("dock::ToggleZoom",
// "dock::ClosePanel", "input::Tab") to `registry`; `init` does it once per
// application.
void register_actions(fendrel::ActionRegistry& registry);

// Told the number (1 to 15) and name of each step of `init` once it is
// done.
using InitStepObserver = std::function<void(int step, std::string_view name)>;

// Called once on the main thread, before the first window opens: a window
// opened earlier has no component state. Called again, it registers no
// action kind twice and binds the tables again.
void init(fendrel::App& app);
// The same, telling `after_step` of each step as it completes.
void init(fendrel::App& app, const InitStepObserver& after_step);

}  // namespace fendrel_component

// Each binds its component's keys, as one batch. No element of this library
// declares these key contexts: the bindings serve whichever element does.
namespace fendrel_component::carousel {
void init(fendrel::App& app);
}
namespace fendrel_component::command::state {
void init(fendrel::App& app);
}
namespace fendrel_component::data_table {
void init(fendrel::App& app);
}

namespace fendrel_component::dock {

// Unit actions: no key, no handler in this system.
class ToggleZoom final : public fendrel::UnitAction<ToggleZoom> {
 public:
  static constexpr std::string_view k_name = "dock::ToggleZoom";
};
class ClosePanel final : public fendrel::UnitAction<ClosePanel> {
 public:
  static constexpr std::string_view k_name = "dock::ClosePanel";
};

// Installs an empty panel registry unless the application has one.
void init(fendrel::App& app);

}  // namespace fendrel_component::dock
