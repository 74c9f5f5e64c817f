// Diagram blocks and find in thread, each against a baseline of the same
// run: the second showing of a drawn diagram (a cache hit) against its
// first drawing through the real helper; a frame while the find bar marks
// 5,000 matches in a long reply against a frame without find; and the
// match list over 10,000 loaded messages against 100.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/mermaid/diagrams.h"
#include "desktop/ai/mermaid/helper.h"
#include "fendrel/testing/window_fixture.h"

namespace {

using desktop::ai::Ai;
using desktop::ai::Message;
using desktop::ai::Role;
using desktop::bench::BenchPanel;
namespace mermaid = desktop::ai::mermaid;

// The first drain lets work queued by an update take effect before the frame is drawn. The second
// finishes what the frame itself started, so that cost falls in the same iteration and not in the
// next one.
void draw_frame(BenchPanel& bench) {
  bench.cx.run_until_parked();
  fendrel::testing::test_window(bench.cx, *bench.window)
      .simulate_request_frame({.must_present = false, .must_render = true});
  bench.cx.run_until_parked();
}

mermaid::Colors colors() {
  mermaid::Colors c;
  c.background = "#ffffff";
  c.node_fill = "#f4f4f5";
  c.cluster_fill = "#fafafa";
  c.node_text = "#222222";
  c.text = "#555555";
  c.line = "#555555";
  c.border = "#aaaaaa";
  c.note_border = "#3366cc";
  c.note_fill = "#ddeeff";
  return c;
}

const std::string k_source = "graph TD\n  A[Read] --> B{Cached?}\n  B -->|yes| C[Use]\n  B -->|no| D[Parse]\n  D --> E[Keep]";

// One drawing from source to picture through the helper, which stays
// started between drawings as in the program.
void BM_FirstDraw(benchmark::State& state) {
  // Static, because the benchmark library may call this function several times while it settles on
  // an iteration count, and each call would otherwise start a new helper.
  static mermaid::Helper helper(mermaid::Helper::installed());
  const fendrel::SvgRenderer renderer(nullptr);
  for (auto _ : state) {
    mermaid::Diagram drawn = mermaid::draw(k_source, colors(), helper, renderer);
    // Any result other than a finished drawing ends the run with an error, so a quick failure is
    // not timed as a drawing. SkipWithError does not leave the loop by itself, hence the break.
    if (!std::holds_alternative<mermaid::Drawn>(drawn)) {
      state.SkipWithError("the diagram helper is not installed");
      break;
    }
    benchmark::DoNotOptimize(drawn);
  }
}

// What a block does every frame once its diagram is drawn.
void BM_CacheHit(benchmark::State& state) {
  BenchPanel bench("/tmp/tavrolith-diagram-bench", std::nullopt, true);
  // This first showing asks for the drawing, and the drain after it lets the drawing finish. The
  // loop then repeats the call with the same source and colors.
  fendrel::testing::in_window(bench.cx, *bench.window, [&](fendrel::Window& w, fendrel::App& app) {
    mermaid::Diagrams::show(k_source, colors(), w, app);
  });
  bench.cx.run_until_parked();
  for (auto _ : state)
    fendrel::testing::in_window(bench.cx, *bench.window, [&](fendrel::Window& w, fendrel::App& app) {
      benchmark::DoNotOptimize(mermaid::Diagrams::show(k_source, colors(), w, app));
    });
}

// Messages are added in pairs, so an odd count comes out one higher and zero gives an empty list.
// Only the last answer carries `reply`: with count 20, the last question makes the size 19, 19 + 1
// reaches 20, and the long text goes in as message 20.
std::vector<Message> thread_of(std::size_t count, std::string reply) {
  std::vector<Message> messages;
  for (std::uint64_t i = 0; messages.size() < count; ++i) {
    messages.push_back(Message{Role::User, fendrel::SharedString("Question " + std::to_string(i)), "", {}, 0, 0});
    messages.push_back(Message{Role::Assistant, fendrel::SharedString(messages.size() + 1 >= count ? reply : "A word."), "",
                               {}, 0, 1});
  }
  return messages;
}

std::string long_reply() {
  std::string text;
  // A blank line follows every twentieth word, which gives 250 paragraphs of 20 words.
  for (int i = 0; i < 5000; ++i)
    text += i % 20 == 19 ? "word\n\n" : "word ";
  return text;
}

void find_frames(benchmark::State& state, bool finding) {
  BenchPanel bench("/tmp/tavrolith-diagram-bench", std::nullopt, true);
  bench.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) {
    ai.threads[0].messages.mut() = thread_of(20, long_reply());
    // The long reply is the last message, so the thread has to stand at its bottom for that reply
    // to be in the frame.
    ai.threads[0].timeline.scroll_to_bottom();
    if (finding) {
      ai.find_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(std::string_view("word"), w, icx);
      });
      ai.open_find(w, cx);
    }
    cx.notify();
  });
  // The first frame after the setup is drawn before the timing starts. In the loop, notify marks
  // the panel as changed so that there is something to draw again.
  draw_frame(bench);
  for (auto _ : state) {
    bench.update([](Ai&, fendrel::Window&, Ai::Cx& cx) { cx.notify(); });
    draw_frame(bench);
  }
}

void BM_FindFrame(benchmark::State& state) { find_frames(state, true); }
void BM_PlainFrame(benchmark::State& state) { find_frames(state, false); }

void matches_over(benchmark::State& state, std::size_t count) {
  BenchPanel bench("/tmp/tavrolith-diagram-bench", std::nullopt, true);
  bench.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) {
    // Only the last message contains the searched word, whatever the count. The two sizes
    // therefore differ in how many messages there are to look through, not in how much is found.
    ai.threads[0].messages.mut() = thread_of(count, "The parser reads the header once.");
    ai.find_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
      input.set_value(std::string_view("parser"), w, icx);
    });
  });
  for (auto _ : state)
    bench.cx.update([&](fendrel::App& app) { benchmark::DoNotOptimize(bench.panel->read(app).find_matches(app)); });
}

void BM_Matches10k(benchmark::State& state) { matches_over(state, 10'000); }
void BM_Matches100(benchmark::State& state) { matches_over(state, 100); }

BENCHMARK(BM_CacheHit)->Name("diagram/cache-hit")->Unit(benchmark::kMicrosecond)->UseRealTime();
// Wall time matters here: the wait for the helper would not show in the CPU time of the
// benchmark's thread.
BENCHMARK(BM_FirstDraw)->Name("diagram/first-draw")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindFrame)->Name("find-frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFrame)->Name("find-frame/none")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Matches10k)->Name("find-matches/10000")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Matches100)->Name("find-matches/100")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // The last two arguments repeat the strings given to Name above, the measured case first and its
  // baseline second. A renamed benchmark has to be renamed here too.
  reporter.ratio("a drawn diagram shown again / its first drawing", "diagram/cache-hit", "diagram/first-draw")
      .ratio("frame marking 5,000 matches / frame without find", "find-frame/ours", "find-frame/none")
      .ratio("matches over 10,000 messages / over 100", "find-matches/10000", "find-matches/100");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
