// Frames of a window's title bar with 1, 10 and 60 project tabs, at rest and
// while one tab is dragged, against the 10-tab strip at rest: a window with
// many projects must not draw its title bar much slower than one with a few.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"

namespace {

namespace commands = desktop::commands;

using desktop::shell::Desktop;

// The title bar over an empty page, as the window's root draws it.
struct StripRoot {
  fendrel::Entity<Desktop> desktop;
  fendrel::Div render(fendrel::Window& window, fendrel::Context<StripRoot>& cx) {
    fendrel::AnyElement bar = desktop.update(cx.app(), [&](Desktop& d, fendrel::Context<Desktop>& dcx) {
      return d.title_bar(240, window, dcx);
    });
    fendrel::Div out = fendrel::div();
    out.style().size.width = fendrel::Length(fendrel::relative(1));
    out.style().size.height = fendrel::Length(fendrel::relative(1));
    out.style().display = fendrel::Display::Flex;
    out.style().flex_direction = fendrel::FlexDirection::Column;
    return std::move(out).child(std::move(bar));
  }
};

struct StripBench {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Desktop>> desktop;

  explicit StripBench(std::size_t tabs) {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      app.register_actions(&commands::register_actions);
      commands::shortcuts::bind({}, app);
      app.set_global(desktop::shell::PanelEngine{desktop::testing::FakeEngine::make()});
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1360), fendrel::px(200)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Desktop> made = app.new_entity<Desktop>([&](fendrel::Context<Desktop>& dcx) {
          Desktop d = Desktop::with_state(std::nullopt, w, dcx);
          for (std::size_t i = 0; i < tabs; ++i)
            d.projects.tabs.push_back({"/bench/project-" + std::to_string(i), desktop::projects::Mode::Ai, true});
          d.projects.active = tabs / 2;
          d.tab_scroll.scroll_to_item(tabs / 2);
          return d;
        });
        desktop = made;
        return fendrel::AnyView(app.new_entity<StripRoot>([&](fendrel::Context<StripRoot>&) { return StripRoot{made}; }));
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    frame();
    frame();
  }
  std::size_t frame() { return fendrel::testing::draw_frame(cx, *window, true); }
  // Presses the first tab in view and moves away with the button held:
  // the strip then draws under a tab drag.
  void drag() {
    fendrel::testing::TestWindow& w = fendrel::testing::test_window(cx, *window);
    const fendrel::Point<fendrel::Pixels> from{fendrel::px(340), fendrel::px(22)};
    w.simulate_input(fendrel::MouseMoveEvent{from, std::nullopt, {}});
    w.simulate_input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
    w.simulate_input(fendrel::MouseMoveEvent{{fendrel::px(420), fendrel::px(120)}, fendrel::MouseButton::Left, {}});
    cx.run_until_parked();
    frame();
    const bool dragging = cx.update([&](fendrel::App& app) { return app.has_active_drag(); });
    if (!dragging) {
      std::fprintf(stderr, "the tab drag did not start\n");
      std::abort();
    }
  }
};

void BM_Strip(benchmark::State& state, std::size_t tabs, bool dragged) {
  StripBench bench(tabs);
  if (dragged)
    bench.drag();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = bench.frame();
  state.counters["tabs"] = static_cast<double>(tabs);
  state.counters["quads"] = static_cast<double>(quads);
}

BENCHMARK_CAPTURE(BM_Strip, one, 1, false)->Name("strip/1-tab")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Strip, ten, 10, false)->Name("strip/10-tabs")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Strip, sixty, 60, false)->Name("strip/60-tabs")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Strip, one_dragged, 1, true)
    ->Name("strip/1-tab-dragged")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Strip, ten_dragged, 10, true)
    ->Name("strip/10-tabs-dragged")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Strip, sixty_dragged, 60, true)
    ->Name("strip/60-tabs-dragged")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("title bar frame, 60 tabs / 10 tabs at rest (aim 1.2)", "strip/60-tabs", "strip/10-tabs");
  reporter.ratio("title bar frame, 1 tab / 10 tabs at rest", "strip/1-tab", "strip/10-tabs");
  reporter.ratio("title bar frame, 10 tabs with one dragged / 10 tabs at rest", "strip/10-tabs-dragged",
                 "strip/10-tabs");
  reporter.ratio("title bar frame, 60 tabs with one dragged / 10 tabs at rest", "strip/60-tabs-dragged",
                 "strip/10-tabs");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
