// Saving a project's snapshot under a revision check, writing only the
// message and turn-item rows that differ from the snapshot saved last.
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

#include "desktop/ai/storage/database.h"
#include "desktop/files/fs/text.h"

namespace desktop::ai::storage::database {

namespace {

// A message row is identified by its position in the thread, so saving a position again replaces
// the payload and search text of that row.
constexpr std::string_view k_upsert_message =
    "INSERT INTO conversation_messages(project,thread,position,payload,search) VALUES(?1,?2,?3,?4,?5) ON "
    "CONFLICT(project,thread,position) DO UPDATE SET payload=excluded.payload, search=excluded.search";
// Position is not part of an item's identity: an item that moves keeps its row and has its
// position updated.
constexpr std::string_view k_upsert_item =
    "INSERT INTO conversation_items(project,thread,kind,item_key,position,payload) VALUES(?1,?2,?3,?4,?5,?6) ON "
    "CONFLICT(project,thread,kind,item_key) DO UPDATE SET position=excluded.position, payload=excluded.payload";

// The position just past the thread's last message: a history start of 100 with 20 messages gives
// 120. The unsigned sum can wrap, which save_thread checks for.
std::uint64_t save_end(const SavedThread& thread) { return thread.history_start + thread.messages->size(); }

// Number and key both bind to the third parameter, so a caller gives at most one of them, and
// neither when the statement has only two parameters.
base::Result<void> save_delete(sqlite::Connection& connection, const char* sql, std::string_view project,
                              std::int64_t thread, const std::optional<std::int64_t>& number,
                              const std::optional<std::string_view>& key) {
  auto statement = TRY(connection.prepare(sql));
  TRY(statement.bind(1, project));
  TRY(statement.bind(2, thread));
  if (number)
    TRY(statement.bind(3, *number));
  if (key)
    TRY(statement.bind(3, *key));
  TRY(statement.run());
  return {};
}

template <class Entry>
base::Result<void> save_item(sqlite::Statement& upsert, std::string_view project, std::int64_t thread,
                               ItemKind kind, const Entry& entry) {
  const std::string payload = TRY(json(entry));
  // A position beyond SQLite's signed range fails here, before anything is bound.
  const std::int64_t position = TRY(sql_integer(entry.position));
  upsert.reset();
  TRY(upsert.bind(1, project));
  TRY(upsert.bind(2, thread));
  TRY(upsert.bind(3, static_cast<std::int64_t>(kind)));
  TRY(upsert.bind(4, std::string_view(item_key(entry))));
  TRY(upsert.bind(5, position));
  TRY(upsert.bind(6, std::string_view(payload)));
  TRY(upsert.run());
  return {};
}

// The turn items of one list against the previous thread's: deletions of the
// keys that are gone, then the entries that are new or differ.
template <class Entry>
base::Result<void> save_items(sqlite::Connection& connection, std::string_view project, std::int64_t thread,
                               ItemKind kind, const Shared<Entry>& list, const Shared<Entry>* before,
                               const char* delete_sql) {
  // Holds pointers into the earlier list, which stays unchanged during the call. When two entries
  // share a key, the later one is the one compared against.
  std::unordered_map<std::string, const Entry*> previous;
  if (before != nullptr)
    for (const Entry& entry : before->get())
      previous.insert_or_assign(item_key(entry), &entry);
  // With keys a and b before, and a changed b and a new c now, this pass deletes a and the next
  // one writes b and c.
  if (!previous.empty()) {
    std::unordered_map<std::string, bool> present;
    for (const Entry& entry : list.get())
      present.emplace(item_key(entry), true);
    // In the previous list's order, so that the statements are the same from
    // one run to the next.
    for (const Entry& entry : before->get()) {
      std::string key = item_key(entry);
      // The second test skips a key that has already been deleted, so a key repeated in the
      // earlier list causes one delete only.
      if (present.contains(key) || !previous.contains(key))
        continue;
      previous.erase(key);
      TRY(save_delete(connection, delete_sql, project, thread, std::nullopt, std::string_view(key)));
    }
  }
  for (const Entry& entry : list.get()) {
    // Whatever is still in the map has a row in the database; an equal entry needs no write.
    auto found = previous.find(item_key(entry));
    if (found != previous.end() && *found->second == entry)
      continue;
    sqlite::Statement* upsert = TRY(connection.cached(k_upsert_item));
    TRY(save_item(*upsert, project, thread, kind, entry));
  }
  return {};
}

// Brings one thread's rows from the state in before to the state in thread; a null before means a
// new thread, for which everything is written. Message rows below history_start are not touched,
// so a thread with only its newest page in memory keeps its older messages.
base::Result<void> save_thread(sqlite::Connection& connection, std::string_view project, const SavedThread& thread,
                                const SavedThread* before) {
  const std::int64_t id = TRY(sql_integer(thread.id));
  const std::uint64_t end = save_end(thread);
  // A wrapped unsigned sum is smaller than its first term, which is how the overflow shows.
  if (end < thread.history_start)
    return base::failure("integer overflow");
  // The thread got shorter. If the end goes from 12 to 9, the message rows 9, 10 and 11 are
  // deleted, and so are items placed at 10 or later; an item placed at exactly 9 stays.
  if (before != nullptr && save_end(*before) > end) {
    const std::int64_t cut = TRY(sql_integer(end));
    TRY(save_delete(connection, "DELETE FROM conversation_messages WHERE project=?1 AND thread=?2 AND position>=?3",
                   project, id, cut, std::nullopt));
    TRY(save_delete(connection, "DELETE FROM conversation_items WHERE project=?1 AND thread=?2 AND position>?3",
                   project, id, cut, std::nullopt));
  }

  // Comparing the lists by identity spares the walk over all messages. The start has to match too,
  // because the same list at another start means other positions.
  const bool same_messages = before != nullptr && before->history_start == thread.history_start &&
                             before->messages.same(thread.messages);
  if (!same_messages) {
    const auto& messages = thread.messages.get();
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const std::uint64_t position = thread.history_start + i;
      // Messages are matched by position, not by index. If the start moves from 100 to 50, the
      // message at position 100 is now at index 50 and is compared with index 0 of the earlier
      // list. The lower bound is tested first so that the unsigned subtraction cannot wrap.
      if (before != nullptr && position >= before->history_start &&
          position - before->history_start < before->messages->size() &&
          before->messages.get()[position - before->history_start] == messages[i])
        continue;
      const std::int64_t at = TRY(sql_integer(position));
      const std::string payload = TRY(json(messages[i]));
      // The search column holds the body in lower case, to suit the lower-cased query of a history
      // search.
      const std::string search = files::fs::lower(messages[i].body.view());
      sqlite::Statement* upsert = TRY(connection.cached(k_upsert_message));
      TRY(upsert->bind(1, project));
      TRY(upsert->bind(2, id));
      TRY(upsert->bind(3, at));
      TRY(upsert->bind(4, std::string_view(payload)));
      TRY(upsert->bind(5, std::string_view(search)));
      TRY(upsert->run());
    }
  }

  // A list still shared with the earlier snapshot is skipped whole. The kind numbers written in
  // the two delete statements must agree with ItemKind, or the deletes would hit the other kind's
  // rows.
  if (before == nullptr || !before->activities.same(thread.activities))
    TRY(save_items(connection, project, id, ItemKind::Activity, thread.activities,
                    before ? &before->activities : nullptr,
                    "DELETE FROM conversation_items WHERE project=?1 AND thread=?2 AND kind=0 AND item_key=?3"));
  if (before == nullptr || !before->changes.same(thread.changes))
    TRY(save_items(connection, project, id, ItemKind::Change, thread.changes, before ? &before->changes : nullptr,
                    "DELETE FROM conversation_items WHERE project=?1 AND thread=?2 AND kind=1 AND item_key=?3"));
  return {};
}

}  // namespace

// SQLite integers are signed 64-bit: 9223372036854775807 passes, and one more fails instead of
// turning negative.
base::Result<std::int64_t> sql_integer(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return base::failure("integer overflow");
  return static_cast<std::int64_t>(value);
}

// The part of a snapshot stored in the project's own row, without the lists that have rows of
// their own. Only the copy is emptied.
Snapshot metadata(const Snapshot& snapshot) {
  Snapshot out = snapshot;
  for (SavedThread& thread : out.threads) {
    // Must run before the messages are cleared, while their count is known. A start of 100 with 20
    // messages is stored as 120, so the stored start marks the end of the thread.
    thread.history_start += thread.messages->size();
    thread.messages = {};
    thread.activities = {};
    thread.changes = {};
  }
  return out;
}

// Needs an open transaction, and previous must match what the database holds, since rows equal to
// it are not written. Without a previous snapshot every thread is written as new and no thread is
// removed.
base::Result<void> write_rows(sqlite::Transaction& transaction, std::string_view project, const Snapshot& snapshot,
                              const std::optional<Snapshot>& previous) {
  sqlite::Connection& connection = transaction.connection();
  // Points into the previous snapshot. The ordered map makes the removals below run by ascending
  // id.
  std::map<std::uint64_t, const SavedThread*> before;
  if (previous)
    for (const SavedThread& thread : previous->threads)
      before.emplace(thread.id, &thread);
  // Both upserts are prepared once for the whole save.
  (void)TRY(connection.cached(k_upsert_message));
  (void)TRY(connection.cached(k_upsert_item));
  std::map<std::uint64_t, bool> kept;
  for (const SavedThread& thread : snapshot.threads) {
    kept.emplace(thread.id, true);
    auto found = before.find(thread.id);
    TRY(save_thread(connection, project, thread, found == before.end() ? nullptr : found->second));
  }
  // A thread that is gone from the snapshot loses its rows in both tables.
  for (const auto& [id, thread] : before) {
    if (kept.contains(id))
      continue;
    const std::int64_t number = TRY(sql_integer(id));
    TRY(save_delete(connection, "DELETE FROM conversation_messages WHERE project=?1 AND thread=?2", project, number,
                   std::nullopt, std::nullopt));
    TRY(save_delete(connection, "DELETE FROM conversation_items WHERE project=?1 AND thread=?2", project, number,
                   std::nullopt, std::nullopt));
  }
  return {};
}

// Returns the new revision, which the caller must pass to the next save: saving over 5 returns 6.
// The project row is written first, as the check that nobody else saved in between, and the
// message and item rows follow in the same transaction.
base::Result<std::int64_t> save(const std::filesystem::path& path, std::string_view project_path,
                                std::int64_t revision, const Snapshot& snapshot,
                                const std::optional<Snapshot>& previous) {
  auto connection = TRY(database::connection(path));
  // Immediate mode takes SQLite's write lock at the start, so no other connection can write
  // between the revision check and the commit.
  auto transaction = TRY(sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Immediate));
  const std::string project = project_key(project_path);
  // Checked before adding one, because signed overflow is undefined.
  if (revision == std::numeric_limits<std::int64_t>::max())
    return base::failure(std::string(k_exhausted));
  const std::int64_t next = revision + 1;
  const std::string text = TRY(json(metadata(snapshot)));
  // The update finds its row only if the stored revision is still the one the caller knew.
  // Revision 0 means no row is known, so an insert is tried, and it does nothing if a row has
  // appeared meanwhile.
  if (revision != 0) {
    auto update =
        TRY(connection.prepare("UPDATE conversations SET revision=?2,snapshot=?3 WHERE project=?1 AND revision=?4"));
    TRY(update.bind(1, std::string_view(project)));
    TRY(update.bind(2, next));
    TRY(update.bind(3, std::string_view(text)));
    TRY(update.bind(4, revision));
    TRY(update.run());
  } else {
    auto insert = TRY(connection.prepare(
        "INSERT INTO conversations(project,revision,snapshot) VALUES(?1,?2,?3) ON CONFLICT(project) DO NOTHING"));
    TRY(insert.bind(1, std::string_view(project)));
    TRY(insert.bind(2, next));
    TRY(insert.bind(3, std::string_view(text)));
    TRY(insert.run());
  }
  // Both statements report a conflict by changing no row. The count has to be read here, since
  // SQLite reports it for the latest write only and write_rows would replace it.
  if (connection.changes() != 1)
    return base::failure(std::string(k_conflict));
  TRY(write_rows(transaction, project, snapshot, previous));
  TRY(transaction.commit());
  return next;
}

}  // namespace desktop::ai::storage::database
