// The transcript's rows: a sync of a thread of 20,000 records in 2,000 work
// groups after one more record, against building the same rows afresh; and
// a frame of the agent panel scrolling that thread, against a frame of an
// empty thread and one of a thread of 200 records, which fills the view
// with as many rows (what a frame costs for drawing rows at all, apart from
// the thread's length).
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace {

using namespace fendrel;
using desktop::ai::ActivityEntry;
using desktop::ai::Ai;
using desktop::ai::Message;
using desktop::ai::Role;
namespace timeline = desktop::ai::timeline;

constexpr std::size_t k_turns = 2'000;
constexpr std::size_t k_steps = 8;

// `turns` turns of a prompt, eight tool steps and a reply: 20,000 records
// for 2,000 turns.
struct BenchRecords {
  std::vector<Message> messages;
  std::vector<ActivityEntry> activities;

  explicit BenchRecords(std::size_t turns = k_turns) {
    messages.reserve(2 * turns + 1);
    activities.reserve(turns * k_steps + 1'000'000);
    for (std::size_t turn = 1; turn <= turns; ++turn) {
      Message prompt;
      prompt.body = SharedString("Look at the failing test and fix it.");
      prompt.time = static_cast<std::int64_t>(turn * 60);
      messages.push_back(prompt);
      for (std::size_t k = 0; k < k_steps; ++k) {
        ActivityEntry entry;
        entry.turn = turn;
        entry.position = messages.size();
        entry.item.id = "call_" + std::to_string(turn) + "_" + std::to_string(k);
        activities.push_back(entry);
      }
      Message reply;
      reply.role = Role::Assistant;
      reply.body = SharedString("Fixed: the watcher now polls with a deadline.");
      reply.provider_id = std::to_string(turn) + ":m";
      reply.time = prompt.time + 30;
      reply.ended = prompt.time + 40;
      messages.push_back(reply);
    }
  }
  timeline::Records records() const {
    timeline::Records r;
    r.messages = messages;
    r.activities = activities;
    return r;
  }
  // One more tool step after everything held.
  void add_step(std::size_t n) {
    ActivityEntry entry;
    entry.turn = k_turns + 1;
    entry.position = messages.size();
    entry.item.id = "late_" + std::to_string(n);
    activities.push_back(entry);
  }
};

void BM_SyncAfterOneRecord(benchmark::State& state) {
  BenchRecords records;
  timeline::Timeline rows = timeline::Timeline::make();
  rows.sync(records.records());
  std::size_t n = 0;
  for (auto _ : state) {
    records.add_step(n++);
    rows.sync(records.records());
    benchmark::DoNotOptimize(rows.rows().size());
  }
  state.counters["rows"] = static_cast<double>(rows.rows().size());
}

void BM_Rebuild(benchmark::State& state) {
  BenchRecords records;
  for (auto _ : state) {
    timeline::Timeline rows = timeline::Timeline::make();
    rows.sync(records.records());
    benchmark::DoNotOptimize(rows.rows().size());
  }
}

// The agent panel in a 1000 × 800 window of the test platform, its current
// thread holding `records` (or nothing).
struct PanelBench {
  testing::TestAppContext cx;
  AnyWindowHandle window;
  std::optional<Entity<Ai>> panel;

  explicit PanelBench(const BenchRecords* records) {
    window = cx.update([&](App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1000), px(800)}});
      auto opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Ai> made = app.new_entity<Ai>([&](Context<Ai>& c) {
          Ai ai = Ai::make("/tmp/tavrolith-timeline-bench", nullptr, std::nullopt, w, c);
          if (records) {
            ai.threads[0].messages.mut() = records->messages;
            ai.threads[0].activities.mut() = records->activities;
          }
          return ai;
        });
        panel = made;
        return AnyView(made);
      });
      if (!opened)
        std::abort();
      return *opened;
    });
    testing::draw_frame(cx, window, true);
  }
};

// Each frame scrolls the transcript a little further up, wrapping at its
// start, so every frame lays out rows it did not show before.
void BM_Frame(benchmark::State& state, std::size_t turns) {
  std::optional<BenchRecords> records;
  if (turns > 0)
    records.emplace(turns);
  PanelBench bench(records ? &*records : nullptr);
  std::size_t quads = 0;
  std::size_t step = 0;
  for (auto _ : state) {
    bench.cx.update([&](App& app) {
      ListState list = bench.panel->read(app).threads[0].timeline.list();
      if (++step % 400 == 0)
        list.jump_to_end();
      list.scroll_by(px(-37));
    });
    quads = testing::draw_frame(bench.cx, bench.window, true);
  }
  state.counters["quads"] = static_cast<double>(quads);
}

void BM_FrameOfLong(benchmark::State& state) { BM_Frame(state, k_turns); }
void BM_FrameOfShort(benchmark::State& state) { BM_Frame(state, 20); }
void BM_FrameOfEmpty(benchmark::State& state) { BM_Frame(state, 0); }

BENCHMARK(BM_SyncAfterOneRecord)->Name("sync/one-record")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Rebuild)->Name("sync/rebuild")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameOfLong)->Name("frame/20000-records")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameOfShort)->Name("frame/200-records")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameOfEmpty)->Name("frame/empty")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("sync after one record / rebuild (aim under 0.05)", "sync/one-record", "sync/rebuild")
      .ratio("panel frame: 20,000 records / empty thread (aim within 1.3x)", "frame/20000-records", "frame/empty")
      .ratio("panel frame: 20,000 records / 200 records", "frame/20000-records", "frame/200-records");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
