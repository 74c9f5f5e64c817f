// A window with a dialog whose scrolling body holds 2,000 rows against the
// same rows as the window's page content with no dialog, in the same run, on
// the test platform. The dialog goes through its builder every frame, as the
// window's dialog layer does; each frame renders, lays out, prepaints and
// paints the whole tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/init.h"
#include "fendrel_component/root/window_state.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;

// Sets the length of the label list, and so the rows in both kinds of window. The benchmark names
// and the report text spell out 2,000 by themselves, so a new value here has to be carried over
// there.
constexpr std::size_t k_dialog_bench_rows = 2000;

// The strings are formatted once per window, before timing starts, and shared through a pointer to
// const, so the frames read one list and none can change it.
std::shared_ptr<const std::vector<SharedString>> dialog_bench_labels() {
  auto labels = std::make_shared<std::vector<SharedString>>();
  labels->reserve(k_dialog_bench_rows);
  for (std::size_t i = 0; i < k_dialog_bench_rows; ++i)
    labels->push_back(SharedString(fmt::format("Row {}", i)));
  return labels;
}

// Both kinds build their rows here, so a change to the row's look weighs on both sides of the
// ratio. At 22 px each, 2,000 rows ask for 44,000 px in a window 800 px high.
Div dialog_bench_row(const SharedString& label) {
  return div()
      .display(Display::Flex)
      .align_items(AlignItems::Center)
      .size(Size<Length>{Length(relative(1)), Length(px(22))})
      .padding(DefiniteLength(px(4)))
      .child(label);
}

enum class DialogBenchKind { PageRows, DialogRows };

struct DialogBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit DialogBenchWindow(DialogBenchKind kind) {
    const auto labels = dialog_bench_labels();
    cx.update([](App& app) { fc::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1000), px(800)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<fendrel::testing::Tree> content =
            app.new_entity<fendrel::testing::Tree>([&](Context<fendrel::testing::Tree>&) {
              // This closure runs again on later frames, after the constructor has returned, so it
              // holds `kind` and `labels` by value; references to those locals would dangle.
              return fendrel::testing::Tree{[kind, labels](Window&, App&) {
                Div page = div().display(Display::Flex).flex_direction(FlexDirection::Column).size(
                    Size<Length>{Length(relative(1)), Length(relative(1))});
                // For DialogRows the page stays empty, so a frame builds the rows once in either
                // kind, not twice.
                if (kind == DialogBenchKind::PageRows) {
                  for (const SharedString& label : *labels)
                    page.push_child(into_any_element(dialog_bench_row(label)));
                }
                return into_any_element(std::move(page));
              }};
            });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), w, rcx);
        }));
      });
      // A failed open becomes an exception, so `handle` is never read from an error result.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    if (kind == DialogBenchKind::DialogRows) {
      fendrel::testing::in_window(cx, handle, [labels](Window& w, App& app) {
        // The dialog can only be opened once the window exists. Its builder outlives this call and
        // therefore keeps its own reference to the labels.
        fc::root::WindowExt::open_dialog(
            w, app, fc::root::dialog_builder([labels](fc::dialog::Dialog d, Window&, App&) {
              fc::dialog::Dialog out = std::move(d).title("Rows");
              for (const SharedString& label : *labels)
                out.push_child(into_any_element(dialog_bench_row(label)));
              return out;
            }));
      });
    }
    // Past the dialog's entrance.
    for (int warm = 0; warm < 20; ++warm)
      frame();
  }
  // Moves the test clock by one 60 Hz frame before drawing, however long the draw really takes.
  // The 20 warm-up calls add up to 20 × 16,667 µs, about 333 ms of test time.
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
};

// The window is made ahead of the loop, which leaves setup and warm-up frames out of the
// measurement.
void dialog_bench_run(benchmark::State& state, DialogBenchKind kind) {
  DialogBenchWindow window(kind);
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

void dialog_rows(benchmark::State& state) { dialog_bench_run(state, DialogBenchKind::DialogRows); }
void page_rows(benchmark::State& state) { dialog_bench_run(state, DialogBenchKind::PageRows); }

}  // namespace

// These names are the keys the reporter in `main` looks up, so both places must change together.
BENCHMARK(dialog_rows)->Name("frame_dialog_2000_rows/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(page_rows)->Name("frame_page_2000_rows/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows; anything left over ends the program with 1 before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_page_2000_rows/baseline")
      .ratio("a frame with 2,000 rows in a dialog's body, built every frame, against the same rows as page "
             "content (aim: within 1.15)",
             "frame_dialog_2000_rows/ours", "frame_page_2000_rows/baseline");
  return bench::run(reporter);
}
