// What the window asks of an agent panel, answered from the panel itself.
#include "desktop/shell/panel_ops.h"

#include "desktop/projects/projects.h"

namespace desktop::shell::panel {

using fendrel::Window;

std::filesystem::path working_directory(const ai::Ai& ai) {
  // With no threads, or a selection past the end, the project folder is the answer.
  if (ai.selected < ai.threads.size()) {
    const ai::Thread& thread = ai.threads[ai.selected];
    // A worktree's cwd wins over its path when set: path /w/t with cwd /w/t/app gives /w/t/app,
    // and an empty cwd gives /w/t.
    if (thread.worktree)
      return thread.worktree->cwd.empty() ? thread.worktree->path : thread.worktree->cwd;
  }
  return ai.project;
}

bool busy(const ai::Ai& ai) { return ai.busy(); }

void open_search(ai::Ai& ai, Window& window, Cx& cx) { ai.open_search(window, cx); }

void close_search(ai::Ai& ai, Window& window, Cx& cx) { ai.close_search(window, cx); }

void open_find(ai::Ai& ai, Window& window, Cx& cx) { ai.open_find(window, cx); }

void set_branch(ai::Ai& ai, const std::filesystem::path& folder, const std::string& branch, Window&, Cx& cx) {
  ai.set_branch(folder, branch, cx);
}

void attach_context(ai::Ai& ai, const files::AttachSelection& selection, Window& window, Cx& cx) {
  ai.attach_context(selection, window, cx);
}

// Looks at all threads, not just the selected one, since a background thread can be working in the
// folder.
bool running_in(const ai::Ai& ai, const std::filesystem::path& folder) {
  for (const ai::Thread& thread : ai.threads) {
    if (!thread.busy)
      continue;
    // The same choice of folder as in working_directory; the two must stay in step, or a run would
    // be missed.
    const std::filesystem::path where =
        thread.worktree ? (thread.worktree->cwd.empty() ? thread.worktree->path : thread.worktree->cwd) : ai.project;
    if (projects::same_folder(where, folder))
      return true;
  }
  return false;
}

std::optional<git::Writer> writer(const ai::Ai& ai) { return ai.writer(); }

}  // namespace desktop::shell::panel
