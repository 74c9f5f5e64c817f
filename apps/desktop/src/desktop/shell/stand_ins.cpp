// The window's operations that later parts fill in; until then each
// records its call in `Desktop::stand_in_log`. The agent panel's operations
// that the window asks for and the panel does not answer yet are here as
// well.
#include <algorithm>
#include <string>
#include <utility>

#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/panel_ops.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

using fendrel::Window;

namespace {

// The log is bounded: calls made on every frame (the settings page, the
// setup screen) would otherwise grow it for as long as the window lives.
constexpr std::size_t k_shell_stand_in_log_limit = std::size_t{1} << 12;

}  // namespace

std::vector<std::string>& Desktop::stand_in_log() {
  static std::vector<std::string> log;
  return log;
}

// The agent panel's side.

namespace panel {

namespace {

void panel_record(std::string call) {
  std::vector<std::string>& log = ai::Ai::stand_in_log();
  if (log.size() >= k_shell_stand_in_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(k_shell_stand_in_log_limit / 2));
  log.push_back(std::move(call));
}

}  // namespace

std::filesystem::path working_directory(const ai::Ai& ai) {
  if (ai.selected < ai.threads.size()) {
    const ai::Thread& thread = ai.threads[ai.selected];
    if (thread.worktree)
      return thread.worktree->cwd.empty() ? thread.worktree->path : thread.worktree->cwd;
  }
  return ai.project;
}

bool busy(const ai::Ai&) { return false; }

void open_search(ai::Ai& ai, Window& window, Cx& cx) {
  panel_record("open_search()");
  ai.open_search(window, cx);
}

void close_search(ai::Ai& ai, Window& window, Cx& cx) {
  panel_record("close_search()");
  ai.close_search(window, cx);
}

void open_find(ai::Ai& ai, Window& window, Cx& cx) { ai.open_find(window, cx); }

void set_branch(ai::Ai&, const std::filesystem::path& folder, const std::string& branch, Window&, Cx&) {
  panel_record("set_branch(" + folder.generic_string() + ", " + branch + ")");
}

void attach_context(ai::Ai& ai, const files::AttachSelection& selection, Window& window, Cx& cx) {
  ai.attach_context(selection, window, cx);
}

bool running_in(const ai::Ai& ai, const std::filesystem::path& folder) {
  for (const ai::Thread& thread : ai.threads) {
    if (!thread.busy)
      continue;
    const std::filesystem::path where =
        thread.worktree ? (thread.worktree->cwd.empty() ? thread.worktree->path : thread.worktree->cwd) : ai.project;
    if (projects::same_folder(where, folder))
      return true;
  }
  return false;
}

// Asked on every frame of the source-control page: kept out of the log.
std::optional<git::Writer> writer(const ai::Ai&) { return std::nullopt; }

}  // namespace panel

}  // namespace desktop::shell
