// The Muse Code child's folder and environment.
#include "engine/muse/command.h"

#include <string_view>
#include <system_error>

#include "base/system.h"
#include "base/json/writer.h"
#include "engine/base_names.h"

namespace engine::muse {

namespace fs = std::filesystem;

Roots roots(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = folder.native().find('\0') == std::string::npos ? fs::canonical(folder, error) : fs::path();
  if (error || resolved.empty())
    resolved = folder;
  std::string text = json::lossy_utf8(resolved.native());
  return {std::move(resolved), std::move(text)};
}

static bool names_meta_api_key(std::string_view name) {
  constexpr std::string_view key = "META_API_KEY";
  if (name.size() != key.size() || !json::valid_utf8(name))
    return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i])
      return false;
  }
  return true;
}

void environment(process::Command& command) {
  // Muse Code reads the key under any spelling, so every spelling the engine
  // holds has to be kept from it; the child signs in on its own.
  for (const auto& entry : system::environment_entries()) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (names_meta_api_key(name))
      command.remove_env(std::string(name));
  }
  command.set_env("MUSE_NO_AUTO_UPDATE", "1");
}

}  // namespace engine::muse
