// The import of outside conversations into the panel: the finder that lists
// a folder's Claude Code and Codex sessions, the choice of the recent ones,
// the session ids a panel already holds, and the importer's queue.
//
// Threading: interface thread only; the finder and the record change only
// inside the owning entity's update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/ai/engine_link.h"
#include "engine/protocol/history.h"
#include "engine/protocol/options.h"
#include "fendrel/executor/task.h"

namespace desktop::ai {

struct Thread;

namespace import {

// An outside conversation of one agent.
using Listed = std::pair<engine::protocol::Provider, engine::protocol::SavedSession>;

inline constexpr std::string_view k_closed = "This project has been closed.";
inline constexpr std::string_view k_engine_stopped = "The agent engine stopped.";

// The listing of one folder's outside conversations: Claude Code at stage
// 0, Codex at stage 1, done at 2. Answers carry `check` back; one with
// another number belongs to an earlier finder and is dropped.
struct Finder {
  std::filesystem::path cwd;
  std::vector<std::string> known;
  std::vector<Listed> results;
  std::optional<std::string> error;
  std::uint64_t check = 0;
  std::uint64_t stage = 0;

  // A finder at stage 0 with no results.
  static Finder make(std::filesystem::path cwd, std::vector<std::string> known, std::uint64_t check);

  // Sends the listing of the current stage on `page` (none: the page is
  // closed). A failed send keeps its text unless an error is held and
  // moves on to the next agent at once.
  void list(EnginePage* page);
  // Applies an answer; true when it belonged to this finder. The results
  // stay sorted newest first, the earlier-listed agent first on equal times.
  bool listed(EnginePage* page, std::uint64_t answer, std::vector<engine::protocol::SavedSession> sessions,
              std::optional<std::string> answer_error);
  bool done() const { return stage >= 2; }
  // Ends the listing when the connection went: the first error kept, else
  // `reason`.
  void stopped(std::string_view reason);
};

// How far back a past chat counts as recent: 30 days.
inline constexpr std::int64_t k_recent_seconds = 2'592'000;

// Copies of the pairs updated at or after `now` less 30 days, in order.
std::vector<Listed> recent(const std::vector<Listed>& listed, std::int64_t now);
// The same at the current time.
std::vector<Listed> recent(const std::vector<Listed>& listed);

// The outside session ids the threads hold: every session id, fork point
// and imported id that is set and every replaced session, each once, in
// thread order.
std::vector<std::string> known_sessions(const std::vector<Thread>& threads);

}  // namespace import

// The state of one chosen session.
enum class ImportRow : std::uint8_t { Queued = 0, Opening = 1, Imported = 2, Failed = 3 };

// One chosen session: its state, the session itself (for a retry) and the
// reason of a failure.
struct ImportEntry {
  ImportRow state = ImportRow::Queued;
  import::Listed session;
  std::optional<std::string> error;
};

struct Import {
  // Chosen and not yet asked for, oldest choice first.
  std::deque<import::Listed> queue;
  std::optional<import::Finder> finder;
  // The session whose opening waits for its answer.
  std::optional<import::Listed> importing;
  // Every session this panel was asked to import, by id.
  std::unordered_map<std::string, ImportEntry> rows;
  // The order the sessions were chosen in, for the rows shown.
  std::vector<std::string> order;
  // The importer's own page and the task that carries its events in.
  std::shared_ptr<EnginePage> page;
  std::optional<fendrel::Task<void>> task;
  std::uint64_t request = 0;
  // "Not now" on the past-chats card.
  bool dismissed = false;
  // The panel wants the past-chats hint.
  bool hints = false;

  Import() = default;
  Import(Import&&) noexcept = default;
  Import& operator=(Import&& other) noexcept {
    if (this != &other) {
      if (page)
        page->close();
      queue = std::move(other.queue);
      finder = std::move(other.finder);
      importing = std::move(other.importing);
      rows = std::move(other.rows);
      order = std::move(other.order);
      page = std::move(other.page);
      task = std::move(other.task);
      request = other.request;
      dismissed = other.dismissed;
      hints = other.hints;
    }
    return *this;
  }
  ~Import() {
    if (page)
      page->close();
  }

  // Rows that ended (imported or failed), and all rows.
  std::size_t finished() const;
  // Rows imported.
  std::size_t copied() const;
  // The position (from 1) of the session being opened among the chosen
  // ones, for "Copying N of M past chats…".
  std::size_t copying() const;
};

}  // namespace desktop::ai
