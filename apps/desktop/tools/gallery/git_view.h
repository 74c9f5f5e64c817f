// The gallery view "git": the source-control page over a repository the
// view generates in a folder of its own (or the --data folder), in one of
// its states, read at once so that a picture of it is the same every time.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states --state picks for the view "git".
inline constexpr std::string_view k_git_states[] = {
    "reading", "not-repository", "clean",   "changes", "merge", "ahead", "branch-menu", "create-branch-error",
    "history", "several-repositories", "commit-empty", "commit-filled", "commit-writing", "last-commit",
    "pr-form", "pr-form-draft", "change-diff", "commit-diff", "binary", "canvas-empty", "canvas-error"};
bool is_git_state(std::string_view state);

// Makes the repository (or folder) of `state` under `folder`, which must be
// empty or missing. Runs git with a configuration of its own.
base::Result<void> prepare_git_sample(std::string_view state, const std::filesystem::path& folder);

// The page over what `prepare_git_sample` made in `folder`, with its
// readings applied and its popovers opened as `state` asks.
fendrel::AnyView make_git_view(std::string_view state, const std::filesystem::path& folder, fendrel::Window& window,
                               fendrel::App& app);

}  // namespace desktop::gallery
