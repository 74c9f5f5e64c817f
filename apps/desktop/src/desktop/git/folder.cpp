// Which folder and repository the page shows, the repository picker, the
// page shown and hidden with its periodic refresh, and the two tabs.
#include "desktop/git/git.h"

#include <chrono>
#include <string>
#include <utility>

#include "desktop/github/readings.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::git {

namespace {

// How often the status is read again while the page shows.
constexpr std::chrono::seconds k_folder_poll_period{3};

// Decides which repository the page shows and keeps what it reads current. `show` discards
// everything that belongs to the previous repository and raises `generation`, by which late
// results are recognised. `set_visible` starts the readings and a poll that repeats the status
// reading until the page is hidden or the entity can no longer be updated. The picker's listing
// shares `status_running` with the status readings: it waits while one is running, and
// `listing_landed` frees the flag and passes the turn on.
fendrel::Task<void> folder_poll(fendrel::WeakEntity<Git> weak, fendrel::AsyncWindowContext async) {
  while (true) {
    fendrel::Task<void> wait = async.app().background_executor().timer(k_folder_poll_period);
    co_await std::move(wait);
    // An inactive window or a running job skips only this round. The next wait starts after the
    // update, so the period lies between rounds.
    auto polled = async.app().update_in(weak, [](Git& git, fendrel::Window& window, Git::Cx& cx) {
      if (window.is_window_active() && !git.busy)
        git.refresh(cx);
    });
    if (!polled)
      co_return;
  }
}

// The picker's line under a repository's name.
std::optional<fendrel::SharedString> folder_detail(const base::Result<std::optional<Status>>& reading) {
  // Two cases give no detail line: the reading failed, or it succeeded without finding a status.
  if (!reading || !*reading)
    return std::nullopt;
  const Status& status = **reading;
  // On branch main the line reads "main" with no changes, "main · 1 change" with one and "main · 3
  // changes" with three; without a branch it begins with "Detached".
  std::string line = status.branch ? *status.branch : std::string("Detached");
  const std::size_t count = status.changes.size();
  if (count == 1)
    line += " \u00b7 1 change";
  else if (count > 1)
    line += " \u00b7 " + std::to_string(count) + " changes";
  return fendrel::SharedString(line);
}

// Blocking: one status reading after another, on one worker.
std::vector<Repo> folder_list_now(const std::filesystem::path& folder) {
  std::vector<Repo> found;
  for (std::filesystem::path& path : engine::git::repositories(folder)) {
    // Read before the next line moves `path` into the list.
    std::optional<fendrel::SharedString> detail = folder_detail(engine::git::status(path));
    found.push_back(Repo{std::move(path), std::move(detail)});
  }
  return found;
}

fendrel::Task<std::vector<Repo>> folder_list_job(std::filesystem::path folder) { co_return folder_list_now(folder); }

fendrel::Task<void> folder_list_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async,
                                     std::filesystem::path listed) {
  fendrel::Task<std::vector<Repo>> job =
      async.background_executor().spawn([listed]() { return folder_list_job(listed); });
  std::vector<Repo> found = co_await std::move(job);
  static_cast<void>(
      async.update_entity(weak, [&](Git& git, Git::Cx& cx) { git.listing_landed(listed, std::move(found), cx); }));
}

// The last component of `path` when it is a plain name.
std::optional<std::string> folder_plain_name(const std::filesystem::path& path) {
  std::optional<std::string> last;
  for (const std::filesystem::path& part : path) {
    // Skips the empty last part that a trailing slash leaves, so /w/app/ still gives "app". A path
    // that is only "/" gives no name.
    if (!part.empty())
      last = part.native();
  }
  if (!last || *last == "/" || *last == "." || *last == "..")
    return std::nullopt;
  return last;
}

}  // namespace

void Git::set_visible(bool shown_now, fendrel::Window& window, Cx& cx) {
  if (shown_now == visible)
    return;
  visible = shown_now;
  if (!visible) {
    // Dropping the task ends the polling, so a hidden page does no periodic reading.
    poll.reset();
    branches.branches_open = false;
    repos_open = false;
    return;
  }
  refresh(cx);
  load_author(cx);
  if (history_tab)
    load_history(true, cx);
  // Uses the status kept from before the page was hidden; right after the page has switched
  // repository there is none, and this is skipped.
  if (status && status->branch)
    github::read(repo, *status->branch, std::chrono::seconds(30), cx.app());
  poll = cx.spawn_in(window, [](fendrel::WeakEntity<Git> weak, fendrel::AsyncWindowContext async) {
    return folder_poll(std::move(weak), std::move(async));
  });
}

void Git::set_dir(std::filesystem::path new_folder, Cx& cx) {
  if (same_path(new_folder, folder))
    return;
  // Copied, because `show` takes the original below. The folder is stored first since `show` may
  // return at once, when the repository is already the one on the page.
  folder = new_folder;
  repos.clear();
  show(std::move(new_folder), cx);
}

void Git::show(std::filesystem::path repository, Cx& cx) {
  if (same_path(repository, repo))
    return;
  repo = std::move(repository);
  // Raised before any new reading starts: those carry the new number, and a diff still under way
  // for the old repository no longer matches and is dropped.
  ++generation;
  refreshing = false;
  refresh_again = false;
  // A reading asked for the old repository has nothing to wait for; one in
  // flight still runs to its end before the next starts.
  reading_waits = false;
  // `busy` is cleared only in the settling state. Otherwise it stays set, because a job begun for
  // the old repository may still be running.
  if (settling) {
    settling = false;
    busy.reset();
  }
  loaded = false;
  author_read = false;
  read_through = false;
  status.reset();
  status_error.reset();
  absence.reset();
  author.reset();
  avatar.reset();
  unchecked.clear();
  selected.reset();
  shown.reset();
  failure.reset();
  last_commit.reset();
  merge_filled = false;
  form.reset();
  branches.branches_open = false;
  repos_open = false;
  history = History{};
  // A hidden page only forgets the old state; `set_visible` does the reading once it is shown.
  if (visible) {
    refresh(cx);
    load_author(cx);
  }
  cx.notify();
}

void Git::pick_repo(std::filesystem::path repository, fendrel::Window& window, Cx& cx) {
  repos_open = false;
  window.focus(focus);
  cx.notify();
  // Taken before `repository` is moved into `show`. It is empty for a path without a plain last
  // name, such as "/".
  picked = folder_plain_name(repository);
  show(std::move(repository), cx);
}

void Git::open_repos(bool open, fendrel::Window& window, Cx& cx) {
  repos_open = open;
  if (open) {
    window.focus(repos_focus);
    load_repos(cx);
  } else {
    window.focus(focus);
  }
  cx.notify();
}

void Git::load_repos(Cx& cx) {
  // Each repository's status is read for its detail line: it waits its
  // turn like every other reading of the entity.
  if (status_running) {
    // Only the folder is noted, so repeated requests during one reading collapse into a single
    // listing, for the latest folder.
    listing_waits = folder;
    return;
  }
  start_listing(folder, cx);
}

void Git::start_listing(std::filesystem::path listed, Cx& cx) {
  // Set before the task is spawned, so that another request arriving before it runs already sees
  // the turn as taken.
  status_running = true;
  cx.spawn([listed = std::move(listed), mark = mark_work()](fendrel::WeakEntity<Git> weak,
                                                            fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), folder_list_task(std::move(weak), std::move(async), listed));
    })
      .detach();
}

void Git::listing_landed(const std::filesystem::path& listed, std::vector<Repo> found, Cx& cx) {
  // Released even when the folder has changed since and the list is thrown away; otherwise the
  // readings waiting for their turn would never get it.
  status_running = false;
  if (same_path(listed, folder)) {
    repos = std::move(found);
    cx.notify();
  }
  status_done(cx);
}

void Git::show_tab(bool history_wanted, fendrel::Window& window, Cx& cx) {
  window.focus(focus);
  if (history_wanted == history_tab)
    return;
  history_tab = history_wanted;
  if (history_tab) {
    const std::optional<std::string> head = status ? status->oid : std::nullopt;
    // History is read again only if it is empty or the head has moved since it was loaded, so
    // switching back and forth between the tabs costs nothing while no commit is made.
    if (history.commits.empty() || history.loaded_head != head)
      load_history(true, cx);
  }
  cx.notify();
}

}  // namespace desktop::git
