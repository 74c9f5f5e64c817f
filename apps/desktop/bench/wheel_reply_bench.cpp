// The wheel over a saved large reply in the real release program: the
// release `tavrolith` under a private Xvfb (Mesa's software renderer) opens
// a saved thread whose reply is a long code block, a large table, a nested
// or flat list or a long line, at its end; single notches up through
// XTest, each once the window has come to rest after the one before, and
// bursts of ten notches a tenth of a second apart. Each notch and each
// burst counts as moved when the transcript's picture changed once the
// window rested again. The same run's reply of eighty short paragraphs is
// the baseline, which moves on every notch. Release only: the sanitizer
// build's frames come late enough after a notch that its glide's first step
// was never one that a far offset rounds away, which lost the notch.
// TAVROLITH_WHEEL_PROGRAM names another build of the program to drive (an
// older commit's, to compare).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/storage/database.h"
#include "bench_program.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/hostile_replies.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

namespace {

using namespace std::chrono_literals;
namespace testing = desktop::testing;
namespace storage = desktop::ai::storage;

// The program's title bar stands above the agent page.
constexpr int k_title_bar = 44;
constexpr int k_single_notches = 30;
constexpr int k_bursts = 5;

std::string code_block_reply(int lines) {
  std::string out = "A long code block:\n\n```cpp\n";
  for (int i = 0; i < lines; ++i)
    out += "int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  return out + "```\n";
}

// Some screens of text: a reply the wheel has always moved.
std::string short_reply() {
  std::string out;
  for (int i = 0; i < 80; ++i)
    out += "Paragraph " + std::to_string(i) + " of a short reply, a line or two of words as an agent writes them.\n\n";
  return out;
}

void save_thread(testing::TempState& state, const std::filesystem::path& project, const std::string& reply) {
  std::filesystem::create_directories(project);
  testing::write_bytes(project / "README.md", "wheel\n");
  testing::write_one_tab(state.data(), project, "Ai");
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  storage::SavedThread thread;
  thread.id = 1;
  thread.title = "A large reply";
  thread.named = true;
  thread.created = thread.activity = 1767000000;
  thread.provider = engine::protocol::Provider::Claude;
  std::vector<storage::SavedMessage> saved(2);
  saved[0].role = desktop::ai::Role::User;
  saved[0].body = fendrel::SharedString("Show me a lot");
  saved[1].role = desktop::ai::Role::Assistant;
  saved[1].body = fendrel::SharedString(reply);
  for (storage::SavedMessage& message : saved)
    message.time = message.ended = 1767000000;
  thread.messages = storage::Shared<storage::SavedMessage>(std::move(saved));
  storage::Snapshot snapshot;
  snapshot.threads.push_back(std::move(thread));
  snapshot.active = 1;
  snapshot.next_id = 2;
  snapshot.imports_settled = true;
  auto written =
      storage::database::save(state.data() / "conversations.sqlite3", project.native(), 0, snapshot, std::nullopt);
  if (!written) {
    std::fprintf(stderr, "wheel_reply_bench: %s\n", written.error().message.c_str());
    std::exit(1);
  }
}

struct Wheeled {
  int single_moved = 0;
  int bursts_moved = 0;
  // The slowest notch, from its sending to the rest that followed (ms).
  double slowest_ms = 0;
};

Wheeled wheel(const std::string& reply) {
  testing::TempState state;
  save_thread(state, state.root() / "work/wheel", reply);
  testing::DesktopRunOptions options;
  options.environment = {{"FONTCONFIG_FILE", fendrel::testing::test_fonts_config().string()},
                         {testing::k_frame_trace, "1"},
                         {"TZ", "UTC0"}};
  // Another build of the program (an older commit's, to compare) may be
  // named in the environment.
  const char* other = std::getenv("TAVROLITH_WHEEL_PROGRAM");
  std::optional<testing::DesktopRun> started;
  unsigned long window = 0;
  const testing::WindowFacts facts = bench::start_shown(
      other && *other ? other : TAVROLITH_PROGRAM, options, started, window,
      [](const testing::WindowFacts& f) { return f.width > 0; }, "the window never showed",
      [&](const std::string& why) { bench::end_with_run("wheel_reply_bench", why, started); });
  testing::DesktopRun& run = *started;
  fendrel::testing::XClient& x = *run.client().value();
  x.focus(window);
  const int x0 = 262, y0 = k_title_bar + 8, x1 = facts.width - 82, y1 = facts.height - 160;
  auto column = [&]() -> std::optional<std::vector<fendrel::testing::ScreenColor>> {
    base::Result<fendrel::testing::ScreenImage> image = x.capture(facts.x + x0, facts.y + y0, x1 - x0, y1 - y0);
    if (!image)
      return std::nullopt;
    return image->pixels;
  };
  auto still = [&](std::chrono::milliseconds limit) { return testing::traced_still(run, column, limit); };
  auto same = [](const std::vector<fendrel::testing::ScreenColor>& a,
                 const std::vector<fendrel::testing::ScreenColor>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
             return p.r == q.r && p.g == q.g && p.b == q.b;
           });
  };
  // The reply shows at the thread's end (a large one once its parse on a
  // background thread is done: its lines fill a third of the column's rows
  // of pixels) and the start has settled.
  auto filled = [&](const std::vector<fendrel::testing::ScreenColor>& shot) {
    const int width = x1 - x0;
    const fendrel::testing::ScreenColor surface = shot[static_cast<std::size_t>((y1 - y0 - 4) * width + 4)];
    int inked = 0;
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < width; ++x) {
        const fendrel::testing::ScreenColor& p = shot[static_cast<std::size_t>(y * width + x)];
        if (std::abs(p.r - surface.r) + std::abs(p.g - surface.g) + std::abs(p.b - surface.b) > 240) {
          ++inked;
          break;
        }
      }
    return inked * 3 >= y1 - y0;
  };
  std::optional<std::vector<fendrel::testing::ScreenColor>> before;
  testing::wait_for(
      [&] {
        before = still(5s);
        return before && filled(*before);
      },
      60s, 100ms);
  x.move_pointer(facts.x + (x0 + x1) / 2, facts.y + (y0 + y1) / 2);
  std::this_thread::sleep_for(300ms);
  before = still(30s);
  // Whether the program drew a frame of the list's glide after `mark`:
  // the notch reached it (a notch is read some milliseconds after it is
  // sent, and a picture taken before that would pass for one it did not
  // move).
  auto glided = [&](std::size_t mark) {
    return testing::wait_for(
        [&] {
          const std::vector<testing::TracedFrame> frames = testing::traced_frames(run);
          for (std::size_t i = mark; i < frames.size(); ++i)
            if (frames[i].line.find("elements/list.cpp") != std::string::npos)
              return true;
          return false;
        },
        5s, 5ms);
  };
  Wheeled out;
  for (int notch = 0; notch < k_single_notches && before; ++notch) {
    const auto sent = std::chrono::steady_clock::now();
    const std::size_t mark = testing::traced_count(run);
    x.button(4, true);
    x.button(4, false);
    std::optional<std::vector<fendrel::testing::ScreenColor>> after;
    if (glided(mark))
      after = still(5s);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    out.slowest_ms = std::max(out.slowest_ms, ms);
    if (!after)
      after = column();
    out.single_moved += after && !same(*before, *after);
    before = std::move(after);
  }
  for (int burst = 0; burst < k_bursts && before; ++burst) {
    std::size_t mark = 0;
    for (int notch = 0; notch < 10; ++notch) {
      mark = testing::traced_count(run);
      x.button(4, true);
      x.button(4, false);
      std::this_thread::sleep_for(100ms);
    }
    std::optional<std::vector<fendrel::testing::ScreenColor>> after;
    if (glided(mark))
      after = still(10s);
    if (!after)
      after = column();
    out.bursts_moved += after && !same(*before, *after);
    before = std::move(after);
  }
  run.terminate();
  return out;
}

template <auto Make>
void BM_Wheel(benchmark::State& state) {
  const std::string reply = Make();
  Wheeled last;
  for (auto _ : state) {
    last = wheel(reply);
    state.SetIterationTime(last.slowest_ms / 1e3);
  }
  state.counters["notches_moved"] = last.single_moved;
  state.counters["notches_sent"] = k_single_notches;
  state.counters["bursts_moved"] = last.bursts_moved;
  state.counters["bursts_sent"] = k_bursts;
  state.counters["reply_kb"] = static_cast<double>(reply.size()) / 1024;
}

std::string short_paragraphs() { return short_reply(); }
std::string code_20k() { return code_block_reply(20'000); }
std::string code_100k() { return code_block_reply(100'000); }
std::string table_5k_5() { return testing::large_table_reply(5'000, 5); }
std::string table_5k_50() { return testing::large_table_reply(5'000, 50); }
std::string nested() { return testing::deeply_nested_reply(); }
std::string flat() { return testing::flat_list_reply(); }
std::string line_2mb() { return testing::single_line_reply(); }

}  // namespace

#define WHEEL_CASE(fn, name) \
  BENCHMARK(BM_Wheel<fn>)->Name(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
WHEEL_CASE(short_paragraphs, "wheel/short-reply");
WHEEL_CASE(code_20k, "wheel/code-block-20000-lines");
WHEEL_CASE(code_100k, "wheel/code-block-100000-lines");
WHEEL_CASE(table_5k_5, "wheel/table-5000x5");
WHEEL_CASE(table_5k_50, "wheel/table-5000x50");
WHEEL_CASE(nested, "wheel/nested-1mb");
WHEEL_CASE(flat, "wheel/flat-list-1mb");
WHEEL_CASE(line_2mb, "wheel/line-2mb");

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("the slowest notch to rest, a 20,000-line code block / a short reply",
                 "wheel/code-block-20000-lines", "wheel/short-reply");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
