// The conversion of a version-1 file, whose snapshots held every message and
// turn item, into rows and metadata snapshots.
#include <string>
#include <vector>

#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/validate.h"

namespace desktop::ai::storage::database {

base::Result<void> upgrade_v1(sqlite::Transaction& transaction) {
  sqlite::Connection& connection = transaction.connection();
  struct Row {
    std::string project;
    std::int64_t revision = 0;
    std::string snapshot;
  };
  // Read whole before any write, so that no reader is open while rows change.
  std::vector<Row> rows;
  {
    auto select = TRY(connection.prepare("SELECT project, revision, snapshot FROM conversations"));
    for (;;) {
      const bool more = TRY(select.step());
      if (!more)
        break;
      rows.push_back(Row{std::string(select.column_text(0)), select.column_int64(1), std::string(select.column_text(2))});
    }
  }
  for (const Row& row : rows) {
    const Snapshot snapshot = TRY(decode<Snapshot>(row.snapshot));
    TRY(validate(snapshot, row.revision));
    TRY(write_rows(transaction, row.project, snapshot, std::nullopt));
    const std::string text = TRY(json(metadata(snapshot)));
    auto update = TRY(connection.prepare("UPDATE conversations SET snapshot=?2 WHERE project=?1"));
    TRY(update.bind(1, std::string_view(row.project)));
    TRY(update.bind(2, std::string_view(text)));
    TRY(update.run());
  }
  return {};
}

}  // namespace desktop::ai::storage::database
