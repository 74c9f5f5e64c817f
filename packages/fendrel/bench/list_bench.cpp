// Frames of a 100,000-row variable-height list on the test platform (no
// GPU): one frame scrolled to the middle, and 100 frames of wheel scrolling,
// each a wheel event followed by a frame. The baseline draws the same
// visible rows as a plain column of divs in the same window size, so the
// difference is the list's own work: finding the rows around its position,
// measuring the overdraw and storing the measurements.
#include <cstddef>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

using namespace fendrel;

constexpr std::size_t k_rows = 100'000;
constexpr float k_width = 600;
constexpr float k_height = 800;
constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};

// Rows of five heights, so that the list really varies.
float row_height(std::size_t ix) { return 20.0f + static_cast<float>(ix % 5) * 6.0f; }

Div row(std::size_t ix) {
  return div()
      .size(Size<Length>{Length(DefiniteLength::from_fraction(1)), Length(px(row_height(ix)))})
      .background(Fill(k_fill));
}

struct LongList {
  ListState state;
  List render(Window&, Context<LongList>&) {
    return list(state, [](std::size_t ix, Window&, App&) { return into_any_element(row(ix)); })
        .size(Size<Length>{Length(px(k_width)), Length(px(k_height))});
  }
};

// The rows that the list shows at the middle, as a column.
struct Column {
  std::size_t first = 0;
  std::size_t count = 0;
  Div render(Window&, Context<Column>&) {
    Div column = div().size(Size<Length>{Length(px(k_width)), Length(px(k_height))}).overflow(Overflow::Hidden);
    for (std::size_t ix = first; ix < first + count; ++ix)
      column.push_child(into_any_element(row(ix)));
    return column;
  }
};

template <class V>
struct BenchWindow {
  testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit BenchWindow(V view) {
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(k_width), px(k_height)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<V>([&](Context<V>&) { return std::move(view); }));
      });
    });
    cx.platform()->window(handle.id)->simulate_mouse_position({px(100), px(100)});
    cx.platform()->window(handle.id)->simulate_resize({px(k_width), px(k_height)});
  }

  // One frame: every view renders, then the arena's clear as after
  // presenting.
  std::size_t frame() { return testing::draw_frame(cx, handle, /*refresh=*/true); }

  void wheel(float pixels) { testing::dispatch_wheel(cx, handle, {px(100), px(100)}, pixels); }
};

ListState middle_state() {
  ListState state(k_rows, ListGravity::Top, px(320));
  state.jump_to_item(k_rows / 2);
  return state;
}

void list_frame(benchmark::State& bench) {
  ListState state = middle_state();
  BenchWindow<LongList> window(LongList{state});
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : bench)
    quads = window.frame();
  bench.counters["rows_drawn"] = static_cast<double>(quads);
}

void column_frame(benchmark::State& bench) {
  // As many rows as the list draws at the middle.
  std::size_t count = 0;
  float height = 0;
  for (std::size_t ix = k_rows / 2; height < k_height; ++ix, ++count)
    height += row_height(ix);
  BenchWindow<Column> window(Column{k_rows / 2, count});
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : bench)
    quads = window.frame();
  bench.counters["rows_drawn"] = static_cast<double>(quads);
}

void list_wheel(benchmark::State& bench) {
  ListState state = middle_state();
  BenchWindow<LongList> window(LongList{state});
  window.frame();
  for (auto _ : bench) {
    for (int i = 0; i < 100; ++i) {
      // Down 50 frames and back up 50, so every run covers the same rows.
      window.wheel(i < 50 ? -37.0f : 37.0f);
      window.frame();
    }
  }
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * 100);
}

BENCHMARK(list_frame)->Name("list_frame/100k_rows_middle")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(column_frame)->Name("list_frame/same_rows_as_a_column")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(list_wheel)->Name("list_wheel/100_frames")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame",
             "list_frame/same_rows_as_a_column")
      .ratio("a frame of the long list against a column of its visible rows", "list_frame/100k_rows_middle",
             "list_frame/same_rows_as_a_column")
      .times(benchmark::kMillisecond, bench::Per::Item, "milliseconds per wheel frame");
  return bench::run(reporter);
}
