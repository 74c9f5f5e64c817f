// The palette's issue picker: the list load (once per opening of the
// palette), the read of one issue and the thread made from it. gh runs on a
// worker through the runner the desktop installed; a result is applied only
// while the palette still waits for it.
#include <utility>

#include "base/text.h"
#include "desktop/ai/work/work.h"

#include "desktop/ai/ai.h"
#include "desktop/ai/issues/issues.h"
#include "desktop/github/readings.h"
#include "engine/worktrees/worktree.h"

namespace desktop::ai {

namespace {

namespace github = engine::github;

// Shown when project_branch is empty while project_branch_info is above 0; search_issues then
// refuses before any job is started.
constexpr std::string_view k_several = "Issues need one repository. This folder holds several.";
constexpr std::string_view k_no_remote = "This project has no GitHub remote.";
constexpr std::string_view k_bad_repository = "The repository name is not owner/name, so its issues are not read.";
constexpr std::string_view k_bad_number = "An issue number is a whole number above 0.";

// The parameters are taken by value because the coroutine frame must own them: references into the
// calling lambda could dangle. The result has three outcomes: an error, an empty optional for no
// GitHub remote, or the repository paired with its issues.
fendrel::Task<base::Result<std::optional<github::Issues>>> list_job(github::Runner runner, std::filesystem::path folder) {
  co_return github::issues(runner, folder);
}

fendrel::Task<base::Result<github::Issue>> read_job(github::Runner runner, std::filesystem::path folder,
                                                    std::string repository, std::uint64_t number) {
  co_return github::issue(runner, folder, repository, number);
}

// Waits for the list off the panel's thread, then applies it inside an update. The panel is held
// weakly, so a running load does not keep it alive.
fendrel::Task<void> load_issues(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async,
                                github::Runner runner, std::filesystem::path folder) {
  fendrel::Task<base::Result<std::optional<github::Issues>>> job = async.app().background_executor().spawn(
      [runner, folder = std::move(folder)]() { return list_job(runner, folder); });
  base::Result<std::optional<github::Issues>> found = co_await std::move(job);
  static_cast<void>(async.app().update_in(panel, [&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    // Closing the palette cleared the flag: this answer is no longer wanted.
    if (!ai.issues.loading)
      return;
    // Cleared before the outcomes are told apart, so a failure ends the loading state just as a
    // list does.
    ai.issues.loading = false;
    if (!found) {
      ai.issues.error = std::move(found).error().message;
    } else if (!*found) {
      ai.issues.error = std::string(k_no_remote);
    } else {
      // The repository and its issues are stored together; open_issue refuses to run until the
      // repository is set.
      ai.issues.repository = std::move((*found)->first);
      ai.issues.issues = std::move((*found)->second);
    }
    cx.notify();
  }));
}

fendrel::Task<void> read_issue(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async,
                               github::Runner runner, std::filesystem::path folder, std::string repository,
                               std::uint64_t number) {
  // The folder is moved into the job, but the repository is copied because thread_from_issue needs
  // it after the wait.
  fendrel::Task<base::Result<github::Issue>> job = async.app().background_executor().spawn(
      [runner, folder = std::move(folder), repository, number]() { return read_job(runner, folder, repository, number); });
  base::Result<github::Issue> read = co_await std::move(job);
  static_cast<void>(async.app().update_in(panel, [&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    // An empty optional differs from every number, so this one test covers a closed palette and a
    // different issue: with 12 being opened, a late answer for 7 is dropped.
    if (ai.issues.opening != number)
      return;
    // Reset before the error check, because open_issue refuses a new read while this is set; after
    // a failure the user can pick again.
    ai.issues.opening.reset();
    if (!read) {
      ai.issues.error = std::move(read).error().message;
      cx.notify();
      return;
    }
    ai.thread_from_issue(repository, std::move(*read), window, cx);
  }));
}

}  // namespace

void Ai::search_issues(fendrel::Window& window, Cx& cx) {
  // The text serves only as a gate here. A lone "#" gives an empty query, which still counts, so
  // the list loads before a word is typed.
  if (!issues::issue_query(search_input.read(cx.app()).text().to_string()))
    return;
  // With a repository known, the error can only concern one issue and goes as the search
  // continues. A failed list leaves no repository, so its message stays.
  if (issues.repository)
    issues.error.reset();
  if (issues.requested)
    return;
  // Set before the check for several repositories, so that refusal also holds for the whole
  // opening of the palette.
  issues.requested = true;
  if (!project_branch && project_branch_info > 0) {
    issues.error = std::string(k_several);
    cx.notify();
    return;
  }
  // Must be true before the answer arrives, since load_issues discards a result that finds it
  // false.
  issues.loading = true;
  issues.list_task = cx.spawn_in(window, [runner = desktop::github::cli(cx.app()), folder = project](
                                             fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) mutable {
    return load_issues(std::move(weak), std::move(async), runner, std::move(folder));
  });
  cx.notify();
}

void Ai::open_issues(fendrel::Window& window, Cx& cx) {
  open_search(window, cx);
  if (!search_open)
    return;
  // The cursor goes behind the "#", so typing 12 gives "#12" and stays an issue query.
  search_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.set_value(std::string_view("#"), window, icx);
    input.move_to_end(window, icx);
  });
  search_issues(window, cx);
}

void Ai::open_issue(std::uint64_t number, fendrel::Window& window, Cx& cx) {
  // One read runs at a time; a second pick during it is ignored without a message.
  if (!issues.repository || issues.opening || undoing)
    return;
  // Both reach gh's arguments: anything but a plain number and owner/name
  // is refused before gh runs.
  if (!issues::valid_repository(*issues.repository)) {
    issues.error = std::string(k_bad_repository);
    cx.notify();
    return;
  }
  if (number == 0) {
    issues.error = std::string(k_bad_number);
    cx.notify();
    return;
  }
  // Doubles as the ticket read_issue compares its answer with, so it is set before the task
  // starts.
  issues.opening = number;
  issues.error.reset();
  issues.read_task =
      cx.spawn_in(window, [runner = desktop::github::cli(cx.app()), folder = project, repository = *issues.repository, number](
                              fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) mutable {
        return read_issue(std::move(weak), std::move(async), runner, std::move(folder), std::move(repository), number);
      });
  cx.notify();
}

void Ai::thread_from_issue(const std::string& repository, engine::github::Issue issue, fendrel::Window& window,
                           Cx& cx) {
  if (search_open) {
    close_search(window, cx);
    focus_thread(window, cx);
  }
  if (settings_open) {
    set_settings_page(false, window, cx);
    focus_thread(window, cx);
  }
  // A view into the issue's title, so that string must stay unchanged until the thread's title is
  // built.
  const std::string_view trimmed = base::unicode::trim(issue.title);
  const std::string number = std::to_string(issue.number);
  std::string title = trimmed.empty() ? "Issue #" + number : work::one_line(trimmed, 120);
  add_thread(fendrel::SharedString(std::move(title)), window, cx);
  if (selected >= threads.size())
    return;
  // The id is kept by value: it still names the thread after calls that may change the list, which
  // a reference or index might not.
  const std::uint64_t id = threads[selected].id;
  threads[selected].named = true;
  add_context(id, issues::context(repository, issue), cx);
  // Looked up again after add_context, so no reference is held across that call.
  Thread& thread = threads[selected];
  thread.issue = issues::IssueLink{issue.number, issue.url};
  // The draft holds text someone else wrote: the thread never starts with
  // a permission that would let it act unasked.
  if (thread.options.permission == engine::protocol::Permission::FullAccess ||
      thread.options.permission == engine::protocol::Permission::DontAsk)
    thread.options.permission = engine::protocol::Permission::Standard;
  thread.creating_worktree = true;
  thread.composer.update(cx.app(), [&](Composer& input, fendrel::Context<Composer>& icx) {
    input.set_value("Work on issue #" + number + ".", window, icx);
    input.move_to_end(window, icx);
  });
  start_worktree(project, id, "issue-" + number, window, cx);
  // Saved last, when the link, permission, draft and worktree request are all in place.
  save_now(cx);
  cx.notify();
}

}  // namespace desktop::ai
