// Reading older history on demand, one page or all of it, in front of what a
// thread holds (and of what the saved snapshot says the database holds), and
// searching every thread's saved messages for the thread search palette.
#include <chrono>
#include <span>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/panel_update.h"
#include "desktop/files/fs/text.h"
#include "fendrel/app/async_context.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

constexpr std::string_view k_history_changed =
    "Saved history changed while loading. Retry to read the latest saved page.";
constexpr std::string_view k_thread_gone = "The thread is gone.";
constexpr std::string_view k_page_moved = "Earlier messages changed while loading. Try again.";
constexpr std::chrono::milliseconds k_search_pause{120};

// What a page read was asked for.
struct PageRequest {
  // The request holds its own copies, so the background read touches nothing of the panel.
  std::filesystem::path path;
  std::string project;
  // The revisions of the project's row the thread's history may come from:
  // the one last loaded or saved, and the next one while a save is in
  // flight (which may commit before the read runs).
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  std::uint64_t thread = 0;
  // The position just past the page, which is the thread's `history_start` at the time of asking.
  // `apply_page` compares it again to recognise an outdated answer.
  std::uint64_t before = 0;
  bool tail = false;
  bool whole = false;
};

base::Result<storage::database::HistoryPage> read_page_now(const PageRequest& request) {
  namespace database = storage::database;
  auto connection = TRY(database::reading(request.path));
  // The revision and the rows are read in one transaction, so a save that commits in between
  // cannot pair an accepted revision with rows of another.
  auto transaction = TRY(storage::sqlite::Transaction::begin(connection, storage::sqlite::Transaction::Mode::Deferred));
  const std::string project = database::project_key(request.project);
  // A missing row reads as revision 0, which no thread with older history
  // can come from.
  std::int64_t revision = 0;
  {
    auto select = TRY(connection.prepare("SELECT revision FROM conversations WHERE project=?1"));
    TRY(select.bind(1, std::string_view(project)));
    const bool found = TRY(select.step());
    if (found)
      revision = select.column_int64(0);
  }
  if (revision < request.lowest || revision > request.highest)
    return base::failure(std::string(k_history_changed));
  database::HistoryPage page =
      TRY(database::read_page(connection, project, request.thread, request.before, request.tail, request.whole));
  // Nothing was written; the commit just ends the read. The failing returns above leave the
  // transaction to be rolled back when it is dropped.
  TRY(transaction.commit());
  return page;
}

// Takes the request by value so that the coroutine's own frame keeps the strings alive, whatever
// becomes of the lambda that started it.
fendrel::Task<base::Result<storage::database::HistoryPage>> page_job(PageRequest request) {
  co_return read_page_now(request);
}

fendrel::Task<base::Result<void>> run_page_read(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async,
                                                PageRequest request) {
  // These are copied out first, because the request is moved into the background job below.
  const std::uint64_t thread = request.thread;
  const std::uint64_t before = request.before;
  const bool tail = request.tail;
  fendrel::Task<base::Result<storage::database::HistoryPage>> read =
      async.background_executor().spawn([request = std::move(request)]() { return page_job(request); });
  base::Result<storage::database::HistoryPage> page = co_await std::move(read);
  // The outer result tells whether the panel could be reached, the inner one what `apply_page`
  // made of the page.
  base::Result<base::Result<void>> applied = storage::update_panel(async, panel, [&](Ai& ai, Ai::Cx& cx) {
    return ai.apply_page(thread, before, tail, std::move(page), cx);
  });
  if (!applied)
    co_return base::failure(std::move(applied).error().message);
  co_return std::move(*applied);
}

bool page_step_unfinished(const ActivityEntry& entry) {
  return entry.item.state == protocol::ActivityState::Running || entry.item.state == protocol::ActivityState::Waiting;
}

struct SearchRequest {
  std::filesystem::path path;
  std::string project;
  std::string query;
  // The value of `history_search.generation` when this search was started, by which its answer is
  // matched to the query still in force.
  std::uint64_t generation = 0;
};

fendrel::Task<base::Result<std::map<std::uint64_t, fendrel::SharedString>>> search_job(SearchRequest request) {
  co_return storage::database::search(request.path, request.project, request.query);
}

fendrel::Task<void> run_search(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, SearchRequest request) {
  // A newer keystroke drops this task while it waits, so a burst of typing
  // reaches the database once.
  fendrel::Task<void> pause = async.background_executor().timer(k_search_pause);
  co_await std::move(pause);
  const std::uint64_t generation = request.generation;
  fendrel::Task<base::Result<std::map<std::uint64_t, fendrel::SharedString>>> searched =
      async.background_executor().spawn([request = std::move(request)]() { return search_job(request); });
  base::Result<std::map<std::uint64_t, fendrel::SharedString>> hits = co_await std::move(searched);
  // If the panel is gone, there is nobody left to show the hits or the error to, so a failed
  // update is ignored.
  static_cast<void>(storage::update_panel(async, panel, [&](Ai& ai, Ai::Cx& cx) {
    HistorySearch& search = ai.history_search;
    // Every call of `search_history` raises the generation, even one that starts no search. An
    // answer for generation 5 is thus discarded once the field has changed again, and cannot fill
    // in hits under the new text.
    if (search.generation != generation)
      return;
    search.searching = false;
    if (hits)
      search.hits = std::move(*hits);
    else
      search.error = std::move(hits).error().message;
    cx.notify();
  }));
}

}  // namespace

// Returns nothing when no read was started; otherwise a task that ends with the outcome of
// `apply_page`.
std::optional<fendrel::Task<base::Result<void>>> Ai::read_history(std::uint64_t id, bool whole, Cx& cx) {
  if (!persistence || persistence->loading || persistence->failed)
    return std::nullopt;
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return std::nullopt;
  Thread& thread = threads[*index];
  // One read per thread at a time, and none once the history reaches back to position 0.
  if (thread.loading_history || thread.history_start == 0)
    return std::nullopt;
  // A stored error, which may be the reason the file is read-only, is shown on the thread in place
  // of starting a read.
  if (persistence->error) {
    thread.history_error = persistence->error;
    cx.notify();
    return std::nullopt;
  }
  PageRequest request;
  request.path = persistence->path;
  request.project = project.native();
  request.lowest = persistence->revision;
  // At revision 7, only 7 is accepted while nothing is being saved, and 7 or 8 while a save is in
  // flight.
  request.highest = persistence->revision + (persistence->saving ? 1 : 0);
  request.thread = id;
  request.before = thread.history_start;
  // A thread without messages has not loaded the items at `history_start` either, so they come
  // with this page. For any other thread they arrived with an earlier page and would appear twice.
  request.tail = thread.messages->empty();
  request.whole = whole;
  // Set before the job is spawned, so that a second request returns early until `apply_page`
  // clears it.
  thread.loading_history = true;
  thread.history_error.reset();
  fendrel::Task<base::Result<void>> job =
      cx.spawn([request = std::move(request)](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
        return run_page_read(std::move(weak), std::move(async), std::move(request));
      });
  cx.notify();
  return job;
}

base::Result<void> Ai::apply_page(std::uint64_t id, std::uint64_t before, bool tail,
                                  base::Result<storage::database::HistoryPage> page, Cx& cx) {
  // The thread is looked up again by its id, since threads may have been added, removed or
  // replaced while the page was read.
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return base::failure(std::string(k_thread_gone));
  // A thread whose history moved meanwhile belongs to a later read, which
  // clears the flag.
  if (threads[*index].history_start != before)
    return base::failure(std::string(k_page_moved));
  // Cleared for a failed read as well, so that the page can be asked for again.
  threads[*index].loading_history = false;
  base::Result<void> outcome;
  if (!page) {
    // `history_start` stays where it was, so a retry reads from the same place.
    threads[*index].history_error = page.error().message;
    outcome = base::failure(std::move(page).error().message);
  } else {
    storage::database::HistoryPage& read = *page;
    // The saved snapshot learns the page too, so that the next save does
    // not write those rows again.
    if (persistence && persistence->saved) {
      for (storage::SavedThread& saved : persistence->saved->threads) {
        // A snapshot whose thread starts elsewhere does not join up with this page and is left
        // alone.
        if (saved.id != id || saved.history_start != before)
          continue;
        saved.history_start = read.start;
        // The page is lent as const spans here, because the live thread below still needs its
        // rows.
        saved.messages = storage::prepend(std::span<const storage::SavedMessage>(read.messages), saved.messages);
        saved.activities = storage::prepend(std::span<const ActivityEntry>(read.activities), saved.activities);
        saved.changes = storage::prepend(std::span<const changes::ChangeEntry>(read.changes), saved.changes);
        break;
      }
    }
    Thread& thread = threads[*index];
    // The message at index i has position `history_start` + i, so the start has to move together
    // with the rows put in front. Going from 120 to 40 adds 80 messages: the old first one moves
    // to index 80 and keeps position 120.
    thread.history_start = read.start;
    std::vector<Message>& messages = thread.messages.mut();
    std::vector<Message> older;
    older.reserve(read.messages.size() + messages.size());
    for (const storage::SavedMessage& message : read.messages)
      older.push_back(storage::live_message(message));
    older.insert(older.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
    messages = std::move(older);
    // Steps from saved history cannot still be at work. They are changed only after the snapshot
    // took its copy, which keeps the states as the database has them.
    for (ActivityEntry& entry : read.activities)
      if (page_step_unfinished(entry))
        entry.item.state = protocol::ActivityState::Interrupted;
    std::vector<ActivityEntry>& activities = thread.activities.mut();
    // Entries carry absolute positions, so putting older ones in front needs no renumbering.
    activities.insert(activities.begin(), std::make_move_iterator(read.activities.begin()),
                      std::make_move_iterator(read.activities.end()));
    std::vector<changes::ChangeEntry>& changes = thread.changes.mut();
    changes.insert(changes.begin(), std::make_move_iterator(read.changes.begin()),
                   std::make_move_iterator(read.changes.end()));
    // The next sync puts the older rows in front; the list keeps its place
    // on the rows it showed.
    if (tail)
      thread.timeline.scroll_to_bottom();
  }
  // Reached after a failed read too, but not after the two early returns above.
  drain_continues(cx);
  if (outcome)
    name_imported(id, cx);
  cx.notify();
  return outcome;
}

void Ai::search_history(Cx& cx) {
  // Dropping the earlier task ends its wait, and the new generation shuts out whatever answer it
  // might still bring.
  history_search.task.reset();
  ++history_search.generation;
  const std::string text = search_input.read(cx.app()).text().to_string();
  // Lower-cased because the search column is, and the comparison there is exact.
  history_search.query = files::fs::lower(base::unicode::trim(text));
  // The old hits and error go at once, so that they are not shown under the new query, even when
  // no search follows.
  history_search.hits.clear();
  history_search.error.reset();
  history_search.searching = false;
  if (!persistence || history_search.query.empty() || history_search.query.starts_with('#') ||
      persistence->loading || persistence->failed)
    return;
  history_search.searching = true;
  SearchRequest request{persistence->path, project.native(), history_search.query, history_search.generation};
  // The task is kept in the panel so that the next call can drop it.
  history_search.task =
      cx.spawn([request = std::move(request)](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
        return run_search(std::move(weak), std::move(async), std::move(request));
      });
}

}  // namespace desktop::ai
