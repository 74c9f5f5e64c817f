// How far a word motion reads: Ctrl-Right at offset 0 of a 32 MB one-line
// text of words, against the same motion in a 1 KB one (the two should cost
// about the same), and against the motion that copies the rest of the text
// into one string and segments that (what the motion would cost if it read
// the text up to its end).
#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "bench_ratio.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/selection.h"

namespace {

using fendrel_base::input::Rope;

constexpr std::size_t k_large = 32u << 20;
constexpr std::size_t k_small = 1u << 10;

// One line of words and single spaces, `size` bytes long.
std::string words(std::size_t size) {
  const char* vocabulary[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
  std::string out;
  out.reserve(size + 16);
  for (std::size_t i = 0; out.size() < size; ++i) {
    out.append(vocabulary[i % std::size(vocabulary)]);
    out.push_back(' ');
  }
  out.resize(size);
  return out;
}

const Rope& large_text() {
  static const Rope rope(words(k_large));
  return rope;
}

const Rope& small_text() {
  static const Rope rope(words(k_small));
  return rope;
}

void next_word(benchmark::State& state, const Rope& text) {
  for (auto _ : state)
    benchmark::DoNotOptimize(fendrel_base::input::next_end_of_word_at(text, nullptr, false, 0));
  if (fendrel_base::input::next_end_of_word_at(text, nullptr, false, 0) != 5)
    state.SkipWithError("the first word ends after \"lorem\"");
}

void word_large(benchmark::State& state) { next_word(state, large_text()); }
void word_small(benchmark::State& state) { next_word(state, small_text()); }

// The rest of the text copied out and segmented from its start.
void word_large_copied(benchmark::State& state) {
  const Rope& text = large_text();
  for (auto _ : state) {
    const std::string rest = text.text_in(0, text.len());
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, rest.data(), static_cast<std::int64_t>(rest.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
    ubrk_setUText(breaks, ut, &status);
    benchmark::DoNotOptimize(ubrk_next(breaks));
    ubrk_close(breaks);
    utext_close(ut);
    if (U_FAILURE(status))
      state.SkipWithError("ICU could not segment the text");
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)large_text();
  (void)small_text();
  benchmark::RegisterBenchmark("word/32mb/ours", word_large)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("word/32mb/baseline", word_small)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("word/32mb/copied", word_large_copied)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per motion")
      .ratio("Ctrl-Right at 0 of a 32 MB line, against the same in a 1 KB line", "word/32mb/ours",
             "word/32mb/baseline")
      .ratio("the same motion copying the rest of the 32 MB line, against ours", "word/32mb/copied",
             "word/32mb/ours");
  return bench::run(reporter);
}
