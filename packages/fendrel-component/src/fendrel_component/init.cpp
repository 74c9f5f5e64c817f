// The component library's start-up and the component key tables it binds.
#include "fendrel_component/init.h"

#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/binding.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/dock/panel_registry.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/input/language_config.h"
#include "fendrel_component/input/search.h"
#include "fendrel_component/list/keys.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/notification/system.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {

using namespace fendrel;

// Handed to the application by `init` as a function pointer, so it can use nothing but the
// registry it is given.
void register_actions(ActionRegistry& registry) {
  registry.add<dock::ToggleZoom>();
  registry.add<dock::ClosePanel>();
  input::search::register_search_actions(registry);
}

// The empty observer makes the report after each step do nothing.
void init(App& app) { init(app, InitStepObserver()); }

// Runs the start-up as a fixed sequence and reports each step by number and name once its call has
// returned, so an observer sees that step's work finished. The numbers are written out by hand: a
// step inserted or moved means renumbering the ones after it.
void init(App& app, const InitStepObserver& after_step) {
  using namespace fendrel_base::actions;
  // Testing the observer here spares each step the check, as calling an empty `std::function`
  // throws.
  auto done = [&](int step, std::string_view name) {
    if (after_step)
      after_step(step, name);
  };
  // Explicit, not by static constructors, which a static library drops; the
  // registry stops at a name registered twice, so a second start-up finds
  // the kinds and skips them.
  if (!app.action_registry().names_by_type().contains(TypeId::of<dock::ToggleZoom>()))
    app.register_actions(&fendrel_component::register_actions);

  // 1.-3.: the registry with the built-in themes, the light theme, and the
  // scrollbar mode the platform asks for.
  theme::init(app);
  // One call covers the first three steps, so by the time step 1 is reported the work of steps 2
  // and 3 is done too.
  done(1, "theme registry");
  done(2, "light theme");
  done(3, "scrollbar mode");
  fendrel_base::GlobalState::init(app);
  done(4, "global state");
  root::WindowState::register_plugin(app);
  done(5, "window state");
  fendrel_base::init(app);
  done(6, "base library");
  input::language_config::init(app);
  done(7, "languages");
  // The last argument names the key context of a binding. It keeps these keys apart from the same
  // ones bound for other components, such as "escape" and "enter" for "Command". Both erasing keys
  // send the one `Delete` action of the input, so a handler need not tell them apart.
  app.bind_keys({
      KeyBinding("enter", Confirm(false), "DatePicker"),
      KeyBinding("escape", Cancel(), "DatePicker"),
      KeyBinding("delete", fendrel_base::input::Delete(), "DatePicker"),
      KeyBinding("backspace", fendrel_base::input::Delete(), "DatePicker"),
  });
  done(8, "date picker keys");
  // Defined at the end of this file, as are the command, carousel and data table steps further
  // down.
  dock::init(app);
  done(9, "dock");
  list::list::init(app);
  done(10, "list keys");
  command::state::init(app);
  done(11, "command keys");
  carousel::init(app);
  done(12, "carousel keys");
  notification::init_system_notifications(app);
  done(13, "notification responses");
  menu::init(app);
  done(14, "menu keys");
  data_table::init(app);
  done(15, "data table keys");
}

}  // namespace fendrel_component

namespace fendrel_component::command::state {

using namespace fendrel;

void init(App& app) {
  using namespace fendrel_base::actions;
  // Enter and escape carry the same actions as in the date picker, under their own context.
  app.bind_keys({
      KeyBinding("escape", Cancel(), "Command"),
      KeyBinding("enter", Confirm(false), "Command"),
      KeyBinding("up", SelectUp(), "Command"),
      KeyBinding("down", SelectDown(), "Command"),
  });
}

}  // namespace fendrel_component::command::state

namespace fendrel_component::carousel {

using namespace fendrel;

void init(App& app) {
  using namespace fendrel_base::actions;
  // Each arrow has its own action, so a handler can tell the horizontal pair from the vertical one
  // and react to the axis it moves along.
  app.bind_keys({
      KeyBinding("left", SelectLeft(), "Carousel"),
      KeyBinding("right", SelectRight(), "Carousel"),
      KeyBinding("up", SelectUp(), "Carousel"),
      KeyBinding("down", SelectDown(), "Carousel"),
      KeyBinding("home", SelectFirst(), "Carousel"),
      KeyBinding("end", SelectLast(), "Carousel"),
  });
}

}  // namespace fendrel_component::carousel

namespace fendrel_component::data_table {

using namespace fendrel;

void init(App& app) {
  using namespace fendrel_base::actions;
  // Left and right send column actions here, unlike the carousel's `SelectLeft` and `SelectRight`.
  // Tab and shift-tab send the same two, so a change to how columns are stepped reaches both pairs
  // of keys.
  app.bind_keys({
      KeyBinding("escape", Cancel(), "DataTable"),
      KeyBinding("up", SelectUp(), "DataTable"),
      KeyBinding("down", SelectDown(), "DataTable"),
      KeyBinding("left", SelectPrevColumn(), "DataTable"),
      KeyBinding("right", SelectNextColumn(), "DataTable"),
      KeyBinding("home", SelectFirst(), "DataTable"),
      KeyBinding("end", SelectLast(), "DataTable"),
      KeyBinding("pageup", SelectPageUp(), "DataTable"),
      KeyBinding("pagedown", SelectPageDown(), "DataTable"),
      KeyBinding("tab", SelectNextColumn(), "DataTable"),
      KeyBinding("shift-tab", SelectPrevColumn(), "DataTable"),
  });
}

}  // namespace fendrel_component::data_table

namespace fendrel_component::dock {

// Only forwards to the base library, so that the start-up reaches the dock through this library's
// own namespace like its other components.
void init(fendrel::App& app) { fendrel_base::dock::init(app); }

}  // namespace fendrel_component::dock
