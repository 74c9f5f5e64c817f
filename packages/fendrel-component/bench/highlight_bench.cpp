// The highlighter on a generated 100,000-line Rust file (about 3 MB) and a
// markdown file of the same size with a fenced Rust block every 50 lines:
// (a) the first parse with injections; (b) one character inserted
// mid-file, update_edits from the old tree, against (c) the same edited
// text parsed from scratch (the baseline, in the same run); (d) styles for
// 60 visible lines against a 16.7 ms frame. Aims: (b)/(c) at most 2 % for
// Rust; (d) well within a frame. "rust_plain" is Rust without its injection
// query, which shows what the parse alone costs against the query that
// looks for injections over the whole tree after every parse.
#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/theme.h"

namespace {

using fendrel_base::input::Rope;
using fendrel_component::highlighter::HighlightTheme;
using fendrel_component::highlighter::HighlightThemeResolver;
using fendrel_component::highlighter::SyntaxHighlighter;

// Generates each case's source text, derives a one-character edit of it and times the syntax
// highlighter on both versions. main adds the rust_plain language to the shared registry,
// registers five benchmarks for each entry of k_cases, then pairs the "/ours" and "/baseline" runs
// by name in the ratio reporter. The registry entry has to be in place before a rust_plain
// highlighter is created, so main sets it up before anything runs.
constexpr std::size_t k_lines = 100'000;

// Each pass writes five lines, so i, stepped by 5, is the line its function starts on, counted
// from 0: 20,000 functions, step_0 to step_99995. Doubled braces are fmt's escape for one literal
// brace.
std::string highlight_rust() {
  std::string text;
  text.reserve(k_lines * 32);
  for (std::size_t i = 0; i < k_lines; i += 5) {
    text += fmt::format(
        "/// Step {0}.\nfn step_{0}(x: u64) -> u64 {{\n    let y = x.wrapping_mul({0});\n    y ^ (y >> 7)\n}}\n", i);
  }
  return text;
}

std::string highlight_markdown() {
  std::string text;
  text.reserve(k_lines * 32);
  for (std::size_t i = 0; i < k_lines; i += 50) {
    text += fmt::format("## Section {0}\n\nSome *words* about part {0}, with `code` and a [link](#s{0}).\n\n", i);
    for (std::size_t line = 4; line < 42; ++line)
      text += fmt::format("Plain prose line {} of the section, wrapped here.\n", line);
    text += "```rust\nfn f(x: u32) -> u32 {\n    x + 1\n}\n```\n\n";
  }
  return text;
}

struct HighlightCase {
  const char* name;
  const char* language;
  std::string (*make)();
};

// rust and rust_plain share a generator, so only the language differs between them. The array has
// static storage, which the lambdas in main need: they hold references to its elements and run
// after the registering loop.
const HighlightCase k_cases[] = {{"rust", "rust", &highlight_rust},
                                  {"rust_plain", "rust_plain", &highlight_rust},
                                  {"markdown", "markdown", &highlight_markdown}};

struct HighlightTexts {
  Rope before;
  Rope after;
  fendrel_base::input::InputEdit edit;
};

// Both ropes start from the same text and differ by one inserted byte. The edit replaces the empty
// range [middle, middle) of before with [middle, middle + 1) of after, so a longer insertion would
// need a larger last offset.
HighlightTexts highlight_texts(const HighlightCase& c) {
  const std::string text = c.make();
  HighlightTexts texts{Rope(text), Rope(text), {}};
  // One character typed at the start of a line in the middle of the file.
  const std::size_t middle = texts.before.line_start(texts.before.line_count() / 2);
  texts.after.insert(middle, " ");
  texts.edit = fendrel_base::input::input_edit(texts.before, texts.after, middle, middle, middle + 1);
  return texts;
}

void highlight_first_parse(benchmark::State& state, const HighlightCase& c) {
  const HighlightTexts texts = highlight_texts(c);
  for (auto _ : state) {
    SyntaxHighlighter highlighter = SyntaxHighlighter::create(c.language);
    benchmark::DoNotOptimize(highlighter.update_edits({}, texts.before));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.before.len()));
}

// The timed call moves a highlighter on to the new text, after which the same edit no longer fits,
// so each pass needs a fresh one. base is parsed once and each pass takes a copy of its tree.
void highlight_incremental(benchmark::State& state, const HighlightCase& c) {
  const HighlightTexts texts = highlight_texts(c);
  SyntaxHighlighter base = SyntaxHighlighter::create(c.language);
  base.update_edits({}, texts.before);
  for (auto _ : state) {
    state.PauseTiming();
    SyntaxHighlighter highlighter = SyntaxHighlighter::create(c.language);
    // With the timer stopped, the copied tree is installed and brought level with before by calls
    // that carry no edit, which leaves the timed call just the one-character edit.
    highlighter.install(base.copy_of_tree(), {});
    highlighter.edit_tree(std::nullopt, texts.before);
    highlighter.update_edits({}, texts.before);
    state.ResumeTiming();
    benchmark::DoNotOptimize(highlighter.update_edits(std::span(&texts.edit, 1), texts.after));
  }
}

void highlight_from_scratch(benchmark::State& state, const HighlightCase& c) {
  const HighlightTexts texts = highlight_texts(c);
  for (auto _ : state) {
    state.PauseTiming();
    SyntaxHighlighter highlighter = SyntaxHighlighter::create(c.language);
    state.ResumeTiming();
    benchmark::DoNotOptimize(highlighter.update_edits({}, texts.after));
  }
}

void highlight_visible_styles(benchmark::State& state, const HighlightCase& c) {
  const HighlightTexts texts = highlight_texts(c);
  SyntaxHighlighter highlighter = SyntaxHighlighter::create(c.language);
  highlighter.update_edits({}, texts.after);
  const HighlightThemeResolver resolver(HighlightTheme::default_light());
  const std::size_t first = texts.after.line_count() / 2;
  const fendrel::ByteRange visible{texts.after.line_start(first), texts.after.line_start(first + 60)};
  for (auto _ : state)
    benchmark::DoNotOptimize(highlighter.styles(visible, resolver));
}

// A 16.7 ms frame, the styles' baseline.
void highlight_frame(benchmark::State& state) {
  // Nothing is measured: the pass reports 1/60 s, about 16.7 ms, as its own duration. This counts
  // because main registers the function with UseManualTime, and one iteration is enough for a
  // constant.
  for (auto _ : state)
    state.SetIterationTime(1.0 / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
  {
    auto& registry = fendrel_component::highlighter::LanguageRegistry::singleton();
    // config is a copy, so changing its name and injections leaves the registered rust entry as it
    // was. The lookup is dereferenced directly, so rust must already be registered.
    auto config = *registry.language("rust");
    config.injections = fendrel::SharedString();
    config.name = fendrel::SharedString("rust_plain");
    registry.register_language("rust_plain", config);
  }
  // Parsing runs have fixed iteration counts because the edit runs also do costly untimed work,
  // which the library does not weigh when it picks a count itself.
  for (const HighlightCase& c : k_cases) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark(("first_parse_" + name).c_str(),
                                 [&c](benchmark::State& state) { highlight_first_parse(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark(("edit_" + name + "/ours").c_str(),
                                 [&c](benchmark::State& state) { highlight_incremental(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark(("edit_" + name + "/baseline").c_str(),
                                 [&c](benchmark::State& state) { highlight_from_scratch(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark(("styles_60_lines_" + name + "/ours").c_str(),
                                 [&c](benchmark::State& state) { highlight_visible_styles(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("styles_60_lines_" + name + "/baseline").c_str(), &highlight_frame)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // These strings repeat the names registered above, so a benchmark renamed there has to be
  // renamed here too.
  for (const HighlightCase& c : k_cases) {
    const std::string name = c.name;
    reporter.ratio("(b)/(c): an edit mid-file from the old tree against a parse from scratch, " + name +
                       " (aim for rust: at most 0.02x)",
                   "edit_" + name + "/ours", "edit_" + name + "/baseline");
    reporter.ratio("(d): styles for 60 visible lines of " + name + " against a 16.7 ms frame",
                   "styles_60_lines_" + name + "/ours", "styles_60_lines_" + name + "/baseline");
  }
  return bench::run(reporter);
}
