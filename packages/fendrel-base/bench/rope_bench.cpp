// The rope on a 100,000-line text of about 6 MB with two-, three- and
// four-byte characters in every line: one character typed at 100 cursors,
// end to start, against the same inserts into a string; byte offset to
// UTF-16 index, UTF-16 index to byte offset and byte offset to point at
// random places, against a scan of the string from its start to each place;
// a snapshot against a copy of the string; and the undo history's cost on
// the two edits that stress it, 10,000 characters typed one at a time at one
// caret (which coalesce into a few growing changes) and one 10 MB paste
// (whose text the history takes over instead of copying), against appending
// the same bytes to a string. The pasted text is copied once per pass on
// both sides, as it comes off the clipboard.
#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/undo_manager.h"

namespace {

using namespace fendrel_base::input;

// Sizes the generated text: a line is 50 bytes plus the digits of its number, so 100,000 lines
// come to 5,488,890 bytes.
constexpr std::size_t k_lines = 100'000;
constexpr std::size_t k_cursors = 100;
constexpr std::size_t k_lookups = 100'000;
// Far fewer places than k_lookups, because a scan walks from the start of the text to each place,
// about half the text on average. The two sides are therefore compared per lookup and not per
// pass.
constexpr std::size_t k_scans = 200;

// Built on the first call and then shared, so the rope and the string benchmarks read the same
// bytes. The longest line is 55 bytes (a five-digit number), so reserving 64 per line keeps the
// appends from reallocating.
const std::string& text() {
  static const std::string text = [] {
    std::string out;
    out.reserve(k_lines * 64);
    for (std::size_t i = 0; i < k_lines; ++i) {
      out.append("    let value_");
      out.append(std::to_string(i));
      out.append(" = caf\xC3\xA9(\"\xE4\xB8\xAD\xE6\x96\x87\", \xF0\x9F\x98\x80); // a note\n");
    }
    return out;
  }();
  return text;
}

// Holds the same bytes as text(), which is what lets one list of offsets serve both. Benchmarks
// that edit must work on a copy, as later ones read this instance.
const Rope& rope() {
  static const Rope rope(text());
  return rope;
}

// Offsets on boundaries, in ascending order.
std::vector<std::size_t> random_offsets(std::size_t count, std::size_t seed) {
  // A fixed seed gives the same offsets on every call: both typing benchmarks pass 1 and so type
  // at the same cursors. The range includes text().size(), so the end of the text is a possible
  // place.
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::size_t> any(0, text().size());
  std::vector<std::size_t> offsets(count);
  // A random byte may fall inside a multi-byte character, where an insert would split it. Clipping
  // to the left moves it back to that character's first byte; two offsets may end up equal.
  for (std::size_t& offset : offsets)
    offset = clip_offset(rope(), any(random), Bias::Left);
  std::ranges::sort(offsets);
  return offsets;
}

void type_at_cursors_rope(benchmark::State& state) {
  const std::vector<std::size_t> cursors = random_offsets(k_cursors, 1);
  for (auto _ : state) {
    // The copy is made inside the timed loop, so the rope's figure includes it, and every pass
    // starts from the unedited text.
    Rope edited = rope();
    // Going from the last cursor to the first keeps the remaining offsets valid. With cursors 10
    // and 20, inserting at 20 leaves 10 where it was; the other order would have to insert at 21.
    for (auto cursor = cursors.rbegin(); cursor != cursors.rend(); ++cursor)
      edited.insert(*cursor, "x");
    benchmark::DoNotOptimize(edited.len());
  }
}

void type_at_cursors_string(benchmark::State& state) {
  const std::vector<std::size_t> cursors = random_offsets(k_cursors, 1);
  for (auto _ : state) {
    // Copying the whole string would swamp the cost of the 100 inserts, so the clock stops for it;
    // snapshot_string times that copy by itself.
    state.PauseTiming();
    std::string edited = text();
    state.ResumeTiming();
    for (auto cursor = cursors.rbegin(); cursor != cursors.rend(); ++cursor)
      edited.insert(*cursor, 1, 'x');
    benchmark::DoNotOptimize(edited.data());
  }
}

enum class Lookup { ToUtf16, FromUtf16, ToPoint };

void lookup_rope(benchmark::State& state, Lookup lookup) {
  std::vector<std::size_t> places = random_offsets(k_lookups, 2);
  // random_offsets returns ascending places; shuffling them stops each lookup from landing just
  // after the one before.
  std::ranges::shuffle(places, std::mt19937_64(3));
  // Turns byte offsets into UTF-16 indices before the clock starts. An odd byte offset gets one
  // unit more, which falls between the halves when the character there is the four-byte one. The
  // text's length is even, so an odd offset lies before its end and the extra unit can't pass the
  // last index.
  if (lookup == Lookup::FromUtf16)
    for (std::size_t& place : places)
      place = rope().offset_to_utf16(place) + place % 2;  // some between surrogate halves
  for (auto _ : state) {
    std::size_t sum = 0;
    for (const std::size_t place : places) {
      switch (lookup) {
        case Lookup::ToUtf16:
          sum += rope().offset_to_utf16(place);
          break;
        case Lookup::FromUtf16:
          sum += rope().utf16_to_offset(place);
          break;
        case Lookup::ToPoint: {
          const TextPoint point = offset_to_point(rope(), place);
          // Adding both fields makes the sum depend on the row and on the column.
          sum += point.row + point.column;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counts single lookups, 100,000 per pass, so that the result can be set against lookup_scan's
  // 200 per pass.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * places.size()));
}

// The same answers by walking the string from its start to each place.
void lookup_scan(benchmark::State& state, Lookup lookup) {
  std::vector<std::size_t> places = random_offsets(k_scans, 2);
  std::ranges::shuffle(places, std::mt19937_64(3));
  const std::string& s = text();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (const std::size_t place : places) {
      std::size_t units = 0;
      std::size_t row = 0;
      std::size_t line_start = 0;
      std::size_t i = 0;
      if (lookup == Lookup::FromUtf16) {
        while (i < s.size() && units < place) {
          const auto byte = static_cast<unsigned char>(s[i]);
          if ((byte & 0xC0u) != 0x80u)
            units += byte >= 0xF0u ? 2 : 1;
          ++i;
        }
        sum += i;
        continue;
      }
      // Counts UTF-16 units and line starts in one walk. Bytes of the form 10xxxxxx continue a
      // character and add nothing; a first byte from 0xF0 up starts a four-byte character, which
      // takes two units. The two-, three- and four-byte characters of a line thus add 1, 1 and 2.
      for (; i < place; ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if ((byte & 0xC0u) != 0x80u)
          units += byte >= 0xF0u ? 2 : 1;
        if (byte == '\n') {
          ++row;
          line_start = i + 1;
        }
      }
      // The column is in bytes from the line's start. For "ab\ncd" and place 4, the newline at 2
      // gives row 1 and line_start 3, so the sum is 1 + 1 = 2.
      sum += lookup == Lookup::ToUtf16 ? units : row + (place - line_start);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * places.size()));
}

void snapshot_rope(benchmark::State& state) {
  for (auto _ : state) {
    // The copy's destruction at the end of each pass is timed too, as it is for the string.
    Rope snapshot = rope();
    benchmark::DoNotOptimize(snapshot);
  }
}

void snapshot_string(benchmark::State& state) {
  for (auto _ : state) {
    std::string copy = text();
    benchmark::DoNotOptimize(copy.data());
  }
}

// ---------------------------------------------------------------------------
// The undo history

constexpr std::size_t k_typed = 10'000;
constexpr std::size_t k_paste_bytes = 10 * 1024 * 1024;

// Both types first and then pastes at the caret the typing left, so one history holds both edits.
enum class Work { Typing, Paste, Both };

char letter(std::size_t i) { return static_cast<char>('a' + i % 26); }

// Lines of 79 letters and a newline, at indices 79, 159 and so on. The size is a multiple of 80,
// so the text ends with a newline.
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
  // Fetched before the loop so that building the 10 MB text on first use isn't timed.
  const std::string& source = clipboard();
  for (auto _ : state) {
    // A new manager per pass keeps one pass's changes from piling up on the next.
    UndoManager manager;
    // The caret, carried from the typing into the paste: the paste starts at 10,000 after typing
    // and at 0 alone. Each typed change replaces an empty range and starts where the last one
    // ended ({0, 1}, then {1, 2}).
    std::size_t at = 0;
    if (work != Work::Paste)
      for (; at < k_typed; ++at)
        manager.record_transaction(Change({at, at}, {}, {at, at + 1}, std::string(1, letter(at))), EditKind::Typing);
    if (work != Work::Typing) {
      std::string pasted = source;
      // Read before the move below, since a moved-from string has no size to rely on.
      const std::size_t size = pasted.size();
      manager.record_transaction(Change({at, at}, {}, {at, at + size}, std::move(pasted)), EditKind::Other);
    }
    // Every Work value records at least one transaction, which the calls to back() depend on.
    benchmark::DoNotOptimize(manager.undo_stack().back().changes.back().new_text.data());
  }
}

void appends(benchmark::State& state, Work work) {
  const std::string& source = clipboard();
  for (auto _ : state) {
    // Starts empty and without a reserve, so the string's own growth is part of the baseline.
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

// The ratio calls further down refer to benchmarks by the exact names registered here, so a name
// has to change in both places.
int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("type_100_cursors/ours", type_at_cursors_rope)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("type_100_cursors/baseline", type_at_cursors_string)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  const struct {
    const char* name;
    Lookup lookup;
  } lookups[] = {
      {"byte_to_utf16", Lookup::ToUtf16},
      {"utf16_to_byte", Lookup::FromUtf16},
      {"byte_to_point", Lookup::ToPoint},
  };
  for (const auto& l : lookups) {
    // A copy for the lambdas to capture by value, because they run from bench::run, after the loop
    // has ended. The temporary name strings may go at once, as the benchmark library keeps its own
    // copy.
    const Lookup lookup = l.lookup;
    benchmark::RegisterBenchmark((std::string(l.name) + "/ours").c_str(),
                                 [lookup](benchmark::State& state) { lookup_rope(state, lookup); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(l.name) + "/baseline").c_str(),
                                 [lookup](benchmark::State& state) { lookup_scan(state, lookup); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("snapshot/ours", snapshot_rope)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("snapshot/baseline", snapshot_string)->Unit(benchmark::kMicrosecond)->UseRealTime();
  const std::pair<const char*, Work> history_cases[] = {
      {"typing_10k", Work::Typing}, {"paste_10mb", Work::Paste}, {"typing_and_paste", Work::Both}};
  for (const auto& [name, work] : history_cases) {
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
  // Passes are compared by time where both sides do the same work in one. The lookup pairs do
  // 100,000 and 200 lookups per pass, so they are compared by throughput.
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per pass")
      .times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per lookup")
      .ratio("100 typed characters, rope against string", "type_100_cursors/ours", "type_100_cursors/baseline")
      .ratio("a snapshot against a string copy", "snapshot/ours", "snapshot/baseline")
      .ratio("10,000 typed characters and a 10 MB paste in the history against string appends",
             "typing_and_paste/history", "typing_and_paste/appends")
      .ratio("10,000 typed characters alone", "typing_10k/history", "typing_10k/appends")
      .ratio("a 10 MB paste alone", "paste_10mb/history", "paste_10mb/appends")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
