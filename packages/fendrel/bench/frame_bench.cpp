// One whole frame of a window on the test platform without a GPU: a view of
// 10,000 divs (200 rows of 50 cells, each with a border and a background) is
// rendered, laid out, prepainted and painted, and the frame finished; next
// to a baseline that inserts the same quads straight into a scene and
// finishes it. A counting allocator reports the heap allocations of one
// steady-state frame outside the element arena's chunks.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"

namespace {

std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Every allocation of the program is counted; the benchmark reads the count
// around one frame.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size))
    return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace fendrel;

constexpr int k_rows = 200;
constexpr int k_columns = 50;
constexpr float k_cell_width = 20;
constexpr float k_cell_height = 10;
constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};
constexpr Hsla k_border{0.6f, 0.5f, 0.3f, 1};

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

struct Grid {
  Div render(Window&, Context<Grid>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    for (int row = 0; row < k_rows; ++row) {
      Div line = div().display(Display::Flex);
      for (int cell = 0; cell < k_columns; ++cell) {
        line.push_child(into_any_element(div()
                                             .size(sized(k_cell_width, k_cell_height))
                                             .flex_shrink(0.0f)
                                             .background(Fill(k_fill))
                                             .border_widths(AbsoluteLength(px(1)))
                                             .border_color(k_border)));
      }
      column.push_child(into_any_element(std::move(line)));
    }
    return column;
  }
};

const Size<Pixels> k_viewport{px(k_cell_width * k_columns), px(k_cell_height* k_rows)};

struct GridWindow {
  testing::TestAppContext cx;
  AnyWindowHandle handle;

  GridWindow() {
    handle = cx.update([](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, k_viewport});
      return *app.open_window(std::move(options), [](Window&, App& app) {
        return AnyView(app.new_entity<Grid>([](Context<Grid>&) { return Grid{}; }));
      });
    });
  }

  // One frame: the draw, then the arena's clear as after presenting.
  std::size_t frame() {
    std::size_t quads = 0;
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        ArenaClearNeeded clear = window.draw(app);
        quads = window.rendered_frame().scene.quads().size();
        std::move(clear).clear(app);
      }));
    });
    return quads;
  }
};

void frame_ours(benchmark::State& state) {
  GridWindow grid;
  for (int warm = 0; warm < 3; ++warm)
    grid.frame();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = grid.frame();
  const std::size_t before = g_allocations.load();
  grid.frame();
  state.counters["allocations_per_frame"] = static_cast<double>(g_allocations.load() - before);
  state.counters["quads"] = static_cast<double>(quads);
}

// The quads the grid's frame holds, inserted directly: per cell its fill,
// then its border, transparent inside, once per band of the border (the
// interior of a hollow quad is never drawn).
void frame_baseline(benchmark::State& state) {
  Scene scene;
  const float scale = 1;
  const Bounds<ScaledPixels> mask = device_pixels::snap_outward({{}, k_viewport}, scale);
  auto band = [&](Quad quad, float x0, float y0, float x1, float y1) {
    quad.content_mask = {
        Bounds<ScaledPixels>{{ScaledPixels(x0), ScaledPixels(y0)}, {ScaledPixels(x1 - x0), ScaledPixels(y1 - y0)}}};
    scene.insert_primitive(quad);
  };
  for (auto _ : state) {
    scene.clear();
    for (int row = 0; row < k_rows; ++row) {
      for (int cell = 0; cell < k_columns; ++cell) {
        Quad fill;
        fill.bounds = device_pixels::round(
            {{px(k_cell_width * static_cast<float>(cell)), px(k_cell_height * static_cast<float>(row))},
             {px(k_cell_width), px(k_cell_height)}},
            scale);
        fill.content_mask = {mask};
        fill.background = solid_background(k_fill);
        fill.border_color = k_fill.with_alpha(0);
        scene.insert_primitive(fill);
        Quad border = fill;
        border.background = solid_background(k_border.with_alpha(0));
        border.border_color = k_border;
        border.border_widths = Edges<ScaledPixels>::all(ScaledPixels(1));
        const float ox = fill.bounds.origin.x.value();
        const float oy = fill.bounds.origin.y.value();
        const float fx = ox + fill.bounds.size.width.value();
        const float fy = oy + fill.bounds.size.height.value();
        band(border, ox, oy, fx, oy + 2);
        band(border, ox, fy - 2, fx, fy);
        band(border, ox, oy + 2, ox + 2, fy - 2);
        band(border, fx - 2, oy + 2, fx, fy - 2);
      }
    }
    scene.finish();
    benchmark::DoNotOptimize(scene.quads().data());
  }
  state.counters["quads"] = static_cast<double>(scene.quads().size());
}

BENCHMARK(frame_ours)->Name("frame_10k_divs/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frame_baseline)->Name("frame_10k_divs/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame", "frame_10k_divs/baseline")
      .ratio("a frame of 10,000 divs against inserting their quads", "frame_10k_divs/ours", "frame_10k_divs/baseline")
      .counter("heap allocations per steady frame", "frame_10k_divs/ours", "allocations_per_frame");
  return bench::run(reporter);
}
