// The terminals page: a frame of a tab of four panes whose shells all
// print `seq 1 1000000` against the same with one pane of the same size,
// per pane; and wheel-scrolling a terminal's full 10,000-line scrollback,
// one frame per notch, against a plain uniform list of the same lines.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/shell/look.h"
#include "desktop/terminal/terminals.h"
#include "desktop_testing/test_shell.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace {

using namespace fendrel;
using desktop::terminal::Terminals;
using desktop::terminal::view::TerminalView;
namespace session = desktop::terminal::session;

// The canvas a pane gets: the single pane's window less the sidebar.
constexpr float k_pane_width = 760;
constexpr float k_window_height = 600;
// The terminal is fed 40 lines more than this, and the list holds as many. At 17 px a line the 600
// px window shows about 35 rows, so 10,040 lines and the empty last one leave some 10,006 above
// the screen, enough to reach this offset.
constexpr std::size_t k_scrollback = 10'000;

// Run inside an update by each benchmark before its first frame is drawn, so that the two sides of
// a ratio draw with the same assets and look.
void bench_look(App& app) {
  app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
  fendrel_component::init(app);
  desktop::shell::apply_look(desktop::shell::built_in_look(), app);
}

// A page of one tab of `panes` panes, each as wide as the single pane, in a
// window of the test platform.
struct PageBench {
  // The path is the same for each page: the destructor removes the folder and the next constructor
  // creates it again, so two pages must not be alive at once.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrolith-terminals-bench";
  testing::TestAppContext cx;
  AnyWindowHandle window;
  // Empty until the constructor's update makes the entity, and optional so that the destructor can
  // let go of it inside an update while the context still lives.
  std::optional<Entity<Terminals>> page;

  explicit PageBench(std::size_t panes) {
    std::filesystem::create_directories(folder);
    window = cx.update([&](App& app) {
      bench_look(app);
      page = app.new_entity<Terminals>([&](Context<Terminals>& c) { return Terminals(folder, c.app()); });
      WindowOptions options;
      // The window grows with the panes to keep each at the single pane's width: four panes get
      // the sidebar plus 3040 px, one gets the sidebar plus 760 px.
      options.window_bounds = WindowBounds::windowed(
          {{}, {px(desktop::terminal::k_sidebar_width + k_pane_width * static_cast<float>(panes)), px(k_window_height)}});
      auto opened = app.open_window(std::move(options), [&](Window&, App&) { return AnyView(*page); });
      if (!opened)
        std::abort();
      return *opened;
    });
    testing::in_window(cx, window, [&](Window& w, App& app) {
      page->update(app, [&](Terminals& t, Context<Terminals>& c) {
        // The new terminal is the first pane, so the loop starts at 1 and splits three times for
        // four panes.
        t.new_terminal(w, c);
        for (std::size_t n = 1; n < panes; ++n)
          t.split(w, c);
      });
    });
    // Draws the page once before the shells get their command, which keeps the cost of the first
    // frame out of the timed loop.
    testing::draw_frame(cx, window, true);
    // The panes print without end, so every frame has new output to show.
    cx.update([&](App& app) {
      // The page has a single tab, so its panes are all in the first group. The closing carriage
      // return acts as the Enter key, without which the shell would not run the line.
      for (const desktop::terminal::Pane& pane : page->read(app).groups[0].panes)
        static_cast<void>(pane.view.read(app).session().write("while :; do seq 1 1000000; done\r"));
    });
  }
  ~PageBench() {
    // The page is released first and the work this sets off is run to its end; only then is the
    // folder its shells were started for removed. The error code keeps a failed removal from
    // throwing out of the destructor.
    cx.update([&](App&) { page.reset(); });
    cx.run_until_parked();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_PrintingPanes(benchmark::State& state, std::size_t panes) {
  PageBench bench(panes);
  std::size_t quads = 0;
  for (auto _ : state) {
    // One frame: the output that arrived is applied, then drawn.
    bench.cx.run_until_parked();
    quads = testing::draw_frame(bench.cx, bench.window, true);
  }
  // Counts a frame as one item per pane, so a 40 ms frame of four panes is reported as 10 ms an
  // item and compares directly with the single pane's frame.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * panes));
  state.counters["quads"] = static_cast<double>(quads);
}

void BM_OnePane(benchmark::State& state) { BM_PrintingPanes(state, 1); }
void BM_FourPanes(benchmark::State& state) { BM_PrintingPanes(state, 4); }

// The 10,000 lines both scrolled views show.
std::string bench_line(std::size_t n) { return "line " + std::to_string(n) + " of the scrollback, some words to draw"; }

void BM_ScrollTerminal(benchmark::State& state) {
  testing::TestAppContext cx;
  std::optional<Entity<TerminalView>> terminal;
  const AnyWindowHandle window = cx.update([&](App& app) {
    bench_look(app);
    // The session has no shell: the scrollback is fed straight into the terminal below, so no
    // output arrives while scrolling is timed.
    terminal = TerminalView::create(app, 1, "/", session::Session::unattached(session::Size{34, 94, 8, 17}));
    WindowOptions options;
    options.window_bounds = WindowBounds::windowed({{}, {px(k_pane_width), px(k_window_height)}});
    auto opened = app.open_window(std::move(options), [&](Window&, App&) { return AnyView(*terminal); });
    if (!opened)
      std::abort();
    return *opened;
  });
  testing::draw_frame(cx, window, true);
  cx.update([&](App& app) {
    terminal->update(app, [&](TerminalView& v, Context<TerminalView>&) {
      desktop::terminal::core::Term& term = v.session().term();
      // The lock is held over the whole feed, as `feed` leaves locking to its caller.
      term.lock().lock();
      for (std::size_t n = 0; n < k_scrollback + 40; ++n)
        term.feed(bench_line(n) + "\r\n");
      term.lock().unlock();
    });
  });
  testing::draw_frame(cx, window, true);
  const Point<Pixels> inside{px(200), px(200)};
  // Positive notches move back into the history. The view starts at the bottom, offset 0, so the
  // first notch has somewhere to go.
  float direction = 1;
  std::size_t offset = 0;
  for (auto _ : state) {
    testing::in_window(cx, window, [&](Window& w, App& app) {
      w.dispatch_mouse_event(ScrollWheelEvent{inside, ScrollDelta::lines({0, direction}), {}, {}}, app);
    });
    testing::draw_frame(cx, window, true);
    // Read after each frame to find out where to turn. The short lock and read are part of the
    // timed iteration.
    offset = cx.update([&](App& app) {
      desktop::terminal::core::Term& term = terminal->read(app).session().term();
      term.lock().lock();
      const std::size_t shown = term.display_offset();
      term.lock().unlock();
      return shown;
    });
    // Turns at either end, so that notches keep moving the view however many iterations run
    // instead of drawing an unmoved screen.
    if (offset >= k_scrollback)
      direction = -1;
    else if (offset == 0)
      direction = 1;
  }
  state.counters["offset"] = static_cast<double>(offset);
  testing::in_window(cx, window, [](Window& w, App&) { w.remove_window(); });
  cx.update([&](App&) { terminal.reset(); });
  cx.run_until_parked();
}

// The baseline: the same lines in a uniform list at the terminal's text
// size and line height, scrolled by the same wheel.
struct PlainList {
  UniformListScrollHandle handle;
  Stateful<Div> render(Window&, Context<PlainList>&) {
    // The callback builds just the rows from `start` up to `end`, so a frame's cost follows the
    // rows asked for and not all 10,040.
    UniformList list = uniform_list(ElementId(SharedString::from_static("plain-lines")), k_scrollback + 40,
                                    [](std::size_t start, std::size_t end, Window&, App&) {
                                      std::vector<AnyElement> rows;
                                      for (std::size_t n = start; n < end; ++n)
                                        rows.push_back(into_any_element(div().child(SharedString(bench_line(n)))));
                                      return rows;
                                    });
    list.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    // `auto(...)` makes a temporary of the moved list, so `track_scroll` is called on an rvalue
    // and its result is put back into `list`.
    list = auto(std::move(list)).track_scroll(handle);
    Div column = div();
    column.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    column.style().text.font_size = AbsoluteLength(px(13));
    column.style().text.line_height = DefiniteLength(px(17));
    column.style().text.white_space = WhiteSpace::Nowrap;
    return std::move(column).child(std::move(list)).id(ElementId(SharedString::from_static("plain-frame")));
  }
};

void BM_ScrollList(benchmark::State& state) {
  testing::TestAppContext cx;
  std::optional<UniformListScrollHandle> handle;
  const AnyWindowHandle window = testing::open_view<PlainList>(
      cx,
      [&](Context<PlainList>&) {
        PlainList made;
        // This copy is taken before the view is handed over, and the loop reads the scroll
        // position through it, which relies on copies of a handle sharing their state.
        handle = made.handle;
        return made;
      },
      {px(k_pane_width), px(k_window_height)});
  cx.update([&](App& app) { bench_look(app); });
  testing::draw_frame(cx, window, true);
  const Point<Pixels> inside{px(200), px(200)};
  // The list starts at its top, so the first notches go down, the opposite of the terminal's
  // start.
  float direction = -1;
  for (auto _ : state) {
    testing::in_window(cx, window, [&](Window& w, App& app) {
      w.dispatch_mouse_event(ScrollWheelEvent{inside, ScrollDelta::lines({0, direction}), {}, {}}, app);
    });
    testing::draw_frame(cx, window, true);
    const float y = handle->offset().y.value();
    // The offset is 0 at the top and falls below zero further down. With rows of 17 px, 10,040 of
    // them in 600 px can scroll 170,080 px, so the direction turns at about -170,079; the pixel of
    // slack allows for rounding.
    if (y >= 0)
      direction = -1;
    else if (-y >= handle->max_offset().y.value() - 1)
      direction = 1;
  }
  testing::in_window(cx, window, [](Window& w, App&) { w.remove_window(); });
  cx.run_until_parked();
}

}  // namespace

// The names are the keys by which `main` picks results for its ratios, so both places must change
// together. Wall time is used because the shells' work happens in other processes.
BENCHMARK(BM_OnePane)->Name("frame/1-pane")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourPanes)->Name("frame/4-panes")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollTerminal)->Name("scroll/terminal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollList)->Name("scroll/list")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Every shell of the run is /bin/sh, chosen before the first starts.
  if (!desktop::testing::use_test_shell())
    return 1;
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // The single pane is the base against which the time per pane is compared.
  reporter.times(benchmark::kMillisecond, bench::Per::Item, "frame time per pane", "frame/1-pane")
      .ratio("a notch of the scrollback / a notch of a plain list (aim within 1.5x)", "scroll/terminal", "scroll/list");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
