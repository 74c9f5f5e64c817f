// The event that the state of a floating overlay (a popover's, a menu's)
// emits to ask to be dismissed: whoever opened it subscribes while it is
// open and closes it. It carries nothing.
#pragma once

namespace fendrel {

// Plain value.
struct DismissEvent {};

}  // namespace fendrel
