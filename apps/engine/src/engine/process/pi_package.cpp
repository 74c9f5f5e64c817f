// Pi's package lookups: every call reads the disk afresh and never fails.
#include "engine/process/pi_package.h"

#include "engine/process/file_checks.h"

#include "base/text.h"

namespace engine::process {

namespace fs = std::filesystem;

static constexpr std::size_t version_characters = 80;

std::optional<fs::path> pi_home() {
  if (auto own = environment_text("PI_CODING_AGENT_DIR"))
    return fs::path(*own);
  // HOME counts when merely present, as Pi itself reads it.
  if (const char* home = std::getenv("HOME"))
    return fs::path(home) / ".pi/agent";
  return std::nullopt;
}

// The nearest ancestor folder of `script` named exactly "node_modules".
static std::optional<fs::path> enclosing_node_modules(const fs::path& script) {
  fs::path folder = script.parent_path();
  while (!folder.empty()) {
    if (folder.filename() == "node_modules")
      return folder;
    fs::path up = folder.parent_path();
    if (up == folder)
      break;
    folder = std::move(up);
  }
  return std::nullopt;
}

std::optional<fs::path> pi_node(const fs::path& script) {
  // A package installation keeps its own node next to node_modules (Pi's
  // releases do), and that one is the node the package was installed for.
  if (auto modules = enclosing_node_modules(script)) {
    fs::path beside = modules->parent_path() / "node";
    if (usable_executable(beside))
      return beside;
  }
  for (const auto& entry : path_entries()) {
    fs::path candidate = entry / "node";
    if (usable_executable(candidate))
      return candidate;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> pi_manifest(const fs::path& folder) {
  auto text = read_file_text(folder / "package.json");
  if (!text)
    return std::nullopt;
  auto manifest = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!manifest.is_object())
    return std::nullopt;
  auto name = manifest.find("name");
  if (name == manifest.end() || !name->is_string())
    return std::nullopt;
  for (std::string_view known : k_pi_package_names) {
    if (name->get_ref<const std::string&>() == known)
      return manifest;
  }
  return std::nullopt;
}

std::optional<std::string> pi_version(const fs::path& script) {
  fs::path folder = script.parent_path();
  while (true) {
    if (auto manifest = pi_manifest(folder)) {
      auto version = manifest->find("version");
      if (version != manifest->end() && version->is_string())
        return unicode::first_characters(version->get_ref<const std::string&>(), version_characters);
    }
    if (folder.empty())
      return std::nullopt;
    fs::path up = folder.parent_path();
    if (up == folder)
      return std::nullopt;
    folder = std::move(up);
  }
}

}  // namespace engine::process
