// The undo history's cost on the two edits that stress it: 10,000
// characters typed one at a time at one caret (which coalesce into a few
// growing changes) and one 10 MB paste (whose text the history takes over
// instead of copying), against appending the same bytes to a string in the
// same run. The pasted text is copied once per pass on both sides, as it
// comes off the clipboard.
#include <cstddef>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel_base/input/base/undo_manager.h"

namespace {

using namespace fendrel_base::input;

constexpr std::size_t k_typed = 10'000;
constexpr std::size_t k_paste_bytes = 10 * 1024 * 1024;

enum class Work { Typing, Paste, Both };

char letter(std::size_t i) { return static_cast<char>('a' + i % 26); }

const std::string& clipboard() {
  static const std::string k_text = [] {
    std::string text(k_paste_bytes, ' ');
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = i % 80 == 79 ? '\n' : letter(i);
    return text;
  }();
  return k_text;
}

void history(benchmark::State& state, Work work) {
  const std::string& source = clipboard();
  for (auto _ : state) {
    UndoManager manager;
    std::size_t at = 0;
    if (work != Work::Paste)
      for (; at < k_typed; ++at)
        manager.record_transaction(Change({at, at}, {}, {at, at + 1}, std::string(1, letter(at))), EditKind::Typing);
    if (work != Work::Typing) {
      std::string pasted = source;
      const std::size_t size = pasted.size();
      manager.record_transaction(Change({at, at}, {}, {at, at + size}, std::move(pasted)), EditKind::Other);
    }
    benchmark::DoNotOptimize(manager.undo_stack().back().changes.back().new_text.data());
  }
}

void appends(benchmark::State& state, Work work) {
  const std::string& source = clipboard();
  for (auto _ : state) {
    std::string text;
    if (work != Work::Paste)
      for (std::size_t at = 0; at < k_typed; ++at)
        text += letter(at);
    if (work != Work::Typing)
      text += source;
    benchmark::DoNotOptimize(text.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, Work> cases[] = {
      {"typing_10k", Work::Typing}, {"paste_10mb", Work::Paste}, {"typing_and_paste", Work::Both}};
  for (const auto& [name, work] : cases) {
    benchmark::RegisterBenchmark((std::string(name) + "/history").c_str(),
                                 [work](benchmark::State& state) { history(state, work); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(name) + "/appends").c_str(),
                                 [work](benchmark::State& state) { appends(state, work); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds")
      .ratio("10,000 typed characters and a 10 MB paste in the history against string appends",
             "typing_and_paste/history", "typing_and_paste/appends")
      .ratio("10,000 typed characters alone", "typing_10k/history", "typing_10k/appends")
      .ratio("a 10 MB paste alone", "paste_10mb/history", "paste_10mb/appends");
  return bench::run(reporter);
}
