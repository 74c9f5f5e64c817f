// Work in the background: the runner of every operation that changes a
// repository, the status reading and its application, the reload with its
// indicator, and the author line.
#include "desktop/git/git.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "desktop/github/readings.h"
#include "base/text.h"
#include "engine/git/author.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::git {

namespace {

// One status reading as its task hands it back.
struct RunReading {
  // Three outcomes share this field: an error when the reading failed, an empty optional when no
  // repository was found, and a status otherwise.
  base::Result<std::optional<Status>> status = std::optional<Status>();
  std::vector<std::filesystem::path> repositories;
  std::optional<engine::git::Absence> absence;
};

// Blocking: runs on a worker. The repositories are listed only for a
// project folder that is not itself inside one.
RunReading run_read_now(const std::filesystem::path& repo, bool is_folder) {
  RunReading reading;
  reading.status = engine::git::status(repo);
  // The test asks for a reading that succeeded and found no repository; a failed one must not
  // start the search for repositories.
  if (is_folder && reading.status && !*reading.status)
    reading.repositories = engine::git::repositories(repo);
  // The reason for the absence is looked up only when there is neither a status nor a listed
  // repository to show.
  if (reading.status && !*reading.status && reading.repositories.empty())
    reading.absence = engine::git::absence(repo);
  return reading;
}

// The path is taken by value so that it lives in the coroutine's frame; a reference could outlive
// what it points to once the task is suspended.
fendrel::Task<RunReading> run_read_job(std::filesystem::path repo, bool is_folder) {
  co_return run_read_now(repo, is_folder);
}

fendrel::Task<void> run_read_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async, std::filesystem::path repo,
                                  bool is_folder, std::uint64_t started) {
  // The blocking reading goes to the background executor; the entity is touched only through
  // `async` after the await.
  fendrel::Task<RunReading> job =
      async.background_executor().spawn([repo, is_folder]() { return run_read_job(repo, is_folder); });
  RunReading reading = co_await std::move(job);
  auto applied = async.update_in(weak, [&](Git& git, fendrel::Window& window, Git::Cx& cx) {
    git.status_landed(started, std::move(reading.status), std::move(reading.repositories), std::move(reading.absence),
                      window, cx);
  });
  // Without a window nothing can be applied; the entity must still learn
  // that the reading ended.
  if (!applied)
    static_cast<void>(async.update_entity(weak, [](Git& git, Git::Cx& cx) { git.status_dropped(cx); }));
}

fendrel::Task<std::optional<std::string>> run_work_job(Git::ErasedWork work, std::filesystem::path top) {
  co_return work(top);
}

// Runs the work in the background and then hands its error to `finish_run`, where none means
// success. `apply` travels along untouched, because it needs the entity and the window.
fendrel::Task<void> run_operation_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncWindowContext async,
                                       Git::ErasedWork work, Git::ErasedApply apply, std::filesystem::path top,
                                       std::uint64_t started) {
  fendrel::Task<std::optional<std::string>> job = async.app().background_executor().spawn(
      [work = std::move(work), top]() mutable { return run_work_job(std::move(work), top); });
  std::optional<std::string> error = co_await std::move(job);
  auto finished = async.app().update_in(weak, [&](Git& git, fendrel::Window& window, Git::Cx& cx) {
    git.finish_run(started, std::move(error), std::move(apply), window, cx);
  });
  // When the window is gone `finish_run` was not called, so the page has to be freed here or
  // `busy` would refuse each later operation.
  if (!finished)
    static_cast<void>(async.app().update_entity(weak, [](Git& git, Git::Cx& cx) { git.abandon_run(cx); }));
}

fendrel::Task<std::optional<engine::git::Author>> run_author_job(std::filesystem::path repo) {
  co_return engine::git::author(repo);
}

fendrel::Task<std::optional<std::filesystem::path>> run_avatar_job(std::string email) {
  co_return engine::git::avatar(email);
}

// Works in two stages: the author is stored and drawn first, and the picture follows if one is to
// be fetched. Both stages check the generation, since the user may switch repositories during
// either wait.
fendrel::Task<void> run_author_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async, std::filesystem::path repo,
                                    std::uint64_t started) {
  fendrel::Task<std::optional<engine::git::Author>> job =
      async.background_executor().spawn([repo]() { return run_author_job(repo); });
  std::optional<engine::git::Author> author = co_await std::move(job);
  std::optional<std::string> email;
  auto stored = async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    if (git.generation != started)
      return false;
    // `email` doubles as the sign that a second stage is needed. It stays empty when a picture is
    // already held, or when the author has no GitHub side or no address.
    if (!git.avatar && author && author->github && !author->email.empty())
      email = author->email;
    git.author = author;
    // With a picture still to come the author does not count as read, which holds
    // `finish_first_reading` back until the second stage.
    git.author_read = !email;
    cx.notify();
    git.finish_first_reading(cx);
    return true;
  });
  // Ends here when the entity is gone, when another repository is shown, or when there is no
  // picture to fetch.
  if (!stored || !*stored || !email)
    co_return;
  fendrel::Task<std::optional<std::filesystem::path>> picture =
      async.background_executor().spawn([email = *email]() { return run_avatar_job(email); });
  std::optional<std::filesystem::path> avatar = co_await std::move(picture);
  static_cast<void>(async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    if (git.generation != started)
      return;
    // A picture that was not found is stored as none and still completes the author, so a missing
    // one cannot hold up the first reading.
    git.avatar = std::move(avatar);
    git.author_read = true;
    cx.notify();
    git.finish_first_reading(cx);
  }));
}

fendrel::Task<void> run_reload_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) {
  while (true) {
    // The wait comes before the check, so the indicator shows for about 800 ms at least. Work that
    // ends after 100 ms clears it at 800 ms, and work that ends after 900 ms clears it at 1600 ms.
    fendrel::Task<void> wait = async.background_executor().timer(std::chrono::milliseconds(800));
    co_await std::move(wait);
    auto done = async.update_entity(weak, [](Git& git, Git::Cx& cx) {
      if (git.history.loading || git.refreshing)
        return false;
      git.reloading = false;
      cx.notify();
      return true;
    });
    // An empty `done` means the entity no longer exists, which ends the loop as well.
    if (!done || *done)
      co_return;
  }
}

// A branch without an upstream does not count as pushed, whatever its `ahead` says.
bool run_pushed(const Status& status) { return status.upstream && status.ahead == 0; }

// The paths of `unchecked` that are still among `changes`. Both are in
// byte order, so one walk over each does.
std::set<std::string> run_still_unchecked(std::set<std::string> unchecked, const std::vector<Change>& changes) {
  std::set<std::string> kept;
  auto next = unchecked.begin();
  for (const Change& change : changes) {
    // Entries sorting before the current change have no match left and are passed over. With {a,
    // c, d} unchecked and changes b, c: a is skipped at b, c is kept, and d is not reached, so {c}
    // remains. An unsorted list of changes would lose entries.
    while (next != unchecked.end() && *next < change.path)
      ++next;
    if (next == unchecked.end())
      break;
    // `next++` steps on before the node is taken out, so the iterator stays valid. Moving the node
    // spares a copy of the string, and the end hint is right because matches arrive in rising
    // order.
    if (*next == change.path)
      kept.insert(kept.end(), unchecked.extract(next++));
  }
  return kept;
}

}  // namespace

// The mark is a parameter and so lives in this coroutine's frame: it is held until the wrapped
// task has finished and released with the frame. The cast merely uses the name.
fendrel::Task<void> marked(WorkMark mark, fendrel::Task<void> task) {
  static_cast<void>(mark);
  co_await std::move(task);
}

// One operation runs at a time: a call made while `busy` is set is dropped, not queued, and so is
// one made before a status is known. The work is given the repository's root from the status, not
// the path in `repo`.
void Git::run_erased(const char* label, ErasedWork work, ErasedApply apply, fendrel::Window& window, Cx& cx) {
  if (!status)
    return;
  std::filesystem::path top = status->root;
  if (busy)
    return;
  busy = label;
  failure.reset();
  // Taken at the start, so `finish_run` can tell whether the page has moved to another repository
  // meanwhile.
  const std::uint64_t started = generation;
  cx.spawn_in(window,
              [work = std::move(work), apply = std::move(apply), top = std::move(top), started,
               mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncWindowContext async) mutable {
                return marked(std::move(mark), run_operation_task(std::move(weak), std::move(async), std::move(work),
                                                                  std::move(apply), std::move(top), started));
              })
      .detach();
  cx.notify();
}

void Git::finish_run(std::uint64_t started, std::optional<std::string> error, ErasedApply apply, fendrel::Window& window,
                     Cx& cx) {
  if (generation != started) {
    // Another repository is shown: the result belongs to one the user left,
    // so nothing of it is applied or said here; the page is free again.
    busy.reset();
    cx.notify();
    return;
  }
  if (error)
    failure = std::move(*error);
  else
    apply(*this, window, cx);
  // Set before the refresh because the label outlives the operation: `busy` stays until
  // `apply_status` has taken in a reading. The refresh follows a failure too, as an operation can
  // fail after changing something.
  settling = true;
  refresh(cx);
  if (history_tab)
    load_history(true, cx);
  cx.notify();
}

// No refresh is started here, so `settling` must be cleared along with the label; no reading would
// come to do it.
void Git::abandon_run(Cx& cx) {
  busy.reset();
  settling = false;
  cx.notify();
}

// Keeps to one status reading at a time. `refreshing` says that the shown repository has asked for
// one, while `status_running` says that a task is out, perhaps for a repository shown before.
void Git::refresh(Cx& cx) {
  if (refreshing) {
    // Any number of requests during a reading fold into a single further one, which `apply_status`
    // starts when the current one lands.
    refresh_again = true;
    return;
  }
  refreshing = true;
  // The running task belongs to a repository left behind. The new reading waits for it, and
  // `status_done` starts it.
  if (status_running) {
    reading_waits = true;
    return;
  }
  start_reading(cx);
}

void Git::start_reading(Cx& cx) {
  status_running = true;
  // True while the page stands at the project folder itself; only then may the reading look for
  // repositories inside it.
  const bool is_folder = same_path(repo, folder);
  const std::uint64_t started = generation;
  cx.spawn([repo = repo, is_folder, started, mark = mark_work()](fendrel::WeakEntity<Git> weak,
                                                                  fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), run_read_task(std::move(weak), std::move(async), repo, is_folder, started));
    })
      .detach();
}

void Git::status_landed(std::uint64_t started, base::Result<std::optional<Status>> reading,
                        std::vector<std::filesystem::path> repositories, std::optional<engine::git::Absence> absent,
                        fendrel::Window& window, Cx& cx) {
  // Cleared first, because `status_done` does nothing while it is set, and because a refresh from
  // within `apply_status` must be able to start its reading.
  status_running = false;
  if (generation != started) {
    // Read for a repository no longer shown: `show` already reset the flags.
    status_done(cx);
    return;
  }
  apply_status(std::move(reading), std::move(repositories), std::move(absent), window, cx);
  // If `apply_status` has already started another reading, this returns at once, and what waits
  // gets its turn when that one lands.
  status_done(cx);
}

// Stands in for `apply_status` when there is no window: it clears the flags that a landing would
// have cleared, or later refreshes would wait for a reading that has ended.
void Git::status_dropped(Cx& cx) {
  status_running = false;
  refreshing = false;
  refresh_again = false;
  if (settling) {
    settling = false;
    busy.reset();
  }
  status_done(cx);
  cx.notify();
}

void Git::status_done(Cx& cx) {
  if (status_running)
    return;
  // A waiting status reading goes before a waiting listing. The listing is not lost: this is
  // called again when that reading ends.
  if (reading_waits) {
    reading_waits = false;
    start_reading(cx);
    return;
  }
  if (listing_waits) {
    // The path is taken out and the slot emptied before the start, so the same listing is not
    // started a second time.
    std::filesystem::path listed = std::move(*listing_waits);
    listing_waits.reset();
    start_listing(std::move(listed), cx);
  }
}

// The steps depend on their order. What compares old with new, such as the branch, commit and
// history checks, has to come before `status` is replaced in step 11; the diff, the history and
// the GitHub reading are asked for after it.
void Git::apply_status(base::Result<std::optional<Status>> reading, std::vector<std::filesystem::path> repositories,
                       std::optional<engine::git::Absence> absent, fendrel::Window& window, Cx& cx) {
  // 1.
  refreshing = false;

  // 2. A project folder of several repositories shows one of them.
  if (!repositories.empty()) {
    repos.clear();
    for (const std::filesystem::path& path : repositories)
      repos.push_back(Repo{path, std::nullopt});
    // The first repository is the fallback; one whose folder name equals `picked` takes its place,
    // so an earlier choice holds while that folder is still listed.
    std::filesystem::path chosen = repositories.front();
    if (picked) {
      for (const std::filesystem::path& path : repositories) {
        if (path.filename().native() == *picked) {
          chosen = path;
          break;
        }
      }
    }
    // The rest is skipped, since this reading was of the folder and says nothing of the repository
    // now shown. `show` takes over from here.
    show(std::move(chosen), cx);
    return;
  }

  // A reading that finds what the page already shows changes nothing on
  // screen: the periodic poll then draws no frame. (The selected file's
  // diff is still read again, and redraws only when it changed.)
  const bool unchanged = loaded && absent == absence &&
                         (reading ? !status_error && *reading == status
                                  : status_error && *status_error == reading.error().message);
  // Collects the reasons to redraw; later steps may set it, and none of them clears it.
  bool changed = !unchanged;

  // 3.
  loaded = true;
  absence = std::move(absent);
  std::optional<Status> fresh;
  if (!reading) {
    status_error = std::move(reading).error().message;
  } else {
    status_error.reset();
    fresh = std::move(*reading);
  }

  // 4. Files that stopped changing are forgotten, so they come back ticked.
  unchecked = fresh ? run_still_unchecked(std::move(unchecked), fresh->changes) : std::set<std::string>{};

  // 5. The selection stays on its file while it still changes.
  const bool still_selected = fresh && selected && find_change(*fresh, *selected);
  if (!still_selected) {
    // Otherwise the first change, whatever took the old one away.
    std::optional<std::string> next;
    if (fresh && !fresh->changes.empty())
      next = fresh->changes.front().path;
    // Two empty selections compare equal, so a page without changes is not redrawn for this. If
    // b.txt was selected and the changes are now a.txt and c.txt, a.txt is selected.
    if (next != selected) {
      changed = true;
      selected = std::move(next);
      // The diff and its scroll position belong to the file that was selected, so both start over.
      shown.reset();
      diff_scroll = fendrel::UniformListScrollHandle();
    }
  }

  if (fresh) {
    // 6. The undo stays for the commit made here until it moves or is pushed.
    if (last_commit && (fresh->oid != last_commit->hash || run_pushed(*fresh))) {
      last_commit.reset();
      changed = true;
    }
    // 7. A merge in progress offers its message once.
    if (fresh->operation == engine::git::Operation::Merge) {
      // The message goes in only while the summary is empty, so typed text is not overwritten.
      // `merge_filled` keeps it from returning after the user clears it, and is reset once no
      // merge is in progress.
      if (!merge_filled && summary.read(cx.app()).text().to_string().empty() && fresh->merge_message) {
        merge_filled = true;
        const std::string& message = *fresh->merge_message;
        // The first line becomes the summary and what follows the description: "Merge x\n\nNotes"
        // gives "Merge x" and "Notes". A message of one line leaves the description empty.
        const std::size_t line_end = message.find('\n');
        const std::string_view first = line_end == std::string::npos ? std::string_view(message)
                                                                     : std::string_view(message).substr(0, line_end);
        const std::string_view rest =
            line_end == std::string::npos ? std::string_view() : std::string_view(message).substr(line_end + 1);
        set_message(base::unicode::trim(first), base::unicode::trim(rest), window, cx);
      }
    } else {
      merge_filled = false;
    }
  }

  // 8.
  const std::optional<std::string> new_head = fresh ? fresh->oid : std::nullopt;
  // Both sides are optional, so a history loaded without a commit matches a status without one and
  // is not stale.
  const bool history_stale = history.loaded_head != new_head;

  // 9. How fresh the branch's GitHub reading must be, and whether the
  // working files changed.
  fendrel::Duration age = github::k_any_age;
  bool files_moved = false;
  if (fresh) {
    // A first status or a change of branch accepts a GitHub reading up to 30 seconds old, and the
    // files are taken as changed.
    if (!status || status->branch != fresh->branch) {
      age = std::chrono::seconds(30);
      files_moved = true;
    } else {
      files_moved = status->oid != fresh->oid;
      // Catches the moment a push is seen: going from two commits ahead to none asks for a reading
      // at once, though the commit is the same. A branch that was pushed already and has not moved
      // keeps any age.
      if (run_pushed(*fresh) && (!run_pushed(*status) || status->oid != fresh->oid))
        age = fendrel::Duration::zero();
    }
  }

  // 10. The pull-request form belongs to its branch.
  if (form && (!fresh || !fresh->branch || *fresh->branch != form->branch)) {
    // Closed while `fresh` still holds the new branch, which is moved away just below. A reading
    // that failed or names no branch closes the form too.
    close_pull_request(window, cx);
    changed = true;
  }

  // 11. - 13.
  status = std::move(fresh);
  if (status && status->branch)
    github::read(repo, *status->branch, age, cx.app());
  load_diff(cx);

  // 14.
  if (status && history_stale) {
    // A visible history is loaded again right away. A hidden one is emptied, so no old list
    // remains and no reading is spent on it now.
    if (history_tab)
      load_history(true, cx);
    else
      history = History{};
  }

  // 15. - 16.
  if (files_moved)
    files_changed(std::nullopt, cx);
  if (changed)
    cx.notify();

  // 17. An operation's label goes with the first reading taken after it.
  if (refresh_again) {
    // A reading that was under way when an operation ended may have missed its changes.
    // `finish_run` then sets `refresh_again`, this landing starts a second reading, and the label
    // waits for that one because `settling` is left set.
    refresh_again = false;
    refresh(cx);
  } else if (settling) {
    settling = false;
    busy.reset();
    cx.notify();
  }
  finish_first_reading(cx);
}

// Called each time one of the awaited parts arrives, in whatever order they do; the last to arrive
// passes all the checks. Once `read_through` is set, later calls return at the first line.
void Git::finish_first_reading(Cx& cx) {
  if (read_through || !loaded || !author_read)
    return;
  // A selected file counts as read when its diff is no longer loading; with nothing selected there
  // is no diff to wait for.
  if (selected && (!shown || std::holds_alternative<Shown::Loading>(shown->what)))
    return;
  // A branch also needs its GitHub reading loaded; without a branch that condition falls away.
  if (status && status->branch) {
    const github::Reading* reading = github::reading(repo, *status->branch, cx.app());
    if (!reading || !reading->loaded)
      return;
  }
  read_through = true;
  cx.notify();
}

void Git::reload(Cx& cx) {
  refresh(cx);
  load_author(cx);
  // The list of repositories is read again only when the shown one is not the project folder
  // itself.
  if (!same_path(repo, folder))
    load_repos(cx);
  if (history_tab)
    load_history(true, cx);
  // The readings above are asked for on each call, but a second indicator task is not started
  // while one is still polling.
  if (reloading)
    return;
  reloading = true;
  cx.spawn([mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), run_reload_task(std::move(weak), std::move(async)));
    })
      .detach();
  cx.notify();
}

void Git::load_author(Cx& cx) {
  // The generation goes with the task, so an author read for a repository since left is not
  // stored.
  const std::uint64_t started = generation;
  cx.spawn([repo = repo, started, mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), run_author_task(std::move(weak), std::move(async), repo, started));
    })
      .detach();
}

// `unchecked` holds the exceptions, so a file that newly appears counts as ticked. The result is a
// copy in the status's order, and is empty while no status is known.
std::vector<Change> Git::checked() const {
  std::vector<Change> out;
  if (!status)
    return out;
  for (const Change& change : status->changes) {
    if (!unchecked.contains(change.path))
      out.push_back(change);
  }
  return out;
}

}  // namespace desktop::git
