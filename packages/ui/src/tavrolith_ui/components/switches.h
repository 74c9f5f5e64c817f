// The application's switch builder: the kit's own switch under the glass
// preset, the component library's switch under every other one. The row
// prints its own caption, so the label is the switch's accessible name
// only.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include <functional>

#include "fendrel/element/element.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace tavrolith_ui::components {

using SwitchToggle = std::function<void(bool, fendrel::Window&, fendrel::App&)>;

fendrel::AnyElement setting_switch(fendrel::ElementId id, bool checked, fendrel::SharedString label,
                                   SwitchToggle on_toggle, const fendrel::App& app);

}  // namespace tavrolith_ui::components
