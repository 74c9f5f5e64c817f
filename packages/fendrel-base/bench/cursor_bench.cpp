// How far a word motion reads: Ctrl-Right at offset 0 of a 32 MB one-line
// text of words, against the same motion in a 1 KB one (the two should cost
// about the same), and against the motion that copies the rest of the text
// into one string and segments that (what the motion would cost if it read
// the text up to its end).
// And vertical motion: Down and Up with 100 cursors in a 100,000-line text
// area over a hand-built last frame, against the same 100 target lookups
// alone (what the move adds around them: merging, scrolling, redrawing).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "bench_ratio.h"
#include "generated_code.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/selection.h"
#include "fendrel_base/input/base/state.h"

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

// ---------------------------------------------------------------------------
// Vertical motion

constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_cursors = 100;

// A text area in a test window holding the generated lines, with 100
// carets spread over them and a last frame that laid out each caret's line
// and the lines above and below it.
class VerticalArea {
 public:
  using State = fendrel_base::input::InputBaseState<fendrel_base::input::TextareaMode>;
  using Cx = fendrel::Context<State>;

  VerticalArea() {
    m_window = fendrel::testing::open_view<fendrel::testing::Blank>(
        m_cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
    fendrel::testing::in_window(m_cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      m_input = app.new_entity<State>([&](Cx& cx) { return State::make(window, cx); });
    });
    run([](State& s, fendrel::Window& w, Cx& cx) {
      s.replace_text_in_ranges({{{0, 0}, bench::generated_code_lines(k_lines)}}, w, cx);
      s.history().clear();
    });
    run([this](State& s, fendrel::Window&, Cx& cx) { paint(s, cx); });
    // One Down and Up, so that every caret carries its preferred column as
    // it does in a run of vertical moves.
    run([](State& s, fendrel::Window& w, Cx& cx) {
      s.move_vertical(1, true, w, cx);
      s.move_vertical(-1, true, w, cx);
    });
    m_cx.run_until_parked();
  }

  template <class F>
  void run(F&& f) {
    fendrel::testing::in_window(m_cx, m_window, [&](fendrel::Window& window, fendrel::App& app) {
      app.update_entity(*m_input, [&](State& state, Cx& cx) { f(state, window, cx); });
    });
  }

 private:
  void paint(State& s, Cx& cx) {
    using fendrel::px;
    std::vector<fendrel_base::input::CursorSelection> carets;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < k_cursors; ++i) {
      const std::size_t row = (i + 1) * k_lines / (k_cursors + 1);
      fendrel_base::input::CursorSelection caret;
      caret.start = caret.end = s.text().line_start(row) + 20;
      caret.id = i;
      carets.push_back(caret);
      for (std::size_t r = row - 1; r <= row + 1; ++r)
        rows.push_back(r);
    }
    auto lines = std::make_shared<std::vector<fendrel_base::input::LineLayout>>();
    fendrel_base::input::LastLayout last;
    for (std::size_t row : rows) {
      const std::size_t start = s.text().line_start(row);
      const std::string text = s.text().text_in(start, fendrel_base::input::line_end_offset(s.text(), row));
      const fendrel::TextRun run{text.size(), fendrel::Font{fendrel::SharedString("Test Sans"), {}, {}, {}, {}},
                                 fendrel::Hsla::black(), std::nullopt, std::nullopt, std::nullopt};
      std::vector<fendrel::ShapedLine> shaped;
      shaped.push_back(m_shaper.shape_line(fendrel::SharedString(text), px(16), std::span(&run, 1), std::nullopt));
      lines->push_back(fendrel_base::input::LineLayout{}.with_lines(std::move(shaped)));
      last.line_starts.push_back(start);
      last.visible_rows.push_back(row);
    }
    last.line_height = px(20);
    last.space_width = px(10);
    last.alignment_width = px(800);
    last.lines = std::move(lines);
    const fendrel::Bounds<fendrel::Pixels> bounds{{px(0), px(0)}, {px(800), px(600)}};
    s.set_last_layout(std::move(last), bounds);
    s.set_input_bounds(bounds, cx);
    s.set_selections(fendrel_base::input::Selections(std::move(carets)));
  }

  fendrel::testing::TestAppContext m_cx;
  fendrel::AnyWindowHandle m_window;
  std::optional<fendrel::Entity<State>> m_input;
  std::shared_ptr<fendrel::TextSystem> m_text_system =
      fendrel::TextSystem::create(std::make_shared<fendrel::testing::TestTextSystem>());
  fendrel::WindowTextSystem m_shaper{m_text_system};
};

// Down, then Up: the carets stay on their laid-out lines.
void vertical_moves(benchmark::State& state) {
  VerticalArea area;
  std::int64_t rows = 1;
  for (auto _ : state) {
    area.run([&](VerticalArea::State& s, fendrel::Window& w, VerticalArea::Cx& cx) {
      s.move_vertical(rows, true, w, cx);
    });
    rows = -rows;
  }
  area.run([&](VerticalArea::State& s, fendrel::Window&, VerticalArea::Cx&) {
    if (s.selections().size() != k_cursors)
      state.SkipWithError("the carets stay apart");
  });
}

void vertical_targets(benchmark::State& state) {
  VerticalArea area;
  std::int64_t rows = 1;
  for (auto _ : state) {
    area.run([&](VerticalArea::State& s, fendrel::Window&, VerticalArea::Cx&) {
      for (const fendrel_base::input::CursorSelection& caret : s.selections())
        benchmark::DoNotOptimize(s.vertical_target(caret.head(), caret.preferred_column, false, rows));
    });
    rows = -rows;
  }
}

}  // namespace

int main(int argc, char** argv) {
  (void)large_text();
  (void)small_text();
  benchmark::RegisterBenchmark("word/32mb/ours", word_large)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("word/32mb/baseline", word_small)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("word/32mb/copied", word_large_copied)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("vertical_100/ours", vertical_moves)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("vertical_100/baseline", vertical_targets)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per motion")
      .ratio("Ctrl-Right at 0 of a 32 MB line, against the same in a 1 KB line", "word/32mb/ours",
             "word/32mb/baseline")
      .ratio("the same motion copying the rest of the 32 MB line, against ours", "word/32mb/copied",
             "word/32mb/ours")
      .ratio("Down or Up with 100 cursors in 100,000 lines, against the 100 target lookups alone",
             "vertical_100/ours", "vertical_100/baseline");
  return bench::run(reporter);
}
