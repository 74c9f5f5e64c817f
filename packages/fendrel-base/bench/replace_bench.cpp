// How fast find replaces in a large text: every one of 10,000 matches in a
// 100,000-line text area replaced at once, and the current match alone, each
// with find open (so the matches follow the edit), against the same
// replacements made by rebuilding a std::string of the whole text from the
// known match offsets. Replacing the current match is also measured in a
// text a tenth as long, to show that its cost does not grow with the text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_input.h"
#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"

namespace {

using namespace fendrel_base::input;
using fendrel::Context;
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
// One line in this many ends in the query's comment.
constexpr std::size_t k_every = 10;
constexpr std::string_view k_query = "fixme";
constexpr std::string_view k_other = "done";

// The generated code of `lines` lines, each tenth one's comment "fixme".
std::string replace_text(std::size_t lines) {
  std::string out;
  const std::string plain = bench::generated_code_lines(lines);
  std::size_t line = 0;
  for (std::size_t at = 0; at < plain.size(); ++line) {
    const std::size_t end = plain.find('\n', at) + 1;
    std::string_view row = std::string_view(plain).substr(at, end - at);
    if (line % k_every == 0) {
      out.append(row.substr(0, row.rfind("note")));
      out.append(k_query);
      out.append("\n");
    } else {
      out.append(row);
    }
    at = end;
  }
  return out;
}

const std::string& big_text() {
  static const std::string text = replace_text(k_lines);
  return text;
}

// A text area holding `text`, find open on `query`, with a caret in the
// middle of the text.
class ReplaceArea : public bench::BenchInput<TextareaMode> {
 public:
  ReplaceArea(const std::string& text, std::string_view query) : BenchInput(text) {
    run([&](State& s, Window&, Context<State>& cx) {
      s.set_searchable(true, cx);
      CursorSelection caret;
      caret.start = caret.end = s.text().line_start(s.text().line_count() / 2);
      s.set_selections(Selections(std::vector<CursorSelection>{caret}));
      (void)s.open_search(SearchRequest::Replace, cx);
      s.update_search_query(query, CaseFolding::Exact, cx);
    });
    cx().run_until_parked();
  }
};

// Each pass replaces every match of one word by the other, so the text
// goes back and forth; finding the next word and dropping the history are
// left out of the time, as the panel's query stands before its button is
// pressed.
void replace_all(benchmark::State& state) {
  ReplaceArea area(big_text(), k_query);
  const std::size_t expected = k_lines / k_every;
  bool forth = true;
  std::size_t replaced = 0;
  for (auto _ : state) {
    area.run([&](ReplaceArea::State& s, Window& w, Context<ReplaceArea::State>& cx) {
      replaced = s.replace_all_search_matches(forth ? k_other : k_query, w, cx);
    });
    state.PauseTiming();
    if (replaced != expected)
      state.SkipWithError("replace-all replaced another number of matches");
    forth = !forth;
    area.run([&](ReplaceArea::State& s, Window&, Context<ReplaceArea::State>& cx) {
      s.history().clear();
      s.update_search_query(forth ? k_query : k_other, CaseFolding::Exact, cx);
    });
    state.ResumeTiming();
  }
}

// The matches of `word` in `text`.
std::vector<std::size_t> offsets_of(const std::string& text, std::string_view word) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
    out.push_back(at);
  return out;
}

// `text` rebuilt with each of `offsets` (matches of `size` bytes) replaced.
void rebuild(const std::string& text, const std::vector<std::size_t>& offsets, std::size_t size,
             std::string_view replacement, std::string& out) {
  out.clear();
  out.reserve(text.size() + offsets.size() * replacement.size());
  std::size_t at = 0;
  for (const std::size_t offset : offsets) {
    out.append(text, at, offset - at);
    out.append(replacement);
    at = offset + size;
  }
  out.append(text, at);
}

void replace_all_rebuild(benchmark::State& state) {
  std::string texts[2] = {big_text(), {}};
  rebuild(texts[0], offsets_of(texts[0], k_query), k_query.size(), k_other, texts[1]);
  const std::vector<std::size_t> offsets[2] = {offsets_of(texts[0], k_query), offsets_of(texts[1], k_other)};
  const std::string_view words[2] = {k_query, k_other};
  std::string out;
  std::size_t side = 0;
  for (auto _ : state) {
    rebuild(texts[side], offsets[side], words[side].size(), words[1 - side], out);
    benchmark::DoNotOptimize(out.data());
    side = 1 - side;
  }
  if (offsets[0].size() != k_lines / k_every)
    state.SkipWithError("the text holds another number of matches");
}

// The replacement holds the query, so the match that stays at the replaced
// place is current again and every pass replaces one match at the same
// place (the text grows by a byte a pass).
void replace_current(benchmark::State& state, std::size_t lines) {
  const std::string text = replace_text(lines);
  ReplaceArea area(text, k_query);
  area.run([&](ReplaceArea::State& s, Window&, Context<ReplaceArea::State>&) {
    s.search().matcher().set_current(s.search().matcher().matches()->size() / 2);
  });
  const std::string replacement = std::string(k_query) + "!";
  bool replaced = true;
  for (auto _ : state) {
    area.run([&](ReplaceArea::State& s, Window& w, Context<ReplaceArea::State>& cx) {
      replaced = replaced && s.replace_current_search_match(replacement, w, cx);
    });
  }
  if (!replaced || area.state().search().matcher().text().len() != area.state().text().len())
    state.SkipWithError("replace-current did not replace, or find did not follow");
}

void replace_current_rebuild(benchmark::State& state) {
  const std::string text = big_text();
  const std::vector<std::size_t> all = offsets_of(text, k_query);
  const std::vector<std::size_t> one = {all[all.size() / 2]};
  const std::string replacement = std::string(k_query) + "!";
  std::string out;
  for (auto _ : state) {
    rebuild(text, one, k_query.size(), replacement, out);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)big_text();
  benchmark::RegisterBenchmark("replace_all/ours", replace_all)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("replace_all/baseline", replace_all_rebuild)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("replace_current/ours", replace_current, k_lines)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("replace_current_tenth/ours", replace_current, k_lines / 10)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("replace_current/baseline", replace_current_rebuild)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per replacement")
      .ratio("replace-all of 10,000 matches in 100,000 lines, against rebuilding the string", "replace_all/ours",
             "replace_all/baseline")
      .ratio("replace-current in 100,000 lines, against rebuilding the string", "replace_current/ours",
             "replace_current/baseline")
      .ratio("replace-current in 100,000 lines, against the same in 10,000", "replace_current/ours",
             "replace_current_tenth/ours");
  return bench::run(reporter);
}
