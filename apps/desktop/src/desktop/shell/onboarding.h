// Whether the first-run setup is forced at start, and the throw-away state
// folder that a forced setup runs on.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "base/result.h"
#include "desktop/settings/settings.h"

namespace desktop::shell::onboarding {

// TAVROLITH_ONBOARDING read as a setup step: none when unset or not valid
// UTF-8, the step of exactly that id, and "welcome" for any other value.
std::optional<settings::SetupStep> forced_step();

// A fresh private folder (mode 0700, a name no one chose beforehand) under
// $XDG_RUNTIME_DIR, or the system's temporary folder where that is unset,
// removed with everything in it when dropped. The removal never follows a
// link: a link inside is removed itself, whatever it names. Move-only.
//
// Threading: thread-compatible.
class ThrowAwayFolder {
 public:
  static base::Result<ThrowAwayFolder> create();

  ThrowAwayFolder(ThrowAwayFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
  ThrowAwayFolder& operator=(ThrowAwayFolder&& other) noexcept;
  ThrowAwayFolder(const ThrowAwayFolder&) = delete;
  ThrowAwayFolder& operator=(const ThrowAwayFolder&) = delete;
  ~ThrowAwayFolder();

  const std::filesystem::path& path() const { return m_path; }

 private:
  explicit ThrowAwayFolder(std::filesystem::path path) : m_path(std::move(path)) {}

  std::filesystem::path m_path;
};

// Removes the folder `path` and everything below it without following any
// link (the folder itself must not be a link either). Errors are ignored;
// what could not be removed stays.
void remove_tree(const std::filesystem::path& path);

}  // namespace desktop::shell::onboarding
