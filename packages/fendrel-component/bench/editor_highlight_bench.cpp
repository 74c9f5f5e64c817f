// Highlighting while typing, on a generated 100,000-line Rust file (about
// 3 MB, past the size parsed on the main thread):
// (a) one keystroke's main-thread work in a code editor on the test
//     platform: the adapter's `update` (the tree moved along, the parse
//     scheduled) and `styles` for 60 visible lines, against the bare rope
//     edit (the baseline); aim: within 1 ms of it;
// (b) the worker's incremental parse from the adjusted tree against a full
//     parse of the same text (injections and folds included in both);
// (c) on a 200,000-byte file, the share of single-character edits whose
//     main-thread parse finishes within the 2 ms budget;
// (d) a 1 MB Rust code block streamed in 500 pieces: the append edits of
//     the code-block highlighting against replacing the whole text at every
//     piece (the baseline); both return the styles of the whole block each
//     time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "editor_view.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/highlighter/input_adapter.h"
#include "fendrel_component/highlighter/registry.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/text/code_block.h"

namespace {

using fendrel::App;
using fendrel::Context;
using fendrel::Window;
using fendrel_base::input::InputEdit;
using fendrel_base::input::Rope;
using fendrel_component::highlighter::BackgroundParse;
using fendrel_component::highlighter::HighlightTheme;
using fendrel_component::highlighter::HighlightThemeResolver;
using fendrel_component::highlighter::SyntaxHighlighter;
using fendrel_component::highlighter::TreeSitterInputHighlighter;
using EditorState = fendrel_base::input::InputBaseState<fendrel_base::input::EditorMode>;

constexpr std::size_t k_lines = 100'000;

const std::string& editor_bench_text() {
  static const std::string text = fendrel_component::gallery::generated_rust_lines(k_lines);
  return text;
}

// A character typed at the start of the middle line of `before`.
struct Keystroke {
  Rope after;
  InputEdit edit;
};

Keystroke editor_bench_keystroke(const Rope& before, std::size_t line) {
  const std::size_t at = before.line_start(line);
  Rope after = before;
  after.insert(at, "x");
  return {after, fendrel_base::input::input_edit(before, after, at, at, at + 1)};
}

// (a) The adapter of a code editor in a test window, driven directly.
void editor_keystroke(benchmark::State& state) {
  fendrel::testing::TestAppContext cx;
  const fendrel::AnyWindowHandle window = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  std::optional<fendrel::Entity<EditorState>> editor;
  fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
    editor = app.new_entity<EditorState>([&](Context<EditorState>& ecx) { return EditorState::make(w, ecx); });
  });
  auto adapter = std::make_unique<TreeSitterInputHighlighter>(SyntaxHighlighter::create("rust"));
  Rope text(editor_bench_text());
  const std::size_t middle = text.line_count() / 2;
  const HighlightThemeResolver resolver(HighlightTheme::default_light());
  auto run = [&](const std::optional<InputEdit>& edit, const Rope& after, bool styles) {
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
      app.update_entity(*editor, [&](EditorState&, Context<EditorState>& ecx) {
        adapter->update(edit, after, true, w, ecx);
        if (styles) {
          const fendrel::ByteRange visible{after.line_start(middle), after.line_start(middle + 60)};
          benchmark::DoNotOptimize(adapter->styles(visible, resolver));
        }
      });
    });
  };
  // The first parse, as the editor's first frame starts it, lands first.
  run(std::nullopt, text, false);
  cx.advance_clock(std::chrono::milliseconds(150));
  for (auto _ : state) {
    Keystroke typed = editor_bench_keystroke(text, middle);
    run(typed.edit, typed.after, true);
    text = std::move(typed.after);
  }
  cx.run_until_parked();
  adapter.reset();
  cx.run_until_parked();
}

void editor_rope_edit(benchmark::State& state) {
  Rope text(editor_bench_text());
  const std::size_t middle = text.line_count() / 2;
  for (auto _ : state) {
    Keystroke typed = editor_bench_keystroke(text, middle);
    benchmark::DoNotOptimize(typed.after.len());
    text = std::move(typed.after);
  }
}

// (b) The worker's job, from the adjusted tree or from nothing.
void editor_background_parse(benchmark::State& state, bool incremental) {
  SyntaxHighlighter highlighter = SyntaxHighlighter::create("rust");
  const Rope before(editor_bench_text());
  highlighter.update_edits({}, before);
  const Keystroke typed = editor_bench_keystroke(before, before.line_count() / 2);
  highlighter.edit_tree(typed.edit, typed.after);
  for (auto _ : state) {
    BackgroundParse job;
    job.language = highlighter.language();
    if (incremental)
      job.old_tree = highlighter.copy_of_tree();
    job.injections = highlighter.injection_parse_data();
    job.text = typed.after;
    job.folding = true;
    std::optional<fendrel_component::highlighter::BackgroundParseResult> result =
        fendrel_component::highlighter::run_background_parse(std::move(job));
    if (!result)
      state.SkipWithError("the background parse gave nothing");
    benchmark::DoNotOptimize(result);
  }
}

// (c) Single characters typed across a 200,000-byte file, each parsed on
// the main thread within 2 ms: a third inside an identifier ("total"), a
// third at the end of a line comment, a third at the start of a line, where
// the character breaks the syntax until the next keys.
void editor_within_budget(benchmark::State& state, const char* language) {
  std::string source = editor_bench_text().substr(0, 200'000);
  source.resize(source.rfind('\n') + 1);
  SyntaxHighlighter highlighter = SyntaxHighlighter::create(language);
  Rope text(source);
  highlighter.update_edits({}, text);
  std::size_t edits[3] = {};
  std::size_t within[3] = {};
  for (auto _ : state) {
    for (std::size_t step = 0; step < 300; ++step) {
      const std::size_t kind = step % 3;
      // Generated lines repeat every six: 1 holds "let total", 2 ends in a
      // comment.
      const std::size_t group = (step * 7919) % (text.line_count() / 6 - 1);
      const std::size_t line = group * 6 + (kind == 0 ? 1 : kind == 1 ? 2 : 0);
      const std::size_t at = kind == 0   ? text.line_start(line) + 9
                             : kind == 1 ? text.line_start(line + 1) - 1
                                         : text.line_start(line);
      Rope after = text;
      after.insert(at, "x");
      const InputEdit typed = fendrel_base::input::input_edit(text, after, at, at, at + 1);
      ++edits[kind];
      within[kind] += highlighter.update_edits(std::span(&typed, 1), after, std::chrono::milliseconds(2));
      // The character goes again, parsed without a budget, so every edit
      // starts from a current tree.
      const InputEdit undo = fendrel_base::input::input_edit(after, text, at, at + 1, at);
      highlighter.update_edits(std::span(&undo, 1), text);
    }
  }
  const auto share = [](std::size_t in, std::size_t of) { return of == 0 ? 0.0 : double(in) / double(of); };
  state.counters["within_2ms"] = share(within[0] + within[1] + within[2], edits[0] + edits[1] + edits[2]);
  state.counters["identifier"] = share(within[0], edits[0]);
  state.counters["comment"] = share(within[1], edits[1]);
  state.counters["line_start"] = share(within[2], edits[2]);
}

// (d) A 1 MB block of Rust streamed in 500 pieces.
std::string editor_bench_block() {
  std::string block = editor_bench_text().substr(0, 1'000'000);
  return block;
}

void editor_stream_appends(benchmark::State& state) {
  const std::string block = editor_bench_block();
  const auto theme = HighlightTheme::default_light();
  for (auto _ : state) {
    // A thread of its own, so its highlighters start empty.
    std::thread([&] {
      for (std::size_t piece = 1; piece <= 500; ++piece) {
        const std::size_t end = block.size() * piece / 500;
        benchmark::DoNotOptimize(fendrel_component::text::highlight_code_block(
            theme, fendrel::SharedString("rust"), fendrel::SharedString(block.substr(0, end))));
      }
    }).join();
  }
}

void editor_stream_replacements(benchmark::State& state) {
  const std::string block = editor_bench_block();
  const HighlightThemeResolver resolver(HighlightTheme::default_light());
  for (auto _ : state) {
    SyntaxHighlighter highlighter = SyntaxHighlighter::create("rust");
    for (std::size_t piece = 1; piece <= 500; ++piece) {
      const std::size_t end = block.size() * piece / 500;
      const Rope code(block.substr(0, end));
      InputEdit whole;
      whole.old_end_byte = highlighter.text().len();
      whole.old_end_position = fendrel_base::input::offset_to_point(highlighter.text(), whole.old_end_byte);
      whole.new_end_byte = code.len();
      whole.new_end_position = fendrel_base::input::offset_to_point(code, code.len());
      highlighter.update_edits(std::span(&whole, 1), code);
      benchmark::DoNotOptimize(highlighter.styles({0, code.len()}, resolver));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  {
    auto& registry = fendrel_component::highlighter::LanguageRegistry::singleton();
    auto config = *registry.language("rust");
    config.injections = fendrel::SharedString();
    config.name = fendrel::SharedString("rust_plain");
    registry.register_language("rust_plain", config);
  }
  benchmark::RegisterBenchmark("keystroke/ours", &editor_keystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("keystroke/baseline", &editor_rope_edit)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("background_parse/ours",
                               [](benchmark::State& state) { editor_background_parse(state, true); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(5);
  benchmark::RegisterBenchmark("background_parse/baseline",
                               [](benchmark::State& state) { editor_background_parse(state, false); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("edits_200kb_within_2ms",
                               [](benchmark::State& state) { editor_within_budget(state, "rust"); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  // The same without Rust's injection query: the parse alone.
  benchmark::RegisterBenchmark("edits_200kb_within_2ms_parse_only",
                               [](benchmark::State& state) { editor_within_budget(state, "rust_plain"); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("stream_1mb_500_pieces/ours", &editor_stream_appends)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("stream_1mb_500_pieces/baseline", &editor_stream_replacements)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.difference("(a) one keystroke's main-thread work (update, styles for 60 lines) less the bare rope edit "
                      "(aim: within 1 ms)",
                      "keystroke/ours", "keystroke/baseline");
  reporter.ratio("(b) the worker's incremental parse against a full parse of the same text", "background_parse/ours",
                 "background_parse/baseline");
  reporter.counter("(c) share of single-character edits of a 200,000-byte file parsed within 2 ms",
                   "edits_200kb_within_2ms", "within_2ms");
  reporter.counter("(c) of them typed inside an identifier", "edits_200kb_within_2ms", "identifier");
  reporter.counter("(c) of them typed at a line comment's end", "edits_200kb_within_2ms", "comment");
  reporter.counter("(c) of them typed at a line's start (breaking the syntax)", "edits_200kb_within_2ms",
                   "line_start");
  reporter.counter("(c) the same share for the parse alone (Rust without its injection query)",
                   "edits_200kb_within_2ms_parse_only", "within_2ms");
  reporter.ratio("(d) a 1 MB block streamed in 500 pieces: append edits against whole-text replacements",
                 "stream_1mb_500_pieces/ours", "stream_1mb_500_pieces/baseline");
  return bench::run(reporter);
}
