// The conversations database: a save after the last reply of a long thread
// grew, against the same on a short thread (a save's cost must not grow with
// history); the first save of a long thread and opening a current file,
// against saving one message; and the version-1 upgrade of a long thread,
// against writing the same rows directly.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_ratio.h"
#include "desktop/ai/storage/database.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop::ai::storage;

// Times saves, opens and upgrades of conversation databases, each case in a file of its own under
// one scratch folder that main deletes at the end. Made-up messages are wrapped into a snapshot of
// one thread, which goes to database::save, to database::write_rows or, as JSON, into a version-1
// file. Set-up repeated inside a loop runs with the timer paused. main pairs the results by the
// names given at registration, so a case renamed in one place must be renamed in the other.
const fs::path& bench_folder() { return desktop::bench::scratch_folder("storage-bench"); }

// Google Benchmark runs each case more than once: every run starts on a new
// file.
void bench_fresh(const fs::path& path) {
  fs::remove(path);
  // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes;
  // leftovers would sit next to the new file of the same name. Removing a missing file is no
  // error.
  fs::remove(path.native() + "-wal");
  fs::remove(path.native() + "-shm");
}

// A plain function and not an assert, because callers pass the very work being measured as the
// argument, and it must run in every build. Aborting skips the clean-up in main, so the scratch
// folder stays.
void bench_check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "storage_bench: %s failed\n", what);
    std::abort();
  }
}

std::vector<SavedMessage> bench_messages(std::size_t count) {
  std::vector<SavedMessage> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SavedMessage message;
    message.role = i % 2 == 0 ? desktop::ai::Role::User : desktop::ai::Role::Assistant;
    // Bodies depend on the index alone, so every run stores the same data. Message 27 is 12
    // characters of prefix and 300 times 'b', 312 bytes in all.
    message.body = fendrel::SharedString("Message " + std::to_string(i) + ": " + std::string(300, 'a' + i % 26));
    message.provider_id = "1:" + std::to_string(i);
    message.time = static_cast<std::int64_t>(1700000000 + i);
    out.push_back(std::move(message));
  }
  return out;
}

// Takes the vector by value: BM_Grow passes its own as a copy and goes on changing it without
// touching snapshots already made.
Snapshot bench_snapshot(std::vector<SavedMessage> messages) {
  SavedThread thread;
  thread.id = 1;
  thread.title = "Bench";
  thread.messages = Shared<SavedMessage>(std::move(messages));
  Snapshot snapshot;
  snapshot.threads = {thread};
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  return snapshot;
}

// Rows written by write_rows for `snapshot` against `previous`, counted on a
// connection of its own and rolled back.
std::int64_t bench_rows(const fs::path& path, const std::string& project, const Snapshot& snapshot,
                        const std::optional<Snapshot>& previous) {
  auto connection = database::connection(path);
  bench_check(connection.has_value(), "open");
  auto transaction = sqlite::Transaction::begin(*connection, sqlite::Transaction::Mode::Immediate);
  bench_check(transaction.has_value(), "begin");
  // The connection keeps a running total, so only the difference belongs to write_rows.
  const std::int64_t before = connection->total_changes();
  bench_check(database::write_rows(*transaction, project, snapshot, previous).has_value(), "write_rows");
  // Worked out before the transaction is destroyed, uncommitted, ahead of its connection. The file
  // still holds `previous`, which the timed save that follows relies on.
  return connection->total_changes() - before;
}

// The last reply grows by 200 bytes, then a save against the one before.
template <std::size_t count>
void BM_Grow(benchmark::State& state) {
  const fs::path path = bench_folder() / ("grow-" + std::to_string(count) + ".sqlite3");
  const std::string project = "/bench/grow";
  bench_fresh(path);
  std::vector<SavedMessage> messages = bench_messages(count);
  Snapshot previous = bench_snapshot(messages);
  auto revision = database::save(path, project, 0, previous, std::nullopt);
  bench_check(revision.has_value(), "first save");
  std::int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Growth adds up over the run: with 10 messages the last body starts at 311 bytes and has 911
    // after three iterations.
    SavedMessage& last = messages.back();
    last.body = fendrel::SharedString(std::string(last.body.view()) + std::string(200, 'g'));
    Snapshot next = bench_snapshot(messages);
    // Counted in the first iteration, off the clock, and not again once the count is above zero.
    if (rows == 0)
      rows = bench_rows(path, project, next, previous);
    state.ResumeTiming();
    // Each save hands in the revision that the one before returned.
    revision = database::save(path, project, *revision, next, previous);
    bench_check(revision.has_value(), "save");
    // Must follow the save, so that the next one is compared with what the file now holds.
    previous = std::move(next);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The first save of a thread of `count` messages, each into a new project.
template <std::size_t count>
void BM_FirstSave(benchmark::State& state) {
  const fs::path path = bench_folder() / ("first-" + std::to_string(count) + ".sqlite3");
  const Snapshot snapshot = bench_snapshot(bench_messages(count));
  bench_fresh(path);
  std::size_t project = 0;
  for (auto _ : state) {
    // A new project key each time keeps revision 0 and the absent previous snapshot true, while
    // the file itself goes on growing through the run.
    auto revision = database::save(path, "/bench/first/" + std::to_string(project++), 0, snapshot, std::nullopt);
    bench_check(revision.has_value(), "first save");
  }
}

void BM_OpenCurrent(benchmark::State& state) {
  const fs::path path = bench_folder() / "open.sqlite3";
  bench_fresh(path);
  // Creates the file in the current format beforehand, so the loop times opening alone, plus
  // closing as each connection leaves scope.
  bench_check(database::save(path, "/bench/open", 0, bench_snapshot(bench_messages(100)), std::nullopt).has_value(),
              "save");
  for (auto _ : state) {
    auto connection = database::connection(path);
    bench_check(connection.has_value(), "open");
  }
}

constexpr std::size_t k_upgrade_messages = 10000;

// Built on the first call and kept for the process. That call comes from bench_make_v1 while the
// timer is paused, so encoding is not measured.
const std::string& bench_v1_snapshot() {
  static const std::string text = database::json(bench_snapshot(bench_messages(k_upgrade_messages))).value();
  return text;
}

// A fresh version-1 file holding one project of 10,000 messages.
void bench_make_v1(const fs::path& path) {
  bench_fresh(path);
  // Opened through sqlite directly, since database::connection is the call that performs the
  // upgrade being timed.
  auto connection = sqlite::Connection::open(path.native());
  bench_check(connection.has_value(), "v1 open");
  bench_check(connection->exec(database::k_conversations_table).has_value(), "v1 table");
  auto insert = connection->prepare("INSERT INTO conversations VALUES('/bench/v1',3,?1)");
  bench_check(insert && insert->bind(1, std::string_view(bench_v1_snapshot())) && insert->run(), "v1 row");
  bench_check(connection->exec("PRAGMA user_version=1").has_value(), "v1 version");
}

void BM_UpgradeV1(benchmark::State& state) {
  const fs::path path = bench_folder() / "v1.sqlite3";
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration needs a new version-1 file, as the upgrade leaves the old one converted.
    bench_make_v1(path);
    state.ResumeTiming();
    bench_check(database::connection(path).has_value(), "upgrade");
  }
}

// The same rows written by write_rows into a current file in one transaction.
void BM_WriteRows(benchmark::State& state) {
  const fs::path path = bench_folder() / "rows.sqlite3";
  const Snapshot snapshot = bench_snapshot(bench_messages(k_upgrade_messages));
  for (auto _ : state) {
    state.PauseTiming();
    bench_fresh(path);
    // Creating the current tables stays off the clock; the timed part runs from begin through
    // commit.
    auto connection = database::connection(path);
    bench_check(connection.has_value(), "open");
    state.ResumeTiming();
    auto transaction = sqlite::Transaction::begin(*connection, sqlite::Transaction::Mode::Immediate);
    bench_check(transaction.has_value(), "begin");
    bench_check(database::write_rows(*transaction, "/bench/v1", snapshot, std::nullopt).has_value(), "write_rows");
    bench_check(transaction->commit().has_value(), "commit");
  }
}

}  // namespace

BENCHMARK(BM_Grow<10000>)->Name("grow-10000/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grow<10>)->Name("grow-10/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSave<10000>)->Name("first-save-10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSave<1>)->Name("save-one-message")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCurrent)->Name("open-version-2")->Unit(benchmark::kMillisecond)->UseRealTime();
// The iteration count is fixed because the library picks one from timed work alone, and rebuilding
// the file in each paused stretch would make a long run much longer.
BENCHMARK(BM_UpgradeV1)->Name("upgrade-v1-10000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WriteRows)->Name("write-rows-10000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("save after growth: 10,000 messages / 10 messages", "grow-10000/ours", "grow-10/baseline")
      .counter("rows written per save (10,000 messages)", "grow-10000/ours", "rows")
      .counter("rows written per save (10 messages)", "grow-10/baseline", "rows")
      .ratio("first save of 10,000 messages / saving one message", "first-save-10000", "save-one-message")
      .ratio("opening a version-2 file / saving one message", "open-version-2", "save-one-message")
      .ratio("version-1 upgrade / write_rows of the same rows", "upgrade-v1-10000", "write-rows-10000");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  // The error_code overload keeps a failed deletion from throwing after the results are printed.
  fs::remove_all(bench_folder(), ignored);
  return 0;
}
