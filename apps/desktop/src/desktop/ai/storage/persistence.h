// The saving state of a project's conversations: what the database is known
// to hold, the pending and running saves, and the load; the answer a panel
// gives its window about closing; and the state of the search over saved
// messages.
//
// Threading: main-thread-only, inside the panel, except `SaveFlight`, which
// the save's worker fills.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "desktop/ai/storage/records.h"
#include "fendrel/executor/task.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai::storage {

// One background save: its worker leaves the outcome here before the panel
// hears of it, so that the save made while the program quits can wait for
// it and take it over. Threading: thread-safe.
struct SaveFlight {
  // The snapshot being written.
  Snapshot snapshot;

  bool done() const { return m_done.load(std::memory_order_acquire); }
  void finish(base::Result<std::int64_t> outcome) {
    {
      std::lock_guard lock(m_mutex);
      m_outcome = std::move(outcome);
    }
    m_done.store(true, std::memory_order_release);
  }
  // The outcome once `done`.
  base::Result<std::int64_t> outcome() const {
    std::lock_guard lock(m_mutex);
    return m_outcome.value_or(base::failure("The save did not finish."));
  }

 private:
  mutable std::mutex m_mutex;
  std::optional<base::Result<std::int64_t>> m_outcome;
  std::atomic<bool> m_done{false};
};

// The saving state for one conversations database. Absent in a panel made
// without one: then nothing is ever loaded or saved.
struct Persistence {
  std::filesystem::path path;
  // The last failed load or save; while it stands the notice shows it and no
  // save starts.
  std::optional<std::string> error;
  // What the database is known to hold for the project (the last snapshot
  // loaded or saved).
  std::optional<Snapshot> saved;
  // The delayed save waiting for its timer; dropping it cancels it.
  std::optional<fendrel::Task<void>> save_task;
  // The revision of the project's row that `saved` corresponds to; 0: no row.
  std::int64_t revision = 0;
  bool loading = true;
  bool failed = false;
  // A background save is in flight; `flight` is it.
  bool saving = false;
  std::shared_ptr<SaveFlight> flight;
  // A window close waits for the save in flight.
  bool close_wait = false;
  // The running load; dropping it drops its result.
  std::optional<fendrel::Task<void>> load_task;

  explicit Persistence(std::filesystem::path file) : path(std::move(file)) {}
};

// Whether a project may close now, must wait (a save runs, the panel loads,
// or a thread stages attachments or makes its worktree), or holds changes
// that cannot be saved.
enum class CloseState { Ready, Wait, Unsaved };

// The last search over the project's saved messages, for the thread search
// palette.
struct HistorySearch {
  // Trimmed and lower-cased.
  std::string query;
  std::optional<std::string> error;
  // The search waiting or running; dropping it cancels it.
  std::optional<fendrel::Task<void>> task;
  // Thread id → excerpt of its earliest matching saved message.
  std::map<std::uint64_t, fendrel::SharedString> hits;
  // Raised by every request; a result of an older one is dropped.
  std::uint64_t generation = 0;
  bool searching = false;
};

// The outcome of the background read of a load: an error message, or the
// project row's revision with its snapshot (none when the project has no
// row), the active thread's newest page merged in.
struct LoadResult {
  std::int64_t revision = 0;
  std::optional<Snapshot> snapshot;
  // Read through a read-only connection, because changes to the file cannot
  // be saved (its folder cannot be written, its disk is full): the message
  // that says so.
  std::optional<std::string> read_only;
};

// The background read of a load, on the calling thread with a connection of
// its own: the snapshot and the active thread's newest page in one deferred
// transaction, checked before and after the page is merged in; then the
// guest account, whose failures are ignored. The file is left as it was
// whenever it fails.
base::Result<LoadResult> read_saved(const std::filesystem::path& path, std::string_view project_path);

}  // namespace desktop::ai::storage

namespace desktop::ai {

using HistorySearch = storage::HistorySearch;

}  // namespace desktop::ai
