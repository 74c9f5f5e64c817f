/*
 * Builds a catalogue of instruction files by testing fixed relative names in a series of folders.
 * `instructions` walks from the project folder up to the root, then looks in the agent's own
 * folder, which environment variables or the home folder locate. Candidates collect in one list in
 * that order, nearest folder first, and become entries once repeats are dropped. The name tables
 * drive both lookups: the walk uses a whole table, the agent's folder a prefix of it, so the order
 * within a table matters.
 */
#include "engine/capabilities/instructions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/process/pi_package.h"

namespace engine::capabilities {

using protocol::Provider;

static constexpr std::array<std::string_view, 2> k_codex_names = {"AGENTS.override.md", "AGENTS.md"};
// `agent_folder` takes just the first name for Claude, so "CLAUDE.md" must stay at the front. The
// other two names apply to project folders and their ancestors.
static constexpr std::array<std::string_view, 3> k_claude_names = {"CLAUDE.md", "CLAUDE.local.md", ".claude/CLAUDE.md"};
static constexpr std::array<std::string_view, 3> k_cursor_names = {"AGENTS.md", "CLAUDE.md", ".cursorrules"};
static constexpr std::array<std::string_view, 2> k_shared_names = {"AGENTS.md", "CLAUDE.md"};
static constexpr std::array<std::string_view, 2> k_antigravity_names = {"AGENTS.md", "GEMINI.md"};
static constexpr std::array<std::string_view, 3> k_pi_names = {"AGENTS.override.md", "AGENTS.md", "CLAUDE.md"};

std::span<const std::string_view> instruction_names(Provider provider) {
  switch (provider) {
    case Provider::Codex:
      return k_codex_names;
    case Provider::Claude:
      return k_claude_names;
    case Provider::Cursor:
      return k_cursor_names;
    case Provider::Grok:
    case Provider::Omp:
    case Provider::Opencode:
      return k_shared_names;
    case Provider::Antigravity:
      return k_antigravity_names;
    case Provider::Pi:
      return k_pi_names;
    case Provider::Muse:
      return {};
  }
  // Each enumerator returns above. A new provider without a case would reach this point, which is
  // undefined behaviour, so extend the switch together with the enum.
  __builtin_unreachable();
}

// Keeps unset (no value) apart from set but empty (an empty path). `variable_or_home` and
// `home_folder` depend on that difference.
static std::optional<std::filesystem::path> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::filesystem::path(value);
}

// A set but empty variable names no folder: joining names to an empty path
// would look in whatever folder the engine happens to run in.
static std::optional<std::filesystem::path> folder_of(std::optional<std::filesystem::path> set) {
  if (!set || set->empty())
    return std::nullopt;
  return set;
}

// USERPROFILE wins whenever it is set. If it is set but empty the result is no home folder, and
// HOME is not consulted.
static std::optional<std::filesystem::path> home_folder() {
  if (auto profile = variable("USERPROFILE"))
    return folder_of(std::move(profile));
  return folder_of(variable("HOME"));
}

namespace {

// The agent's own folder and how many of its names are looked for there.
struct AgentFolder {
  std::filesystem::path path;
  // A count from the front of the provider's name table.
  std::size_t names;
};

}  // namespace

// A set variable decides, even when empty (then there is no agent folder);
// only an unset variable falls back to the home folder.
static std::optional<std::filesystem::path> variable_or_home(const char* name, std::string_view under_home) {
  if (auto set = variable(name))
    return folder_of(std::move(set));
  if (auto home = home_folder())
    return *home / under_home;
  return std::nullopt;
}

// Gives no folder for the providers without one of their own, and also when neither the variable
// nor the home folder yields a path.
static std::optional<AgentFolder> agent_folder(Provider provider) {
  std::size_t all = instruction_names(provider).size();
  auto with = [](std::optional<std::filesystem::path> path, std::size_t names) -> std::optional<AgentFolder> {
    if (!path)
      return std::nullopt;
    return AgentFolder{std::move(*path), names};
  };
  switch (provider) {
    case Provider::Codex:
      return with(variable_or_home("CODEX_HOME", ".codex"), all);
    case Provider::Claude:
      return with(variable_or_home("CLAUDE_CONFIG_DIR", ".claude"), 1);
    case Provider::Grok:
      return with(variable_or_home("GROK_HOME", ".grok"), 1);
    case Provider::Pi:
      return with(process::pi_home(), all);
    case Provider::Omp:
      return with(variable_or_home("PI_CODING_AGENT_DIR", ".omp/agent"), 1);
    case Provider::Opencode: {
      std::optional<std::filesystem::path> config = variable_or_home("XDG_CONFIG_HOME", ".config");
      // The subfolder is added to either base: XDG_CONFIG_HOME=/x gives /x/opencode, while
      // HOME=/home/u with the variable unset gives /home/u/.config/opencode.
      if (config)
        *config /= "opencode";
      return with(std::move(config), 1);
    }
    case Provider::Cursor:
    case Provider::Antigravity:
    case Provider::Muse:
      return std::nullopt;
  }
  __builtin_unreachable();
}

static void look_in(const std::filesystem::path& folder, std::span<const std::string_view> names,
                    std::vector<std::filesystem::path>& found) {
  for (std::string_view name : names) {
    std::filesystem::path candidate = folder / name;
    // Any failure to examine the path counts as no file there.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error))
      found.push_back(std::move(candidate));
  }
}

// The folder without trailing separators, so that "/a/b/" is not visited
// once as itself and again as "/a/b".
static std::filesystem::path without_trailing_separator(std::filesystem::path folder) {
  // For "/a/b/" the file name is empty and the parent is "/a/b", which ends the loop. The root "/"
  // has no file name either but is its own parent, hence the break.
  while (!folder.empty() && !folder.has_filename()) {
    std::filesystem::path parent = folder.parent_path();
    if (parent == folder)
      break;
    folder = std::move(parent);
  }
  return folder;
}

protocol::CapabilityCatalog instructions(Provider provider, const std::filesystem::path& folder) {
  std::span<const std::string_view> names = instruction_names(provider);
  std::vector<std::filesystem::path> found;

  std::filesystem::path current = without_trailing_separator(folder);
  // An absolute path ends at the root, which is its own parent. A relative one such as "a/b" goes
  // to "a" and then to an empty path, so folders above the working folder are not visited.
  for (std::size_t visited = 0; visited < k_max_walk_folders && !current.empty(); ++visited) {
    look_in(current, names, found);
    std::filesystem::path parent = current.parent_path();
    if (parent == current)
      break;
    current = std::move(parent);
  }
  if (std::optional<AgentFolder> own = agent_folder(provider))
    look_in(own->path, names.first(std::min(own->names, names.size())), found);

  protocol::CapabilityCatalog catalog;
  std::string_view description = provider == Provider::Antigravity
                                     ? "Found on disk. Tavrolith sends it to Antigravity when a chat starts, if it "
                                       "is inside this project's repository (up to 24 KB)."
                                     : "Found on disk. The CLI controls when and whether this file applies.";
  for (std::filesystem::path& path : found) {
    // The two lookups can meet. With project /home/u and home /home/u, the walk finds
    // .claude/CLAUDE.md below the project and the agent's folder /home/u/.claude yields the same
    // file. Every entry here was made with a path, so the dereference holds.
    bool seen = std::any_of(catalog.entries.begin(), catalog.entries.end(), [&](const protocol::Capability& entry) {
      return protocol::same_path(*entry.path, path);
    });
    if (seen)
      continue;
    // Taken before `path` is moved into the entry below. The name is the last component alone, so
    // ".claude/CLAUDE.md" is listed as "CLAUDE.md" and the path tells the two apart.
    std::string name = json::lossy_utf8(path.filename().native());
    catalog.entries.push_back(protocol::Capability{.kind = protocol::CapabilityKind::Instruction,
                                                   .name = std::move(name),
                                                   .description = std::string(description),
                                                   .path = std::move(path),
                                                   .enabled = false});
  }
  catalog.notes.emplace_back(
      "Instruction files listed here are conventional sources, not a report of loaded context. The CLI also "
      "controls nested rules, imports, overrides, and configured instructions.");
  if (provider == Provider::Codex)
    catalog.notes.emplace_back("Codex exposes skills through app-server. Terminal slash commands are not advertised here.");
  return catalog;
}

}  // namespace engine::capabilities
