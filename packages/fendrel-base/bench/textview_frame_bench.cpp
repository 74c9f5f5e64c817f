// A 1 MB agent reply in a list-mode text view on the test platform without a
// GPU, next to the same text as plain styled rows in the framework's list, in
// the same run: the first frame, 200 wheel-scroll frames (p50 and p95 of the
// frame times) and a jump to the middle. After scrolling the whole reply
// through, the summary gives how many layouts the text view keeps for reuse
// and the bytes they hold besides their shaped lines.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "agent_reply.h"
#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/elements/text.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"

namespace {

using namespace fendrel;
using Clock = std::chrono::steady_clock;
using fendrel_base::text::state::TextViewState;

constexpr std::size_t k_reply_bytes = 1 << 20;
constexpr int k_wheel_frames = 200;
constexpr float k_wheel_step = 120;

// Built on the first call and kept for the whole run, so both sides measure the same text and
// later windows do not pay for generating it again.
const std::string& tv_bench_reply() {
  static const std::string reply = bench::agent_reply(k_reply_bytes);
  return reply;
}

// The reply's non-empty lines: the baseline's rows.
const std::vector<SharedString>& tv_bench_lines() {
  // Splits once and keeps the rows for every later call. For "a\n\nb" the first pass adds "a" and
  // drops two characters, the second finds the newline at 0 and adds nothing, and the third adds
  // "b".
  static const std::vector<SharedString> lines = [] {
    std::vector<SharedString> out;
    std::string_view text = tv_bench_reply();
    while (!text.empty()) {
      // Without a newline `find` gives `npos`, which the minimum turns into the rest of the text,
      // so a last line with no line end still becomes a row.
      const std::size_t end = std::min(text.find('\n'), text.size());
      if (end > 0)
        out.emplace_back(std::string(text.substr(0, end)));
      // Steps over the newline too, but never past the end: for a final "b" the step is min(2, 1)
      // = 1, as removing more than the view holds is undefined.
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
  }();
  return lines;
}

// Holds only a handle to the state. The `TextView` element is made anew in each render, while the
// state it shows lives on between frames.
struct RichView {
  Entity<TextViewState> state;
  Div render(Window&, Context<RichView>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .child(fendrel_base::text::text_view::TextView(state).list_mode(true));
  }
};

struct PlainView {
  // The item count and the row lookup below come from the same unchanging vector, so an index the
  // list asks for within its count is valid there.
  ListState state{tv_bench_lines().size(), ListGravity::Top, px(200)};
  Div render(Window&, Context<PlainView>&) {
    List rows = list(state, [](std::size_t ix, Window&, App&) {
      return into_any_element(StyledText(tv_bench_lines()[ix]));
    });
    rows.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    return div().size(Size<Length>{Length(relative(1)), Length(relative(1))}).child(std::move(rows));
  }
};

// Picks the text view or the plain rows at compile time, so both run through the same window and
// timing code. `cx` is declared first and is therefore destroyed last, after the handles below it.
template <bool Rich>
struct TvBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<Entity<TextViewState>> rich;
  std::optional<Entity<PlainView>> plain;

  TvBenchWindow() {
    cx.update([](App& app) { fendrel_base::init(app); });
    // The state has to exist before the window opens, because the view builder below dereferences
    // `rich`.
    if constexpr (Rich) {
      rich = cx.update([](App& app) { return TextViewState::create(app, false, tv_bench_reply()); });
      // Lets work queued by the new state run before any frame is timed, so it does not count
      // towards the first frame.
      cx.run_until_parked();
    }
    handle = cx.update([&](App& app) {
      WindowOptions options;
      // The other numbers here rest on this size: the wheel is turned at its centre, (400, 300),
      // and a step of 600 is one window height.
      options.window_bounds = WindowBounds::windowed({{}, {px(800), px(600)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        if constexpr (Rich) {
          return AnyView(app.new_entity<RichView>([&](Context<RichView>&) { return RichView{*rich}; }));
        } else {
          return AnyView(app.new_entity<PlainView>([](Context<PlainView>&) { return PlainView{}; }));
        }
      });
    });
  }

  std::size_t blocks() {
    if constexpr (Rich)
      return cx.update([&](App& app) { return rich->read(app).list_state().len(); });
    return tv_bench_lines().size();
  }
  // One frame in which the wheel turned by `pixels` first (none: no wheel).
  double frame_ms(float pixels) {
    // The time covers both the handling of the wheel event and the drawing after it. The sign is
    // flipped on dispatch, so a positive `pixels` moves towards the end of the reply: 120 is sent
    // as -120.
    const auto start = Clock::now();
    if (pixels != 0)
      fendrel::testing::dispatch_wheel(cx, handle, {px(400), px(300)}, -pixels);
    fendrel::testing::draw_frame(cx, handle);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

template <bool Rich>
void first_frame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs a window that has never drawn. Building and destroying it happen with
    // the timer paused, which leaves only the one `frame_ms` call in the measurement.
    auto window = std::make_unique<TvBenchWindow<Rich>>();
    state.ResumeTiming();
    window->frame_ms(0);
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}

template <bool Rich>
void wheel_frames(benchmark::State& state) {
  TvBenchWindow<Rich> window;
  // Draws the first frame outside the loop, so its cost does not show up in the percentiles.
  window.frame_ms(0);
  std::vector<double> times;
  for (auto _ : state) {
    // The percentiles below describe the last pass alone, 200 samples.
    times.clear();
    for (int i = 0; i < k_wheel_frames; ++i)
      times.push_back(window.frame_ms(k_wheel_step));
  }
  state.counters["p50 ms"] = bench::percentile(times, 0.5);
  state.counters["p95 ms"] = bench::percentile(times, 0.95);
  state.counters["frames"] = k_wheel_frames;
}

void jump_to_middle(benchmark::State& state) {
  TvBenchWindow<true> window;
  window.frame_ms(0);
  for (auto _ : state) {
    state.PauseTiming();
    // Drawn while paused, so the timed part is just the jump and the frame that follows it.
    window.frame_ms(0);
    state.ResumeTiming();
    // The list state is shared: jumping through it is what a reader's jump does.
    window.cx.update([&](App& app) {
      ListState list = window.rich->read(app).list_state();
      list.jump_to_item(list.len() / 2);
    });
    window.frame_ms(0);
  }
  state.counters["blocks"] = static_cast<double>(window.blocks());
}

void retained_after_scrolling_through(benchmark::State& state) {
  TvBenchWindow<true> window;
  window.frame_ms(0);
  for (auto _ : state) {
    // Down the whole reply in wheel steps of a screen.
    for (int i = 0; i < 20000; ++i) {
      // An unknown answer counts as not yet at the end and scrolling goes on; the step limit then
      // ends the loop after at most 20,000 frames.
      const bool at_end = window.cx.update(
          [&](App& app) { return window.rich->read(app).list_state().is_scrolled_to_end().value_or(false); });
      if (at_end)
        break;
      window.frame_ms(600);
    }
  }
  // Read while `window` is still alive, so the counts describe an open text view that has been
  // scrolled through.
  const fendrel_base::text::RetainedLayoutMap& kept = fendrel_base::text::RETAINED_LAYOUTS();
  state.counters["retained layouts"] = static_cast<double>(kept.size());
  state.counters["retained bytes"] = static_cast<double>(kept.held_bytes());
  state.counters["blocks"] = static_cast<double>(window.blocks());
}

// `main` pairs these cases by name, so a rename here needs the same change in its `ratio` calls.
BENCHMARK(first_frame<true>)->Name("first_frame/text_view")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(first_frame<false>)->Name("first_frame/styled_rows")->Unit(benchmark::kMillisecond)->Iterations(3);
// One pass only: the window outlives the loop, so a second would start up to 200 × 120 = 24,000 px
// further down, not at the top.
BENCHMARK(wheel_frames<true>)->Name("wheel_200_frames/text_view")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(wheel_frames<false>)->Name("wheel_200_frames/styled_rows")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(jump_to_middle)->Name("jump_to_middle/text_view")->Unit(benchmark::kMillisecond)->Iterations(5);
// A second iteration would find the list already at its end and draw nothing.
BENCHMARK(retained_after_scrolling_through)
    ->Name("scroll_through/text_view")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per case")
      .ratio("the first frame of a 1 MB reply in a list-mode text view against plain styled rows",
             "first_frame/text_view", "first_frame/styled_rows")
      .ratio("200 wheel frames of the text view against plain styled rows (aim: within 2x)",
             "wheel_200_frames/text_view", "wheel_200_frames/styled_rows");
  return bench::run(reporter);
}
