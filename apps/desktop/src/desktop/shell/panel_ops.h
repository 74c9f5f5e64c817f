// What the window asks of an agent panel beyond the panel's own operations:
// its working folder, its visible threads, the thread search and find bar,
// the branch and attachment hand-offs and the source-control questions.
//
// Threading: main-thread-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/run_state.h"
#include "desktop/files/files.h"
#include "desktop/git/git.h"

namespace desktop::shell::panel {

using Cx = fendrel::Context<ai::Ai>;

// The current thread's worktree folder when it has one, else the project.
std::filesystem::path working_directory(const ai::Ai& ai);
// The panel's busy test: its saved conversations load or failed to load.
bool busy(const ai::Ai& ai);
void open_search(ai::Ai& ai, fendrel::Window& window, Cx& cx);
void close_search(ai::Ai& ai, fendrel::Window& window, Cx& cx);
void open_find(ai::Ai& ai, fendrel::Window& window, Cx& cx);
void set_branch(ai::Ai& ai, const std::filesystem::path& folder, const std::string& branch, fendrel::Window& window,
                Cx& cx);
void attach_context(ai::Ai& ai, const files::AttachSelection& selection, fendrel::Window& window, Cx& cx);
bool running_in(const ai::Ai& ai, const std::filesystem::path& folder);
std::optional<git::Writer> writer(const ai::Ai& ai);

}  // namespace desktop::shell::panel
