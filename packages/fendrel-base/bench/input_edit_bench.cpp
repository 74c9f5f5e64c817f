// The input state's edit pipeline on a code editor holding a generated
// 100,000-line text, with no highlighter, in a window of the test platform:
// - one character typed at 100 carets spread over the text, through the
//   input-method entry point (cursors, history, folds, wrapping and events
//   all kept in step), against the same 100 inserts into a bare rope;
// - a 10 MB paste at the middle of the text, its undo and its redo, against
//   copying the 10 MB once and inserting them into a bare rope.
// A last case runs the paste, the undo and the redo once each and reports,
// as counters, what the heap held after each step and its peak during it
// (every allocation of the program is counted), the bytes of text the
// history keeps, and the process's peak resident size.
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/state.h"

// ---------------------------------------------------------------------------
// Counted allocations: the bytes live now and the most live since the last
// reset, as the allocator sizes them.

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void* counted(void* block) {
  if (!block)
    throw std::bad_alloc();
  const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
  const std::int64_t now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return block;
}

void uncounted(void* block) {
  if (!block)
    return;
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](std::size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  return counted(std::aligned_alloc(a, (size + a - 1) / a * a));
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { uncounted(block); }
void operator delete[](void* block) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { uncounted(block); }

namespace {

using namespace fendrel_base::input;
using fendrel::App;
using fendrel::Context;
using fendrel::Window;

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_carets = 100;
constexpr std::size_t k_paste_bytes = 10u << 20;
constexpr double k_mb = 1 << 20;

// Lines of code of 40 to 60 bytes.
std::string code_lines(std::size_t bytes_at_least, std::size_t first) {
  std::string out;
  out.reserve(bytes_at_least + 64);
  for (std::size_t i = first; out.size() < bytes_at_least; ++i) {
    out.append("    let value_");
    out.append(std::to_string(i));
    out.append(" = compute(value, \"name\"); // note\n");
  }
  return out;
}

const std::string& text() {
  static const std::string text = bench::generated_code_lines(k_lines);
  return text;
}

const std::string& pasted() {
  static const std::string pasted = code_lines(k_paste_bytes, 7'000'000).substr(0, k_paste_bytes);
  return pasted;
}

// Carets four bytes into every 1,000th line, in ascending order.
std::vector<std::size_t> caret_offsets(const Rope& rope) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < k_carets; ++i)
    offsets.push_back(rope.line_start(i * (k_lines / k_carets) + 500) + 4);
  return offsets;
}

// A code editor holding the text, with an empty history.
class Editor : public bench::BenchInput<EditorMode> {
 public:
  Editor() : BenchInput(text()) {}

  void replace(std::vector<Replacement> edits) {
    run([&](State& s, Window& w, Context<State>& cx) { s.replace_text_in_ranges(std::move(edits), w, cx); });
  }
  void type(std::string_view typed) {
    run([&](State& s, Window& w, Context<State>& cx) { s.replace_text_in_range(std::nullopt, typed, w, cx); });
  }
  void undo() {
    run([](State& s, Window& w, Context<State>& cx) { s.replay_history(true, w, cx); });
  }
  void redo() {
    run([](State& s, Window& w, Context<State>& cx) { s.replay_history(false, w, cx); });
  }
  void carets(const std::vector<std::size_t>& offsets) {
    std::vector<CursorSelection> list;
    for (const std::size_t at : offsets) {
      CursorSelection caret;
      caret.start = caret.end = at;
      caret.id = list.size();
      list.push_back(caret);
    }
    run([&](State& s, Window&, Context<State>&) { s.set_selections(Selections(list)); });
  }

  // Where the paste goes: the start of the middle line.
  std::size_t middle() { return state().text().line_start(k_lines / 2); }
  void paste() { replace({{{middle(), middle()}, pasted()}}); }
};

// ---------------------------------------------------------------------------
// Typing at 100 carets

void typing_pipeline(benchmark::State& state) {
  Editor editor;
  editor.carets(caret_offsets(editor.state().text()));
  for (auto _ : state)
    editor.type("x");
  if (editor.state().selections().size() != k_carets)
    state.SkipWithError("the carets did not stay apart");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_carets));
}

// The same inserts, from the last caret to the first, with each caret moved
// on past the characters typed before it, as the pipeline's carets are.
void typing_rope(benchmark::State& state) {
  Rope rope(text());
  std::vector<std::size_t> carets = caret_offsets(rope);
  for (auto _ : state) {
    for (std::size_t i = k_carets; i-- > 0;)
      rope.insert(carets[i], "x");
    for (std::size_t i = 0; i < k_carets; ++i)
      carets[i] += i + 1;
    benchmark::DoNotOptimize(rope.len());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_carets));
}

// ---------------------------------------------------------------------------
// A 10 MB paste, its undo and its redo

void paste_pipeline(benchmark::State& state) {
  Editor editor;
  for (auto _ : state) {
    editor.paste();
    state.PauseTiming();
    editor.undo();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_paste_bytes));
}

void undo_pipeline(benchmark::State& state) {
  Editor editor;
  for (auto _ : state) {
    state.PauseTiming();
    editor.paste();
    state.ResumeTiming();
    editor.undo();
  }
  if (editor.state().text().len() != text().size())
    state.SkipWithError("the undo left the paste behind");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_paste_bytes));
}

void redo_pipeline(benchmark::State& state) {
  Editor editor;
  editor.paste();
  editor.undo();
  for (auto _ : state) {
    editor.redo();
    state.PauseTiming();
    editor.undo();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_paste_bytes));
}

// The clipboard's bytes copied once and put into a bare rope.
void paste_rope(benchmark::State& state) {
  Rope rope(text());
  const std::size_t at = rope.line_start(k_lines / 2);
  std::string buffer(k_paste_bytes, '\0');
  for (auto _ : state) {
    std::memcpy(buffer.data(), pasted().data(), k_paste_bytes);
    benchmark::DoNotOptimize(buffer.data());
    rope.insert(at, buffer);
    state.PauseTiming();
    rope.remove(at, at + k_paste_bytes);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k_paste_bytes));
}

// ---------------------------------------------------------------------------
// Memory of one paste, undo and redo

std::size_t history_text_bytes(const UndoManager& history) {
  std::size_t bytes = 0;
  auto add = [&](const auto& steps) {
    for (const auto& step : steps)
      for (const Change& change : step.changes)
        bytes += change.old_text.capacity() + change.new_text.capacity();
  };
  add(history.undo_stack());
  add(history.redo_stack());
  return bytes;
}

double max_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024 / k_mb;
}

void paste_memory(benchmark::State& state) {
  for (auto _ : state) {
    Editor editor;
    (void)pasted();
    const double rss_before = max_rss_mb();
    const std::int64_t start = g_live.load();
    struct Step {
      const char* name;
      void (Editor::*run)();
    };
    const Step steps[] = {{"paste", &Editor::paste}, {"undo", &Editor::undo}, {"redo", &Editor::redo}};
    for (const Step& step : steps) {
      g_peak.store(g_live.load());
      (editor.*step.run)();
      const std::string name = step.name;
      state.counters[name + " peak MB"] = static_cast<double>(g_peak.load() - start) / k_mb;
      state.counters[name + " kept MB"] = static_cast<double>(g_live.load() - start) / k_mb;
      state.counters[name + " history MB"] = static_cast<double>(history_text_bytes(editor.state().history())) / k_mb;
    }
    state.counters["maxrss before MB"] = rss_before;
    state.counters["maxrss after MB"] = max_rss_mb();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First, so that the resident peak it reports is its own.
  benchmark::RegisterBenchmark("paste_10mb_memory", paste_memory)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("typing_100_carets/ours", typing_pipeline)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("typing_100_carets/baseline", typing_rope)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("paste_10mb/ours", paste_pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("paste_10mb/baseline", paste_rope)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("paste_10mb_undo", undo_pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("paste_10mb_redo", redo_pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per keystroke")
      .ratio("one character typed at 100 carets through the pipeline, against the bare rope inserts",
             "typing_100_carets/ours", "typing_100_carets/baseline")
      .times(benchmark::kMillisecond, bench::Per::Iteration, "ms per step", "paste_10mb/ours")
      .ratio("a 10 MB paste through the pipeline, against a copy of it and one rope insert", "paste_10mb/ours",
             "paste_10mb/baseline")
      .ratio("its undo, against the paste", "paste_10mb_undo", "paste_10mb/ours")
      .ratio("its redo, against the paste", "paste_10mb_redo", "paste_10mb/ours")
      .counter("heap peak during the paste (MB)", "paste_10mb_memory", "paste peak MB")
      .counter("heap kept after the paste (MB)", "paste_10mb_memory", "paste kept MB")
      .counter("text in the history after the paste (MB)", "paste_10mb_memory", "paste history MB")
      .counter("heap peak during the undo (MB)", "paste_10mb_memory", "undo peak MB")
      .counter("heap kept after the undo (MB)", "paste_10mb_memory", "undo kept MB")
      .counter("text in the history after the undo (MB)", "paste_10mb_memory", "undo history MB")
      .counter("heap peak during the redo (MB)", "paste_10mb_memory", "redo peak MB")
      .counter("heap kept after the redo (MB)", "paste_10mb_memory", "redo kept MB")
      .counter("text in the history after the redo (MB)", "paste_10mb_memory", "redo history MB")
      .counter("peak resident size before the three steps (MB)", "paste_10mb_memory", "maxrss before MB")
      .counter("peak resident size after them (MB)", "paste_10mb_memory", "maxrss after MB")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
