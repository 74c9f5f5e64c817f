// The display map on a generated 100,000-line text (lines of 0 to 200
// characters, every 5,000th of 2,000) wrapped at 600 px on the test text
// system: the first build; 1,000 one-character inserts at line 50,000 and
// 1,000 three-line pastes at random lines, each against a full re-wrap of
// the text per edit (what a map without incremental updates would do);
// 100,000 random conversions between lines and display rows with 1,000
// folds closed, against finding the same lines by walking the line items;
// and one keystroke in the middle of a single 1 MB line. The edits include
// the rope's own edit, which is a small part of each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/display_map/display_map.h"

namespace {

using namespace fendrel_base::input;
using fendrel::px;

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_edits = 1'000;
constexpr std::size_t k_conversions = 100'000;
constexpr std::size_t k_folds = 1'000;
constexpr float k_width = 600;

fendrel::testing::TestAppContext& context() {
  static fendrel::testing::TestAppContext context;
  return context;
}

fendrel::Font font() {
  return fendrel::Font{fendrel::SharedString("Test Mono"), fendrel::FontFeatures{}, fendrel::FontFallbacks{},
                       fendrel::FontWeight{400}, fendrel::FontStyle::Normal};
}

// Words of 1 to 9 letters separated by spaces, up to `len` bytes.
void append_words(std::string& out, std::size_t len, std::mt19937& random) {
  std::size_t written = 0;
  while (written < len) {
    const std::size_t word = std::min<std::size_t>(1 + random() % 9, len - written);
    out.append(word, static_cast<char>('a' + random() % 26));
    written += word;
    if (written < len) {
      out.push_back(' ');
      ++written;
    }
  }
}

const Rope& text() {
  static const Rope rope = [] {
    std::mt19937 random(34);
    std::string out;
    out.reserve(k_lines * 110);
    for (std::size_t i = 0; i < k_lines; ++i) {
      if (i % 4 == 1)
        out.append("    ");
      append_words(out, i % 5'000 == 17 ? 2'000 : random() % 201, random);
      out.push_back('\n');
    }
    return Rope(out);
  }();
  return rope;
}

DisplayMap build(const Rope& rope) {
  DisplayMap map(font(), px(k_width), px(16));
  context().with_app([&](fendrel::App& app) { map.on_text_changed(rope, {0, 0}, rope, app); });
  return map;
}

const DisplayMap& built() {
  static const DisplayMap map = build(text());
  return map;
}

void first_build(benchmark::State& state) {
  for (auto _ : state) {
    DisplayMap map = build(text());
    benchmark::DoNotOptimize(map.display_row_count());
  }
}

enum class Edit { Insert, Paste };

// Where each edit goes: the middle of line 50,000 for typing (the caret
// moving on by one each time), a random line start for pastes.
std::vector<std::size_t> edit_offsets(const Rope& rope, Edit edit, std::size_t count) {
  std::vector<std::size_t> offsets;
  std::mt19937 random(61);
  const std::size_t typing_at = rope.line_start(50'000) + 2;
  for (std::size_t i = 0; i < count; ++i)
    offsets.push_back(edit == Edit::Insert ? typing_at + i : rope.line_start(random() % k_lines));
  return offsets;
}

const char* inserted_text(Edit edit) { return edit == Edit::Insert ? "x" : "one\ntwo\nthree "; }

void edits(benchmark::State& state, Edit edit) {
  const std::string inserted = inserted_text(edit);
  const Rope inserted_rope(inserted);
  for (auto _ : state) {
    state.PauseTiming();
    Rope rope = text();
    DisplayMap map = built();
    const std::vector<std::size_t> offsets = edit_offsets(rope, edit, k_edits);
    state.ResumeTiming();
    context().with_app([&](fendrel::App& app) {
      for (const std::size_t at : offsets) {
        map.adjust_folds_for_edit(rope, {at, at}, inserted);
        rope.insert(at, inserted);
        map.on_text_changed(rope, {at, at}, inserted_rope, app);
      }
    });
    benchmark::DoNotOptimize(map.display_row_count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_edits));
}

// The same edits with every line wrapped again after each.
void edits_rewrapping_all(benchmark::State& state, Edit edit) {
  const std::string inserted = inserted_text(edit);
  Rope rope = text();
  TextWrapper wrapper;
  wrapper.set_font(font());
  wrapper.set_wrap_width(px(k_width));
  context().with_app([&](fendrel::App& app) { wrapper.rewrap_all(rope, app); });
  const std::vector<std::size_t> offsets = edit_offsets(rope, edit, 64);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::size_t at = offsets[next++ % offsets.size()];
    rope.insert(at, inserted);
    context().with_app([&](fendrel::App& app) { wrapper.update(rope, 0, rope.len(), rope.len(), app); });
    benchmark::DoNotOptimize(wrapper.line_tree().summary().wrap_rows);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// A map with 1,000 folds of six lines closed, spread over the text.
const DisplayMap& folded() {
  static const DisplayMap map = [] {
    DisplayMap out = built();
    std::vector<FoldRange> candidates;
    for (std::size_t i = 0; i < k_folds; ++i)
      candidates.push_back(FoldRange::make(i * (k_lines / k_folds) + 3, i * (k_lines / k_folds) + 9));
    out.fold_map().set_candidates(candidates);
    for (const FoldRange& candidate : candidates)
      out.fold_map().set_folded(candidate.start_line, true);
    out.refresh_folds();
    return out;
  }();
  return map;
}

void conversions(benchmark::State& state) {
  const DisplayMap& map = folded();
  std::mt19937 random(7);
  std::vector<std::size_t> places(k_conversions);
  for (std::size_t& place : places)
    place = random() % map.display_row_count();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      switch (i % 3) {
        case 0:
          sum += map.display_row_to_buffer_line(places[i]);
          break;
        case 1:
          sum += map.buffer_line_to_display_row(places[i]);
          break;
        default:
          sum += map.buffer_pos_to_display_pos(places[i], 40).row;
          break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * places.size()));
}

// Display row to buffer line by walking the line items and the hidden runs
// from the top, as a map without a tree would.
void conversions_by_walking(benchmark::State& state) {
  const DisplayMap& map = folded();
  std::mt19937 random(7);
  std::vector<std::size_t> places(100);
  for (std::size_t& place : places)
    place = random() % map.display_row_count();
  const FoldMap& folds = map.fold_map();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (const std::size_t place : places) {
      std::size_t shown = 0;
      std::size_t wrap_row = 0;
      std::size_t line = 0;
      for (const LineItem& item : map.wrapper().line_tree()) {
        std::size_t visible = 0;
        for (std::size_t k = 0; k < item.wrap_ranges.size(); ++k)
          visible += folds.is_wrap_row_visible(wrap_row + k) ? 1 : 0;
        wrap_row += item.wrap_ranges.size();
        if (shown + visible > place)
          break;
        shown += visible;
        ++line;
      }
      sum += line;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * places.size()));
}

void keystroke_in_a_long_line(benchmark::State& state) {
  std::mt19937 random(1);
  std::string line;
  append_words(line, 1 << 20, random);
  Rope rope(line);
  DisplayMap map = build(rope);
  std::size_t at = rope.len() / 2;
  const Rope inserted("x");
  for (auto _ : state) {
    context().with_app([&](fendrel::App& app) {
      rope.insert(at, "x");
      map.on_text_changed(rope, {at, at}, inserted, app);
    });
    ++at;
    benchmark::DoNotOptimize(map.display_row_count());
  }
  state.counters["wrap rows"] = static_cast<double>(map.display_row_count());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("first_build", first_build)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("typing/ours", [](benchmark::State& state) { edits(state, Edit::Insert); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("typing/baseline",
                               [](benchmark::State& state) { edits_rewrapping_all(state, Edit::Insert); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("paste/ours", [](benchmark::State& state) { edits(state, Edit::Paste); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("paste/baseline",
                               [](benchmark::State& state) { edits_rewrapping_all(state, Edit::Paste); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("conversions/ours", conversions)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("conversions/baseline", conversions_by_walking)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("keystroke_in_1mb_line", keystroke_in_a_long_line)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per pass")
      .times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per edit or conversion")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
