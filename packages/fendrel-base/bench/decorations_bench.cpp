// The range decorations of a 100,000-line text, 100,000 records in all
// (mostly a word or a line long, one in a thousand spanning pages), asked
// which meet the 40 visible lines of a frame at places spread over the
// text, against one pass over every record for the same answer; and the
// same query for one frame's lines gathered into one range. The table at
// the end gives frames per second of the index over those of the pass.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel_base/input/editor/decorations.h"

namespace {

using fendrel::ByteRange;
using fendrel_base::input::DecorationCollectionId;
using fendrel_base::input::RangeDecoration;
using fendrel_base::input::RangeDecorations;

constexpr std::uint64_t k_lines = 100'000;
constexpr std::uint64_t k_line_bytes = 60;
constexpr std::uint64_t k_records = 100'000;
constexpr std::uint64_t k_visible_lines = 40;
constexpr std::size_t k_frames = 256;

const RangeDecorations& decorations() {
  static const RangeDecorations set = [] {
    std::mt19937_64 random(3);
    std::uniform_int_distribution<std::uint64_t> place(0, k_lines * k_line_bytes - 1);
    std::uniform_int_distribution<std::uint64_t> short_length(1, 2 * k_line_bytes);
    std::uniform_int_distribution<std::uint64_t> long_length(1, 200 * k_line_bytes);
    // Four collections, as a few features of an editor would each keep one.
    std::vector<std::vector<RangeDecoration>> collections(4);
    for (std::uint64_t i = 0; i < k_records; ++i) {
      const std::uint64_t start = place(random);
      const std::uint64_t length = i % 1000 == 0 ? long_length(random) : short_length(random);
      collections[i % collections.size()].push_back(RangeDecoration{{start, start + length}, {}, i % 2 == 0});
    }
    RangeDecorations out;
    for (std::uint64_t id = 0; id < collections.size(); ++id) out.set(DecorationCollectionId{id}, collections[id]);
    return out;
  }();
  return set;
}

// The visible lines of `k_frames` frames, one range per line as painting
// asks (a line's bytes and its line feed), at random places of the text.
const std::vector<std::vector<ByteRange>>& frames() {
  static const std::vector<std::vector<ByteRange>> frames = [] {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<std::uint64_t> first_line(0, k_lines - k_visible_lines);
    std::vector<std::vector<ByteRange>> out(k_frames);
    for (std::vector<ByteRange>& lines : out) {
      const std::uint64_t first = first_line(random);
      for (std::uint64_t line = first; line < first + k_visible_lines; ++line)
        lines.push_back({line * k_line_bytes, (line + 1) * k_line_bytes});
    }
    return out;
  }();
  return frames;
}

// What the index answers, found by looking at every record once: a record
// outside the span of all the ranges is passed over with two comparisons,
// and only one inside it is tried against the ranges one by one.
std::vector<const RangeDecoration*> scan(const RangeDecorations& set, std::span<const ByteRange> ranges) {
  std::vector<const RangeDecoration*> found;
  if (ranges.empty())
    return found;
  std::uint64_t low = ranges.front().start;
  std::uint64_t high = ranges.front().end;
  for (const ByteRange& range : ranges) {
    low = std::min<std::uint64_t>(low, range.start);
    high = std::max<std::uint64_t>(high, range.end);
  }
  for (const auto& [id, collection] : set.collections())
    for (const RangeDecoration& record : collection.entries) {
      if (record.range.start >= high || record.range.end <= low)
        continue;
      for (const ByteRange& range : ranges)
        if (range.start < range.end && record.range.start < range.end && record.range.end > range.start) {
          found.push_back(&record);
          break;
        }
    }
  return found;
}

enum class Lines { Each, Joined };

std::vector<ByteRange> query_of(const std::vector<ByteRange>& lines, Lines shape) {
  if (shape == Lines::Each)
    return lines;
  return {{lines.front().start, lines.back().end}};
}

void intersecting_index(benchmark::State& state, Lines shape) {
  const RangeDecorations& set = decorations();
  std::vector<std::vector<ByteRange>> queries;
  for (const std::vector<ByteRange>& lines : frames()) queries.push_back(query_of(lines, shape));
  std::size_t frame = 0;
  std::size_t reported = 0;
  for (auto _ : state) {
    const std::vector<const RangeDecoration*> found = set.intersecting(queries[frame]);
    reported += found.size();
    benchmark::DoNotOptimize(found.data());
    frame = (frame + 1) % queries.size();
  }
  state.counters["records per frame"] = double(reported) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void intersecting_scan(benchmark::State& state, Lines shape) {
  const RangeDecorations& set = decorations();
  std::vector<std::vector<ByteRange>> queries;
  for (const std::vector<ByteRange>& lines : frames()) queries.push_back(query_of(lines, shape));
  std::size_t frame = 0;
  for (auto _ : state) {
    const std::vector<const RangeDecoration*> found = scan(set, queries[frame]);
    benchmark::DoNotOptimize(found.data());
    frame = (frame + 1) % queries.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// The two sides must agree before their speeds mean anything.
bool answers_agree() {
  for (const std::vector<ByteRange>& lines : frames())
    for (Lines shape : {Lines::Each, Lines::Joined}) {
      const std::vector<ByteRange> query = query_of(lines, shape);
      if (decorations().intersecting(query) != scan(decorations(), query))
        return false;
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!answers_agree()) {
    std::fprintf(stderr, "the index and the scan disagree\n");
    return EXIT_FAILURE;
  }
  const std::pair<const char*, Lines> cases[] = {{"intersecting_40_lines", Lines::Each},
                                                 {"intersecting_joined_range", Lines::Joined}};
  for (const auto& [name, shape] : cases) {
    const Lines lines = shape;
    benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(),
                                 [lines](benchmark::State& state) { intersecting_index(state, lines); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(name) + "/baseline").c_str(),
                                 [lines](benchmark::State& state) { intersecting_scan(state, lines); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per frame")
      .counter("records reported per frame", "intersecting_40_lines/ours", "records per frame")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
