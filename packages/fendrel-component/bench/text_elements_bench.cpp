// Text elements against their plain counterparts, in the same run: a frame
// of ten shimmering lines of 200 characters (each glyph repainted up to
// twelve times while the band crosses it) next to the same lines as plain
// styled text; and a frame of a label of 10,000 characters whose search
// text matches 500 times next to a frame of the same label without one.
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/label.h"
#include "fendrel_component/shimmer.h"
#include "fendrel_component/theme/theme.h"

namespace {

using namespace fendrel;
using namespace std::chrono_literals;

std::string bench_line(std::size_t index) {
  std::string line;
  while (line.size() < 200)
    line += "working on step " + std::to_string(index) + " ";
  line.resize(200);
  return line;
}

// Ten lines, shimmering or plain, in a window over the started theme, with
// the clock half way through a sweep so that the bands cross the text.
struct TextBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit TextBenchWindow(bool shimmer) {
    cx.update([](App& app) { fendrel_component::theme::init(app); });
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx,
        [shimmer](auto&) {
          return fendrel::testing::Tree{[shimmer](Window&, App&) {
            Div column = div();
            for (std::size_t i = 0; i < 10; ++i) {
              SharedString text(bench_line(i));
              if (shimmer)
                column.push_child(into_any_element(
                    fendrel_component::shimmer::ShimmerText(text).id(ElementId::integer(i))));
              else
                column.push_child(into_any_element(div().child(StyledText(text))));
            }
            return into_any_element(std::move(column));
          }};
        },
        {px(2400), px(400)});
    cx.advance_clock(1s);
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }

  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle, true); }
};

void shimmer_frame(benchmark::State& state) {
  TextBenchWindow window(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(window.frame());
}

void plain_frame(benchmark::State& state) {
  TextBenchWindow window(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(window.frame());
}

std::string bench_label_text() {
  // 500 matches of "needle" in 10,000 characters, some of them capitals.
  std::string text;
  for (int i = 0; text.size() < 10000; ++i)
    text += (i % 2 ? "a NEEDLE " : "a needle ") + std::string(11, 'x');
  text.resize(10000);
  return text;
}

// One label of 10,000 characters in a window, with or without its search
// text; a frame renders, lays out and paints it.
struct LabelBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit LabelBenchWindow(bool highlights) {
    cx.update([](App& app) { fendrel_component::theme::init(app); });
    const fendrel::SharedString text(bench_label_text());
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx,
        [highlights, text](auto&) {
          return fendrel::testing::Tree{[highlights, text](Window&, App&) {
            fendrel_component::label::Label label(text);
            if (highlights)
              return into_any_element(std::move(label).highlights_text(
                  fendrel_component::label::HighlightsMatch::anywhere(fendrel::SharedString("needle"))));
            return into_any_element(std::move(label));
          }};
        },
        {px(1200), px(800)});
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }

  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle, true); }
};

void label_highlights(benchmark::State& state) {
  LabelBenchWindow window(true);
  for (auto _ : state)
    benchmark::DoNotOptimize(window.frame());
  const auto shown = fendrel_component::label::Label(fendrel::SharedString(bench_label_text()))
                         .highlights_text(fendrel_component::label::HighlightsMatch::anywhere(fendrel::SharedString("needle")))
                         .displayed(Hsla{}, Hsla{});
  state.counters["ranges"] = static_cast<double>(shown.second.size());
}

void label_plain(benchmark::State& state) {
  LabelBenchWindow window(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(window.frame());
}

}  // namespace

BENCHMARK(shimmer_frame)->Name("shimmer_ten_lines_frame/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plain_frame)->Name("plain_ten_lines_frame/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(label_highlights)->Name("label_500_matches/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(label_plain)->Name("label_plain/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame or label", "plain_ten_lines_frame/baseline")
      .ratio("ten shimmering lines against the same lines plain (aim: within 4)", "shimmer_ten_lines_frame/ours",
             "plain_ten_lines_frame/baseline")
      .ratio("a label's 500 highlights over 10,000 characters against the plain label (aim: within 2)",
             "label_500_matches/ours", "label_plain/baseline");
  return bench::run(reporter);
}
