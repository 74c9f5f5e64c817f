// A scrolling frame's own CPU in the real program: the release `tavrolith`
// under a private Xvfb (Mesa's software renderer) showing a saved thread,
// its transcript wheel-scrolled through XTest a notch every 40 ms. Each
// frame's duration as the framework measures it (drawing the window and
// handing the scene to the GPU, VELMAR_MEASUREMENTS=1), and the main
// thread's CPU time per frame drawn from /proc; a 10,000-message thread
// against a 10-message one in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

namespace {

using namespace std::chrono_literals;
namespace testing = desktop::testing;
namespace storage = desktop::ai::storage;

// Every assistant message repeats this text, so a paragraph, a code block, a table and a list
// recur all along the transcript, whatever its length.
const char* const k_reply =
    "The reader keeps its buffer between calls, so a long file costs one allocation.\n\n"
    "```cpp\nstd::string buffer;\nwhile (read(fd, buffer)) consume(buffer);\n```\n\n"
    "| case | before | after |\n|---|---|---|\n| small | 12 ms | 4 ms |\n\n"
    "- the first point, with `code` in it\n- the second point\n";

// The main thread's user and system time so far, in seconds.
double main_thread_seconds(pid_t pid) {
  // On Linux the main thread's id equals the process id, so this path leaves out the time of the
  // program's other threads.
  const std::string stat = testing::read_bytes("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  // The second field is the program's name in parentheses and may itself hold spaces or a ')';
  // only the last ')' surely ends it.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Skipping ") " makes the first word read the third field of the line, which is why the count
  // below starts at 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are user and system time in clock ticks: 30 and 20 ticks at 100 a second give
  // 0.5 s.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Frame durations the program printed so far, in milliseconds.
std::vector<double> frame_durations(const testing::DesktopRun& run) {
  std::vector<double> out;
  // The whole output is parsed again on each call, so callers tell new frames from old by
  // comparing counts.
  std::istringstream lines(run.err_so_far());
  static constexpr std::string_view k_prefix = "frame duration: ";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(k_prefix)) out.push_back(std::strtod(line.c_str() + k_prefix.size(), nullptr));
  return out;
}

// The figures of one run; they all stay zero when no frame was drawn while scrolling.
struct Scrolled {
  double median_ms = 0;
  double mean_ms = 0;
  double main_cpu_per_frame_ms = 0;
  std::size_t frames = 0;
};

// Saves a thread of the given length, starts the program on it, waits for it to settle, scrolls,
// and works out the figures from what was printed and used in between. A failed save or start ends
// the whole bench.
Scrolled scroll(std::size_t messages) {
  testing::TempState state;
  const std::filesystem::path project = state.root() / "work/scroll";
  testing::write_bytes(project / "README.md", "scroll\n");
  testing::write_one_tab(state.data(), project, "Ai");
  storage::Snapshot snapshot;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  storage::SavedThread thread;
  thread.id = 1;
  thread.title = "A long thread";
  thread.named = true;
  thread.created = thread.activity = now - 3600;
  thread.provider = engine::protocol::Provider::Claude;
  std::vector<storage::SavedMessage> saved;
  for (std::size_t i = 0; i < messages; ++i) {
    storage::SavedMessage message;
    // Even indexes ask and odd ones answer, so 10 messages make questions 1 to 5, each followed by
    // its reply.
    message.role = i % 2 == 0 ? desktop::ai::Role::User : desktop::ai::Role::Assistant;
    message.body = fendrel::SharedString(i % 2 == 0 ? "Question " + std::to_string(i / 2 + 1) + ": why is the reader slow?"
                                                    : std::string(k_reply));
    message.time = message.ended = now - 3600 + static_cast<std::int64_t>(i);
    saved.push_back(std::move(message));
  }
  thread.messages = storage::Shared<storage::SavedMessage>(std::move(saved));
  snapshot.threads.push_back(std::move(thread));
  // The active thread is named by its id, not its index; the next free id lies just past it.
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  // The database must be written before the program starts, as the window is to open onto this
  // thread.
  auto written = storage::database::save(state.data() / "conversations.sqlite3", project.native(), 0, snapshot, std::nullopt);
  if (!written) {
    std::fprintf(stderr, "scroll_frame_bench: %s\n", written.error().message.c_str());
    std::exit(1);
  }

  testing::DesktopRunOptions options;
  // VELMAR_MEASUREMENTS brings out the lines that frame_durations parses; the font configuration
  // and time zone are fixed so that text does not depend on the host's.
  options.environment = {{"FONTCONFIG_FILE", fendrel::testing::test_fonts_config().string()},
                         {"VELMAR_MEASUREMENTS", "1"},
                         {"TZ", "UTC0"}};
  auto started = testing::DesktopRun::start(TAVROLITH_PROGRAM, options);
  if (!started) {
    std::fprintf(stderr, "scroll_frame_bench: %s\n", started.error().message.c_str());
    std::exit(1);
  }
  testing::DesktopRun& run = *started;
  auto window = run.find_window();
  auto facts = window ? testing::wait_for_facts(run, *window, [](const testing::WindowFacts& f) { return f.width > 0; })
                      : std::nullopt;
  if (!facts) {
    std::fprintf(stderr, "scroll_frame_bench: no window\n%s\n", run.terminate().err.c_str());
    std::exit(1);
  }
  fendrel::testing::XClient& x = *run.client().value();
  x.focus(*window);
  // The saved thread shows and what its start began has settled: no frame
  // for a second.
  std::size_t seen = 0;
  // Each new frame restarts the quiet second, and at least one frame must have been seen, so a
  // slow start is not taken for rest. After 60 s the run goes on regardless.
  auto quiet_since = std::chrono::steady_clock::now();
  testing::wait_for(
      [&] {
        const std::size_t count = frame_durations(run).size();
        if (count != seen) {
          seen = count;
          quiet_since = std::chrono::steady_clock::now();
        }
        return seen > 0 && std::chrono::steady_clock::now() - quiet_since >= 1000ms;
      },
      60s, 50ms);
  // The pointer over the transcript, then wheel notches.
  x.move_pointer(facts->x + facts->width / 2 + 100, facts->y + facts->height / 2);
  // Frames caused by the pointer's arrival get time to finish, so that they fall before the
  // baselines taken next.
  std::this_thread::sleep_for(300ms);
  const std::size_t before = frame_durations(run).size();
  const double cpu_before = main_thread_seconds(run.pid());
  for (int notch = 0; notch < 100; ++notch) {
    // Up from the end, where the thread opens.
    x.button(4, true);
    x.button(4, false);
    std::this_thread::sleep_for(40ms);
  }
  // The last notches' frames still have to be drawn and printed before the closing figures are
  // read.
  std::this_thread::sleep_for(300ms);
  // Read while the program still runs: its /proc entry goes away with it.
  const double cpu_after = main_thread_seconds(run.pid());
  std::vector<double> frames = frame_durations(run);
  // Drops the frames printed before the first notch, leaving those of the scroll.
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())));
  run.terminate();
  Scrolled out;
  out.frames = frames.size();
  if (frames.empty()) return out;
  double sum = 0;
  for (double f : frames) sum += f;
  out.mean_ms = sum / static_cast<double>(frames.size());
  std::sort(frames.begin(), frames.end());
  // With an even count this is the upper of the two middle values: the third smallest of four.
  out.median_ms = frames[frames.size() / 2];
  // All main thread work between the two readings counts, not drawing alone: 0.6 s over 200 frames
  // gives 3 ms.
  out.main_cpu_per_frame_ms = (cpu_after - cpu_before) * 1e3 / static_cast<double>(out.frames);
  return out;
}

template <std::size_t messages>
void BM_Scroll(benchmark::State& state) {
  Scrolled last;
  for (auto _ : state) {
    last = scroll(messages);
    // The time reported is the median frame, in seconds as the library expects, not the length of
    // the run.
    state.SetIterationTime(last.median_ms / 1e3);
  }
  state.counters["frames"] = static_cast<double>(last.frames);
  state.counters["mean_ms"] = last.mean_ms;
  state.counters["main_cpu_ms"] = last.main_cpu_per_frame_ms;
}

}  // namespace

// One iteration is fixed because the reported time is a few milliseconds at most scales, while
// each run starts the program and scrolls for over 4 s; the library would otherwise repeat it to
// fill its minimum time.
BENCHMARK(BM_Scroll<10>)->Name("scroll/10-messages")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Scroll<10'000>)->Name("scroll/10000-messages")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  // These names must match the registered ones; the ratio compares the manual times, hence the
  // median frames.
  reporter.ratio("a scrolling frame, 10,000 messages / 10 messages", "scroll/10000-messages", "scroll/10-messages")
      .counter("main thread CPU per frame, 10 messages (ms; aim at most 5)", "scroll/10-messages", "main_cpu_ms")
      .counter("main thread CPU per frame, 10,000 messages (ms)", "scroll/10000-messages", "main_cpu_ms");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
