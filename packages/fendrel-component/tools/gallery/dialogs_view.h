// The gallery view "dialogs": a single-line field, a button that opens a
// dialog whose OK is refused while its check box is clear and which opens a
// second dialog, a dialog in its trigger form, and a button per window edge
// opening a side sheet. Everything can be reached with Tab and used with
// Return, Space and Escape. Every opening and closing prints one line on
// standard error.
#pragma once

#include <cstddef>
#include <string>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::gallery {

fendrel::AnyView make_dialogs_view(fendrel::App& app);

// What a window showing the view holds now. Plain value.
struct DialogsViewStatus {
  std::string field_text;
  bool field_focused = false;
  std::size_t dialogs = 0;
  bool agreed = false;
};

// Default values for a window that does not show the view.
DialogsViewStatus dialogs_view_status(fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_component::gallery
