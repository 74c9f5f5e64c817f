// One character typed into the composer up to the drawn frame, with a thread
// of 10,000 loaded messages open against the same keystroke in an empty
// thread; a paste of 5 MB into the empty draft up to the drawn frame against
// a paste of 1 MB; and the Shift+Enter list rule on a 1 MB draft against a
// 1 KB one, the caret on a list item at the end of each.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/markdown_lists.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace {

using namespace fendrel;
using desktop::ai::Ai;
using desktop::ai::Message;
using desktop::ai::Role;

// Measures whether work in the composer grows with what surrounds it: the length of the open
// thread, the size of a paste and the size of the draft. The keystroke and paste cases share
// ComposerBench, a window with a focused composer over a thread of generated messages, and send it
// real key input followed by a drawn frame. The list rule is called directly, without a window.
// Each case is one function taking a size, wrapped once per size, and main() divides the timings
// of the wrappers by name.
constexpr std::size_t k_messages = 10000;

struct ComposerBench {
  testing::TestAppContext cx;
  AnyWindowHandle window;
  std::optional<Entity<Ai>> panel;

  // Passing 0 gives the empty thread. Everything done here comes before the timed loops, so the
  // cost of loading the messages is not part of a keystroke.
  explicit ComposerBench(std::size_t messages) {
    window = cx.update([&](App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1000), px(800)}});
      auto opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Ai> made = app.new_entity<Ai>([&](Context<Ai>& c) {
          Ai ai = Ai::make("/tmp/tavrolith-composer-bench", nullptr, std::nullopt, w, c);
          // The messages are put straight into the thread while the panel is being made, so no
          // engine is needed and none is given.
          std::vector<Message>& list = ai.threads[0].messages.mut();
          for (std::size_t i = 0; i < messages; ++i) {
            Message message;
            message.role = i % 2 == 0 ? Role::User : Role::Assistant;
            message.body = SharedString(i % 2 == 0 ? "Look at the failing test and fix it."
                                                   : "Fixed: the watcher now polls with a deadline.");
            list.push_back(std::move(message));
          }
          return ai;
        });
        panel = made;
        return AnyView(made);
      });
      if (!opened)
        std::abort();
      return *opened;
    });
    testing::draw_frame(cx, window, true);
    // Typed keys go to whatever has the focus, so the composer is focused before any are
    // simulated. The frame after it draws the focused state ahead of the first timed keystroke.
    cx.update([&](App& app) {
      static_cast<void>(app.update_window(window, [&](AnyView&, Window& w, App& app) {
        panel->update(app, [&](Ai& ai, Context<Ai>& c) { ai.focus_thread(w, c); });
      }));
    });
    testing::draw_frame(cx, window, true);
  }
  // The reference return type is spelled out on the lambda because a deduced one would copy the
  // vector, and BM_Keystroke compares the address of the rows' storage.
  const std::vector<desktop::ai::timeline::Row>& rows() {
    return cx.update([&](App& app) -> const std::vector<desktop::ai::timeline::Row>& {
      return panel->read(app).threads[0].timeline.rows();
    });
  }
};

void BM_Keystroke(benchmark::State& state, std::size_t messages) {
  ComposerBench bench(messages);
  // The address and length of the transcript's rows before typing. A keystroke that leaves the
  // transcript alone changes neither, so a difference is counted as a rebuild.
  const desktop::ai::timeline::Row* storage = bench.rows().data();
  const std::size_t count = bench.rows().size();
  // Iteration 60 clears the 59 characters before it and types one, so the draft never grows past
  // 60. The clearing falls inside the timed loop, once in sixty rounds.
  std::size_t typed = 0;
  std::size_t rebuilt = 0;
  for (auto _ : state) {
    // A short draft, as a user types one: cleared every 60 characters.
    if (++typed % 60 == 0)
      testing::simulate_keystrokes(testing::test_window(bench.cx, bench.window), "ctrl-a backspace");
    testing::simulate_keystrokes(testing::test_window(bench.cx, bench.window), "a");
    testing::draw_frame(bench.cx, bench.window, false);
    if (bench.rows().data() != storage || bench.rows().size() != count) {
      ++rebuilt;
      // Takes the new address as the reference, so that one move of the storage is not counted
      // again in the next round.
      storage = bench.rows().data();
    }
  }
  state.counters["transcript_rows"] = static_cast<double>(count);
  state.counters["rebuilds"] = static_cast<double>(rebuilt);
}

void BM_KeystrokeLong(benchmark::State& state) { BM_Keystroke(state, k_messages); }
void BM_KeystrokeEmpty(benchmark::State& state) { BM_Keystroke(state, 0); }
// Enough messages to fill the view: the frame paints as many transcript
// rows as the long thread's does.
void BM_KeystrokeScreenful(benchmark::State& state) { BM_Keystroke(state, 40); }

// Short lines, as a pasted log or source file has.
void BM_Paste(benchmark::State& state, std::size_t size) {
  ComposerBench bench(0);
  std::string big;
  // The loop below overshoots by less than one 48-byte line, so 64 spare bytes avoid a
  // reallocation: for 1 MB it stops at 21,846 lines, 32 bytes over.
  big.reserve(size + 64);
  while (big.size() < size)
    big += "a pasted line of text, as long as a log line is\n";
  // Written once; each ctrl-v in the loop pastes this same item.
  bench.cx.with_app([&](App& app) { app.platform()->write_to_clipboard(ClipboardItem::new_string(big)); });
  testing::TestWindow& window = testing::test_window(bench.cx, bench.window);
  for (auto _ : state) {
    testing::simulate_keystrokes(window, "ctrl-v");
    testing::draw_frame(bench.cx, bench.window, false);
    // Emptying the draft and drawing that frame are left out of the time, and give the next paste
    // an empty draft again.
    state.PauseTiming();
    testing::simulate_keystrokes(window, "ctrl-a backspace");
    testing::draw_frame(bench.cx, bench.window, false);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.size()));
}

void BM_PasteBig(benchmark::State& state) { BM_Paste(state, std::size_t{5} << 20); }
void BM_PasteSmall(benchmark::State& state) { BM_Paste(state, std::size_t{1} << 20); }

// The caret is at the very end, on the list item, and the returned edit is not applied, so each
// round asks about the same draft. For 1,024 the draft is 52 lines of 20 bytes plus the 15-byte
// item, 1,055 in all. A rule that looks only at the caret's line should cost about the same at
// both sizes.
void BM_NewlineEdit(benchmark::State& state, std::size_t size) {
  std::string draft;
  while (draft.size() < size)
    draft += "a line of the draft\n";
  draft += "- the last item";
  for (auto _ : state)
    benchmark::DoNotOptimize(desktop::ai::markdown_lists::newline_edit(draft, draft.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_NewlineEditBig(benchmark::State& state) { BM_NewlineEdit(state, std::size_t{1} << 20); }
void BM_NewlineEditSmall(benchmark::State& state) { BM_NewlineEdit(state, 1024); }

// These names are the keys of the ratios in main(); change them together.
BENCHMARK(BM_KeystrokeLong)->Name("keystroke/10000-messages")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeScreenful)->Name("keystroke/40-messages")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeEmpty)->Name("keystroke/empty")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteBig)->Name("paste/5mb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteSmall)->Name("paste/1mb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewlineEditBig)->Name("newline-edit/1mb")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NewlineEditSmall)->Name("newline-edit/1kb")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// The aims stand only in the labels of the ratios: the program returns 0 whatever the timings are.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("keystroke to frame: 10,000 messages / empty thread (aim within 1.2x)", "keystroke/10000-messages",
                 "keystroke/empty")
      .ratio("keystroke to frame: 10,000 messages / a screenful of 40", "keystroke/10000-messages",
             "keystroke/40-messages")
      .ratio("paste to frame: 5 MB / 1 MB (aim: the 5 MB frame within 100 ms)", "paste/5mb", "paste/1mb")
      .ratio("newline_edit: 1 MB draft / 1 KB draft (aim: near 1)", "newline-edit/1mb", "newline-edit/1kb");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
