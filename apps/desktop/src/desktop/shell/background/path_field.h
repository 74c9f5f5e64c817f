// The field for a typed file path that choosing one's own background offers
// when the system has no file chooser: on the settings page's background
// block and on the setup's look step alike.
#pragma once

#include <optional>
#include <string_view>

#include "desktop/shell/desktop.h"

namespace desktop::shell::background {

// What the failed chooser says over the field: the system's own words (a
// missing portal's D-Bus error) tell a user nothing they can act on.
inline constexpr std::string_view k_picker_failed =
    "No file chooser is available here. Type the file's path in the field below.";

// The window's path field with the id `id`, once the chooser has failed,
// else none; it takes the keyboard in the frame after the failure.
std::optional<fendrel::AnyElement> path_field(Desktop& desktop, std::string_view id, fendrel::Window& window,
                                              Desktop::Cx& cx);

}  // namespace desktop::shell::background
