// Two hooks of the text views and inputs under load, on the test platform
// without a GPU, each against a baseline of the same run:
// - pointer moves over a 1 MB reply of 5,000 paragraphs, each opening with a
//   link, in a list-mode text view: every move is timed and the view's
//   notifications counted. The moves go back and forth inside one link (the
//   hover tracker must notify nothing) and, as a second case, between the
//   link and the plain text after it (one notification each, no frame drawn
//   in between); the baseline is the same reply without its links, where no
//   move listener is registered at all;
// - typing at the end of the widest line of a 100,000-line code editor, one
//   character and the frame after it, with the widest-line cache as the
//   element keeps it, against emptying the cache before each frame so that
//   the line is measured again for every keystroke.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"

namespace {

using namespace fendrel;
using Clock = std::chrono::steady_clock;
using fendrel_base::text::state::TextViewState;

constexpr std::size_t k_paragraphs = 5'000;
constexpr std::size_t k_code_lines = 100'000;
constexpr int k_moves = 2'000;

// 5,000 paragraphs of about 210 bytes, each opening with a link when
// `links` is set and with the same words as plain text otherwise.
std::string th_reply(bool links) {
  std::string out;
  out.reserve(k_paragraphs * 220);
  for (std::size_t i = 0; i < k_paragraphs; ++i) {
    const std::string label = fmt::format("link {:05}", i);
    out += links ? fmt::format("[{}](https://example.com/page/{})", label, i) : label;
    out += " tells the agent where the step it took was described, and what the build printed after it ran; "
           "the reader follows it or goes on to the next paragraph of the reply.\n\n";
  }
  return out;
}

struct ThReplyView {
  Entity<TextViewState> state;
  Div render(Window&, Context<ThReplyView>&) {
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .child(fendrel_base::text::text_view::TextView(state).list_mode(true));
  }
};

// A list-mode text view over the reply in an 800 x 600 window, drawn once.
struct ThReplyWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<Entity<TextViewState>> view;
  std::shared_ptr<int> notified = std::make_shared<int>(0);
  std::optional<Subscription> watch;

  explicit ThReplyWindow(bool links) {
    cx.update([](App& app) { fendrel_base::init(app); });
    const std::string reply = th_reply(links);
    view = cx.update([&](App& app) { return TextViewState::create(app, false, reply); });
    cx.run_until_parked();
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(800), px(600)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<ThReplyView>([&](Context<ThReplyView>&) { return ThReplyView{*view}; }));
      });
    });
    fendrel::testing::draw_frame(cx, handle);
    watch = cx.update([&](App& app) {
      return app.observe(*view, [counter = notified](Entity<TextViewState>, App&) { ++*counter; });
    });
  }

  // One pointer move; the time it took, in microseconds.
  double move_us(float x, float y) {
    const auto start = Clock::now();
    fendrel::testing::test_window(cx, handle).simulate_input(MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}});
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
};

// The first row's link spans x 0 to 100 in the test font; the plain text
// after it starts at 110.
template <bool Links, bool Leave>
void pointer_moves(benchmark::State& state) {
  ThReplyWindow window(Links);
  std::vector<double> times;
  times.reserve(k_moves);
  for (auto _ : state) {
    times.clear();
    *window.notified = 0;
    for (int i = 0; i < k_moves; ++i) {
      const float x = (i % 2 == 0) ? 20.0f : (Leave ? 300.0f : 80.0f);
      times.push_back(window.move_us(x, 13));
    }
  }
  state.counters["p50 us"] = bench::percentile(times, 0.5);
  state.counters["p95 us"] = bench::percentile(times, 0.95);
  state.counters["notifications"] = static_cast<double>(*window.notified);
  state.counters["moves"] = k_moves;
}

// ---------------------------------------------------------------------------
// The widest line

using Editor = fendrel_base::input::InputBaseState<fendrel_base::input::EditorMode>;

struct ThEditorRoot {
  std::optional<Entity<Editor>> input;
  Div render(Window&, Context<ThEditorRoot>&) {
    Div holder = div().size(Size<Length>{Length(px(1000)), Length(px(1000))});
    if (input)
      holder = auto(std::move(holder)).child(fendrel_base::input::TextElement<fendrel_base::input::EditorMode>(
          *input, SharedString()));
    return holder;
  }
};

// 100,000 lines of code; the middle one three times as long as any other,
// the caret at its end and, unless told otherwise, the view scrolled to it.
struct ThEditorWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  std::optional<WeakEntity<ThEditorRoot>> root;
  std::size_t caret = 0;

  explicit ThEditorWindow(bool scrolled_to_widest = true) {
    cx.update([](App& app) { fendrel_base::init(app); });
    std::string text = bench::generated_code_lines(k_code_lines / 2);
    text += "\n// the widest line: ";
    text += std::string(360, 'w');
    caret = text.size();
    text += "\n";
    text += bench::generated_code_lines(k_code_lines / 2 - 1, k_code_lines / 2);
    handle = fendrel::testing::open_view<ThEditorRoot>(
        cx, [&](Context<ThEditorRoot>& c) {
          root = c.weak_entity();
          return ThEditorRoot{};
        },
        {px(1100), px(1100)});
    fendrel::testing::in_window(cx, handle, [&](Window& window, App& app) {
      Entity<Editor> input = app.new_entity<Editor>([&](Context<Editor>& ecx) { return Editor::make(window, ecx); });
      input.update(app, [&](Editor& s, Context<Editor>& ecx) {
        s.replace_text_in_ranges({{{0, 0}, text}}, window, ecx);
        s.history().clear();
        fendrel_base::input::CursorSelection at;
        at.start = at.end = caret;
        s.set_selections(fendrel_base::input::Selections({at}));
      });
      root->upgrade()->update(app, [&](ThEditorRoot& r, Context<ThEditorRoot>&) { r.input = input; });
    });
    fendrel::testing::draw_frame(cx, handle, true);
    if (!scrolled_to_widest)
      return;
    const Pixels line = fendrel::testing::in_window(cx, handle, [](Window& w, App&) { return w.line_height(); });
    run([&](Editor& s, Window&, Context<Editor>& ecx) {
      s.update_scroll_offset(Point<Pixels>{px(0), -(line * static_cast<float>(k_code_lines / 2 - 10))}, ecx);
    });
    fendrel::testing::draw_frame(cx, handle, true);
  }

  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(cx, handle, [&](Window& window, App& app) {
      Entity<Editor> input = *root->upgrade()->read(app).input;
      input.update(app, [&](Editor& s, Context<Editor>& ecx) { f(s, window, ecx); });
    });
  }
};

template <bool Cached>
void type_at_the_widest_line(benchmark::State& state) {
  ThEditorWindow window;
  for (auto _ : state) {
    window.run([&](Editor& s, Window& w, Context<Editor>& ecx) {
      s.replace_text_in_ranges({{{window.caret, window.caret}, "x"}}, w, ecx);
      if (!Cached)
        s.longest_line_cell().reset();
    });
    ++window.caret;
    fendrel::testing::draw_frame(window.cx, window.handle, true);
  }
}

// Frames without an edit (the caret moving among the first lines), with the
// widest line out of view: what the cache saves is shaping that line.
template <bool Cached>
void caret_moves_away_from_the_widest_line(benchmark::State& state) {
  ThEditorWindow window(false);
  std::size_t at = 0;
  for (auto _ : state) {
    window.run([&](Editor& s, Window&, Context<Editor>&) {
      fendrel_base::input::CursorSelection caret;
      caret.start = caret.end = at;
      s.set_selections(fendrel_base::input::Selections({caret}));
      if (!Cached)
        s.longest_line_cell().reset();
    });
    at = (at + 37) % 2000;
    fendrel::testing::draw_frame(window.cx, window.handle, true);
  }
}

BENCHMARK(pointer_moves<true, false>)->Name("moves_within_a_link/links")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pointer_moves<false, false>)->Name("moves_within_a_link/no_links")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pointer_moves<true, true>)->Name("moves_on_and_off_a_link/links")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pointer_moves<false, true>)->Name("moves_on_and_off_a_link/no_links")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(type_at_the_widest_line<true>)->Name("typing_at_the_widest_line/cached")->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(type_at_the_widest_line<false>)->Name("typing_at_the_widest_line/measured")->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(caret_moves_away_from_the_widest_line<true>)->Name("frames_without_an_edit/cached")->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(caret_moves_away_from_the_widest_line<false>)->Name("frames_without_an_edit/measured")->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per case")
      .ratio("2,000 moves within one link against the same reply without links", "moves_within_a_link/links",
             "moves_within_a_link/no_links")
      .ratio("2,000 moves on and off a link against the same reply without links", "moves_on_and_off_a_link/links",
             "moves_on_and_off_a_link/no_links")
      .ratio("a keystroke and its frame with the widest-line cache against measuring again (aim: 0.1x or less)",
             "typing_at_the_widest_line/cached", "typing_at_the_widest_line/measured")
      .ratio("a frame without an edit, the widest line out of view, with the cache against measuring again",
             "frames_without_an_edit/cached", "frames_without_an_edit/measured");
  return bench::run(reporter);
}
