// How fast find keeps up with typing: one character typed into a text area
// holding a generated 100,000-line text while find is open on "the", so that
// every keystroke matches the whole text again through the chunks of the
// rope, against the standard library's Boyer-Moore-Horspool searcher counting
// every match over a contiguous copy of the same text (the copy made once,
// outside the loop). Both the session's default, ASCII-folded query and an
// exact one are measured.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_input.h"
#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"

namespace {

using namespace fendrel_base::input;
using fendrel::App;
using fendrel::Context;
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
constexpr std::string_view k_query = "the";

// The generated code, with "the" in the comment of every fourth line.
const std::string& text() {
  static const std::string text = [] {
    std::string out;
    const std::string plain = bench::generated_code_lines(k_lines);
    std::size_t line = 0;
    for (std::size_t at = 0; at < plain.size(); ++line) {
      const std::size_t end = plain.find('\n', at) + 1;
      std::string_view row = std::string_view(plain).substr(at, end - at);
      const std::size_t note = row.rfind("// note");
      if (line % 4 == 0 && note != std::string_view::npos) {
        out.append(row.substr(0, note));
        out.append("// see the note\n");
      } else {
        out.append(row);
      }
      at = end;
    }
    return out;
  }();
  return text;
}

// A text area holding the text, find open on "the" and a caret in the
// middle of the text.
class FindArea : public bench::BenchInput<TextareaMode> {
 public:
  explicit FindArea(CaseFolding folding) : BenchInput(text()) {
    run([&](State& s, Window&, Context<State>& cx) {
      s.set_searchable(true, cx);
      CursorSelection caret;
      caret.start = caret.end = s.text().line_start(k_lines / 2);
      s.set_selections(Selections(std::vector<CursorSelection>{caret}));
      (void)s.open_search(SearchRequest::Find, cx);
      s.update_search_query(k_query, folding, cx);
    });
    cx().run_until_parked();
  }
};

std::size_t expected_matches() { return (k_lines + 3) / 4; }

void find_typing(benchmark::State& state, CaseFolding folding) {
  FindArea area(folding);
  for (auto _ : state)
    area.run([](FindArea::State& s, Window& w, Context<FindArea::State>& cx) {
      s.replace_text_in_range(std::nullopt, "x", w, cx);
    });
  const SearchSession& session = area.state().search();
  if (session.matcher().matches()->size() != expected_matches() ||
      session.matcher().text().len() != area.state().text().len())
    state.SkipWithError("find did not follow the typing");
}

void find_searcher(benchmark::State& state) {
  const std::string copy = text();
  const std::boyer_moore_horspool_searcher searcher(k_query.begin(), k_query.end());
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (auto at = copy.begin();;) {
      const auto [first, last] = searcher(at, copy.end());
      if (first == copy.end())
        break;
      ++count;
      at = last;
    }
    benchmark::DoNotOptimize(count);
  }
  if (count != expected_matches())
    state.SkipWithError("the searcher counted another number of matches");
}

}  // namespace

int main(int argc, char** argv) {
  (void)text();
  benchmark::RegisterBenchmark("find_typing/ours", find_typing, CaseFolding::AsciiFolded)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("find_typing_exact/ours", find_typing, CaseFolding::Exact)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("find_typing/baseline", find_searcher)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per typed character")
      .ratio("a typed character with find open (ASCII-folded \"the\"), against the searcher over a copy",
             "find_typing/ours", "find_typing/baseline")
      .ratio("the same with an exact query", "find_typing_exact/ours", "find_typing/baseline");
  return bench::run(reporter);
}
