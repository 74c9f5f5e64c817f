// How fast text enters a text area holding a generated 100,000-line text,
// in a window of the test platform, each case against a baseline of the
// same run:
// - one committed character through the input-method entry point, against
//   the same insert through the bare multi-range pipeline;
// - one composition step (the marked text replaced), against the same
//   replacement through the bare pipeline;
// - a 10 MB paste dealt out to three cursors as three pieces, against a
//   copy of the pasted bytes.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_input.h"
#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/clipboard.h"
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
constexpr std::size_t k_paste_bytes = 10u << 20;

const std::string& text() {
  static const std::string text = bench::generated_code_lines(k_lines);
  return text;
}

// 10 MB of code lines with line feeds only at its two thirds: three pieces.
const std::string& pasted() {
  static const std::string pasted = [] {
    std::string out;
    for (std::size_t i = 0; out.size() < k_paste_bytes; ++i) {
      out.append("let pasted_");
      out.append(std::to_string(i));
      out.append(" = compute(value); ");
    }
    out.resize(k_paste_bytes);
    out[k_paste_bytes / 3] = '\n';
    out[2 * k_paste_bytes / 3] = '\n';
    return out;
  }();
  return pasted;
}

// A text area holding the text, with cursors put where a case wants them.
class Area : public bench::BenchInput<TextareaMode> {
 public:
  Area() : BenchInput(text()) {}

  // Carets at the start of lines spread over the text.
  void carets(std::size_t count) {
    std::vector<CursorSelection> list;
    for (std::size_t i = 0; i < count; ++i) {
      CursorSelection caret;
      caret.start = caret.end = state().text().line_start((i + 1) * k_lines / (count + 1));
      caret.id = i;
      list.push_back(caret);
    }
    run([&](State& s, Window&, Context<State>&) { s.set_selections(Selections(list)); });
  }
};

// ---------------------------------------------------------------------------
// A committed character

void typing_entry(benchmark::State& state) {
  Area area;
  area.carets(1);
  for (auto _ : state)
    area.run([](Area::State& s, Window& w, Context<Area::State>& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); });
}

void typing_pipeline(benchmark::State& state) {
  Area area;
  area.carets(1);
  for (auto _ : state) {
    area.run([](Area::State& s, Window& w, Context<Area::State>& cx) {
      const std::size_t at = s.selections().primary().end;
      s.replace_text_in_ranges({{{at, at}, "x"}}, w, cx);
    });
  }
}

// ---------------------------------------------------------------------------
// A composition step

void compose_entry(benchmark::State& state) {
  Area area;
  area.carets(1);
  const char* texts[] = {"k", "ka"};
  std::size_t i = 0;
  for (auto _ : state) {
    area.run([&](Area::State& s, Window& w, Context<Area::State>& cx) {
      s.replace_and_mark_text_in_range(std::nullopt, texts[i++ % 2], std::nullopt, w, cx);
    });
  }
}

void compose_pipeline(benchmark::State& state) {
  Area area;
  area.carets(1);
  const std::size_t at = area.state().selections().primary().end;
  const char* texts[] = {"k", "ka"};
  std::size_t length = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    area.run([&](Area::State& s, Window& w, Context<Area::State>& cx) {
      const std::string_view next = texts[i++ % 2];
      s.replace_text_in_ranges({{{at, at + length}, next}}, w, cx);
      length = next.size();
    });
  }
}

// ---------------------------------------------------------------------------
// A 10 MB paste at three cursors

void paste_entry(benchmark::State& state) {
  Area area;
  const fendrel::ClipboardItem item = fendrel::ClipboardItem::new_string(pasted());
  for (auto _ : state) {
    state.PauseTiming();
    area.carets(3);
    state.ResumeTiming();
    area.run([&](Area::State& s, Window& w, Context<Area::State>& cx) { s.insert_clipboard(item, w, cx); });
    state.PauseTiming();
    area.run([](Area::State& s, Window& w, Context<Area::State>& cx) { s.replay_history(true, w, cx); });
    state.ResumeTiming();
  }
  if (area.state().text().len() != text().size())
    state.SkipWithError("the undo left the paste behind");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_paste_bytes));
}

void paste_copy(benchmark::State& state) {
  std::string buffer(k_paste_bytes, '\0');
  for (auto _ : state) {
    std::memcpy(buffer.data(), pasted().data(), k_paste_bytes);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_paste_bytes));
}

}  // namespace

int main(int argc, char** argv) {
  (void)pasted();
  benchmark::RegisterBenchmark("typing/ours", typing_entry)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("typing/baseline", typing_pipeline)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("composing/ours", compose_entry)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("composing/baseline", compose_pipeline)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("paste_10mb_three_cursors/ours", paste_entry)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("paste_10mb_three_cursors/baseline", paste_copy)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per step")
      .ratio("one character through the input-method entry point, against the bare pipeline", "typing/ours",
             "typing/baseline")
      .ratio("one composition step, against the same replacement through the bare pipeline", "composing/ours",
             "composing/baseline")
      .ratio("a 10 MB paste at three cursors, against a copy of the pasted bytes", "paste_10mb_three_cursors/ours",
             "paste_10mb_three_cursors/baseline");
  return bench::run(reporter);
}
