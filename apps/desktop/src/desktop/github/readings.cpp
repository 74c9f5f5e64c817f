// The GitHub readings cache: when to fetch, the fetch on a worker, and
// applying its answer to the entry it was made for.
#include "desktop/github/readings.h"

#include <string>
#include <utility>

#include "desktop/projects/projects.h"
#include "fendrel/app/async_context.h"
#include "fendrel/app/context.h"

namespace desktop::github {

namespace {

using engine::github::PullRequest;
using engine::github::PullState;

// What one fetch answered.
using ReadingAnswer = base::Result<std::optional<engine::github::Branch>>;

// Failing, passed and running all have to be empty or zero; one finished check is enough to make
// this false.
bool reading_has_no_checks(const PullRequest& pull) {
  return pull.failing.empty() && pull.passed == 0 && pull.running == 0;
}

// The age a caller accepts, shortened while the pull request's checks may
// still change and someone can see it.
fendrel::Duration reading_accepted_age(const Reading& entry, fendrel::Duration max_age, const fendrel::App& app) {
  // The age is only ever shortened: a limit of a minute or less, including the zero of a forced
  // reading, comes back unchanged.
  if (max_age <= k_running_checks_age || !entry.branch || !entry.branch->pull_request)
    return max_age;
  const PullRequest& pull = *entry.branch->pull_request;
  if (pull.state != PullState::Open && pull.state != PullState::Draft)
    return max_age;
  // A pull request without checks may get some soon, so it counts as moving until `quiet` reaches
  // 4; after that the caller's full age applies. Once checks exist, only running ones count.
  const bool checks_move = reading_has_no_checks(pull) ? entry.quiet < k_quiet_fetches : pull.running > 0;
  if (!checks_move || !app.platform()->active_window())
    return max_age;
  return k_running_checks_age;
}

void reading_apply(const std::filesystem::path& folder, const std::string& branch, ReadingAnswer answer,
                   fendrel::App& app);

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle by the time the body runs on the worker.
fendrel::Task<ReadingAnswer> reading_job(engine::github::Runner runner, std::filesystem::path folder,
                                         std::string branch, std::optional<std::string> base) {
  co_return engine::github::branch(runner, folder, branch, base);
}

fendrel::Task<void> reading_fetch(fendrel::AsyncApp async, engine::github::Runner runner,
                                  std::filesystem::path folder, std::string branch, std::optional<std::string> base) {
  fendrel::Task<ReadingAnswer> job = async.background_executor().spawn(
      [runner, folder, branch, base = std::move(base)]() { return reading_job(runner, folder, branch, base); });
  // The tool runs on the background executor; this task waits for it and then applies the answer
  // through `async`, so the cache is not touched by the worker.
  ReadingAnswer answer = co_await std::move(job);
  // The program may have quit meanwhile: the answer goes with it.
  static_cast<void>(async.update([&](fendrel::App& app) { reading_apply(folder, branch, std::move(answer), app); }));
}

// Marks the entry as being fetched before the task is spawned, so a `read` that comes in between
// finds `loaded` false and starts no second fetch.
void reading_start(const std::filesystem::path& folder, const std::string& branch, fendrel::Instant now,
                   fendrel::App& app) {
  const engine::github::Runner runner = cli(app);
  // Another branch's reading of the folder spares the tool the question of
  // the default branch.
  std::optional<std::string> base;
  Branches& cache = app.default_global<Branches>();
  if (const auto* known = cache.find(folder)) {
    for (const auto& [name, entry] : *known) {
      if (entry.branch && entry.branch->base) {
        base = entry.branch->base;
        break;
      }
    }
  }
  std::map<std::string, Reading>* readings = cache.find(folder);
  // Adding a folder can move the others in the vector, so a pointer got from `find` earlier must
  // not be used after this.
  if (!readings) {
    cache.folders.push_back(Branches::Folder{folder, {}});
    readings = &cache.folders.back().branches;
  }
  // An entry that exists keeps its branch, error and quiet count during the new fetch, so the
  // views go on showing the last answer until the next one arrives.
  Reading& entry = (*readings)[branch];
  entry.started = now;
  entry.loaded = false;
  app.spawn([runner, folder, branch, base = std::move(base)](fendrel::AsyncApp& async) mutable {
       return reading_fetch(async, runner, std::move(folder), std::move(branch), std::move(base));
     })
      .detach();
}

// Looks the entry up again by folder and branch, since the fetch holds no pointer into the cache;
// if the global or the entry is not there, the answer is dropped.
void reading_apply(const std::filesystem::path& folder, const std::string& branch, ReadingAnswer answer,
                   fendrel::App& app) {
  if (!app.has_global<Branches>())
    return;
  // Touching the global tells its observers, so the views draw the answer.
  std::map<std::string, Reading>* readings = app.global_mut<Branches>().find(folder);
  if (!readings)
    return;
  const auto found = readings->find(branch);
  if (found == readings->end())
    return;
  Reading& entry = found->second;
  // Has to be set before the `read` at the end, which would otherwise take this finished fetch for
  // a running one and only set `again`.
  entry.loaded = true;
  // A failure replaces just the error: the last good branch and the quiet count stay.
  if (!answer) {
    entry.error = std::move(answer).error().message;
  } else {
    // Worked out before the answer is moved into the entry. An answer with no branch or no pull
    // request is not quiet and sets the count back to 0.
    const bool quiet = *answer && (*answer)->pull_request && reading_has_no_checks(*(*answer)->pull_request);
    // The count stops at 255; wrapping round to 0 would make a long quiet pull request look as if
    // its checks were still to come.
    entry.quiet = quiet ? static_cast<std::uint8_t>(entry.quiet == 255 ? 255 : entry.quiet + 1) : 0;
    entry.branch = std::move(*answer);
    entry.error.reset();
  }
  // The flag is cleared first, so however many forced readings came in during the fetch, one
  // follows. The zero age gets past the age test in `read` and starts it at once.
  if (entry.again) {
    entry.again = false;
    read(folder, branch, fendrel::Duration::zero(), app);
  }
}

}  // namespace

// Goes through the folders one by one, since `same_folder` decides what matches and not equality
// of the text.
const std::map<std::string, Reading>* Branches::find(const std::filesystem::path& folder) const {
  for (const Folder& entry : folders) {
    if (projects::same_folder(entry.folder, folder))
      return &entry.branches;
  }
  return nullptr;
}

std::map<std::string, Reading>* Branches::find(const std::filesystem::path& folder) {
  for (Folder& entry : folders) {
    if (projects::same_folder(entry.folder, folder))
      return &entry.branches;
  }
  return nullptr;
}

void read(const std::filesystem::path& folder, const std::string& branch, fendrel::Duration max_age,
          fendrel::App& app) {
  const fendrel::Instant now = app.background_executor().now();
  const Reading* entry = reading(folder, branch, app);
  // With no entry there is no age to weigh, so the fetch starts whatever `max_age` is, even for
  // `k_any_age`.
  if (!entry) {
    reading_start(folder, branch, now, app);
    return;
  }
  if (!entry->loaded) {
    // A fetch runs: a forced reading waits for it and follows it once.
    if (max_age == fendrel::Duration::zero())
      app.global_mut<Branches>().find(folder)->at(branch).again = true;
    return;
  }
  // With a limit of five minutes and two checks running in an active window, 60 seconds are
  // accepted: a reading 90 seconds old is fetched again, one 40 seconds old is kept. Failed
  // fetches count by the same age, so an error is not retried on each call.
  const fendrel::Duration accepted = reading_accepted_age(*entry, max_age, app);
  // A start that is not before `now` counts as age zero and not as a negative age.
  const fendrel::Duration elapsed =
      now > entry->started ? std::chrono::duration_cast<fendrel::Duration>(now - entry->started)
                           : fendrel::Duration::zero();
  if (accepted != fendrel::Duration::zero() && elapsed < accepted)
    return;
  reading_start(folder, branch, now, app);
}

// Gives a pointer into the cache, not a copy: later fetches change the same entry in place, so
// don't hold it across calls that may start one.
const Reading* reading(const std::filesystem::path& folder, const std::string& branch, const fendrel::App& app) {
  if (!app.has_global<Branches>())
    return nullptr;
  const std::map<std::string, Reading>* readings = app.global<Branches>().find(folder);
  if (!readings)
    return nullptr;
  const auto found = readings->find(branch);
  return found == readings->end() ? nullptr : &found->second;
}

std::string status(const PullRequest& pull) {
  std::string text;
  switch (pull.state) {
    case PullState::Open:
      text = "Open";
      break;
    case PullState::Draft:
      text = "Draft";
      break;
    case PullState::Merged:
      text = "Merged";
      break;
    case PullState::Closed:
      text = "Closed";
      break;
  }
  // Failures outrank the rest: with "lint" failing and two checks running the text is "Open.
  // Failing: lint". "Checks passed" appears only when none fails or runs.
  if (!pull.failing.empty()) {
    text += ". Failing: ";
    for (std::size_t i = 0; i < pull.failing.size(); ++i) {
      if (i > 0)
        text += ", ";
      text += pull.failing[i];
    }
    return text;
  }
  if (pull.running == 1)
    return text + ". 1 check running";
  if (pull.running > 1)
    return text + ". " + std::to_string(pull.running) + " checks running";
  if (pull.passed > 0)
    return text + ". Checks passed";
  return text;
}

engine::github::Runner cli(const fendrel::App& app) {
  if (app.has_global<Cli>()) {
    // A global holding a null runner counts as no replacement, so `set_cli(nullptr, app)` brings
    // the default back.
    if (const engine::github::Runner runner = app.global<Cli>().runner)
      return runner;
  }
  return static_cast<engine::github::Runner>(&engine::github::gh);
}

void set_cli(engine::github::Runner runner, fendrel::App& app) { app.set_global(Cli{runner}); }

}  // namespace desktop::github
