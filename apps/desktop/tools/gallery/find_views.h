// The gallery views "find", "diagram" and "link-chips": a transcript with
// the find bar and its highlights, a reply with a diagram block, and a
// reply whose links are chips, each over the fake engine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// A thread whose messages match `query`, with the find bar open on it.
fendrel::AnyView make_find_view(std::string query, fendrel::Window& window, fendrel::App& app);
// A reply holding a diagram block of `source` (a flowchart when none),
// drawn before the view is shown.
fendrel::AnyView make_diagram_view(std::optional<std::string> source, fendrel::Window& window, fendrel::App& app);
// A reply with web, mail and project-file links.
fendrel::AnyView make_link_chips_view(fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
