// Reading saved history back in pages, newest first, bounded by a count and
// by a size measured in bytes without decoding anything; and finding saved
// messages by text through the lower-cased search column.
#include <string>
#include <utility>

#include "desktop/ai/search/snippet.h"
#include "desktop/ai/storage/database.h"

namespace desktop::ai::storage::database {

namespace {

// Where the page starts: the newest message below `before` and up to 79
// older ones, less those that would carry the payloads past 1 MiB.
base::Result<std::uint64_t> page_start(sqlite::Connection& connection, std::string_view project, std::int64_t id,
                                       std::uint64_t before) {
  // The cast to BLOB makes `length` count bytes, where text would be counted in characters. A
  // message is weighed together with the items saved at its position, and COALESCE gives 0 for a
  // message without items, whose SUM would otherwise be NULL and spoil the total.
  auto sizes = TRY(connection.prepare(
      "SELECT position, length(CAST(payload AS BLOB)) + (SELECT COALESCE(SUM(length(CAST(i.payload AS BLOB))),0) "
      "FROM conversation_items i WHERE i.project=?1 AND i.thread=?2 AND i.position=m.position) FROM "
      "conversation_messages m WHERE project=?1 AND thread=?2 AND position<?3 ORDER BY position DESC LIMIT ?4"));
  TRY(sizes.bind(1, project));
  TRY(sizes.bind(2, id));
  TRY(sizes.bind(3, TRY(sql_integer(before))));
  TRY(sizes.bind(4, k_page_messages));
  const auto limit = static_cast<std::uint64_t>(k_page_messages);
  // The start is worked out from positions, not from the rows found: with a limit of 80, `before`
  // 200 gives 120 and `before` 30 gives 0. A gap in the saved rows therefore does not shift the
  // page but makes `read_page` fail.
  std::uint64_t start = before >= limit ? before - limit : 0;
  std::uint64_t total = 0;
  for (;;) {
    const bool row = TRY(sizes.step());
    if (!row)
      break;
    const std::uint64_t position = TRY(sizes.column_unsigned(0));
    const std::uint64_t size = TRY(sizes.column_unsigned(1));
    // The sum saturates at one past the limit instead of wrapping. The size is compared first, so
    // the subtraction cannot go below zero, and a total once over the limit stays over it.
    total = size > k_page_bytes || total > k_page_bytes - size ? k_page_bytes + 1 : total + size;
    // The newest message is exempt, so a page makes progress even when that message alone is over
    // the limit. With `before` 50 and sizes of 600, 300 and 200 KiB for 49, 48 and 47, the total
    // passes 1 MiB at 47 and the page starts at 48.
    if (position + 1 < before && total > k_page_bytes) {
      start = position + 1;
      break;
    }
  }
  return start;
}

}  // namespace

// Reads the messages in [start, before) and the items that go with them. Several statements have
// to agree with each other, so both callers hold a transaction around this call.
base::Result<HistoryPage> read_page(sqlite::Connection& connection, std::string_view project, std::uint64_t id,
                                    std::uint64_t before, bool tail, bool whole) {
  const std::int64_t thread = TRY(sql_integer(id));
  const std::int64_t upper = TRY(sql_integer(before));
  HistoryPage page;
  page.start = whole ? 0 : TRY(page_start(connection, project, thread, before));

  {
    auto messages = TRY(connection.prepare(
        "SELECT position, payload FROM conversation_messages WHERE project=?1 AND thread=?2 AND position>=?3 AND "
        "position<?4 ORDER BY position"));
    TRY(messages.bind(1, project));
    TRY(messages.bind(2, thread));
    TRY(messages.bind(3, TRY(sql_integer(page.start))));
    TRY(messages.bind(4, upper));
    // `start` never exceeds `before`, so the difference cannot wrap. The cap keeps a huge `before`
    // from reserving memory for rows that may not exist.
    page.messages.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(before - page.start, 1u << 20)));
    for (;;) {
      const bool row = TRY(messages.step());
      if (!row)
        break;
      const std::uint64_t position = TRY(messages.column_unsigned(0));
      // Rows come in order of position and must follow each other without a gap: in a page from
      // 120, the third row has to be 122.
      if (position != page.start + page.messages.size())
        return base::failure(std::string(k_missing_message));
      page.messages.push_back(TRY(decode<SavedMessage>(messages.column_text(1))));
    }
  }
  // The check in the loop cannot notice rows missing at the end, since the loop simply stops early
  // there.
  if (page.messages.size() != before - page.start)
    return base::failure(std::string(k_incomplete));

  // With `tail`, items at `before` itself come too: those that follow the last message. Otherwise
  // they are left out, because the thread already holds them. The rowid settles the order of items
  // that share a position.
  auto items = TRY(connection.prepare(
      "SELECT kind, position, payload FROM conversation_items WHERE project=?1 AND thread=?2 AND position>=?3 AND "
      "(position<?4 OR (?5 AND position=?4)) ORDER BY position, rowid"));
  TRY(items.bind(1, project));
  TRY(items.bind(2, thread));
  TRY(items.bind(3, TRY(sql_integer(page.start))));
  TRY(items.bind(4, upper));
  TRY(items.bind(5, std::int64_t{tail ? 1 : 0}));
  for (;;) {
    const bool row = TRY(items.step());
    if (!row)
      break;
    const std::int64_t kind = items.column_int64(0);
    const std::uint64_t position = TRY(items.column_unsigned(1));
    if (kind == static_cast<std::int64_t>(ItemKind::Activity)) {
      ActivityEntry entry = TRY(decode<ActivityEntry>(items.column_text(2)));
      // The position is saved both in the column, which the query selects by, and in the payload,
      // which the panel uses, so the two must agree.
      if (entry.position != position || entry.item.id.empty())
        return base::failure(std::string(k_bad_activity));
      page.activities.push_back(std::move(entry));
    } else if (kind == static_cast<std::int64_t>(ItemKind::Change)) {
      changes::ChangeEntry entry = TRY(decode<changes::ChangeEntry>(items.column_text(2)));
      if (entry.position != position)
        return base::failure(std::string(k_bad_changes));
      page.changes.push_back(std::move(entry));
    } else {
      // An unknown kind fails the whole page rather than being dropped silently from the history.
      return base::failure(std::string(k_newer_items));
    }
  }
  return page;
}

base::Result<std::vector<std::uint64_t>> find(const std::filesystem::path& path, std::string_view project_path,
                                              std::uint64_t id, std::string_view needle, std::uint64_t before) {
  auto connection = TRY(database::reading(path));
  const std::string project = project_key(project_path);
  // `instr` takes the needle literally, so % and _ are no wildcards. It also compares case, so the
  // needle must already be lower-cased like the column.
  auto select = TRY(connection.prepare(
      "SELECT position FROM conversation_messages WHERE project=?1 AND thread=?2 AND position<?3 AND "
      "instr(search,?4)>0 ORDER BY position"));
  TRY(select.bind(1, std::string_view(project)));
  TRY(select.bind(2, TRY(sql_integer(id))));
  TRY(select.bind(3, TRY(sql_integer(before))));
  TRY(select.bind(4, needle));
  std::vector<std::uint64_t> positions;
  for (;;) {
    const bool row = TRY(select.step());
    if (!row)
      break;
    positions.push_back(TRY(select.column_unsigned(0)));
  }
  return positions;
}

base::Result<std::map<std::uint64_t, fendrel::SharedString>> search(const std::filesystem::path& path,
                                                                     std::string_view project_path,
                                                                     std::string_view needle) {
  auto connection = TRY(database::reading(path));
  const std::string project = project_key(project_path);
  // With a lone MIN, SQLite takes the bare `payload` column from the row that holds the minimum. A
  // thread matching at 4 and 9 thus yields the text of message 4.
  auto select = TRY(connection.prepare(
      "SELECT thread, payload, MIN(position) FROM conversation_messages WHERE project=?1 AND instr(search,?2)>0 "
      "GROUP BY thread"));
  TRY(select.bind(1, std::string_view(project)));
  TRY(select.bind(2, needle));
  // Every row is read before any is decoded, so that a failure of the
  // statement itself is told apart from an unreadable payload.
  std::vector<std::pair<std::uint64_t, std::string>> rows;
  for (;;) {
    const bool row = TRY(select.step());
    if (!row)
      break;
    // The text is copied because SQLite may reuse the column's memory at the next step.
    rows.emplace_back(TRY(select.column_unsigned(0)), std::string(select.column_text(1)));
  }
  std::map<std::uint64_t, fendrel::SharedString> hits;
  for (const auto& [thread, payload] : rows) {
    // One unreadable payload fails the whole search, not just its thread.
    const SavedMessage message = TRY(decode<SavedMessage>(payload));
    hits.insert_or_assign(thread, ai::search::snippet(message.body.view(), needle));
  }
  return hits;
}

}  // namespace desktop::ai::storage::database
