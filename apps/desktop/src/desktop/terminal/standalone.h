// A terminal outside any page: the first-run setup's sign-in step.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "desktop/terminal/view.h"

namespace desktop::terminal {

// 8 lines × 80 columns with 8 × 17 pixel cells, `id` 0, the command typed
// unchanged once the shell is ready (no carriage return is added). The
// start-failure message when the shell cannot start: "Could not start {}: {}".
std::expected<fendrel::Entity<view::TerminalView>, std::string> standalone(const std::filesystem::path& folder,
                                                                           std::string command, fendrel::App& app);

}  // namespace desktop::terminal
