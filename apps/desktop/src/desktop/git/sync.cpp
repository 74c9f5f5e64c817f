// The synchronisation button: what it says and does follows from the status
// alone, and pressing it runs its action as an operation.
#include "desktop/git/git.h"

#include <string>
#include <utility>
#include <variant>

#include "engine/git/sync.h"

namespace desktop::git {

namespace {

using tavrolith_ui::components::Symbol;

// The repository's remote: "origin" when there is one, else the first.
std::string sync_remote(const Status& status) {
  for (const std::string& remote : status.remotes) {
    if (remote == "origin")
      return remote;
  }
  // Calling `front` needs at least one remote; `sync_state` answers "No remote" and returns before
  // it gets here.
  return status.remotes.front();
}

// "1 commit" or "{n} commits".
std::string sync_commits(std::uint32_t count) {
  return count == 1 ? std::string("1 commit") : std::to_string(count) + " commits";
}

}  // namespace

// The cases are tried in order and the first that fits wins. A state without an action still has
// words to show, but `sync` does nothing for it; no state at all means no status has been read.
std::optional<SyncState> Git::sync_state() const {
  if (!status)
    return std::nullopt;
  const Status& s = *status;
  if (s.remotes.empty())
    return SyncState{"No remote", "Add a remote in Terminal to publish", std::nullopt, std::nullopt, Symbol::ArrowUp};
  if (s.upstream) {
    // The remote is the text before the first slash: "origin/feature/x" gives "origin". Without a
    // slash, `find` returns npos and the whole text is taken.
    const std::string upstream_remote = s.upstream->substr(0, s.upstream->find('/'));
    // Behind is asked before ahead, so a branch 2 behind and 3 ahead offers the pull with the
    // count 2, and the push only once nothing is left to bring in. Without a branch neither
    // applies and the fetch below is offered.
    if (s.branch && s.behind > 0)
      return SyncState{"Pull " + upstream_remote, sync_commits(s.behind) + " to bring in", Sync{Sync::Pull{}},
                       s.behind, Symbol::ArrowDown};
    if (s.branch && s.ahead > 0)
      return SyncState{"Push " + upstream_remote, sync_commits(s.ahead) + " to send", Sync{Sync::Push{}}, s.ahead,
                       Symbol::ArrowUp};
    return SyncState{"Fetch " + upstream_remote, "Check for new commits", Sync{Sync::Fetch{}}, std::nullopt,
                     Symbol::RefreshCw};
  }
  const std::string remote = sync_remote(s);
  // With no commit there is nothing to publish, so the button explains itself and carries no
  // action. This has to precede the next case, which would offer the publishing.
  if (s.branch && !s.oid)
    return SyncState{"Publish branch", "Commit before publishing", std::nullopt, std::nullopt, Symbol::ArrowUp};
  if (s.branch)
    return SyncState{"Publish branch", "Create " + *s.branch + " on " + remote, Sync{Sync::Publish{remote, *s.branch}},
                     std::nullopt, Symbol::ArrowUp};
  // Neither upstream nor branch is set, so the fetch names its remote; the fetch for an upstream
  // above leaves it unset.
  return SyncState{"Fetch " + remote, "Check for new commits", Sync{Sync::Fetch{remote}}, std::nullopt,
                   Symbol::RefreshCw};
}

void Git::sync(fendrel::Window& window, Cx& cx) {
  std::optional<SyncState> state = sync_state();
  // The state is worked out anew at the press, so the action follows the status of this moment and
  // not the one last drawn.
  if (!state || !state->action)
    return;
  const auto nothing = [](Git&, std::monostate, fendrel::Window&, Cx&) {};
  std::visit(
      [&](auto& action) {
        using A = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<A, Sync::Fetch>) {
          // The remote is captured by value, because `state` is a local of this call and the job
          // must not refer to it. The view passed to `fetch` points into that captured string.
          run<std::monostate>(
              "Fetching…",
              [remote = action.remote](const std::filesystem::path& top) {
                return no_value(engine::git::fetch(top, remote ? std::optional<std::string_view>(*remote)
                                                                : std::nullopt));
              },
              nothing, window, cx);
        } else if constexpr (std::is_same_v<A, Sync::Pull>) {
          // Only the pull is refused while `responding` is set; fetch, push and publish go ahead.
          // The refusal is put in `failure`, and `notify` gets it drawn.
          if (responding) {
            failure = std::string(k_wait_message);
            cx.notify();
            return;
          }
          // Unlike the other three, a pull can rewrite files in the folder, so its completion
          // reports changed files, with no particular one named.
          run<std::monostate>(
              "Pulling…", [](const std::filesystem::path& top) { return no_value(engine::git::pull(top)); },
              [](Git& git, std::monostate, fendrel::Window&, Cx& cx) { git.files_changed(std::nullopt, cx); },
              window, cx);
        } else if constexpr (std::is_same_v<A, Sync::Push>) {
          run<std::monostate>(
              "Pushing…", [](const std::filesystem::path& top) { return no_value(engine::git::push(top)); }, nothing,
              window, cx);
        } else {
          // Whatever alternative is left lands here and must have `remote` and `branch`; a new
          // kind of action without them fails to compile until it gets its own case.
          run<std::monostate>(
              "Publishing…",
              [remote = action.remote, branch = action.branch](const std::filesystem::path& top) {
                return no_value(engine::git::publish(top, remote, branch));
              },
              nothing, window, cx);
        }
      },
      state->action->what);
}

}  // namespace desktop::git
