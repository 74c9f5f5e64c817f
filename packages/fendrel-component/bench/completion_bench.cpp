// The code editor's language-server popovers on the test platform, each
// against a baseline measured in the same run:
// - 10,000 completion items shown under a focused code editor, then Down
//   through 100 of them, one frame each, against the bare searchable list
//   over the same rows beside the same editor, its selection moved the same
//   way;
// - a frame of a focused 1,000-line code editor with no language source,
//   against the same frame less the editor's overlay step (the handler it
//   installs and the snapshot it takes), which is timed on its own right
//   after each frame: the frame an editor without overlays would take.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/input/completion_menu.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/input/overlays.h"
#include "fendrel_component/list/list.h"

namespace {

using namespace fendrel;
using fendrel_base::input::CompletionItem;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
namespace input = fendrel_component::input;
using Editor = InputBaseState<EditorMode>;
using input::completion_menu::CompletionList;
using input::completion_menu::CompletionMenu;
using input::completion_menu::ContextMenuDelegate;

// `k_downs` has to stay below `k_items`: the selection starts at row 0 and must end on row
// `k_downs` for the closing checks to pass.
constexpr std::size_t k_items = 10'000;
constexpr int k_downs = 100;
constexpr std::size_t k_editor_lines = 1'000;

// Makes a fresh list for each iteration, since both benchmarks move the items out. Every label
// starts with "pr", the query they set.
std::vector<CompletionItem> completion_bench_items() {
  std::vector<CompletionItem> items;
  items.reserve(k_items);
  for (std::size_t i = 0; i < k_items; ++i) {
    CompletionItem item;
    item.label = "print_" + std::to_string(i);
    item.detail = "fn(value: i32) -> usize";
    items.push_back(std::move(item));
  }
  return items;
}

// A test window under the base window root whose content `build` draws,
// with a focused code editor whose caret stands after "pr".
struct CompletionBenchWindow {
  // Declared first and so destroyed last, after the editor handle and the build function that may
  // hold entities of this context.
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<Entity<Editor>> editor;
  // Shared with the window's content view, which is made before there is anything to draw.
  // `draw_with` replaces the function behind the pointer, and the view picks it up on its next
  // render.
  std::shared_ptr<std::function<AnyElement(Window&, App&)>> build =
      std::make_shared<std::function<AnyElement(Window&, App&)>>();

  // The default caret is a byte offset: the first line takes 12 bytes with its newline, and "
  // let x = pr" another 14, which gives 26.
  explicit CompletionBenchWindow(std::string text = "fn main() {\n    let x = pr\n}\n", std::size_t caret = 26) {
    cx.update([](App& app) { fendrel_component::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(900), px(700)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& window, App& app) {
        Entity<fendrel::testing::Tree> content =
            app.new_entity<fendrel::testing::Tree>([&](Context<fendrel::testing::Tree>&) {
              // Captures the pointer, not the function. While the function is still empty, the
              // window draws an empty div.
              return fendrel::testing::Tree{[build = build](Window& w, App& a) {
                return *build ? (*build)(w, a) : into_any_element(div());
              }};
            });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), window, rcx);
        }));
      });
      // Without a window there is nothing to measure, so the run ends here instead of going on
      // with an invalid handle.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // The editor is made in a second step because it needs the open window. Its text is set before
    // the caret, as the offset refers to that text.
    editor = fendrel::testing::in_window(cx, handle, [&](Window& w, App& app) {
      Entity<Editor> made = app.new_entity<Editor>([&](Context<Editor>& ecx) { return Editor::make(w, ecx); });
      made.update(app, [&](Editor& s, Context<Editor>& ecx) {
        s.set_value(std::string_view(text), w, ecx);
        s.set_cursor_to(caret);
        s.focus(w, app);
      });
      return made;
    });
  }

  template <class F>
  decltype(auto) in_window(F&& f) {
    return fendrel::testing::in_window(cx, handle, std::forward<F>(f));
  }

  // The editor, then `extra` over it.
  void draw_with(std::function<AnyElement(Window&, App&)> extra) {
    *build = [e = *editor, extra = std::move(extra)](Window& w, App& a) {
      // The editor handle is captured by value, so the stored function does not refer back to this
      // struct. The elements are made anew on each draw, while the text and caret live on in the
      // editor entity.
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      root.push_child(into_any_element(input::Input(input::TextInputState(e)).height(px(400))));
      root.push_child(extra(w, a));
      return into_any_element(std::move(root));
    };
  }

  // Draws one whole frame by hand. `refresh` asks for a redraw even if nothing changed, and the
  // token `draw` returns is used up at once to clear the frame's arena. Running until parked at
  // the end makes the work a frame sets off count towards that frame and not leak into the next.
  void frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    cx.with_app([&](App& app) {
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        window.refresh();
        ArenaClearNeeded clear = window.draw(app);
        std::move(clear).clear(app);
      }));
    });
    cx.run_until_parked();
  }
};

// One iteration shows the menu and then takes 100 steps down, with a frame after each, so its time
// covers 101 frames. Making the items and hiding the menu again are kept off the clock.
void completion_menu_down(benchmark::State& state) {
  CompletionBenchWindow window;
  const Entity<CompletionMenu> menu =
      window.in_window([&](Window& w, App& app) { return CompletionMenu::make(*window.editor, w, app); });
  window.draw_with([menu](Window&, App&) { return into_any_element(AnyView(menu)); });
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t selected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<CompletionItem> items = completion_bench_items();
    state.ResumeTiming();
    window.in_window([&](Window& w, App& app) {
      menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& mcx) {
        // Offset 24 is where "pr" starts in the default text and 26 is the caret after it, so
        // these numbers must follow that text. Trigger and query are set before `show`, so they
        // are in place when the items arrive.
        m.set_trigger_offset(24);
        m.set_query(SharedString::from_static("pr"));
        m.show(26, std::move(items), w, mcx);
      });
    });
    window.frame();
    for (int down = 0; down < k_downs; ++down) {
      // Each Down is an update of its own with a frame after it. Several moves in one update would
      // share a single redraw and measure something else.
      window.in_window([&](Window& w, App& app) {
        menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& mcx) { m.on_action_down(w, mcx); });
      });
      window.frame();
    }
    state.PauseTiming();
    // The selection is read before the menu is hidden. The extra frame after `hide` lets the next
    // iteration start from a window drawn without the menu.
    selected = window.cx.update([&](App& app) { return menu.read(app).list().read(app).delegate().selected_index; });
    window.in_window([&](Window&, App& app) { menu.update(app, [](CompletionMenu& m, auto& mcx) { m.hide(mcx); }); });
    window.frame();
    state.ResumeTiming();
  }
  // A menu that ignored its Downs would look fast, so the run is marked as failed unless the last
  // iteration went from row 0 to row 100.
  if (selected != static_cast<std::size_t>(k_downs))
    state.SkipWithError("the menu did not walk its rows");
}

// The same rows in the bare list, in a box of the menu's height, beside
// the same editor: the items set as the menu sets them, then its selection
// moved down a row at a time.
void bare_list_down(benchmark::State& state) {
  // The same default text and caret as in `completion_menu_down`, so the editor behind the list
  // costs the same in both runs.
  CompletionBenchWindow window;
  // The delegate names a menu, which never shows.
  const Entity<CompletionMenu> unused =
      window.in_window([&](Window& w, App& app) { return CompletionMenu::make(*window.editor, w, app); });
  const Entity<CompletionList> list = window.in_window([&](Window& w, App& app) {
    return app.new_entity<CompletionList>([&](Context<CompletionList>& lcx) {
      return CompletionList::make(ContextMenuDelegate{{}, SharedString(), unused.downgrade(), 0}, w, lcx);
    });
  });
  window.draw_with([list](Window&, App&) {
    Div box = div();
    // Absolute placement keeps the box out of the root's flow, so it takes no room from the
    // editor. The width and height limits bound how many rows a frame has to draw, so they belong
    // to the comparison.
    box.style().position = Position::Absolute;
    box.style().inset.left = Length(px(100));
    box.style().inset.top = Length(px(60));
    box.style().max_size.width = Length(px(320));
    fendrel_component::list::list::List<ContextMenuDelegate> rows(list);
    rows.style().max_size.height = Length(px(240));
    box.push_child(into_any_element(std::move(rows)));
    return into_any_element(std::move(box));
  });
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t selected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<CompletionItem> items = completion_bench_items();
    state.ResumeTiming();
    window.in_window([&](Window& w, App& app) {
      list.update(app, [&](CompletionList& l, Context<CompletionList>& lcx) {
        // Wrapping the items in shared pointers happens with the clock running, as part of handing
        // over the rows; only making the items is left out.
        std::vector<std::shared_ptr<const CompletionItem>> shared;
        shared.reserve(items.size());
        for (CompletionItem& item : items)
          shared.push_back(std::make_shared<const CompletionItem>(std::move(item)));
        l.delegate_mut().query = SharedString::from_static("pr");
        l.delegate_mut().items = std::move(shared);
        // The list stays in place between iterations, with the last one's selection on row 100.
        // Without this reset the next walk would end on row 200 and the check below would fail.
        l.set_selected_index(fendrel_base::IndexPath{0, 0, 0}, w, lcx);
        lcx.notify();
      });
    });
    window.frame();
    for (int down = 0; down < k_downs; ++down) {
      window.in_window([&](Window& w, App& app) {
        list.update(app, [&](CompletionList& l, Context<CompletionList>& lcx) {
          l.on_action_select_next(fendrel_base::actions::SelectDown(), w, lcx);
        });
      });
      window.frame();
    }
    // Only the read is off the clock here; there is no menu to hide and so no extra frame.
    state.PauseTiming();
    selected = window.cx.update([&](App& app) { return list.read(app).delegate().selected_index; });
    state.ResumeTiming();
  }
  if (selected != static_cast<std::size_t>(k_downs))
    state.SkipWithError("the list did not walk its rows");
}

std::string completion_bench_lines() {
  std::string text;
  for (std::size_t line = 0; line < k_editor_lines; ++line)
    text += "    let value_" + std::to_string(line) + " = compute(" + std::to_string(line % 97) + ");\n";
  return text;
}

// One frame of the editor alone, which asks for its overlays each time.
void editor_frame_without_source(benchmark::State& state) {
  // The caret is at the start of the text, and the extra content is an empty div, so the frame is
  // the editor's own.
  CompletionBenchWindow window(completion_bench_lines(), 0);
  window.draw_with([](Window&, App&) { return into_any_element(div()); });
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  for (auto _ : state)
    window.frame();
  // Checked once after the loop: an open context menu or a hover popover would mean that the
  // frames timed more than a plain editor.
  const bool any = window.cx.update([&](App& app) {
    const auto& extras = window.editor->read(app).extras();
    return extras.context_menu.is_open() || extras.hover_popover.has_value();
  });
  if (any)
    state.SkipWithError("something showed without a source");
}

// The same frame, less the overlay step timed on its own right after it.
void editor_frame_less_overlays(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  CompletionBenchWindow window(completion_bench_lines(), 0);
  window.draw_with([](Window&, App&) { return into_any_element(div()); });
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t shown = 0;
  Clock::duration overlay_total{};
  // Each pass times a full frame, then the overlay step alone, and reports the difference. A frame
  // of 900 µs with an overlay step of 40 µs is recorded as 860 µs. Measuring both in the same pass
  // keeps slow drift of the machine from falling on one side only.
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    window.frame();
    const Clock::duration frame = Clock::now() - start;
    Clock::duration overlays{};
    window.in_window([&](Window& w, App& app) {
      // The inner clock starts inside the window update, so the cost of entering the update is not
      // taken for overlay work.
      const Clock::time_point from = Clock::now();
      input::InputOverlays got = input::render_overlays(input::TextInputState(*window.editor), w, app);
      overlays = Clock::now() - from;
      // Counted after the clock has stopped, and `got` is destroyed later still, so neither adds
      // to the overlay time.
      shown += got.popovers.size() + (got.search_panel ? 1 : 0);
    });
    overlay_total += overlays;
    // The library wants seconds here, and uses the value only because the benchmark is registered
    // with `UseManualTime`.
    state.SetIterationTime(std::chrono::duration<double>(frame - overlays).count());
  }
  // The counter holds the total and is divided by the number of iterations: 4,000 µs over 100
  // frames shows as 40.
  state.counters["overlay_step_us"] = benchmark::Counter(
      std::chrono::duration<double, std::micro>(overlay_total).count(), benchmark::Counter::kAvgIterations);
  // With no language source the step should come back empty. Anything it returned would make the
  // subtracted time that of real popovers.
  if (shown != 0)
    state.SkipWithError("the editor showed overlays without a source");
}

}  // namespace

BENCHMARK(completion_menu_down)->Name("completion_down/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_list_down)->Name("completion_down/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(editor_frame_without_source)->Name("editor_frame/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
// Manual time is needed here, since the loop's wall time would include the separate overlay step
// instead of leaving it out.
BENCHMARK(editor_frame_less_overlays)
    ->Name("editor_frame/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // The two comparisons use different units: milliseconds for a whole show with its 100 steps,
  // microseconds for a single frame. In the second, 900 µs against 860 µs is a ratio of about
  // 1.05, the share the overlay step adds.
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "ms per show and 100 Downs", "completion_down/baseline")
      .ratio("10,000 completion items shown and Down through 100 of them, a frame each, against the bare list over "
             "the same rows (aim: within 1.2)",
             "completion_down/ours", "completion_down/baseline")
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "us per frame", "editor_frame/baseline")
      .ratio("a frame of a 1,000-line code editor with no language source against the same frame less its overlay "
             "step",
             "editor_frame/ours", "editor_frame/baseline");
  return bench::run(reporter);
}
