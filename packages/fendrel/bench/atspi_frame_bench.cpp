// What the accessibility bridge costs a frame of a real SDL window under a
// private Xvfb: one draw of a view of 5,000 accessible cells (100 rows of
// 50, each with an id, a role and a label), as the window lays it out,
// prepaints and paints it and ends the frame, in three windows of one run:
// - a window of an application with accessibility turned off, which never
//   joins the bridge: the frame as it was before there was a bridge;
// - a window that joined the bridge while the desktop's accessibility
//   switch is off (no assistive technology listening): it builds no tree,
//   and its frame should cost what the first one's does;
// - the same window once the switch is on: the bridge listens, each frame
//   builds the whole tree and hands it over, and the bridge's thread
//   compares it with the last one (an unchanged tree publishes nothing).
// The accessibility stack is private too: a session bus, the AT-SPI bus
// launcher and the registry.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/app/application.h"
#include "fendrel/elements/div.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

using namespace fendrel;

constexpr int k_rows = 100;
constexpr int k_columns = 50;
constexpr float k_cell_width = 20;
constexpr float k_cell_height = 8;
constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

// A table whose rows and cells an assistive technology reads, each cell
// with its own name.
struct Table {
  Div render(Window&, Context<Table>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    for (int row = 0; row < k_rows; ++row) {
      Div line = div().display(Display::Flex);
      for (int cell = 0; cell < k_columns; ++cell) {
        const auto index = static_cast<std::uint64_t>(row * k_columns + cell);
        line.push_child(into_any_element(div()
                                             .size(sized(k_cell_width, k_cell_height))
                                             .flex_shrink(0.0f)
                                             .background(Fill(k_fill))
                                             .id(ElementId::named_integer(SharedString::from_static("cell"), index))
                                             .role(A11yRole::Cell)
                                             .aria_label(SharedString("Cell " + std::to_string(index)))));
      }
      column.push_child(into_any_element(std::move(line)
                                             .id(ElementId::named_integer(SharedString::from_static("row"),
                                                                          static_cast<std::uint64_t>(row)))
                                             .role(A11yRole::Row)));
    }
    return column;
  }
};

const Size<Pixels> k_viewport{px(k_cell_width * k_columns), px(k_cell_height * k_rows)};

// The run's application and its two windows, open while the benchmarks run
// inside the application's run.
struct Run {
  testing::AtspiSession* stack = nullptr;
  App* app = nullptr;
  AnyWindowHandle without_accessibility;
  AnyWindowHandle with_bridge;
};

Run& run() {
  static Run r;
  return r;
}

// One frame of `handle`'s window: the draw, then the arena's clear as after
// presenting. Whether the frame built an accessibility tree.
bool frame(AnyWindowHandle handle) {
  bool built = false;
  static_cast<void>(run().app->update_window(handle, [&](AnyView&, Window& window, App& app) {
    ArenaClearNeeded clear = window.draw(app);
    built = window.a11y_active();
    std::move(clear).clear(app);
  }));
  return built;
}

// Turns the desktop's switch and waits until the window's frames follow it:
// the bridge activates the window when it is published, from its thread.
void switch_to(bool on) {
  if (!run().stack->set_enabled(on)) {
    std::fprintf(stderr, "the accessibility switch could not be turned\n");
    std::exit(1);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (frame(run().with_bridge) != on) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "the window's accessibility did not follow the switch\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void frames_of(benchmark::State& state, AnyWindowHandle handle, bool expect_tree) {
  for (int warm = 0; warm < 3; ++warm)
    frame(handle);
  benchmark::IterationCount trees = 0;
  for (auto _ : state)
    trees += frame(handle) ? 1 : 0;
  if (trees != (expect_tree ? state.iterations() : 0))
    state.SkipWithError("the window's frames did not build the trees expected");
}

void without_accessibility(benchmark::State& state) { frames_of(state, run().without_accessibility, false); }

void bridge_not_listening(benchmark::State& state) {
  switch_to(false);
  frames_of(state, run().with_bridge, false);
}

void bridge_listening(benchmark::State& state) {
  switch_to(true);
  frames_of(state, run().with_bridge, true);
}

BENCHMARK(without_accessibility)->Name("frame_5k_cells/accessibility_off")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bridge_not_listening)->Name("frame_5k_cells/bridge_not_listening")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bridge_listening)->Name("frame_5k_cells/bridge_listening")->Unit(benchmark::kMillisecond)->UseRealTime();

AnyWindowHandle open(App& app, bool accessibility) {
  app.set_a11y_disabled(!accessibility);
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed({{}, k_viewport});
  base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [](Window&, App& app) {
    return AnyView(app.new_entity<Table>([](Context<Table>&) { return Table{}; }));
  });
  if (!opened) {
    std::fprintf(stderr, "no window: %s\n", opened.error().message.c_str());
    std::exit(1);
  }
  return *opened;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  base::Result<testing::AtspiSession> stack = testing::AtspiSession::start(/*enabled=*/false);
  if (!stack) {
    std::fprintf(stderr, "no accessibility stack: %s\n", stack.error().message.c_str());
    return 1;
  }
  for (const auto& [name, value] : stack->environment())
    ::setenv(name.c_str(), value.c_str(), 1);
  ::unsetenv("AT_SPI_BUS_ADDRESS");
  base::Result<testing::XSession> session = testing::XSession::start();
  if (!session) {
    std::fprintf(stderr, "no X server: %s\n", session.error().message.c_str());
    return 1;
  }
  run().stack = &*stack;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame",
                 "frame_5k_cells/accessibility_off")
      .ratio("a frame with the bridge not listening against one without accessibility",
             "frame_5k_cells/bridge_not_listening", "frame_5k_cells/accessibility_off")
      .ratio("a frame with the bridge listening against one without accessibility", "frame_5k_cells/bridge_listening",
             "frame_5k_cells/accessibility_off");
  int status = 0;
  Application::with_platform(session->platform).run([&](App& app) {
    run().app = &app;
    run().without_accessibility = open(app, false);
    run().with_bridge = open(app, true);
    status = bench::run(reporter);
    app.platform()->quit();
  });
  return status;
}
