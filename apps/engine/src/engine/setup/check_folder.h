// The folder in which setup checks run.
#pragma once

#include <filesystem>

namespace engine::setup {

// `folder` when it names an existing directory; else HOME when that names a
// directory; else the system's temporary folder. Blocking file work; never
// fails.
std::filesystem::path check_folder(std::filesystem::path folder);

}  // namespace engine::setup
