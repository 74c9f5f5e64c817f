// Changes environment variables for one test and puts back every variable it
// touched, as it was, when dropped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        (void)system::setenv(it->first, *it->second);
      else
        (void)system::unsetenv(it->first);
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    MUST(system::setenv(name, value));
  }

  void unset(const std::string& name) {
    remember(name);
    MUST(system::unsetenv(name));
  }

 private:
  void remember(const std::string& name) {
    for (const auto& saved : m_saved) {
      if (saved.first == name)
        return;
    }
    const char* value = std::getenv(name.c_str());
    m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// HOME and the XDG folders of an agent's own, all inside `home`, and a PATH
// of the system's programs only: a real agent run from a test then reads and
// writes nothing of the user's.
inline std::vector<std::string> isolated_home(const std::filesystem::path& home) {
  return {"HOME=" + home.string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_CACHE_HOME=" + (home / "cache").string(),
          "XDG_STATE_HOME=" + (home / "state").string(),
          "PATH=/usr/bin:/bin"};
}

}  // namespace engine::test
