// A keystroke in a 2,000-line composer text holding 1,000 chips: the token
// store follows the edit, the width cache takes the visible chips' widths
// and rebuilds the inline metrics, the display map re-wraps the edited line
// around them, and the 40 visible lines are laid out with their chips; the
// baseline in the same run lays out the same 40 lines without tokens through
// the plain line builder. Then the inline-token store under edits of a
// composer text with 10,000 tokens:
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
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel_base/input/base/inline_token.h"
#include "fendrel_base/input/base/inline_token_layout.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/display_map/display_map.h"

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

// ---------------------------------------------------------------------------
// A keystroke with chips on screen

constexpr std::size_t k_composer_lines = 2'000;
constexpr std::size_t k_visible = 40;
constexpr std::size_t k_first_visible = 1'000;

fendrel::Font composer_font() {
  return fendrel::Font{fendrel::SharedString("Test Sans"), {}, {}, fendrel::FontWeight{400}, fendrel::FontStyle::Normal};
}

// Every other line mentions a file: "see @src/file_N.cpp for the details of
// the change", the others are plain prose; the chips are the mentions.
struct Composer {
  std::string text;
  std::vector<InlineTokenSpan> spans;
};

const Composer& composer() {
  static const Composer composer = [] {
    Composer out;
    for (std::size_t i = 0; i < k_composer_lines; ++i) {
      if (i % 2 == 0) {
        out.text += "see ";
        const std::string mention = "@src/file_" + std::to_string(i) + ".cpp";
        out.spans.push_back({InlineToken("file:" + mention.substr(1), mention),
                             {out.text.size(), out.text.size() + mention.size()}});
        out.text += mention + " for the details of the change\n";
      } else {
        out.text += "and the plain words of a paragraph that goes on for a while\n";
      }
    }
    return out;
  }();
  return composer;
}

struct ChipPass {
  fendrel::testing::TestAppContext app;
  std::shared_ptr<fendrel::TextSystem> text_system =
      fendrel::TextSystem::create(std::make_shared<fendrel::testing::TestTextSystem>());
  fendrel::WindowTextSystem window{text_system};
  Rope text{composer().text};
  InlineTokenStore store{composer().spans};
  TokenLayoutCache cache;
  DisplayMap map{composer_font(), fendrel::px(600), fendrel::px(16)};
  std::vector<fendrel::TextRun> runs;
  std::uint64_t revision = 0;

  ChipPass() {
    app.with_app([&](fendrel::App& a) { map.on_text_changed(text, {0, 0}, text, a); });
    measure();
  }

  TokenLayoutKey key() const { return {composer_font(), fendrel::px(16), fendrel::px(580), fendrel::px(20), false}; }

  // The visible chips measured (a chip is its label at 8 px a character),
  // the cache brought up to date and its metrics handed to the map.
  void measure() {
    const std::size_t from = text.line_start(k_first_visible);
    const std::size_t to = text.line_start(k_first_visible + k_visible);
    // Off-screen chips are measured only when the cache is not current and
    // they have no width under this key.
    const bool current = cache.is_current(key(), revision, store);
    const bool same_key = cache.key() && *cache.key() == key();
    std::vector<std::pair<InlineToken, fendrel::Pixels>> measured;
    for (const InlineTokenSpan& span : store.spans()) {
      const bool visible = span.range.end >= from && span.range.start <= to;
      if (visible || (!current && (!same_key || !cache.widths().contains(span.token))))
        measured.emplace_back(span.token, chip_width(fendrel::px(8.0f * static_cast<float>(span.token.label().size())),
                                                     fendrel::px(580)));
    }
    cache.update(key(), revision, measured, store, nullptr);
    app.with_app([&](fendrel::App& a) { map.set_inline_metrics(cache.metrics(), a); });
  }

  std::vector<LineLayout> lay_out() {
    const std::size_t base = text.line_start(k_first_visible);
    runs.assign(1, fendrel::TextRun{text.len() - base, composer_font(), fendrel::Hsla::black(), std::nullopt,
                                    std::nullopt, std::nullopt});
    const TokenLineSource source{text, store.spans(), cache.widths(), fendrel::px(16), runs, window,
                                 &map.wrapper()};
    return layout_token_lines(source, k_first_visible, k_visible);
  }

  // One character typed in the middle of the first visible line.
  void keystroke(std::size_t at) {
    text.insert(at, "x");
    benchmark::DoNotOptimize(store.replace({at, at}, 1, {}));
    ++revision;
    app.with_app([&](fendrel::App& a) { map.on_text_changed(text, {at, at}, Rope("x"), a); });
    measure();
  }
};

void keystroke_with_chips(benchmark::State& state) {
  ChipPass pass;
  std::size_t at = pass.text.line_start(k_first_visible) + 2;
  for (auto _ : state) {
    pass.keystroke(at++);
    benchmark::DoNotOptimize(pass.lay_out().size());
  }
}

// The same visible lines as plain rows of shaped text, no chips, no cache.
void keystroke_plain_lines(benchmark::State& state) {
  ChipPass pass;
  for (auto _ : state) {
    std::vector<LineLayout> layouts;
    layouts.reserve(k_visible);
    for (std::size_t line = k_first_visible; line < k_first_visible + k_visible; ++line) {
      const std::size_t start = pass.text.line_start(line);
      const std::string line_text = pass.text.text_in(start, line_end_offset(pass.text, line));
      std::vector<fendrel::ShapedLine> rows;
      const auto found = pass.map.wrapper().line_tree().seek<BufferRows>(BufferRows{line}, fendrel::Bias::Right);
      for (std::size_t k = 0; k < found.item->wrap_ranges.size(); ++k) {
        const fendrel::ByteRange row = found.item->wrap_ranges[k];
        const fendrel::TextRun run{row.end - row.start, composer_font(), fendrel::Hsla::black(), std::nullopt,
                                   std::nullopt, std::nullopt};
        rows.push_back(pass.window.shape_line(
            fendrel::SharedString(std::string_view(line_text).substr(row.start, row.end - row.start)),
            fendrel::px(16), std::span(&run, 1), std::nullopt));
      }
      layouts.push_back(LineLayout{}.with_lines(std::move(rows)));
    }
    benchmark::DoNotOptimize(layouts.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("keystroke_40_lines_1000_chips/ours", keystroke_with_chips)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("keystroke_40_lines_1000_chips/baseline", keystroke_plain_lines)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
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
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per keystroke")
      .ratio("a keystroke with 1,000 chips, 40 lines laid out with theirs, against the 40 lines without tokens",
             "keystroke_40_lines_1000_chips/ours", "keystroke_40_lines_1000_chips/baseline")
      .times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per edit")
      .ratio("replace over 10,000 spans, a character typed near the middle, against rebuilding the list",
             "replace_10k_spans_typing/ours", "replace_10k_spans_typing/baseline")
      .ratio("replace over 10,000 spans, a token placed near the middle and put back, against rebuilding the list",
             "replace_10k_spans_token/ours", "replace_10k_spans_token/baseline")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
