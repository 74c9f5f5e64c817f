// Reading 30 days of generated agent logs (2,000 Claude Code transcripts and
// 200 Codex session logs, about 400 MB, one line in twenty carrying usage)
// against a plain read of the same bytes through a 64 KiB buffer; and
// filtering a 5,000-entry capability catalogue per keystroke against listing
// it unfiltered.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "desktop/ai/capabilities/capabilities.h"
#include "desktop/ai/usage_history/usage_history.h"

namespace {

namespace fs = std::filesystem;
namespace usage_history = desktop::ai::usage_history;

// The generated logs, made once per run and removed at its end.
struct Logs {
  fs::path root;
  std::vector<fs::path> files;
  // Running total of what write() put on disk; both log benchmarks multiply it by their iteration
  // count to report throughput.
  std::uint64_t bytes = 0;

  Logs() {
    root = fs::temp_directory_path() / fmt::format("tavrolith-usage-bench-{}", ::getpid());
    // Setting the variable to anything, even an empty string, selects the small set: 200 Claude
    // files and, through the division below, 20 Codex files.
    const std::size_t claude_files = std::getenv("USAGE_BENCH_SMALL") ? 200 : 2000;
    const std::size_t codex_files = claude_files / 10;
    // About 190 KB a file: 400 lines of about 480 bytes.
    const std::string filler(400, 'x');
    // Rounded down to a whole UTC day, so that it converts to year_month_day and whole days can be
    // subtracted from it across month and year ends.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    for (std::size_t f = 0; f < claude_files; ++f) {
      // Files spread over 50 project folders, 40 each in the full set: file 53 becomes
      // p3/s53.jsonl, and its usage lines name the matching cwd /w/p3.
      const fs::path path = root / ".claude" / "projects" / fmt::format("p{}", f % 50) / fmt::format("s{}.jsonl", f);
      write(path, [&](std::string& out) {
        for (int line = 0; line < 400; ++line) {
          // Consecutive lines step back one day and wrap after 30, so one file touches every day
          // of the window. Usage lines come at multiples of 20 and so land on three days only: in
          // file 0 they are 0, 20 and 10 days back, then 0 again.
          const std::chrono::year_month_day date(today - std::chrono::days((f + line) % 30));
          const std::string stamp = fmt::format("{:04}-{:02}-{:02}T12:00:00Z", static_cast<int>(date.year()),
                                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
          if (line % 20 == 0)
            out += fmt::format(R"({{"type":"assistant","cwd":"/w/p{}","timestamp":"{}","requestId":"r{}-{}",)"
                               R"("message":{{"id":"m{}-{}","model":"opus","usage":{{"input_tokens":{},"output_tokens":5,)"
                               R"("cache_read_input_tokens":7,"cache_creation_input_tokens":1}}}},"pad":"{}"}})"
                               "\n",
                               f % 50, stamp, f, line, f, line, line, filler.substr(0, 200));
          else
            out += fmt::format(R"({{"type":"user","timestamp":"{}","message":{{"content":"{}"}}}})" "\n", stamp, filler);
        }
      });
    }
    for (std::size_t f = 0; f < codex_files; ++f) {
      const fs::path path = root / ".codex" / "sessions" / fmt::format("s{}.jsonl", f);
      write(path, [&](std::string& out) {
        out += R"({"type":"turn_context","payload":{"cwd":"/w/c","model":"gpt-5","turn_id":"t1"}})" "\n";
        for (int line = 1; line < 400; ++line) {
          const std::chrono::year_month_day date(today - std::chrono::days(f % 30));
          const std::string stamp = fmt::format("{:04}-{:02}-{:02}T12:{:02}:{:02}Z", static_cast<int>(date.year()),
                                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                                line / 60, line % 60);
          if (line % 20 == 0)
            out += fmt::format(R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"token_count","info":)"
                               R"({{"total_token_usage":{{"input_tokens":{},"output_tokens":{}}}}}}}}})" "\n",
                               stamp, line * 100, line * 10);
          else
            out += fmt::format(R"({{"timestamp":"{}","type":"response_item","payload":{{"text":"{}"}}}})" "\n", stamp, filler);
        }
      });
    }
  }
  ~Logs() {
    // The error_code overload keeps a failed removal from throwing; an exception leaving this
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Lets fill build the whole file in memory, then writes it in one go. The constructor must have
  // set root first, since the paths passed in are built on it.
  template <class F>
  void write(const fs::path& path, F&& fill) {
    fs::create_directories(path.parent_path());
    std::string text;
    fill(text);
    // Binary mode writes the text unchanged, so the size added below matches the file's. The
    // temporary stream is closed at the end of this statement, before anything reads the file.
    std::ofstream(path, std::ios::binary) << text;
    bytes += text.size();
    files.push_back(path);
  }
};

// Builds the logs on the first call and shares them afterwards. Both callers fetch them before
// their timed loop, so generation isn't measured, and a run filtered down to the catalogue
// benchmarks creates no logs at all.
Logs& logs() {
  static Logs made;
  return made;
}

void BM_PlainRead(benchmark::State& state) {
  Logs& made = logs();
  std::array<char, 65536> buffer;
  for (auto _ : state) {
    // Counting newlines makes the baseline look at every byte it reads, and handing the count to
    // DoNotOptimize keeps the compiler from dropping that work.
    std::uint64_t newlines = 0;
    for (const fs::path& path : made.files) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < got; ++i)
          newlines += buffer[static_cast<std::size_t>(i)] == '\n';
      ::close(fd);
    }
    benchmark::DoNotOptimize(newlines);
  }
  // The library expects the total over all iterations, not the amount for one: three passes over
  // 400 MB report 1.2 GB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * made.bytes));
}

void BM_HistoryRead(benchmark::State& state) {
  Logs& made = logs();
  const usage_history::Roots roots{made.root / ".claude", made.root / ".codex"};
  for (auto _ : state)
    benchmark::DoNotOptimize(usage_history::read(roots));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * made.bytes));
  state.counters["threads"] = static_cast<double>(usage_history::worker_count());
}

// All 5,000 entries are of the one kind the benchmarks ask for, so the kind alone excludes none.
// Each description contains "release", and with it every prefix that the filtered benchmark types.
engine::protocol::CapabilityCatalog catalogue() {
  engine::protocol::CapabilityCatalog made;
  for (int i = 0; i < 5000; ++i) {
    engine::protocol::Capability entry;
    entry.kind = engine::protocol::CapabilityKind::Command;
    entry.name = fmt::format("command-{}", i);
    entry.description = fmt::format("Runs the step number {} of the release checklist", i);
    entry.path = fs::path(fmt::format("/home/u/.claude/commands/group-{}/command-{}.md", i % 40, i));
    made.entries.push_back(std::move(entry));
  }
  return made;
}

void BM_CatalogueUnfiltered(benchmark::State& state) {
  const engine::protocol::CapabilityCatalog made = catalogue();
  for (auto _ : state)
    benchmark::DoNotOptimize(desktop::ai::capabilities::rows(made, engine::protocol::CapabilityKind::Command, ""));
}

// One keystroke more each time: "r", "re", … "release", then again.
void BM_CatalogueFiltered(benchmark::State& state) {
  const engine::protocol::CapabilityCatalog made = catalogue();
  const std::string word = "release";
  std::size_t typed = 0;
  for (auto _ : state) {
    // Cycles through the lengths 1 to 7: 0 gives 1, 6 gives 7, and 7 wraps back to 1, so the query
    // is never empty.
    typed = typed % word.size() + 1;
    benchmark::DoNotOptimize(
        desktop::ai::capabilities::rows(made, engine::protocol::CapabilityKind::Command, word.substr(0, typed)));
  }
}

// Iterations(3) fixes the number of passes instead of letting the library search for one.
// UseRealTime compares wall-clock time; by default the library goes by the main thread's CPU time,
// which leaves out work done on other threads.
BENCHMARK(BM_PlainRead)->Name("usage-history/plain-read")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HistoryRead)->Name("usage-history/read")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CatalogueUnfiltered)->Name("capabilities/unfiltered")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CatalogueFiltered)->Name("capabilities/filtered")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // The second and third arguments repeat the strings given to Name() above, measured case first
  // and baseline second, so a renamed benchmark has to be renamed here too. The pairs are
  // registered before the run starts.
  reporter.ratio("history read / plain read", "usage-history/read", "usage-history/plain-read");
  reporter.ratio("filtered catalogue / unfiltered catalogue", "capabilities/filtered", "capabilities/unfiltered");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
