// Colour texts and mixing, as controls derive colours on every render:
// try_parse_color over 1,000 texts of the kinds the built-in themes hold
// (hexadecimal, palette names with shades and opacities) next to the
// framework's hexadecimal reader over 1,000 hexadecimal texts; mix_oklab over
// 1,000,000 colour pairs next to Hsla::blend over the same pairs.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/color/hsla.h"
#include "fendrel_component/theme/color.h"
#include "fendrel_component/theme/oklab.h"

namespace {

using fendrel::Hsla;

constexpr std::size_t k_texts = 1000;
constexpr std::size_t k_pairs = 1'000'000;

constexpr const char* k_names[] = {"red",    "orange", "amber",  "yellow", "lime",    "green",   "emerald",
                                   "teal",   "cyan",   "sky",    "blue",   "indigo",  "violet",  "purple",
                                   "fuchsia", "pink",  "rose",   "gray",   "neutral", "black",   "white"};
// `theme_texts` picks from these with a literal `% 11`, so that number must change with the length
// of this array.
constexpr int k_shades[] = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950};

// A theme's mix: a third hexadecimal ("#rrggbb", some with alpha, some
// short), the rest palette names, most with a shade, some with an opacity.
std::vector<std::string> theme_texts() {
  // The fixed seed gives the same texts on every run, which keeps results comparable.
  std::mt19937 random(79);
  std::vector<std::string> texts;
  texts.reserve(k_texts);
  for (std::size_t i = 0; i < k_texts; ++i) {
    // One draw feeds all the parts: the whole value picks the name, the value shifted by 8 the
    // shade, and by 16 the opacity. In the last case 0x00320201 gives name 11, shade 9 and opacity
    // 50: "indigo-900/50".
    const unsigned value = random();
    // 1,000 texts are 166 full rounds of six and four more, so cases 0 to 3 come 167 times and the
    // other two 166 times.
    switch (i % 6) {
      case 0:
        texts.push_back(fmt::format("#{:06x}", value & 0xFFFFFF));
        break;
      case 1:
        // Within this case `i` runs 1, 7, 13, 19, so `i % 4` alternates between 1 and 3 and short
        // texts take turns with eight-digit ones.
        texts.push_back(i % 4 == 1 ? fmt::format("#{:03x}", value & 0xFFF) : fmt::format("#{:08x}", value));
        break;
      case 2:
        texts.push_back(k_names[value % std::size(k_names)]);
        break;
      case 3:
      case 4:
        texts.push_back(fmt::format("{}-{}", k_names[value % std::size(k_names)], k_shades[(value >> 8) % 11]));
        break;
      default:
        // `% 101` lets the opacity run from 0 to 100, both included.
        texts.push_back(fmt::format("{}-{}/{}", k_names[value % std::size(k_names)], k_shades[(value >> 8) % 11],
                                    (value >> 16) % 101));
        break;
    }
  }
  return texts;
}

std::vector<std::string> hex_texts() {
  std::mt19937 random(97);
  std::vector<std::string> texts;
  texts.reserve(k_texts);
  for (std::size_t i = 0; i < k_texts; ++i)
    texts.push_back(fmt::format("#{:06x}", random() & 0xFFFFFF));
  return texts;
}

void parse_colors(benchmark::State& state) {
  const std::vector<std::string> texts = theme_texts();
  // The palette is read once per process, before the clock starts.
  benchmark::DoNotOptimize(fendrel_component::theme::DEFAULT_COLORS->red.size());
  for (auto _ : state) {
    float sum = 0;
    for (const std::string& text : texts) {
      const base::Result<Hsla> color = fendrel_component::theme::try_parse_color(text);
      // A text that does not parse adds 0 instead of stopping the run. Summing the lightness gives
      // each result a use, so the compiler cannot drop the parsing.
      sum += color ? color->l : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  // The item count lets the reporter give the time per text rather than per pass over all of them.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_texts));
}

void parse_hex(benchmark::State& state) {
  const std::vector<std::string> texts = hex_texts();
  for (auto _ : state) {
    float sum = 0;
    for (const std::string& text : texts) {
      const base::Result<fendrel::Rgba> color = fendrel::Rgba::try_from(text);
      // The conversion to `Hsla` is part of the timing, so both parsers are measured up to the
      // same result type.
      sum += color ? color->to_hsla().l : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_texts));
}

// Two million colours, built on the first call and kept, so both mixing runs read the same pairs
// and repeated calls of a benchmark do not build them again.
const std::vector<Hsla>& colors() {
  static const std::vector<Hsla> values = [] {
    std::mt19937 random(103);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Hsla> out;
    out.reserve(k_pairs * 2);
    for (std::size_t i = 0; i < k_pairs * 2; ++i)
      out.push_back({unit(random), unit(random), unit(random), unit(random)});
    return out;
  }();
  return values;
}

// `Mix` is the callable's own type, not a `std::function`, so the compiler can inline the mixing
// into the loop.
template <class Mix>
void mix_pairs(benchmark::State& state, Mix mix) {
  const std::vector<Hsla>& values = colors();
  for (auto _ : state) {
    float sum = 0;
    for (std::size_t i = 0; i < k_pairs; ++i) {
      // Pair `i` is the colours at `2i` and `2i + 1`, and the factor cycles through 0, 0.25, 0.5,
      // 0.75 and 1. Pair 3 mixes colours 6 and 7 at 0.75.
      const Hsla mixed = mix(values[2 * i], values[2 * i + 1], static_cast<float>(i % 5) * 0.25f);
      sum += mixed.l;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_pairs));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("parse_1k/try_parse_color", parse_colors)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("parse_1k/rgba_try_from", parse_hex)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("mix_1m/mix_oklab",
                               [](benchmark::State& state) {
                                 mix_pairs(state, [](const Hsla& a, const Hsla& b, float factor) {
                                   return fendrel_component::theme::mix_oklab(a, b, factor);
                                 });
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // blend takes no factor: the other colour's alpha is its weight.
  benchmark::RegisterBenchmark("mix_1m/blend",
                               [](benchmark::State& state) {
                                 // The factor is accepted and ignored, so that `mix_pairs` can
                                 // drive both functions with one loop.
                                 mix_pairs(state, [](const Hsla& a, const Hsla& b, float) { return a.blend(b); });
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // The units set at registration differ, but the comparison is per item: 250 µs for 1,000 texts
  // reads as 250 ns.
  reporter.times(benchmark::kNanosecond, bench::Per::Item, "ns per item")
      .ratio("1,000 theme colour texts through try_parse_color against 1,000 hex texts through Rgba::try_from",
             "parse_1k/try_parse_color", "parse_1k/rgba_try_from")
      .ratio("1,000,000 pairs through mix_oklab against Hsla::blend on the same pairs", "mix_1m/mix_oklab",
             "mix_1m/blend");
  return bench::run(reporter);
}
