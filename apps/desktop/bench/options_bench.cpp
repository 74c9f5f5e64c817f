// The options picker's Model page and the branch menu, each up to the drawn
// frame: one keystroke filtering a catalogue of 2,000 models against the
// same page drawn unfiltered, and the branch list of a repository with
// 5,000 branches against one with 10.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/options/options.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace {

using namespace fendrel;
using desktop::ai::Ai;
namespace protocol = engine::protocol;

// A window with one panel in it. The constructor leaves the panel plain; a benchmark then calls
// catalogue or branches once to open what it measures, and both draw a frame so that the first
// layout stays out of the timed loop.
struct OptionsBench {
  testing::TestAppContext cx;
  AnyWindowHandle window;
  // Set while the window is being opened, as the entity can only be made there. update
  // dereferences it without a check, so it is usable only after the constructor.
  std::optional<Entity<Ai>> panel;

  OptionsBench() {
    window = cx.update([&](App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1000), px(800)}});
      auto opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Ai> made = app.new_entity<Ai>([&](Context<Ai>& c) {
          // The panel gets no engine. The models and branches it shows are written straight into
          // its fields by the methods below.
          Ai ai = Ai::make("/tmp/tavrolith-options-bench", nullptr, std::nullopt, w, c);
          ai.branch_stored = ~std::uint64_t{0};
          ai.project_branch = "main";
          ai.threads[0].provider = protocol::Provider::Claude;
          return ai;
        });
        // Both this handle and the view inside the root refer to one entity, so a change made
        // through update shows in the drawn window.
        panel = made;
        AnyView inner(made);
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& c) { return fendrel_base::root::Root(std::move(inner), w, c); }));
      });
      // Without a window there is nothing to measure, and the handle returned below would not
      // exist.
      if (!opened)
        std::abort();
      return *opened;
    });
    testing::draw_frame(cx, window, true);
  }
  // Runs f on the panel with the window and the panel's context at hand. Getting there takes three
  // nested updates: the app, then the window, then the entity.
  template <class F>
  void update(F&& f) {
    cx.update([&](App& app) {
      static_cast<void>(app.update_window(window, [&](AnyView&, Window& w, App& app) {
        panel->update(app, [&](Ai& ai, Context<Ai>& c) { f(ai, w, c); });
      }));
    });
  }
  void catalogue(std::size_t count) {
    update([&](Ai& ai, Window& w, Context<Ai>& c) {
      protocol::ProviderStatus status;
      // The same provider that the constructor gives thread 0, so the models belong to the thread
      // on show.
      status.provider = protocol::Provider::Claude;
      for (std::size_t i = 0; i < count; ++i) {
        protocol::ModelOption model;
        model.id = "model-" + std::to_string(i);
        // Every seventh label ends in "-sonnet", the rest in "-mini". Of 2,000 models that is 286
        // (0, 7, up to 1995). No other part of the id, label or description has an "s", so a plain
        // text search for "s" would keep just those.
        model.label = "vendor-model-" + std::to_string(i) + (i % 7 == 0 ? "-sonnet" : "-mini");
        model.description = "A model of the fixture catalogue, number " + std::to_string(i);
        status.models.push_back(std::move(model));
      }
      // Replaces the whole list, so this provider is the only one the panel knows.
      ai.providers = {std::move(status)};
      ai.options_open = true;
      ai.show_options_page(desktop::ai::options::OptionsPage::Model, w, c);
    });
    testing::draw_frame(cx, window, true);
  }
  // Fills the open branch menu with made-up names. No repository is read, so the benchmark covers
  // the menu's drawing and not the listing of branches.
  void branches(std::size_t count) {
    update([&](Ai& ai, Window&, Context<Ai>&) {
      std::vector<std::string> names;
      for (std::size_t i = 0; i < count; ++i)
        names.push_back("feature/branch-" + std::to_string(i));
      ai.branch_menu.branches = std::move(names);
      ai.branch_menu_open = true;
    });
    testing::draw_frame(cx, window, true);
  }
};

// One keystroke in the search: "s" typed, then taken back, alternately, so
// that each pass filters the whole catalogue once.
void BM_ModelSearchKeystroke(benchmark::State& state) {
  OptionsBench bench;
  bench.catalogue(2000);
  // The reference belongs to bench.cx, so it is good only as long as bench lives.
  testing::TestWindow& window = testing::test_window(bench.cx, bench.window);
  bool typed = false;
  for (auto _ : state) {
    // The first pass types "s", the second deletes it, and so on, so the query never grows beyond
    // one character. Half of the passes thus end on the filtered list and half on the full one,
    // and the time is the mean of both.
    testing::simulate_keystrokes(window, typed ? "backspace" : "s");
    typed = !typed;
    testing::draw_frame(bench.cx, bench.window, false);
  }
}

void BM_ModelPageUnfiltered(benchmark::State& state) {
  OptionsBench bench;
  bench.catalogue(2000);
  for (auto _ : state) {
    // Marks the panel as changed. Without it the following draw could find nothing to do, and the
    // loop would time an idle frame.
    bench.update([](Ai&, Window&, Context<Ai>& c) { c.notify(); });
    testing::draw_frame(bench.cx, bench.window, false);
  }
}

// The count only affects the set-up. The timed part is the same for both sizes, so any difference
// between them comes from the length of the list.
void BM_BranchList(benchmark::State& state, std::size_t count) {
  OptionsBench bench;
  bench.branches(count);
  for (auto _ : state) {
    bench.update([](Ai&, Window&, Context<Ai>& c) { c.notify(); });
    testing::draw_frame(bench.cx, bench.window, false);
  }
}
// BENCHMARK registers a function that takes the state alone, so each size gets a small wrapper of
// its own.
void BM_Branches5000(benchmark::State& state) { BM_BranchList(state, 5000); }
void BM_Branches10(benchmark::State& state) { BM_BranchList(state, 10); }

BENCHMARK(BM_ModelSearchKeystroke)->Name("model-page/search-keystroke")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModelPageUnfiltered)->Name("model-page/unfiltered")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Branches5000)->Name("branch-list/5000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Branches10)->Name("branch-list/10")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // The aims stand in the labels as text only; main does not check them. The names have to match
  // the ones registered above.
  reporter
      .ratio("model page: keystroke filtering 2,000 models / the page unfiltered (aim within 1.5x)",
             "model-page/search-keystroke", "model-page/unfiltered")
      .ratio("branch list: 5,000 branches / 10 (aim within 1.2x)", "branch-list/5000", "branch-list/10");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
