// The settings of a guarded git command and the reading of the filters that
// a repository defines.
#include "engine/git/guard.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

namespace engine::git {

std::vector<std::string> filter_listing() {
  return {std::string(no_pager), "config", "-z", "--show-scope", "--get-regexp", "^filter\\."};
}

// Scopes whose files the user made: everything else (the repository's
// config, its worktree config and what they include) came with the folder.
static bool guard_users_scope(std::string_view scope) {
  return scope == "system" || scope == "global" || scope == "command";
}

std::vector<std::string> repository_filters(std::string_view listing) {
  std::vector<std::string> names;
  // Records come in pairs: the scope, then the key with its value after a
  // line feed (a key set without a value has no line feed).
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t scope_end = listing.find('\0', at);
    if (scope_end == std::string_view::npos)
      break;
    std::string_view scope = listing.substr(at, scope_end - at);
    std::size_t entry_end = listing.find('\0', scope_end + 1);
    if (entry_end == std::string_view::npos)
      entry_end = listing.size();
    std::string_view entry = listing.substr(scope_end + 1, entry_end - scope_end - 1);
    at = entry_end + 1;
    std::string_view key = entry.substr(0, entry.find('\n'));
    // "filter.<name>.<variable>"; the name may hold dots of its own.
    if (guard_users_scope(scope) || !key.starts_with("filter."))
      continue;
    std::size_t last_dot = key.rfind('.');
    if (last_dot <= 6)
      continue;
    std::string name(key.substr(7, last_dot - 7));
    if (std::ranges::find(names, name) == names.end())
      names.push_back(std::move(name));
  }
  return names;
}

std::vector<Setting> guard_settings(const std::vector<std::string>& filters) {
  std::vector<Setting> settings = {
      {"core.fsmonitor", "false"},
      {"core.hooksPath", "/dev/null"},
      {"log.showSignature", "false"},
      // The "log" and "diff" forms run git inside the submodule, under its
      // own configuration.
      {"diff.submodule", "short"},
  };
  // With both commands empty git takes the file as it is; "required" would
  // otherwise turn the missing command into a failure.
  for (const std::string& name : filters) {
    for (std::string_view variable : {"clean", "smudge", "process"})
      settings.push_back({fmt::format("filter.{}.{}", name, variable), ""});
    settings.push_back({fmt::format("filter.{}.required", name), "false"});
  }
  return settings;
}

// How many settings the program's own environment gives git already; a
// count git could not read is dropped with its settings.
static std::size_t guard_inherited_count() {
  const char* count = std::getenv("GIT_CONFIG_COUNT");
  if (count == nullptr)
    return 0;
  std::string_view text(count);
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 1000000)
    return 0;
  return value;
}

void protect(process::Command& command, const std::vector<Setting>& settings) {
  std::size_t index = guard_inherited_count();
  for (const Setting& setting : settings) {
    command.set_env(fmt::format("GIT_CONFIG_KEY_{}", index), setting.key);
    command.set_env(fmt::format("GIT_CONFIG_VALUE_{}", index), setting.value);
    ++index;
  }
  command.set_env("GIT_CONFIG_COUNT", fmt::format("{}", index));
  // An empty list: no protocol at all.
  command.set_env("GIT_ALLOW_PROTOCOL", "");
}

}  // namespace engine::git
