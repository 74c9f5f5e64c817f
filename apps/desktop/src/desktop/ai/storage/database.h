// The conversations database: one SQLite file holding every project's
// snapshot (its threads without their history), and the messages and turn
// items of its threads as rows. Every operation opens its own connection,
// does its work and closes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "base/result.h"
#include "desktop/ai/storage/records.h"
#include "desktop/ai/storage/sqlite.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai::storage::database {

inline constexpr std::int64_t k_version = 2;
// SQLite's application id of our files ("Tvrl"), set when a file is made or
// first opened by a version that knows it: a file of another program with
// the same name is told apart from ours and never changed.
inline constexpr std::int64_t k_application_id = 0x5476726C;

inline constexpr std::string_view k_unreadable = "Saved conversations could not be read. They have been left unchanged.";
inline constexpr std::string_view k_newer =
    "This conversation database needs a newer Tavrolith version. It has been left unchanged.";
inline constexpr std::string_view k_foreign =
    "This conversation database belongs to another program. It has been left unchanged; move it aside so that "
    "Tavrolith can start a new one.";
inline constexpr std::string_view k_conflict =
    "Conversations changed in another window. Your edits remain here. Copy any unsaved content before closing and "
    "reopening this project.";
inline constexpr std::string_view k_exhausted = "Conversation revision is exhausted";
inline constexpr std::string_view k_missing_message = "Saved history has a missing message. It has been left unchanged.";
inline constexpr std::string_view k_incomplete = "Saved history is incomplete. It has been left unchanged.";
inline constexpr std::string_view k_bad_activity = "Saved activity is invalid. It has been left unchanged.";
inline constexpr std::string_view k_bad_changes = "Saved changes are invalid. They have been left unchanged.";
inline constexpr std::string_view k_newer_items = "Saved history needs a newer Tavrolith version.";

// The limits of one page of history: its newest message and up to 79 older
// ones, cut where the payloads (a message's and those of the items at its
// position) pass 1 MiB; the newest message stays whatever its size.
inline constexpr std::int64_t k_page_messages = 80;
inline constexpr std::uint64_t k_page_bytes = 1'048'576;

// The table of the projects' snapshots, and the batch of the two row tables
// and their index.
inline constexpr const char* k_conversations_table =
    "CREATE TABLE conversations(project TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, snapshot TEXT NOT "
    "NULL);";
inline constexpr const char* k_row_tables =
    "CREATE TABLE conversation_messages(project TEXT NOT NULL, thread INTEGER NOT NULL, position INTEGER NOT NULL, "
    "payload TEXT NOT NULL, search TEXT NOT NULL, PRIMARY KEY(project, thread, position));"
    "CREATE TABLE conversation_items(project TEXT NOT NULL, thread INTEGER NOT NULL, kind INTEGER NOT NULL, "
    "item_key TEXT NOT NULL, position INTEGER NOT NULL, payload TEXT NOT NULL, PRIMARY KEY(project, thread, kind, "
    "item_key));"
    "CREATE INDEX conversation_item_positions ON conversation_items(project, thread, position);";

// Opens the file, creating its folders (0700) and the file (0600) when
// missing, upgrading an older schema in one transaction and setting WAL and
// synchronous FULL. A newer schema, or a file of another program (another
// application id, or tables of its own and no id), is refused untouched; a
// file of ours from before the id gets it. A file or folder that cannot be
// written gives `read_only_message`.
base::Result<sqlite::Connection> connection(const std::filesystem::path& path);

// A connection for reading: `connection`'s, or, when the file cannot be
// opened for writing (its folder or file cannot be written, the disk is
// full, a write fails) but reads as ours, a read-only one of the same file
// after the same checks (nothing upgraded, nothing written). `read_only`
// then receives the message that says why changes cannot be saved.
base::Result<sqlite::Connection> reading(const std::filesystem::path& path,
                                         std::optional<std::string>* read_only = nullptr);

// "Saved conversations are shown read-only because {folder} cannot be
// written. Make the folder writable, then choose Retry." with the folder of
// `path` (ill-formed UTF-8 as U+FFFD); none when the file and its folder can
// be written.
std::optional<std::string> read_only_message(const std::filesystem::path& path);

// Why changes to `path` cannot be saved when its file and folder can be
// written but opening it for writing failed with `error`: "Saved
// conversations are shown read-only because the disk holding {folder} is
// full. Free some space, then choose Retry." when its file system has no
// space or no file left, else "… because changes cannot be written to
// {folder} ({error}). Choose Retry once they can."
std::string unsaved_message(const std::filesystem::path& path, std::string_view error);

// The key of a project's rows: its path's bytes read as UTF-8, every invalid
// sequence replaced by U+FFFD.
std::string project_key(std::string_view path_bytes);

// An id, position or count as SQLite's signed integer; a value past its range
// fails with "integer overflow" rather than wrapping into a negative number.
base::Result<std::int64_t> sql_integer(std::uint64_t value);

// Compact JSON of a snapshot or of a row's payload.
template <class T>
base::Result<std::string> json(const T& value) {
  return base::json::encode(value);
}

// Reads a stored record; every failure gives the one unreadable message.
template <class T>
base::Result<T> decode(std::string_view text) {
  auto value = base::json::decode<T>(text);
  if (!value)
    return base::failure(std::string(k_unreadable));
  return std::move(*value);
}

// Writes the guest account once, when its table is missing; waits for no
// lock and ignores every failure.
void ensure_guest(sqlite::Connection& connection);

// Saves a project's snapshot as the revision after `revision` (0: never
// saved), writing only the rows that differ from `previous`. Gives the new
// revision, or a message with the file unchanged.
base::Result<std::int64_t> save(const std::filesystem::path& path, std::string_view project_path,
                                std::int64_t revision, const Snapshot& snapshot,
                                const std::optional<Snapshot>& previous);

// Writes the row changes of `snapshot` against `previous` (every row without
// it) inside the caller's transaction.
base::Result<void> write_rows(sqlite::Transaction& transaction, std::string_view project, const Snapshot& snapshot,
                              const std::optional<Snapshot>& previous);

// The stored form: each thread's history lists emptied and its history start
// moved past its last message.
Snapshot metadata(const Snapshot& snapshot);

// Converts every stored project of a version-1 file into rows and metadata,
// inside the upgrade's transaction.
base::Result<void> upgrade_v1(sqlite::Transaction& transaction);

// One page of a thread's saved history: the messages of positions `start`
// up to the page's `before` (exclusive) in position order, and the turn
// items of the same positions in row order (ascending position, then the
// order the rows were first written).
struct HistoryPage {
  std::vector<SavedMessage> messages;
  std::vector<ActivityEntry> activities;
  std::vector<changes::ChangeEntry> changes;
  std::uint64_t start = 0;
};

// Reads the page of thread `id` below `before` on the caller's connection
// (normally inside the caller's transaction, so the queries see one state of
// the file). `tail` adds the items positioned at `before` (which never count
// towards the size); `whole` reads everything from position 0 without
// limits. A page that does not fit together, or an item of an unknown
// kind, fails with its message and nothing partial.
base::Result<HistoryPage> read_page(sqlite::Connection& connection, std::string_view project, std::uint64_t id,
                                    std::uint64_t before, bool tail, bool whole);

// The positions, ascending, of thread `id`'s saved messages below `before`
// whose search text holds `needle` as given (the caller trims and
// lower-cases it). Opens a connection of its own.
base::Result<std::vector<std::uint64_t>> find(const std::filesystem::path& path, std::string_view project_path,
                                              std::uint64_t id, std::string_view needle, std::uint64_t before);

// For each thread of the project with a saved message whose search text
// holds `needle`, the excerpt of its earliest such message. Opens a
// connection of its own; a message that cannot be read fails the whole
// search.
base::Result<std::map<std::uint64_t, fendrel::SharedString>> search(const std::filesystem::path& path,
                                                                     std::string_view project_path,
                                                                     std::string_view needle);

}  // namespace desktop::ai::storage::database
