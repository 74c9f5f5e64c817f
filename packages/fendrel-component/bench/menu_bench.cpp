// The in-window menu against the same window without one, in the same run,
// on the test platform: from `fallback::show` of a 40-entry menu with three
// nested levels to its first frame drawn, and one frame with that menu and
// two of its submenus open, against a frame of the same window with no menu.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>

#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/menu/popup_menu.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/root/window_state.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;
using fc::menu::popup_menu::PopupMenu;
using fc::native_menu::NativeMenu;

// The window's own content: a few hundred small boxes.
AnyElement menu_bench_content(Window&, App&) {
  // A row holds 30 boxes of 40 pixels, so the 400 boxes fill 13 rows and part of a 14th. Hues
  // repeat every 12 boxes: box 13 has the hue of box 1, 1/12.
  Div grid = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(Size<Length>{Length(px(1200)), Length(px(900))});
  for (std::size_t i = 0; i < 400; ++i)
    grid.push_child(into_any_element(div()
                                         .flex_shrink(0.0f)
                                         .size(Size<Length>{Length(px(40)), Length(px(20))})
                                         .background(Fill(Hsla{static_cast<float>(i % 12) / 12.0f, 0.6f, 0.5f, 1}))
                                         .corner_radii(AbsoluteLength(px(3)))));
  return into_any_element(std::move(grid));
}

// Separators come on top of count: one goes in before entry 7, 15 and so on, so 19 entries give 21
// items and 8 give 9. Each helper takes the menu by move and hands it back, so the result has to
// be assigned to menu again.
NativeMenu menu_bench_entries(std::size_t count, const char* prefix) {
  NativeMenu menu;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 8 == 7)
      menu = fc::native_menu::separator(std::move(menu));
    menu = fc::native_menu::menu_with(std::move(menu), fmt::format("{} entry {}", prefix, i), i % 11 == 5, i % 9 == 4,
                                      std::nullopt, fendrel_base::actions::SelectDown().boxed_clone());
  }
  return menu;
}

// 40 entries in all: 20 at the top with a submenu first, 12 in the second
// level with a submenu first, 8 in the third.
NativeMenu menu_bench_menu() {
  // Built from the innermost level outwards, because each submenu call takes its finished child
  // menu. The submenu goes in before the plain entries at both outer levels, which puts it at
  // index 0, where open_chain looks for it.
  NativeMenu third = menu_bench_entries(8, "Third");
  NativeMenu second = fc::native_menu::submenu(NativeMenu{}, SharedString("Deeper"), false, std::move(third));
  // The loop's range is a member of a temporary menu. Binding to that member keeps the whole
  // temporary alive until the loop ends, so its items can be moved out one by one.
  for (auto& item : menu_bench_entries(11, "Second").items)
    second.items.push_back(std::move(item));
  NativeMenu top = fc::native_menu::submenu(NativeMenu{}, SharedString("More"), false, std::move(second));
  for (auto& item : menu_bench_entries(19, "Top").items)
    top.items.push_back(std::move(item));
  return top;
}

struct MenuBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  MenuBenchWindow() {
    cx.update([](App& app) { fc::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1200), px(900)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [](Window& w, App& app) {
        // The view gets a plain function pointer, as the content depends on no state of this
        // struct.
        Entity<fendrel::testing::Tree> content = app.new_entity<fendrel::testing::Tree>(
            [](Context<fendrel::testing::Tree>&) { return fendrel::testing::Tree{&menu_bench_content}; });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), w, rcx);
        }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // Warm-up frames, so that the timed ones do not carry the cost of the window's first draws.
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
  // Builds a new menu on each call, so show_to_first_frame times the building of the 40 entries
  // along with the showing and drawing.
  void show() {
    fendrel::testing::in_window(cx, handle, [](Window& w, App& app) {
      fc::native_menu::fallback::show(menu_bench_menu(), w, app, {px(100), px(80)});
    });
  }
  // Needs an earlier show, as the overlay is dereferenced unchecked. The frame at the end draws
  // the window without the menu, so the next show starts from a settled window.
  void close() {
    fendrel::testing::in_window(cx, handle, [](Window& w, App& app) {
      const auto overlay = fc::root::WindowState::native_menu_overlay(w, app);
      app.update_entity(*overlay, [](fc::native_menu::fallback::FallbackMenuOverlay& o,
                                     fc::native_menu::fallback::FallbackMenuOverlay::Cx& ocx) { o.close(ocx); });
    });
    frame();
  }
  // Opens the top level's submenu and the second level's.
  void open_chain() {
    // The menu must be open already: both the overlay and its open menu are dereferenced. The
    // first pass selects item 0 of the top menu and opens the second level; the second pass does
    // the same there and opens the third.
    fendrel::testing::in_window(cx, handle, [](Window& w, App& app) {
      const auto overlay = fc::root::WindowState::native_menu_overlay(w, app);
      Entity<PopupMenu> menu = app.read_entity(*overlay).open()->menu;
      for (int level = 0; level < 2; ++level) {
        // A separate handle to the menu being updated, because the callback assigns the next
        // level's menu to the outer variable while that update is still running.
        const Entity<PopupMenu> current = menu;
        app.update_entity(current, [&](PopupMenu& m, PopupMenu::Cx& mcx) {
          m.set_selected_index(0, mcx);
          m._select_submenu(w, mcx);
          menu = m.menu_items()[0].as_submenu()->menu;
        });
      }
    });
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
};

// Each pass must find the window without a menu, so the close and its extra frame happen with the
// timer stopped. The timed part is one show and one frame.
void show_to_first_frame(benchmark::State& state) {
  MenuBenchWindow window;
  std::size_t quads = 0;
  for (auto _ : state) {
    window.show();
    quads = window.frame();
    state.PauseTiming();
    window.close();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(quads);
}

// The order matters: the menu is shown and drawn once before open_chain reaches into it, and
// open_chain draws its own warm-up frames, so the loop times a steady state with three levels on
// screen.
void frame_with_chain(benchmark::State& state) {
  MenuBenchWindow window;
  window.show();
  window.frame();
  window.open_chain();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

// The same window and frame call with no menu shown, which makes it the divisor for both ratios in
// main.
void bare_frame(benchmark::State& state) {
  MenuBenchWindow window;
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

}  // namespace

BENCHMARK(show_to_first_frame)->Name("show_40_entries_to_first_frame/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_with_chain)->Name("frame_menu_and_two_submenus/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bare_frame)->Name("frame_no_menu/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Arguments that Initialize did not recognise are still in argv and stop the program before any
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // The names here have to repeat those given at registration, since they tell the reporter which
  // runs to compare.
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_no_menu/baseline")
      .ratio("fallback::show of a 40-entry menu to its first frame against a frame without a menu",
             "show_40_entries_to_first_frame/ours", "frame_no_menu/baseline")
      .ratio("a frame with the menu and two submenus open against a frame without a menu (aim: within 1.3, "
             "plus 1 ms)",
             "frame_menu_and_two_submenus/ours", "frame_no_menu/baseline");
  return bench::run(reporter);
}
