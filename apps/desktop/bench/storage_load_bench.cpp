// Loading and reading saved conversations, each against a baseline in the
// same run: a project whose active thread holds 10,000 messages loaded into
// a panel until its first state is applied, against one of 10 messages
// (only the newest page is read); a page from the middle of a 10,000-message
// history against its newest page; the panel's snapshot after one streamed
// chunk with 10,000 messages loaded, against 10; and the project search over
// 10,000 messages (about 10 MB) against 1,000, for the record.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/storage/database.h"

namespace {

namespace fs = std::filesystem;
using desktop::ai::Ai;
using namespace desktop::ai::storage;

const fs::path& load_bench_folder() { return desktop::bench::scratch_folder("load-bench"); }

void load_bench_check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "storage_load_bench: %s failed\n", what);
    std::abort();
  }
}

// `count` messages of about `bytes` each, user and agent by turns.
std::vector<SavedMessage> load_bench_messages(std::size_t count, std::size_t bytes) {
  std::vector<SavedMessage> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SavedMessage message;
    message.role = i % 2 == 0 ? desktop::ai::Role::User : desktop::ai::Role::Assistant;
    std::string body = "Message " + std::to_string(i) + ": ";
    while (body.size() < bytes)
      body += "the quick brown fox jumps over the lazy dog ";
    body.resize(bytes);
    message.body = fendrel::SharedString(std::move(body));
    message.provider_id = "1:" + std::to_string(i);
    message.time = static_cast<std::int64_t>(1700000000 + i);
    out.push_back(std::move(message));
  }
  return out;
}

// A file holding one project with one thread of `count` messages.
fs::path load_bench_file(std::size_t count, std::size_t bytes, const std::string& name) {
  const fs::path path = load_bench_folder() / (name + ".sqlite3");
  if (fs::exists(path))
    return path;
  SavedThread thread;
  thread.id = 1;
  thread.title = "Bench";
  thread.turn = 1;
  thread.session_id = "bench";
  thread.messages = Shared<SavedMessage>(load_bench_messages(count, bytes));
  Snapshot snapshot;
  snapshot.threads = {thread};
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  load_bench_check(database::save(path, "/bench/project", 0, snapshot, std::nullopt).has_value(), "save");
  return path;
}

using LoadBenchPanel = desktop::bench::BenchPanel;

// The load of a project, as Retry starts one, until its result is applied.
template <std::size_t count>
void BM_Load(benchmark::State& state) {
  const fs::path path = load_bench_file(count, 300, "load-" + std::to_string(count));
  LoadBenchPanel bench("/bench/project", path);
  for (auto _ : state) {
    bench.update([&](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& cx) {
      ai.persistence->loading = true;
      ai.load_saved(ai.persistence->path, ai.project, window, cx);
    });
    bench.cx.run_until_parked();
  }
  bool loaded = false;
  bench.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
    loaded = !ai.persistence->loading && !ai.persistence->failed && ai.threads[0].messages->size() == std::min<std::size_t>(count, 80);
  });
  load_bench_check(loaded, "load");
}

// One page below `before` of the 10,000-message thread, in a deferred
// transaction as the page reader runs it.
template <std::uint64_t before>
void BM_Page(benchmark::State& state) {
  const fs::path path = load_bench_file(10000, 300, "load-10000");
  auto connection = database::connection(path);
  load_bench_check(connection.has_value(), "open");
  const std::string project = database::project_key("/bench/project");
  for (auto _ : state) {
    auto transaction = sqlite::Transaction::begin(*connection, sqlite::Transaction::Mode::Deferred);
    load_bench_check(transaction.has_value(), "begin");
    auto page = database::read_page(*connection, project, 1, before, false, false);
    load_bench_check(page.has_value() && page->messages.size() == 80, "page");
    load_bench_check(transaction->commit().has_value(), "commit");
    benchmark::DoNotOptimize(page);
  }
}

// The snapshot of a panel whose thread holds `count` loaded messages, after
// one streamed chunk grew its last reply.
template <std::size_t count>
void BM_Snapshot(benchmark::State& state) {
  LoadBenchPanel bench("/bench/project");
  bench.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
    std::vector<desktop::ai::Message>& messages = ai.threads[0].messages.mut();
    for (const SavedMessage& saved : load_bench_messages(count, 300))
      messages.push_back(live_message(saved));
    ai.threads[0].turn = 1;
  });
  std::size_t chunk = 0;
  for (auto _ : state) {
    bench.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
      desktop::ai::stream_message(ai.threads[0], desktop::ai::Role::Assistant, "1:reply",
                                  "chunk " + std::to_string(chunk++) + " ", true);
      Snapshot made = ai.snapshot(cx.app());
      benchmark::DoNotOptimize(made);
    });
  }
}

// The project search for a word in every message of `count` messages of
// about 1 KB.
template <std::size_t count>
void BM_Search(benchmark::State& state) {
  const fs::path path = load_bench_file(count, 1000, "search-" + std::to_string(count));
  for (auto _ : state) {
    auto hits = database::search(path, "/bench/project", "lazy dog");
    load_bench_check(hits.has_value() && hits->size() == 1, "search");
    benchmark::DoNotOptimize(hits);
  }
}

}  // namespace

BENCHMARK(BM_Load<10000>)->Name("load-10000/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load<10>)->Name("load-10/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page<6000>)->Name("page-middle/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Page<10000>)->Name("page-newest/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Snapshot<10000>)->Name("snapshot-10000/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Snapshot<10>)->Name("snapshot-10/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Search<10000>)->Name("search-10000/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search<1000>)->Name("search-1000/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("load: 10,000 messages / 10 messages (aim 1.5x)", "load-10000/ours", "load-10/baseline")
      .ratio("page: 4,000 back / the newest (aim 1.5x)", "page-middle/ours", "page-newest/baseline")
      .ratio("snapshot after a chunk: 10,000 messages / 10 (aim 2x)", "snapshot-10000/ours", "snapshot-10/baseline")
      .ratio("search: 10,000 messages (10 MB) / 1,000 (for the record)", "search-10000/ours",
             "search-1000/baseline");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(load_bench_folder(), ignored);
  return 0;
}
