// When a panel saves: 300 ms after the first change of a quiet period, at
// once after operations that change a thread's stored state, once more
// when its window closes, and synchronously while the program quits. At
// most one background save runs per panel; what it finds goes into
// `persistence`, a failure (another window's newer revision among them)
// staying in `error` until Retry.
#include <chrono>
#include <memory>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/panel_update.h"
#include "desktop/ai/storage/validate.h"
#include "fendrel/app/async_context.h"

namespace desktop::ai {

namespace {

constexpr std::chrono::milliseconds k_save_delay{300};
// How long quitting waits for a save in flight: that save waits at most the
// connection's 5-second busy timeout for the write lock, and this leaves it
// as long again to write.
constexpr std::chrono::seconds k_quit_wait{10};
constexpr std::chrono::milliseconds k_quit_poll{2};

fendrel::Task<void> run_delayed_save(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async) {
  fendrel::Task<void> wait = async.background_executor().timer(k_save_delay);
  co_await std::move(wait);
  // Saving drops this task's handle; the task ends right after.
  static_cast<void>(storage::update_panel(async, panel, [](Ai& ai, Ai::Cx& cx) { ai.save_now(cx); }));
}

fendrel::Task<void> save_worker(std::shared_ptr<storage::SaveFlight> flight, std::filesystem::path path,
                                std::string project, std::int64_t revision, std::optional<storage::Snapshot> previous) {
  flight->finish(storage::database::save(path, project, revision, flight->snapshot, previous));
  co_return;
}

// Records a finished save: the written snapshot and its revision, or the
// failure.
void land_save(storage::Persistence& store, const storage::SaveFlight& flight) {
  store.saving = false;
  store.flight.reset();
  base::Result<std::int64_t> outcome = flight.outcome();
  if (outcome) {
    store.revision = *outcome;
    store.saved = flight.snapshot;
  } else {
    store.error = std::move(outcome).error().message;
  }
}

fendrel::Task<void> run_save(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async,
                             std::shared_ptr<storage::SaveFlight> flight, std::filesystem::path path,
                             std::string project, std::int64_t revision, std::optional<storage::Snapshot> previous) {
  fendrel::Task<void> work = async.background_executor().spawn(
      [flight, path = std::move(path), project = std::move(project), revision,
       previous = std::move(previous)]() mutable {
        return save_worker(std::move(flight), std::move(path), std::move(project), revision, std::move(previous));
      });
  co_await std::move(work);
  // A panel gone meanwhile records nothing: the file holds the save.
  static_cast<void>(storage::update_panel(async, panel, [&](Ai& ai, Ai::Cx& cx) {
    // The save made while quitting may have taken this one over already.
    if (!ai.persistence || ai.persistence->flight != flight)
      return;
    land_save(*ai.persistence, *flight);
    cx.notify();
  }));
}

fendrel::Task<void> wait_for_flight(std::shared_ptr<storage::SaveFlight> flight, fendrel::BackgroundExecutor worker) {
  while (!flight->done()) {
    fendrel::Task<void> tick = worker.timer(k_quit_poll);
    co_await std::move(tick);
  }
}

}  // namespace

void Ai::queue_save(Cx& cx) {
  if (!persistence)
    return;
  const storage::Persistence& store = *persistence;
  if (store.loading || store.failed || store.saving || store.error || store.save_task)
    return;
  persistence->save_task = cx.spawn([](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) {
    return run_delayed_save(std::move(weak), std::move(async));
  });
}

void Ai::save_now(Cx& cx) {
  if (!persistence)
    return;
  storage::Persistence& store = *persistence;
  store.save_task.reset();
  if (store.loading || store.failed || store.saving || store.error)
    return;
  storage::Snapshot made = snapshot(cx.app());
  if (store.saved && *store.saved == made) {
    // The equal snapshot shares the lists made since, so the next compare
    // is by identity.
    store.saved = std::move(made);
    return;
  }
  store.saving = true;
  store.close_wait = false;
  auto flight = std::make_shared<storage::SaveFlight>();
  flight->snapshot = std::move(made);
  store.flight = flight;
  cx.spawn([flight, path = store.path, key = project.native(), revision = store.revision, previous = store.saved](
               fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
      return run_save(std::move(weak), std::move(async), std::move(flight), std::move(path), std::move(key),
                      revision, std::move(previous));
    }).detach();
}

storage::CloseState Ai::prepare_close(Cx& cx) {
  using storage::CloseState;
  for (const Thread& thread : threads)
    if (thread.staging > 0 || thread.creating_worktree)
      return CloseState::Wait;
  if (!queued_contexts.empty() && (!persistence || !persistence->loading))
    return CloseState::Unsaved;
  if (!persistence)
    return CloseState::Ready;
  storage::Persistence& store = *persistence;

  // A close that waited for a save asks again when it lands: what running
  // turns have streamed since does not call for another save.
  bool save = true;
  if (store.close_wait && !store.saving && store.saved)
    save = storage::without_turn_output(snapshot(cx.app()), store.saved->threads) != *store.saved;
  if (save) {
    const bool in_flight = store.saving;
    save_now(cx);
    if (!in_flight && store.saving) {
      store.close_wait = true;
      return CloseState::Wait;
    }
  }
  if (store.loading || store.saving)
    return CloseState::Wait;
  if (store.failed || !store.error) {
    store.close_wait = false;
    return CloseState::Ready;
  }
  store.close_wait = false;
  const bool kept = store.saved && *store.saved == snapshot(cx.app());
  return kept ? CloseState::Ready : CloseState::Unsaved;
}

void Ai::save_before_quit(Cx& cx) {
  if (!persistence)
    return;
  storage::Persistence& store = *persistence;
  if (store.loading || store.failed || store.error)
    return;
  // Nothing of the panel's own runs while this save blocks: a delayed save
  // would find it done.
  store.save_task.reset();
  if (store.saving) {
    // The changes made since the save in flight began would be lost with
    // the program: wait for it, take its outcome over, then save the rest.
    std::shared_ptr<storage::SaveFlight> flight = store.flight;
    if (!flight)
      return;
    if (!flight->done()) {
      fendrel::BlockResult<void> waited = cx.app().foreground_executor().block_with_timeout(
          k_quit_wait, wait_for_flight(flight, cx.app().background_executor()));
      if (waited.index() != 0 || !flight->done())
        return;
    }
    land_save(store, *flight);
    if (store.error)
      return;
  }
  storage::Snapshot made = snapshot(cx.app());
  if (store.saved && *store.saved == made)
    return;
  base::Result<std::int64_t> saved =
      storage::database::save(store.path, project.native(), store.revision, made, store.saved);
  if (saved) {
    store.revision = *saved;
    store.saved = std::move(made);
  } else {
    store.error = std::move(saved).error().message;
  }
}

}  // namespace desktop::ai
