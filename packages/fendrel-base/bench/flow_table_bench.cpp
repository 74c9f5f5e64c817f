// Inline flows and tables in text views on the test platform without a GPU,
// each against a baseline drawn in the same run.
//
// Tables: a 500-row table of 6 columns in the scroll layout, whose columns
// are measured with the text system on every render, against the same table
// in the proportional layout, which only counts text bytes.
//
// Flows: 2,000 paragraphs that each hold a code span and a link drawn as a
// chip by an inline plugin (flows with objects are laid out again every
// frame), scrolled by the wheel for 200 frames in a list-mode view, against
// the same paragraphs as plain text (p50 and p95 of the frame times).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/markdown_ext.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/style.h"
#include "fendrel_base/text/text_view.h"

namespace {

using namespace fendrel;
using Clock = std::chrono::steady_clock;
using fendrel_base::text::state::TextViewState;

// ---------------------------------------------------------------------------
// Tables: the scroll layout against the proportional one

constexpr std::size_t k_table_rows = 500;
constexpr std::size_t k_table_columns = 6;
constexpr int k_table_frames = 20;

// A markdown table of varied cells: names, numbers, inline code, prose.
const std::string& table_bench_markdown() {
  // The text is built on the first call and the same string is returned afterwards. Row 30, for
  // example, gets the count 110 (30 * 37 = 1,110, modulo 1,000), team 2, the state "open" as 30
  // divides by 3, and the longer note as it also divides by 5.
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

// The view keeps only the style. The document is handed over in render, so parsing can't begin
// before the window draws for the first time.
struct TableBenchView {
  std::shared_ptr<const fendrel_base::text::TextViewStyle> style;
  Div render(Window&, Context<TableBenchView>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .child(fendrel_base::text::text_view::TextView::markdown("table", SharedString(table_bench_markdown()))
                   .text_view_style(*style));
  }
};

// The layout is chosen at compile time, and both variants share the text, the window size and the
// frame loop, so the style's overflow setting is all that differs between them.
template <bool Scroll>
struct TableBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  TableBenchWindow() {
    // This comes before the default style is read and before a window exists.
    cx.update([](App& app) { fendrel_base::init(app); });
    // A copy, so that the change below stays in this window's style and the default remains as it
    // was for the proportional case, which runs in the same process.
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
    // Runs whatever the first draw queued, so that this work doesn't fall into the first measured
    // frame.
    cx.run_until_parked();
  }

  // One frame in which every view renders again.
  double frame_ms() {
    const auto start = Clock::now();
    // The last argument forces the views to render again. Nothing changes between these frames,
    // and the cost being compared, measuring the columns, is paid on render.
    fendrel::testing::draw_frame(cx, handle, true);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

template <bool Scroll>
void table_frames(benchmark::State& state) {
  // Built outside the loop, so opening the window, parsing and the first draw are not timed.
  TableBenchWindow<Scroll> window;
  std::vector<double> times;
  for (auto _ : state) {
    // Each pass starts an empty list, so the percentiles below describe the 20 frames of the last
    // pass alone, while the benchmark's own time covers all the passes.
    times.clear();
    for (int i = 0; i < k_table_frames; ++i)
      times.push_back(window.frame_ms());
  }
  state.counters["p50 ms"] = bench::percentile(times, 0.5);
  state.counters["p95 ms"] = bench::percentile(times, 0.95);
  state.counters["frames"] = k_table_frames;
}

// The fixed count makes three passes of 20 frames, 60 in all. The ratio in main refers to the case
// by this name, so the two must change together.
BENCHMARK(table_frames<true>)->Name("table_20_frames/scroll")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(table_frames<false>)->Name("table_20_frames/proportional")->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------------------
// Flows: paragraphs with code spans and link chips

constexpr std::size_t k_flow_paragraphs = 2000;
constexpr int k_flow_wheel_frames = 200;
// Pixels per wheel event. A pass scrolls 200 * 120 = 24,000 px and three passes 72,000 px, so the
// text has to be taller than that for the last frames still to move.
constexpr float k_flow_wheel_step = 120;

// Draws every link of a paragraph as a small rounded chip.
class FlowBenchChips final : public fendrel_base::text::MarkdownInlinePlugin {
 public:
  SharedString name() const override { return SharedString::from_static("link-chip"); }
  // Declines every node that isn't a link by returning nullopt. A link becomes a node that carries
  // the plugin's name and, as its text, the source of the link, which render_inline shows
  // unchanged.
  std::optional<fendrel_base::text::MarkdownNode> parse(
      const fendrel_base::text::MarkdownSyntaxNode& node,
      const fendrel_base::text::MarkdownParseContext& cx) const override {
    if (node.kind() != fendrel_base::text::format::cmark::NodeKind::Link)
      return std::nullopt;
    fendrel_base::text::MarkdownNode chip{name()};
    chip.text = SharedString(node.source(cx));
    return chip;
  }
  // Builds a new element on each call. The padding makes the chip larger than its text on every
  // side, so the line has to make room for a box and not just for glyphs.
  std::optional<fendrel_base::text::InlineElement> render_inline(const fendrel_base::text::MarkdownNode& node,
                                                                 const fendrel_base::text::InlineRenderContext&,
                                                                 Window&, App&) const override {
    Div chip = div().child(node.text);
    chip.style().padding = {DefiniteLength(px(4)), DefiniteLength(px(6)), DefiniteLength(px(4)), DefiniteLength(px(6))};
    chip.style().background = Fill(Hsla{0.6f, 0.4f, 0.9f, 1});
    return fendrel_base::text::InlineElement{std::nullopt, into_any_element(std::move(chip))};
  }
};

// What the paragraphs hold besides plain text.
enum class FlowBenchMix : std::uint8_t { Plain, CodeAndChips, CodeOnly, ChipsOnly };

// The sentence is the same in each mix and only the markup differs: paragraph 7 has run(7) and PR
// 7 either as plain words or as a code span and a link.
std::string flow_bench_text(FlowBenchMix mix) {
  const bool code = mix == FlowBenchMix::CodeAndChips || mix == FlowBenchMix::CodeOnly;
  const bool chips = mix == FlowBenchMix::CodeAndChips || mix == FlowBenchMix::ChipsOnly;
  std::string out;
  for (std::size_t i = 0; i < k_flow_paragraphs; ++i) {
    const std::string call = code ? fmt::format("`run({})`", i) : fmt::format("run({})", i);
    const std::string link = chips ? fmt::format("[PR {0}](https://example.com/{0})", i) : fmt::format("PR {}", i);
    // The blank line at the end closes the paragraph; without it markdown would join them all into
    // one.
    out += fmt::format("Paragraph {} calls {} on the queue and links {} for the review of its change.\n\n", i, call,
                       link);
  }
  return out;
}

// The state is made outside the view, so the text can be set and parsed before a window exists and
// the block count read after the run.
struct FlowBenchView {
  Entity<TextViewState> state;
  Div render(Window&, Context<FlowBenchView>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .child(fendrel_base::text::text_view::TextView(state).list_mode(true));
  }
};

template <FlowBenchMix Mix>
struct FlowBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<Entity<TextViewState>> view;

  FlowBenchWindow() {
    cx.update([](App& app) { fendrel_base::init(app); });
    view = cx.update([](App& app) { return TextViewState::create(app, false, ""); });
    // Set before the text, so that the text is parsed with the plugin in place. The code-only mix
    // gets the plugin too, but its text has no links to turn into chips.
    if constexpr (Mix != FlowBenchMix::Plain) {
      auto extensions = std::make_shared<const fendrel_base::text::MarkdownExtensions>(
          fendrel_base::text::MarkdownExtensions().plugin(std::make_unique<FlowBenchChips>()));
      cx.update([&](App& app) {
        view->update(app, [&](TextViewState& s, Context<TextViewState>& c) { s.set_markdown_extensions(extensions, c); });
      });
    }
    const std::string text = flow_bench_text(Mix);
    cx.update([&](App& app) {
      view->update(app, [&](TextViewState& s, Context<TextViewState>& c) { s.set_text(text, c); });
    });
    // Lets the parse finish before the window opens. The table window waits after opening instead,
    // as its text arrives with the first render.
    cx.run_until_parked();
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(800), px(600)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<FlowBenchView>([&](Context<FlowBenchView>&) { return FlowBenchView{*view}; }));
      });
    });
  }

  // Times the wheel event together with the draw. A distance of 0 sends no event and just draws; a
  // positive one is negated for the event, which is aimed at the middle of the 800 x 600 window.
  double frame_ms(float pixels) {
    const auto start = Clock::now();
    if (pixels != 0)
      fendrel::testing::dispatch_wheel(cx, handle, {px(400), px(300)}, -pixels);
    // Unlike the table's frames, these don't ask for every view to render again: what is redrawn
    // is left to the scroll.
    fendrel::testing::draw_frame(cx, handle);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

template <FlowBenchMix Mix>
void flow_wheel_frames(benchmark::State& state) {
  FlowBenchWindow<Mix> window;
  // An untimed first frame, so that the initial layout stays out of the measurements.
  window.frame_ms(0);
  std::vector<double> times;
  for (auto _ : state) {
    // As with the tables, the percentiles cover the last pass only. The scroll position is not
    // reset, so each pass goes on from where the one before it stopped.
    times.clear();
    for (int i = 0; i < k_flow_wheel_frames; ++i)
      times.push_back(window.frame_ms(k_flow_wheel_step));
  }
  state.counters["p50 ms"] = bench::percentile(times, 0.5);
  state.counters["p95 ms"] = bench::percentile(times, 0.95);
  // Read from the state after the loop; a count far from the 2,000 paragraphs would mean that the
  // frames drew some other document.
  state.counters["blocks"] =
      static_cast<double>(window.cx.update([&](App& app) { return window.view->read(app).list_state().len(); }));
}

BENCHMARK(flow_wheel_frames<FlowBenchMix::CodeAndChips>)
    ->Name("flow_wheel_200_frames/code_and_chips")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// The divisor of all three flow ratios in main.
BENCHMARK(flow_wheel_frames<FlowBenchMix::Plain>)
    ->Name("flow_wheel_200_frames/plain_text")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Which part costs: flows of code spans alone keep their layouts, flows with
// chips are laid out again every frame.
BENCHMARK(flow_wheel_frames<FlowBenchMix::CodeOnly>)
    ->Name("flow_wheel_200_frames/code_only")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(flow_wheel_frames<FlowBenchMix::ChipsOnly>)
    ->Name("flow_wheel_200_frames/chips_only")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The cases are already registered here, as the BENCHMARK macros above do that during static
  // initialization.
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // In each ratio the first name is the case under test and the second its baseline. The times are
  // per pass, so a table time covers 20 frames and a flow time 200; the aims are only part of the
  // label text.
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per case")
      .ratio("20 frames of a 500 x 6 table in the scroll layout against the proportional layout (aim: within 3x)",
             "table_20_frames/scroll", "table_20_frames/proportional")
      .ratio("200 wheel frames over paragraphs with code spans and link chips against the same paragraphs as plain "
             "text (aim: within 2x)",
             "flow_wheel_200_frames/code_and_chips", "flow_wheel_200_frames/plain_text")
      .ratio("the same frames with code spans alone", "flow_wheel_200_frames/code_only",
             "flow_wheel_200_frames/plain_text")
      .ratio("the same frames with link chips alone", "flow_wheel_200_frames/chips_only",
             "flow_wheel_200_frames/plain_text");
  return bench::run(reporter);
}
