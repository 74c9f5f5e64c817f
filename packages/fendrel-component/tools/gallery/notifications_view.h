// The gallery view "notifications": a button per notification type and per
// anchor, an action toast, a bare card and a sticky toast, a button that pushes again and
// again under one key (the toast is replaced, never stacked), and one per
// delivery (in the window, on the desktop, both). Clicks on toasts and
// closed toasts are written to standard error, one line each.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

// How the view pushes its toasts, read from the application's global when
// one is set. Plain value.
struct NotificationsViewOptions {
  // Every toast stays until it is closed, as the sticky one does: a picture
  // taken after a script then shows every toast it pushed however long the
  // script took.
  bool toasts_stay = false;
};

fendrel::AnyView make_notifications_view(fendrel::App& app);

// Where the view places its buttons: rows of this height from this top,
// each button this wide at its column, four at most in a row, all left of
// the toast stacks. The first row pushes the four types, the next two the
// eight anchors (top left, top centre, top right, left centre; right centre,
// bottom left, bottom centre, bottom right), the fourth the action toast, a
// bare card (nothing but its close button), the sticky and the repeated
// toasts, the fifth the three deliveries.
inline constexpr float k_notifications_left = 16;
inline constexpr float k_notifications_top = 16;
inline constexpr float k_notifications_row_height = 44;
inline constexpr float k_notifications_button_width = 120;
inline constexpr float k_notifications_gap = 8;

}  // namespace fendrel_component::gallery
