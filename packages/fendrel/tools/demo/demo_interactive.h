// The interactive demo view (hover, press, tooltips, nested scrolling, a
// drag-and-drop pair and an anchored popover).
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel::demo {

AnyView make_interactive(App& app);

}  // namespace fendrel::demo
