// Shaping and wrapping with the real font back end (the tests' isolated
// fonts). Shaping: 10,000 distinct 80-character lines of mixed prose (Latin
// with some CJK and emoji) through `WindowTextSystem::layout_line` with an
// empty line cache (cold) and again when every line is cached (warm), next to
// a baseline that calls `hb_shape` on the same runs with the same fonts.
// Wrapping: `wrap_line` over 1 MB of prose at 600 px, next to a baseline that
// only decodes the text and sums the same cached widths.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <hb.h>

#include "base/text.h"
#include "bench_ratio.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/text_system/line_wrapper.h"
#include "fendrel/text_system/window_text_system.h"

namespace {

using namespace fendrel;

// Feeds text generated from fixed seeds to the shaping and wrapping code, through one fixture
// shared by the cases that holds the fonts, the text system and the lines. The cold case gives
// each pass a new `WindowTextSystem`, while the warm case repeats the lines on one that already
// holds them. The HarfBuzz baseline needs our layouts first, because it takes its segments and
// fonts from them before its timed loop. The two wrapping cases build the same prose and ask for a
// wrapper of the same font and size.
constexpr std::size_t k_lines = 10'000;
constexpr std::size_t k_characters_per_line = 80;
constexpr std::size_t k_wrap_bytes = 1 << 20;

// Plain ASCII throughout, which the wrapping cases rely on: the prose can be cut at any byte, and
// a table of 128 widths covers every character in it.
const char* const k_words[] = {
    "the",   "agent", "reads",   "files",  "and",    "writes", "a",      "patch",  "before", "running",
    "tests", "in",    "its",     "own",    "branch", "while",  "review", "waits",  "for",    "changes",
    "with",  "care",  "commits", "small",  "steps",  "often",  "quietly", "merged", "into",   "main",
};
const char* const k_ideographs[] = {"日", "本", "語", "文", "字", "中", "国", "漢"};
const char* const k_emoji[] = {"😀", "🚀", "✅", "🎉", "🔥"};

// A small deterministic generator, so every run sees the same text.
struct Random {
  // Must not start at zero: the shifts and xors in `next` turn zero into zero, so the sequence
  // would never leave it.
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. "日" is
// three bytes, of which only the first is counted, so it adds 1.
std::size_t characters_in(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text)
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// Line n starts with its own number, so that no two lines are equal.
std::vector<std::string> make_lines() {
  Random random{0x9e3779b97f4a7c15ULL};
  std::vector<std::string> lines;
  lines.reserve(k_lines);
  for (std::size_t n = 0; n < k_lines; ++n) {
    std::string line = std::to_string(n);
    while (true) {
      // One draw decides both the kind and the entry: its remainder picks the kind, its higher
      // bits the index. Multiples of 20 (1 in 20) give an emoji, numbers ending in 1 (1 in 10) a
      // pair of ideographs, and the rest a word.
      std::uint64_t pick = random.next();
      std::string next = " ";
      if (pick % 20 == 0)
        next += k_emoji[(pick >> 8) % std::size(k_emoji)];
      else if (pick % 10 == 1)
        next += std::string(k_ideographs[(pick >> 8) % std::size(k_ideographs)]) +
                k_ideographs[(pick >> 16) % std::size(k_ideographs)];
      else
        next += k_words[(pick >> 8) % std::size(k_words)];
      // Checked before appending, so a line never exceeds 80 characters. At 78 characters " agent"
      // would make 84, so it is dropped and two full stops fill the line.
      if (characters_in(line) + characters_in(next) > k_characters_per_line)
        break;
      line += next;
    }
    while (characters_in(line) < k_characters_per_line)
      line += '.';
    lines.push_back(std::move(line));
  }
  return lines;
}

struct Fixture {
  std::shared_ptr<fonts::FontSystem> fonts;
  std::shared_ptr<TextSystem> text_system;
  std::vector<std::string> lines = make_lines();
  // A single run that `layout` rewrites for each line, so its length is that of the line laid out
  // last.
  std::vector<TextRun> runs_of_line;

  Fixture() {
    testing::use_test_fonts();
    fonts = std::make_shared<fonts::FontSystem>();
    text_system = TextSystem::create(fonts);
    Font font{SharedString(".SystemUIFont"), FontFeatures{}, FontFallbacks{}, FontWeight::normal(), FontStyle::Normal};
    runs_of_line.push_back(TextRun{0, font, Hsla::black(), std::nullopt, std::nullopt, std::nullopt});
    // Fonts are found and fallback faces loaded once, as in a running
    // program; the cold pass measures shaping, not font discovery.
    WindowTextSystem warm_up(text_system);
    // The layouts cached in `warm_up` go away with it; what the shared text system and font system
    // have loaded stays for the cases.
    for (const std::string& line : lines)
      layout(warm_up, line);
  }

  std::shared_ptr<const LineLayout> layout(WindowTextSystem& window, const std::string& line) {
    // The run has to span the whole line in bytes, not characters; a line with emoji or ideographs
    // has more than 80.
    runs_of_line[0].len = line.size();
    return window.layout_line(line, px(16), runs_of_line, std::nullopt);
  }
};

Fixture& fixture() {
  // Built on the first call and never deleted, so no destructor runs at exit. Each case calls this
  // before its loop, which keeps the set-up out of the measured time.
  static Fixture* built = new Fixture();
  return *built;
}

void shaping_cold(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<WindowTextSystem>(f.text_system);
    state.ResumeTiming();
    for (const std::string& line : f.lines)
      benchmark::DoNotOptimize(f.layout(*window, line));
    state.PauseTiming();
    // Destroyed by hand while the clock is stopped. Left to the end of the loop body, the window
    // would be freed after `ResumeTiming`, and releasing its 10,000 layouts would count as
    // shaping.
    window.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_lines));
}

void shaping_warm(benchmark::State& state) {
  Fixture& f = fixture();
  WindowTextSystem window(f.text_system);
  // An untimed pass that fills the line cache, so that the loop below meets only lines laid out
  // before.
  for (const std::string& line : f.lines)
    f.layout(window, line);
  for (auto _ : state)
    for (const std::string& line : f.lines)
      benchmark::DoNotOptimize(f.layout(window, line));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_lines));
}

// The runs our shaping chose, handed to HarfBuzz directly: one call per run
// of one font.
void shaping_baseline(benchmark::State& state) {
  Fixture& f = fixture();
  struct Segment {
    std::size_t line;
    unsigned start;
    int length;
    hb_font_t* font;
  };
  std::vector<Segment> segments;
  WindowTextSystem window(f.text_system);
  for (std::size_t n = 0; n < f.lines.size(); ++n) {
    auto layout = f.layout(window, f.lines[n]);
    for (std::size_t r = 0; r < layout->runs.size(); ++r) {
      const ShapedRun& run = layout->runs[r];
      auto first_byte = [](const ShapedRun& shaped) {
        // Takes the lowest index rather than the first glyph's, since glyphs need not come in text
        // order, as in right-to-left runs.
        std::size_t lowest = SIZE_MAX;
        for (const ShapedGlyph& glyph : shaped.glyphs)
          lowest = std::min(lowest, glyph.index);
        return lowest;
      };
      std::size_t start = first_byte(run);
      // A run ends where the next begins, and the last at the end of the line. Runs starting at
      // bytes 0, 30 and 36 of an 84-byte line get lengths 30, 6 and 48.
      std::size_t end = r + 1 < layout->runs.size() ? first_byte(layout->runs[r + 1]) : f.lines[n].size();
      segments.push_back({n, static_cast<unsigned>(start), static_cast<int>(end - start), f.fonts->hb_font(run.font_id)});
    }
  }
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    for (const Segment& segment : segments) {
      const std::string& line = f.lines[segment.line];
      hb_buffer_clear_contents(buffer);
      // The whole line is passed with the segment's offset and length: HarfBuzz shapes only the
      // segment but sees the text around it as context.
      hb_buffer_add_utf8(buffer, line.data(), static_cast<int>(line.size()), segment.start, segment.length);
      // `hb_shape` needs a direction on the buffer; this sets it, with script and language, from
      // the segment's text, and has to follow the adding of that text.
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(segment.font, buffer, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    }
  }
  hb_buffer_destroy(buffer);
  // Counts lines, not segments, so that the time per item compares with that of `shaping_cold`.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_lines));
}

std::string make_prose() {
  Random random{42};
  std::string prose;
  while (prose.size() < k_wrap_bytes) {
    prose += k_words[random.next() % std::size(k_words)];
    prose += random.next() % 12 == 0 ? ". " : " ";
  }
  // The loop overshoots by up to a word and its separator; the cut makes the size exactly
  // 1,048,576 bytes.
  prose.resize(k_wrap_bytes);
  return prose;
}

void wrap_ours(benchmark::State& state) {
  Fixture& f = fixture();
  std::string prose = make_prose();
  LineWrapperHandle wrapper = f.text_system->line_wrapper(f.runs_of_line[0].font, px(16));
  WrapFragment fragment = WrapFragment::from_text(prose);
  std::size_t boundaries = 0;
  for (auto _ : state) {
    WrapLineSequence sequence = wrapper->wrap_line({&fragment, 1}, px(600));
    // Reset on each pass, so the counter below reports one pass and not the sum of them all. The
    // breaks are found as `next` is called, so the loop has to run to the end.
    boundaries = 0;
    while (sequence.next())
      ++boundaries;
    benchmark::DoNotOptimize(boundaries);
  }
  // Breaks lie between rows: 3 breaks make 4 rows.
  state.counters["rows"] = static_cast<double>(boundaries + 1);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prose.size()));
}

void wrap_baseline(benchmark::State& state) {
  Fixture& f = fixture();
  std::string prose = make_prose();
  LineWrapperHandle wrapper = f.text_system->line_wrapper(f.runs_of_line[0].font, px(16));
  // Filled before the timed loop, which then measures only decoding, a table lookup and a sum.
  float widths[128];
  for (char32_t c = 0; c < 128; ++c)
    widths[c] = wrapper->width_for_char(c).value();
  for (auto _ : state) {
    float sum = 0;
    for (std::size_t at = 0; at < prose.size();) {
      auto c = base::unicode::decode(prose, at);
      // A byte that fails to decode counts as U+FFFD, adds no width and moves on by one, so the
      // loop still reaches the end.
      std::uint32_t value = c ? c->value : 0xFFFD;
      sum += value < 128 ? widths[value] : 0;
      at += c ? c->length : 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prose.size()));
}

}  // namespace

// The names are matched as text by the ratio in `main`, so a case renamed here has to be renamed
// there too.
BENCHMARK(shaping_cold)->Name("shaping/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(shaping_baseline)->Name("shaping/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(shaping_warm)->Name("shaping_warm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wrap_ours)->Name("wrap_600px/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(wrap_baseline)->Name("wrap_600px/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Cost)
      .times(benchmark::kMicrosecond, bench::Per::Item, "µs per line")
      .ratio("cold shaping ÷ warm shaping", "shaping/ours", "shaping_warm");
  return bench::run(reporter);
}
