// One frame of a window whose root stacks 1,000 cached views, each a list
// row (a label and three cells, one bordered): drawn while every cached view
// is clean (each replays its last frame's output) next to the same frame
// drawn fresh after a refresh (each renders, lays out, shapes, prepaints and
// paints again), in the same run. The root renders in both; the replayed
// primitives still take their draw order in the new scene, which bounds
// the gain.
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

using namespace fendrel;

constexpr int k_views = 1000;
constexpr int k_cells = 4;
constexpr float k_cell_width = 50;
constexpr float k_row_height = 20;

Size<Length> cell_size(float width, float height) { return {Length(px(width)), Length(px(height))}; }

struct CachedRow {
  int index = 0;
  Div render(Window&, Context<CachedRow>&) {
    Div row = div().display(Display::Flex);
    row.push_child(into_any_element(SharedString(fmt::format("Row {}", index))));
    for (int cell = 1; cell < k_cells; ++cell) {
      const float hue = static_cast<float>((index + cell) % 10) / 10.0f;
      Div box = div()
                    .size(cell_size(k_cell_width, k_row_height))
                    .flex_shrink(0.0f)
                    .background(Fill(Hsla{hue, 0.5f, 0.8f, 1}));
      if (cell == 1) {
        Div bordered = std::move(box).border_widths(AbsoluteLength(px(1))).border_color(Hsla{hue, 0.5f, 0.3f, 1});
        box = std::move(bordered);
      }
      row.push_child(into_any_element(std::move(box)));
    }
    return row;
  }
};

struct CachedRows {
  std::vector<AnyView> rows;
  Div render(Window&, Context<CachedRows>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    StyleRefinement style = StyleBuilder().size(cell_size(k_cell_width * k_cells, k_row_height)).value();
    for (const AnyView& row : rows)
      column.push_child(cached_view(row, style));
    return column;
  }
};

const Size<Pixels> k_viewport{px(k_cell_width * k_cells), px(k_row_height * k_views)};

struct CachedRowsWindow {
  testing::TestAppContext cx;
  AnyWindowHandle handle;

  CachedRowsWindow() {
    handle = cx.update([](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, k_viewport});
      return *app.open_window(std::move(options), [](Window&, App& app) {
        std::vector<AnyView> rows;
        for (int i = 0; i < k_views; ++i)
          rows.emplace_back(app.new_entity<CachedRow>([i](Context<CachedRow>&) { return CachedRow{i}; }));
        return AnyView(app.new_entity<CachedRows>([&](Context<CachedRows>&) { return CachedRows{std::move(rows)}; }));
      });
    });
  }

  // One frame, fresh after a refresh or replaying the clean views; then the
  // arena's clear as after presenting.
  std::size_t frame(bool fresh) {
    std::size_t quads = 0;
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        if (fresh)
          window.refresh();
        ArenaClearNeeded clear = window.draw(app);
        quads = window.rendered_frame().scene.quads().size();
        std::move(clear).clear(app);
      }));
    });
    return quads;
  }
};

void view_cache_frame(benchmark::State& state, bool fresh) {
  CachedRowsWindow window;
  for (int warm = 0; warm < 3; ++warm)
    window.frame(fresh);
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame(fresh);
  if (quads < static_cast<std::size_t>(k_views * (k_cells - 1)))
    state.SkipWithError("the frame lost quads");
  state.counters["quads"] = static_cast<double>(quads);
}

void replayed(benchmark::State& state) { view_cache_frame(state, false); }
void fresh(benchmark::State& state) { view_cache_frame(state, true); }

BENCHMARK(replayed)->Name("frame_1000_cached_views/replayed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fresh)->Name("frame_1000_cached_views/fresh")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame")
      .ratio("a fresh frame against replaying 1,000 clean cached views", "frame_1000_cached_views/fresh",
             "frame_1000_cached_views/replayed");
  return bench::run(reporter);
}
