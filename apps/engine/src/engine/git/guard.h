// What keeps a git command that the program runs on its own (a status
// refresh, a diff, the history, a branch listing) from starting a program
// that the repository's own configuration names: a folder unpacked from an
// archive may carry a `.git/config` whose fsmonitor, filters, hooks, diff
// drivers, signature checker or promisor remote run commands through the
// shell. Operations that the user asks for by name do not pass through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base_names.h"
#include "engine/process/owned_child.h"

namespace engine::git {

// One configuration value that git is given for one command, above every
// configuration file. Plain value.
struct Setting {
  std::string key;
  std::string value;

  bool operator==(const Setting&) const = default;
};

// The option that comes before a guarded command's own: no pager, whatever
// `core.pager` or `pager.<command>` say.
inline constexpr std::string_view no_pager = "--no-pager";

// The arguments of the command that lists the filters git knows in a folder,
// each with the scope of the file that defines it, NUL-separated.
std::vector<std::string> filter_listing();

// The names of the filters in `listing` (the output of `filter_listing`)
// that the repository's own files define (its config, its worktree config
// and every file they include), each once, in the order git lists them. A
// filter of the system's or the user's own configuration, or of the
// program's environment, is the user's choice and is left alone.
std::vector<std::string> repository_filters(std::string_view listing);

// The settings of a guarded command: the fsmonitor off, hooks looked for in
// a folder that cannot exist, no signature checks in logs, submodule diffs
// in their short form, and each of `filters` without a command (so a file
// it would clean or smudge is taken as it is).
std::vector<Setting> guard_settings(const std::vector<std::string>& filters);

// Gives git `settings` through the environment of `command` (where keys may
// hold any byte but NUL, unlike the "-c" option), after any that the
// program's own environment gives, so that these win; and allows git no
// transport, so that no read reaches a remote (a partial clone fetches
// missing objects on demand) with the remote's commands and helpers.
void protect(process::Command& command, const std::vector<Setting>& settings);

}  // namespace engine::git
