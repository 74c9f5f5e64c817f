// The cost of interactivity: a frame of 2,000 divs with hover styles, click
// listeners and tooltips next to the same tree without them, in the same
// run; and a pointer move over 10,000 hovered hitboxes (the hit test, the
// hover listeners, and the frame that restyles the boxes under the pointer).
// A counting allocator reports the heap allocations of one steady frame of
// each tree.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

std::atomic<std::size_t> g_interactivity_allocations{0};

}  // namespace

// Every allocation of the program is counted; the benchmark reads the count
// around one frame.
void* operator new(std::size_t size) {
  g_interactivity_allocations.fetch_add(1, std::memory_order_relaxed);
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

constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};
constexpr Hsla k_hover{0.6f, 0.5f, 0.6f, 1};

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

struct Cells {
  int rows = 0;
  int columns = 0;
  bool interactive = false;

  Div render(Window&, Context<Cells>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    for (int row = 0; row < rows; ++row) {
      Div line = div().display(Display::Flex);
      for (int cell = 0; cell < columns; ++cell) {
        Div box = div().size(sized(10, 10)).flex_shrink(0.0f).background(Fill(k_fill));
        if (interactive) {
          line.push_child(into_any_element(
              std::move(box)
                  .id(ElementId::integer(static_cast<std::uint64_t>(row * columns + cell)))
                  .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                  .on_click([](const ClickEvent&, Window&, App&) {})
                  .tooltip([](Window&, App&) -> AnyView { std::abort(); })));
        } else {
          line.push_child(into_any_element(std::move(box)));
        }
      }
      column.push_child(into_any_element(std::move(line)));
    }
    return column;
  }
};

struct CellWindow {
  testing::TestAppContext cx;
  AnyWindowHandle handle;

  CellWindow(int rows, int columns, bool interactive) {
    handle = cx.update([&](App& app) {
      app.set_global(InteractionMotion{});
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(10.0f * columns), px(10.0f * rows)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(
            app.new_entity<Cells>([&](Context<Cells>&) { return Cells{rows, columns, interactive}; }));
      });
    });
  }

  void frame() {
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        window.refresh();
        ArenaClearNeeded clear = window.draw(app);
        std::move(clear).clear(app);
      }));
    });
  }

  void move(Point<Pixels> to) { cx.platform()->window(handle.id)->simulate_input(MouseMoveEvent{to, {}, {}}); }
};

void frame_interactive(benchmark::State& state) {
  CellWindow cells(40, 50, true);
  for (int warm = 0; warm < 3; ++warm)
    cells.frame();
  for (auto _ : state)
    cells.frame();
  const std::size_t before = g_interactivity_allocations.load();
  cells.frame();
  state.counters["allocations_per_frame"] =
      static_cast<double>(g_interactivity_allocations.load() - before);
}

void frame_plain(benchmark::State& state) {
  CellWindow cells(40, 50, false);
  for (int warm = 0; warm < 3; ++warm)
    cells.frame();
  for (auto _ : state)
    cells.frame();
  const std::size_t before = g_interactivity_allocations.load();
  cells.frame();
  state.counters["allocations_per_frame"] =
      static_cast<double>(g_interactivity_allocations.load() - before);
}

// Each iteration moves the pointer to another cell: the hit test, every
// hover listener, and the frame that restyles the two cells.
void hover_move(benchmark::State& state) {
  CellWindow cells(100, 100, true);
  testing::TestWindow* window = cells.cx.platform()->window(cells.handle.id);
  // Both of the window's frames reach their steady size before timing, as
  // in the frames above.
  for (int warm = 0; warm < 3; ++warm)
    cells.frame();
  int step = 0;
  for (auto _ : state) {
    const float x = static_cast<float>(5 + 10 * (step % 100));
    const float y = static_cast<float>(5 + 10 * ((step / 100) % 100));
    ++step;
    cells.move({px(x), px(y)});
    window->simulate_request_frame();
  }
}

BENCHMARK(frame_interactive)->Name("frame_2k_divs/interactive")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frame_plain)->Name("frame_2k_divs/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(hover_move)->Name("hover_move_10k_hitboxes")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per frame or move", "frame_2k_divs/plain")
      .ratio("an interactive frame of 2,000 divs against the plain one", "frame_2k_divs/interactive",
             "frame_2k_divs/plain")
      .counter("heap allocations per steady interactive frame", "frame_2k_divs/interactive", "allocations_per_frame")
      .counter("heap allocations per steady plain frame", "frame_2k_divs/plain", "allocations_per_frame");
  return bench::run(reporter);
}
