// The gallery view "window": the component state of its window at work. Two
// single-line inputs, buttons that open and close stand-in dialogs and a
// side sheet, a light/dark switch, and a status line with the window's
// active text-selection scope and the number of open dialogs, which the view
// also prints on standard error each time it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::gallery {

fendrel::AnyView make_window_view(fendrel::App& app);

// What the status line shows. Plain value.
struct WindowViewStatus {
  // The active scope's number; none for the window's base content.
  std::optional<std::uint64_t> scope;
  // Whose scope it is: "dialog N" (1 the bottom one), "sheet", or
  // "window" for the base content.
  std::string scope_owner = "window";
  std::size_t dialogs = 0;
  // Which of the two inputs has the focus, if either.
  std::optional<std::size_t> focused_input;

  friend bool operator==(const WindowViewStatus&, const WindowViewStatus&) = default;
};

// The status of a window showing the view, read now.
WindowViewStatus window_view_status(fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_component::gallery
