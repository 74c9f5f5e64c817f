// The search palette over 5,000 threads with 200,000 saved messages in a
// real conversations file: a query typed one character at a time, each key
// with its frame, on the interface thread (the saved-message search runs off
// it), against a frame of the palette with an empty query; and the time from
// the query's last key until the saved results are in.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/storage/database.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"

namespace {

namespace fs = std::filesystem;
using desktop::ai::Ai;
using namespace desktop::ai::storage;

constexpr std::size_t k_threads = 5'000;
constexpr std::size_t k_messages_each = 40;
constexpr const char* k_project = "/bench/project";
// Found in one saved message only, and in no title.
constexpr std::string_view k_query = "marker-123457";

void palette_check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "palette_bench: %s failed\n", what);
    std::abort();
  }
}

// The file, written once per run.
const fs::path& palette_file() {
  static const fs::path path = [] {
    const fs::path made = desktop::bench::scratch_folder("palette-bench") / "conversations.sqlite3";
    Snapshot snapshot;
    snapshot.threads.reserve(k_threads);
    for (std::size_t t = 0; t < k_threads; ++t) {
      SavedThread thread;
      thread.id = t + 1;
      thread.title = "Thread " + std::to_string(t) + " about the build";
      thread.created = static_cast<std::int64_t>(1'700'000'000 + t * 60);
      thread.activity = thread.created + 30;
      thread.turn = k_messages_each / 2;
      thread.session_id = "session-" + std::to_string(t);
      std::vector<SavedMessage> messages;
      messages.reserve(k_messages_each);
      for (std::size_t i = 0; i < k_messages_each; ++i) {
        SavedMessage message;
        message.role = i % 2 == 0 ? desktop::ai::Role::User : desktop::ai::Role::Assistant;
        message.body = fendrel::SharedString("Step " + std::to_string(i) +
                                             ": the quick brown fox jumps over the lazy dog near marker-" +
                                             std::to_string(t * k_messages_each + i) + ".");
        message.provider_id = std::to_string(i / 2 + 1) + ":" + std::to_string(i);
        message.time = thread.created + static_cast<std::int64_t>(i);
        messages.push_back(std::move(message));
      }
      thread.messages = Shared<SavedMessage>(std::move(messages));
      snapshot.threads.push_back(std::move(thread));
    }
    snapshot.active = 1;
    snapshot.next_id = k_threads + 1;
    snapshot.imports_settled = true;
    palette_check(database::save(made, k_project, 0, snapshot, std::nullopt).has_value(), "save");
    return made;
  }();
  return path;
}

// The panel over the file, loaded, with the palette open.
struct PaletteBench : desktop::bench::BenchPanel {
  PaletteBench() : BenchPanel(k_project, palette_file(), true) {
    cx.run_until_parked();
    update([](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& c) {
      palette_check(ai.persistence && !ai.persistence->loading && !ai.persistence->failed, "load");
      palette_check(ai.threads.size() == k_threads, "threads");
      ai.open_search(window, c);
    });
    cx.run_until_parked();
    fendrel::testing::draw_frame(cx, *window, true);
  }
  void clear() {
    update([](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& c) {
      ai.search_input.update(c.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(std::string_view(), window, icx);
      });
      ai.search_changed(window, c);
    });
    cx.run_until_parked();
  }
  void type(char c) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(cx, *window), std::string(1, c));
  }
  bool searching() {
    return cx.update([&](fendrel::App& app) { return panel->read(app).history_search.searching; });
  }
  // The saved-message search waits for a pause in the typing before it
  // reads the file, and that pause runs on the test clock, which stands
  // still unless moved: the clock goes on to the end of the pause, then the
  // search and its answer run. The time measured is the reading and the
  // applying, without the pause itself.
  void wait_for_saved() {
    for (int step = 0; searching(); ++step) {
      palette_check(step < 100, "the saved-message search's answer");
      cx.advance_clock(std::chrono::milliseconds(20));
      cx.run_until_parked();
    }
  }
};

// One key of the query and its frame; the query starts again once typed.
// A key is pressed and let go; the window matches the key's release against
// the tree the user sees, so it draws the frame the press asked for then,
// as the screen would show it. A frame is drawn after the key only when the
// key drew none; `frames` counts the frames a key drew.
void BM_Keystroke(benchmark::State& state) {
  PaletteBench bench;
  const auto drawn = [&] {
    return fendrel::testing::in_window(bench.cx, *bench.window,
                                       [](fendrel::Window& window, fendrel::App&) { return window.frames_drawn(); });
  };
  std::size_t at = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    if (at == k_query.size()) {
      state.PauseTiming();
      bench.clear();
      at = 0;
      state.ResumeTiming();
    }
    const auto before = drawn();
    bench.type(k_query[at++]);
    if (drawn() == before)
      fendrel::testing::draw_frame(bench.cx, *bench.window, true);
    frames += drawn() - before;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["quads"] = static_cast<double>(fendrel::testing::draw_frame(bench.cx, *bench.window, true));
}

// A frame of the palette with nothing typed.
void BM_EmptyFrame(benchmark::State& state) {
  PaletteBench bench;
  std::size_t quads = 0;
  for (auto _ : state)
    quads = fendrel::testing::draw_frame(bench.cx, *bench.window, true);
  state.counters["quads"] = static_cast<double>(quads);
}

// From the last key of the query until the saved-message search's answer
// is applied.
void BM_SavedResults(benchmark::State& state) {
  PaletteBench bench;
  std::size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.clear();
    for (const char c : k_query.substr(0, k_query.size() - 1))
      bench.type(c);
    bench.cx.run_until_parked();
    state.ResumeTiming();
    bench.type(k_query.back());
    bench.wait_for_saved();
    hits = bench.cx.update([&](fendrel::App& app) { return bench.panel->read(app).history_search.hits.size(); });
  }
  palette_check(hits == 1, "saved hit");
  state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK(BM_Keystroke)->Name("keystroke/typed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFrame)->Name("frame/empty-query")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavedResults)->Name("saved-results")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("palette: keystroke / empty-query frame (aim within 2x)", "keystroke/typed", "frame/empty-query");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(desktop::bench::scratch_folder("palette-bench"), error);
  return 0;
}
