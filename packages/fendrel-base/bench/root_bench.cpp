// The window root's costs, each next to what it adds to, in the same run on
// the test platform without a GPU:
// - a Tab press with the focus in a focus trap that holds 2 of 1,000 tab
//   stops (the root's handler: find the innermost trap, move, check the
//   focus is inside), next to a plain `Window::focus_next` over the same
//   tree;
// - a whole frame of a root with two plugins and an open dialog over 2,000
//   divs, next to the same divs as the window's root view.
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/root/root.h"

namespace {

using namespace fendrel;
using namespace fendrel_base;

constexpr int k_stops = 1000;
constexpr int k_trapped_first = 500;
constexpr int k_divs = 2000;
constexpr int k_per_row = 40;
constexpr Hsla k_fill{0.6f, 0.5f, 0.8f, 1};
constexpr Hsla k_panel{0.1f, 0.5f, 0.9f, 1};

Size<Length> sized(float width, float height) { return {Length(px(width)), Length(px(height))}; }

WindowOptions window_options() {
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed({{}, {px(800), px(600)}});
  return options;
}

// ---------------------------------------------------------------------------
// Tab

// 1,000 small tab stops in rows; stops 500 and 501 sit inside a trap.
struct Stops {
  std::vector<FocusHandle> stops;
  FocusHandle trap;

  Div render(Window&, Context<Stops>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    Div line = div().display(Display::Flex);
    Stateful<Div> trapped = div().display(Display::Flex).id("trapped");
    for (int i = 0; i < k_stops; ++i) {
      Div stop = div().track_focus(stops[static_cast<std::size_t>(i)]).size(sized(6, 6)).background(Fill(k_fill));
      if (i == k_trapped_first || i == k_trapped_first + 1) {
        trapped.push_child(into_any_element(std::move(stop)));
        if (i == k_trapped_first + 1)
          line.push_child(into_any_element(focus_trap::focus_trap(std::move(trapped), "bench-trap"_ss, trap)));
      } else {
        line.push_child(into_any_element(std::move(stop)));
      }
      if ((i + 1) % k_per_row == 0) {
        column.push_child(into_any_element(std::move(line)));
        line = div().display(Display::Flex);
      }
    }
    return column;
  }
};

struct StopsWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  std::vector<FocusHandle> stops;

  StopsWindow() {
    handle = cx.update([&](App& app) {
      fendrel_base::init(app);
      for (int i = 0; i < k_stops; ++i)
        stops.push_back(FocusHandle(app.focus_handles()).tab_stop(true));
      FocusHandle trap(app.focus_handles());
      return *app.open_window(window_options(), [&](Window&, App& app) {
        return AnyView(app.new_entity<Stops>([&](Context<Stops>&) { return Stops{stops, trap}; }));
      });
    });
    with_window([](Window& window, App& app) {
      ArenaClearNeeded clear = window.draw(app);
      std::move(clear).clear(app);
    });
  }

  template <class F>
  void with_window(F&& f) {
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) { f(window, app); }));
    });
  }
};

// From the trap's first stop to its second: one move either way, so the
// difference is what the trap's look-up and check cost.
template <bool Trapped>
void tab(benchmark::State& state) {
  StopsWindow stops;
  const FocusHandle from = stops.stops[k_trapped_first];
  const FocusId to = stops.stops[k_trapped_first + 1].id();
  bool arrived = true;
  stops.with_window([&](Window& window, App& app) {
    for (auto _ : state) {
      window.focus(from);
      if constexpr (Trapped)
        root::Root::on_action_tab(window, app);
      else
        window.focus_next();
      arrived = arrived && window.focused() == to;
    }
  });
  if (!arrived)
    state.SkipWithError("the focus did not reach the trap's second stop");
}

BENCHMARK(tab<true>)->Name("tab_in_trap_2_of_1k/root_tab")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(tab<false>)->Name("tab_in_trap_2_of_1k/focus_next")->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------
// A frame

// 2,000 small divs in rows, and, for the root's run, an open dialog with a
// backdrop and a small panel over them.
template <bool WithDialog>
struct Divs {
  FocusHandle dialog_focus;

  Div render(Window&, Context<Divs>& cx) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    Div line = div().display(Display::Flex);
    for (int i = 0; i < k_divs; ++i) {
      line.push_child(into_any_element(div().size(sized(8, 8)).background(Fill(k_fill))));
      if ((i + 1) % k_per_row == 0) {
        column.push_child(into_any_element(std::move(line)));
        line = div().display(Display::Flex);
      }
    }
    if constexpr (WithDialog) {
      column.push_child(into_any_element(
          dialog::dialog(cx.app())
              .focus_handle(dialog_focus)
              .backdrop(div().size(Size<Length>{Length(relative(1)), Length(relative(1))}).background(
                  Fill(k_panel.with_alpha(0.3f))))
              .content(div().occlude().size(sized(200, 120)).background(Fill(k_panel)))));
    }
    return column;
  }
};

// A plugin type per `N`: a small badge in the overlay layer and a frame
// around the root, as the gallery's demo plugin does.
template <int N>
struct Plugin {
  static Plugin build(Window&, Context<Plugin>&) { return {}; }
  void before_render(Window&, Context<Plugin>&) {}
  void style(Stateful<Div>&, Window&, Context<Plugin>&) {}
  AnyElement wrap_root(AnyElement element, const root::Root&, Window&, Context<Plugin>&) {
    return into_any_element(div()
                                .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                                .border_widths(AbsoluteLength(px(1)))
                                .border_color(k_panel)
                                .child(std::move(element)));
  }
  Div render(Window&, Context<Plugin>&) { return div().size(sized(20, 10)).background(Fill(k_panel)); }
};

template <bool InRoot>
struct FrameWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  FrameWindow() {
    handle = cx.update([](App& app) {
      fendrel_base::init(app);
      if constexpr (InRoot) {
        root::Root::register_plugin<Plugin<1>>(app, &Plugin<1>::build);
        root::Root::register_plugin<Plugin<2>>(app, &Plugin<2>::build);
      }
      return *app.open_window(window_options(), [](Window& window, App& app) {
        AnyView divs = AnyView(app.new_entity<Divs<InRoot>>(
            [](Context<Divs<InRoot>>& cx) { return Divs<InRoot>{FocusHandle(cx.app().focus_handles())}; }));
        if constexpr (!InRoot)
          return divs;
        else
          return AnyView(app.new_entity<root::Root>(
              [&](Context<root::Root>& cx) { return root::Root(std::move(divs), window, cx); }));
      });
    });
  }

  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle); }
};

template <bool InRoot>
void frame(benchmark::State& state) {
  FrameWindow<InRoot> window;
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  state.counters["quads"] = static_cast<double>(quads);
}

BENCHMARK(frame<true>)->Name("frame_2k_divs/root_plugins_dialog")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frame<false>)->Name("frame_2k_divs/bare_view")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per Tab press or frame")
      .ratio("a Tab press in a trap of 2 among 1,000 stops against a plain focus_next (aim: within 2x)",
             "tab_in_trap_2_of_1k/root_tab", "tab_in_trap_2_of_1k/focus_next")
      .ratio("a frame of a root with two plugins and an open dialog over 2,000 divs against the bare divs "
             "(aim: within 1.2x)",
             "frame_2k_divs/root_plugins_dialog", "frame_2k_divs/bare_view");
  return bench::run(reporter);
}
