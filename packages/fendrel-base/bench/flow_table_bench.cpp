// Frame times of rich text whose layout is worked out on every render, each
// against a baseline measured in the same run, on the test platform without
// a GPU: a 500-row table of 6 columns in the scroll layout, whose columns
// are measured with the text system on every render, against the same table
// in the proportional layout, which only counts text bytes.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/text/style.h"
#include "fendrel_base/text/text_view.h"

namespace {

using namespace fendrel;
using Clock = std::chrono::steady_clock;

double ft_bench_percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// ---------------------------------------------------------------------------
// Tables: the scroll layout against the proportional one

constexpr std::size_t k_table_rows = 500;
constexpr std::size_t k_table_columns = 6;
constexpr int k_table_frames = 20;

// A markdown table of varied cells: names, numbers, inline code, prose.
const std::string& table_bench_markdown() {
  static const std::string text = [] {
    std::string out = "| Name | Count | Command | Owner | State | Notes |\n|---|---:|---|---|:-:|---|\n";
    for (std::size_t row = 0; row < k_table_rows; ++row)
      out += fmt::format("| item-{0} | {1} | `run --case {0}` | team {2} | {3} | the {0}th row of the table, "
                         "with a few words more in some rows{4} |\n",
                         row, row * 37 % 1000, row % 7, row % 3 == 0 ? "open" : "done",
                         row % 5 == 0 ? " to make its column wider than the rest" : "");
    return out;
  }();
  return text;
}

struct TableBenchView {
  std::shared_ptr<const fendrel_base::text::TextViewStyle> style;
  Div render(Window&, Context<TableBenchView>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .child(fendrel_base::text::text_view::TextView::markdown("table", SharedString(table_bench_markdown()))
                   .text_view_style(*style));
  }
};

template <bool Scroll>
struct TableBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  TableBenchWindow() {
    cx.update([](App& app) { fendrel_base::init(app); });
    fendrel_base::text::TextViewStyle style = *fendrel_base::text::default_text_view_style();
    if constexpr (Scroll)
      style.table.overflow.x = Overflow::Scroll;
    auto shared = std::make_shared<const fendrel_base::text::TextViewStyle>(std::move(style));
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(800), px(600)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<TableBenchView>([&](Context<TableBenchView>&) { return TableBenchView{shared}; }));
      });
    });
    // The document is parsed off the frame; wait for it, then draw once.
    cx.run_until_parked();
    frame_ms();
    cx.run_until_parked();
  }

  // One frame in which every view renders again.
  double frame_ms() {
    const auto start = Clock::now();
    fendrel::testing::draw_frame(cx, handle, true);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

template <bool Scroll>
void table_frames(benchmark::State& state) {
  TableBenchWindow<Scroll> window;
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (int i = 0; i < k_table_frames; ++i)
      times.push_back(window.frame_ms());
  }
  state.counters["p50 ms"] = ft_bench_percentile(times, 0.5);
  state.counters["p95 ms"] = ft_bench_percentile(times, 0.95);
  state.counters["frames"] = k_table_frames;
}

BENCHMARK(table_frames<true>)->Name("table_20_frames/scroll")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(table_frames<false>)->Name("table_20_frames/proportional")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per case")
      .ratio("20 frames of a 500 x 6 table in the scroll layout against the proportional layout (aim: within 3x)",
             "table_20_frames/scroll", "table_20_frames/proportional");
  return bench::run(reporter);
}
