// The window's keymap rebuild: `shortcuts::bind` with an override for each
// of the table's 27 commands (the libraries' bindings restored, the fixed
// keys and the table made and parsed again) against handing the finished
// keymap's bindings to `App::bind_keys` after clearing it.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/shell/actions.h"
#include "desktop/shell/shortcuts.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_component/init.h"

namespace {

namespace shortcuts = desktop::shell::shortcuts;

// One override per row, each a chord of its own.
shortcuts::Overrides every_row_moved() {
  shortcuts::Overrides overrides;
  const char* keys = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t next = 0;
  for (const shortcuts::Group& group : shortcuts::groups()) {
    for (const shortcuts::Row& row : group.rows)
      overrides.emplace(std::string(row.id), std::string("ctrl-alt-") + keys[next++]);
  }
  return overrides;
}

// An application with the component library's bindings, bound once so that
// the libraries' bindings are captured as at start-up.
struct KeymapBench {
  fendrel::testing::TestAppContext cx;
  shortcuts::Overrides overrides = every_row_moved();

  KeymapBench() {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      app.register_actions(&desktop::shell::register_actions);
      shortcuts::bind(overrides, app);
    });
  }
  std::vector<fendrel::KeyBinding> bindings() {
    return cx.update([](fendrel::App& app) {
      const auto keymap = app.keymap()->borrow();
      return std::vector<fendrel::KeyBinding>(keymap->bindings().begin(), keymap->bindings().end());
    });
  }
};

void BM_Bind(benchmark::State& state) {
  KeymapBench bench;
  for (auto _ : state)
    bench.cx.update([&](fendrel::App& app) { shortcuts::bind(bench.overrides, app); });
  state.counters["bindings"] = static_cast<double>(bench.bindings().size());
  state.counters["overrides"] = static_cast<double>(bench.overrides.size());
}

void BM_BindKeys(benchmark::State& state) {
  KeymapBench bench;
  const std::vector<fendrel::KeyBinding> finished = bench.bindings();
  for (auto _ : state) {
    bench.cx.update([&](fendrel::App& app) {
      app.clear_key_bindings();
      app.bind_keys(finished);
    });
  }
  state.counters["bindings"] = static_cast<double>(finished.size());
}

BENCHMARK(BM_Bind)->Name("shortcuts-bind/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BindKeys)->Name("shortcuts-bind/bind-keys")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("shortcuts::bind (27 overrides) / App::bind_keys of the same bindings", "shortcuts-bind/ours",
                 "shortcuts-bind/bind-keys");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
