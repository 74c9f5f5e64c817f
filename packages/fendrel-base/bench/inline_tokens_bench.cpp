// The inline-token store under edits of a composer text with 10,000 tokens:
// a character typed and deleted again between two tokens near the middle,
// and a token placed over a token there and the old one put back, as an
// undo does. The baseline in the same run rebuilds the span list from
// scratch for each edit, copying every span with its range moved or not,
// which is what a store without its ordered lookups would do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel_base/input/base/inline_token.h"

namespace {

using namespace fendrel_base::input;

constexpr std::size_t k_spans = 10'000;
// Bytes of plain text between two tokens.
constexpr std::size_t k_gap = 5;

// Tokens "@src/file_N.cpp" with k_gap bytes of text before each; distinct
// tokens, so no two share a text.
const std::vector<InlineTokenSpan>& spans() {
  static const std::vector<InlineTokenSpan> spans = [] {
    std::vector<InlineTokenSpan> out;
    out.reserve(k_spans);
    std::size_t at = 0;
    for (std::size_t i = 0; i < k_spans; ++i) {
      const std::string path = "src/file_" + std::to_string(i) + ".cpp";
      const std::string text = "@" + path;
      at += k_gap;
      out.push_back({InlineToken("file:" + path, text), {at, at + text.size()}});
      at += text.size();
    }
    return out;
  }();
  return spans;
}

// The gap before the middle token, where the typing happens.
std::size_t middle_gap() { return spans()[k_spans / 2].range.start - 1; }

// The naive edit: a new list of every span, kept, moved or left out.
std::vector<InlineTokenSpan> rebuilt(const std::vector<InlineTokenSpan>& old, ByteRange edited,
                                     std::size_t new_length, std::span<const InlineTokenSpan> inserted) {
  const std::size_t old_length = edited.end < edited.start ? 0 : edited.end - edited.start;
  std::vector<InlineTokenSpan> out;
  out.reserve(old.size() + inserted.size());
  bool placed = false;
  for (const InlineTokenSpan& span : old) {
    if (span.range.start >= edited.end) {
      if (!placed) {
        for (const InlineTokenSpan& add : inserted)
          out.push_back({add.token, {edited.start + add.range.start, edited.start + add.range.end}});
        placed = true;
      }
      const std::size_t start = span.range.start + new_length - old_length;
      out.push_back({span.token, {start, start + (span.range.end - span.range.start)}});
    } else if (span.range.end <= edited.start) {
      out.push_back(span);
    }
  }
  if (!placed)
    for (const InlineTokenSpan& add : inserted)
      out.push_back({add.token, {edited.start + add.range.start, edited.start + add.range.end}});
  return out;
}

void typing_store(benchmark::State& state) {
  InlineTokenStore store(spans());
  const std::size_t at = middle_gap();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.replace({at, at}, 1, {}));
    benchmark::DoNotOptimize(store.replace({at, at + 1}, 0, {}));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

void typing_rebuild(benchmark::State& state) {
  std::vector<InlineTokenSpan> list = spans();
  const std::size_t at = middle_gap();
  for (auto _ : state) {
    list = rebuilt(list, {at, at}, 1, {});
    list = rebuilt(list, {at, at + 1}, 0, {});
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

// The middle token replaced by a shorter one, then put back from the
// delta's `removed` as an undo would.
void token_store(benchmark::State& state) {
  InlineTokenStore store(spans());
  const ByteRange old_range = spans()[k_spans / 2].range;
  const InlineTokenSpan placed{InlineToken("file:src/x", "@src/x"), {0, 6}};
  for (auto _ : state) {
    const std::unique_ptr<TokenDelta> delta = store.replace(old_range, 6, std::span(&placed, 1));
    benchmark::DoNotOptimize(
        store.replace({old_range.start, old_range.start + 6}, old_range.end - old_range.start, delta->removed));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

void token_rebuild(benchmark::State& state) {
  std::vector<InlineTokenSpan> list = spans();
  const InlineTokenSpan old_span = spans()[k_spans / 2];
  const InlineTokenSpan old_relative{old_span.token, {0, old_span.range.end - old_span.range.start}};
  const InlineTokenSpan placed{InlineToken("file:src/x", "@src/x"), {0, 6}};
  for (auto _ : state) {
    list = rebuilt(list, old_span.range, 6, std::span(&placed, 1));
    list = rebuilt(list, {old_span.range.start, old_span.range.start + 6}, old_relative.range.end,
                   std::span(&old_relative, 1));
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("replace_10k_spans_typing/ours", typing_store)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("replace_10k_spans_typing/baseline", typing_rebuild)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("replace_10k_spans_token/ours", token_store)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("replace_10k_spans_token/baseline", token_rebuild)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per edit")
      .ratio("replace over 10,000 spans, a character typed near the middle, against rebuilding the list",
             "replace_10k_spans_typing/ours", "replace_10k_spans_typing/baseline")
      .ratio("replace over 10,000 spans, a token placed near the middle and put back, against rebuilding the list",
             "replace_10k_spans_token/ours", "replace_10k_spans_token/baseline")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
