// The gallery view "touch": touch text selection. Selectable labels and a
// paragraph whose window-wide selection, made with a finger, shows its
// handles and the window's "Copy" / "Select All" menu; a button opening a
// dialog with selectable text of its own; the "Simulated touch" switch that
// turns the left button into a finger; and a stand-in input owner, a
// labelled box that reports two fixed carets on one line with its menu
// open and three entries, two of them labelled alike. The owner prints
// each handle drag ("touch: drag end moved 250,290") and each entry it
// runs on standard output.
#pragma once

#include <optional>

#include "fendrel/geometry/bounds.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_component::gallery {

// Where the stand-in owner's carets stand, in window pixels.
inline constexpr float k_touch_owner_start_x = 80;
inline constexpr float k_touch_owner_end_x = 240;
inline constexpr float k_touch_owner_caret_y = 300;
inline constexpr float k_touch_owner_caret_height = 20;

fendrel::AnyView make_touch_view(fendrel::App& app);
// Has the stand-in owner of the touch view `root` report its carets (the
// default) or no geometry at all; nothing for another view.
void set_touch_owner_shown(const fendrel::AnyView& root, bool shown, fendrel::App& app);

}  // namespace fendrel_component::gallery
