// The gallery's `modal` view: a 34 px title band with a button of its own,
// a dialog opened by a trigger that refuses OK until its "I agree" box is
// checked, a side sheet, and a dialog opened inside the sheet. The base
// dialog never moves the focus; the view's openers focus the first control
// of what they open and give the focus back to themselves on close.
#pragma once

#include <optional>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The title band's height; presses there pass an open dialog or sheet by.
inline constexpr float k_title_band_height = 34;

// What the view shows, read by tests that drive it in a window. Plain value.
struct ModalSnapshot {
  int band_presses = 0;
  bool dialog_open = false;
  bool agreed = false;
  // OK presses the dialog refused because the box was clear.
  int refusals = 0;
  bool sheet_open = false;
  bool sheet_dialog_open = false;
};

// The view's root for the gallery's table.
fendrel::AnyView make_modal_view(fendrel::App& app);

// The state behind a root made by `make_modal_view`; none for another view.
std::optional<ModalSnapshot> modal_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
