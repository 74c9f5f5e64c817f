// The gallery view "setup": the first-run setup screen at one step, over a
// fake engine, with reduced motion so that every entrance shows its end.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "desktop/settings/settings.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

struct SetupChoice {
  settings::SetupStep step = settings::SetupStep::Welcome;
  // Opened again from the settings page.
  bool reopened = false;
  // A picture shown as the window's background.
  std::optional<std::filesystem::path> wallpaper;
  bool dark = false;
  // The step while it waits: the sign-in step for Claude Code's first
  // sign-in, the projects step scanning, the import step copying.
  bool busy = false;
};

fendrel::AnyView make_setup_view(const SetupChoice& choice, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
