// What the real program costs while little changes on its screen: the
// release `tavrolith` under a private Xvfb (Mesa's software renderer) on an
// agent tab, with the composer's caret blinking, and while an agent turn
// runs (its spinner and timer turning; the engine tests' fake Claude Code holds the
// turn open). For each: the program's CPU (all its threads, the GL driver's
// among them) as a share of one core, the frames it built and the frames
// the X server saw presented, over a few seconds. The same program drawing
// every frame whole is the same-run baseline ("whole"), and drawing every
// frame whole with the back buffer kept ("whole-kept") shows what keeping
// it costs on this driver, which copies the back buffer at a present; the
// default ("", the same as "put") draws only what changed into a
// framebuffer that the window keeps and puts the changed areas on the X11
// window itself; "changed" draws them into the driver's kept back buffer
// and presents with its swap of the whole frame.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_program.h"
#include "bench_ratio.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

// Xlib's macros (None, Status) would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace testing = desktop::testing;

// How long each figure is measured over.
constexpr auto k_span = 4s;

// The process's user and system time so far (every thread), in seconds.
double process_seconds(pid_t pid) {
  const std::string stat = testing::read_bytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The frames the program built so far (VELMAR_MEASUREMENTS prints one line each).
std::size_t frames_built(const testing::DesktopRun& run) {
  std::istringstream lines(run.err_so_far());
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);)
    count += line.starts_with("frame duration: ");
  return count;
}

// Counts the presents the X server reports for one window, on a
// connection of its own.
class PresentCount {
 public:
  PresentCount(const std::string& display_name, unsigned long window) {
    m_display = XOpenDisplay(display_name.c_str());
    int error_base = 0;
    if (m_display == nullptr || !XDamageQueryExtension(m_display, &m_event_base, &error_base)) {
      std::fprintf(stderr, "frame_cost_bench: the X server offers no DAMAGE extension\n");
      std::exit(1);
    }
    m_damage = XDamageCreate(m_display, window, XDamageReportNonEmpty);
    XSync(m_display, False);
  }
  PresentCount(const PresentCount&) = delete;
  PresentCount& operator=(const PresentCount&) = delete;
  ~PresentCount() {
    XDamageDestroy(m_display, m_damage);
    XCloseDisplay(m_display);
  }

  // The presents reported until `until`; each report is taken back at once,
  // so the next present reports again.
  std::size_t count_until(Clock::time_point until) {
    std::size_t count = 0;
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
    }
    XDamageSubtract(m_display, m_damage, 0, 0);
    XFlush(m_display);
    for (;;) {
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != m_event_base + XDamageNotify) continue;
        ++count;
        XDamageSubtract(m_display, m_damage, 0, 0);
        XFlush(m_display);
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return count;
      pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
    }
  }

 private:
  Display* m_display = nullptr;
  Damage m_damage = 0;
  int m_event_base = 0;
};

struct Cost {
  double cpu_percent = 0;
  double built_per_second = 0;
  double presented_per_second = 0;
};

// The program on an agent tab over an empty project, its Claude Code the
// engine tests' fake agent (which holds a turn open for as long as the
// bench watches it), drawing as `redraw` says (empty: the program's
// default).
class Program {
 public:
  explicit Program(std::string_view redraw) {
    const std::filesystem::path project = m_state.root() / "work/cost";
    testing::write_bytes(project / "README.md", "cost\n");
    bench::write_light_agent_page(m_state.data(), project);
    testing::DesktopRunOptions options;
    options.environment = {{"FONTCONFIG_FILE", fendrel::testing::test_fonts_config().string()},
                           {"VELMAR_MEASUREMENTS", "1"},
                           {"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE},
                           {"TZ", "UTC0"}};
    if (!redraw.empty()) options.environment["FENDREL_REDRAW"] = std::string(redraw);
    // FRAME_COST_TRACE=1 prints what asked for the frames of each span
    // (the trace costs time of its own, so the figures are then not ours).
    m_trace = std::getenv("FRAME_COST_TRACE") != nullptr;
    if (m_trace) options.environment["FENDREL_FRAME_TRACE"] = "1";
    m_facts = bench::start_shown(
        TAVROLITH_PROGRAM, options, m_run, m_window, [](const testing::WindowFacts& f) { return f.width > 0; },
        "the window never showed", [this](const std::string& why) { fail(why); });
    m_x = m_run->client().value();
    m_x->focus(m_window);
    settle();
    // A click into the composer gives it the keyboard; its caret blinks.
    const int x = 260 + (m_facts.width - 340) / 2 - 300;
    m_x->move_pointer(m_facts.x + x, m_facts.y + m_facts.height - 90);
    m_x->click(1, 1);
    std::this_thread::sleep_for(1500ms);
    m_presents.emplace(m_run->display_name(), m_window);
  }

  ~Program() {
    m_presents.reset();
    if (m_run) m_run->terminate();
  }

  // What the next `k_span` costs.
  Cost measure() {
    const std::size_t built = frames_built(*m_run);
    const double cpu = process_seconds(m_run->pid());
    const auto start = Clock::now();
    const std::size_t presented = m_presents->count_until(start + k_span);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Cost cost;
    cost.cpu_percent = (process_seconds(m_run->pid()) - cpu) * 100 / seconds;
    cost.built_per_second = static_cast<double>(frames_built(*m_run) - built) / seconds;
    cost.presented_per_second = static_cast<double>(presented) / seconds;
    if (m_trace) {
      std::istringstream lines(m_run->err_so_far());
      std::vector<std::string> traced;
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("DEBUG fendrel::frames: ")) traced.push_back(line);
      for (std::size_t i = traced.size() > 6 ? traced.size() - 6 : 0; i < traced.size(); ++i)
        std::fprintf(stderr, "%s\n", traced[i].c_str());
    }
    return cost;
  }

  // Starts a turn that runs until `end_turn`.
  void start_turn() {
    testing::type_line(*m_x, "WAIT " + (m_state.root() / "turn-done").string());
    // The turn's row and its spinner show.
    std::this_thread::sleep_for(2s);
  }
  void end_turn() {
    testing::write_bytes(m_state.root() / "turn-done", "done\n");
    std::this_thread::sleep_for(1s);
  }

 private:
  [[noreturn]] void fail(const std::string& why) { bench::end_with_run("frame_cost_bench", why, m_run); }

  // Until no frame was built for a second (a blinking caret builds two a
  // second, so this is the start's end, not rest).
  void settle() {
    std::size_t seen = 0;
    auto since = Clock::now();
    (void)testing::wait_for(
        [&] {
          const std::size_t now = frames_built(*m_run);
          if (now != seen) {
            seen = now;
            since = Clock::now();
          }
          return seen > 0 && Clock::now() - since >= 1000ms;
        },
        30s, 50ms);
  }

  testing::TempState m_state;
  std::optional<testing::DesktopRun> m_run;
  unsigned long m_window = 0;
  testing::WindowFacts m_facts;
  fendrel::testing::XClient* m_x = nullptr;
  std::optional<PresentCount> m_presents;
  bool m_trace = false;
};

void report(benchmark::State& state, const Cost& cost) {
  state.SetIterationTime(cost.cpu_percent / 100);
  state.counters["cpu_percent"] = cost.cpu_percent;
  state.counters["built_per_s"] = cost.built_per_second;
  state.counters["presented_per_s"] = cost.presented_per_second;
}

void BM_Caret(benchmark::State& state, std::string_view redraw) {
  Program program(redraw);
  for (auto _ : state) report(state, program.measure());
}

void BM_Turn(benchmark::State& state, std::string_view redraw) {
  Program program(redraw);
  program.start_turn();
  for (auto _ : state) report(state, program.measure());
  program.end_turn();
}

}  // namespace

BENCHMARK_CAPTURE(BM_Caret, by_default, "")->Name("caret/default")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Caret, changed, "changed")->Name("caret/changed")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Caret, whole, "whole")->Name("caret/whole")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Caret, whole_kept, "whole-kept")->Name("caret/whole-kept")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Turn, by_default, "")->Name("turn/default")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Turn, changed, "changed")->Name("turn/changed")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Turn, whole, "whole")->Name("turn/whole")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Turn, whole_kept, "whole-kept")->Name("turn/whole-kept")->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("CPU while a caret blinks, the default / whole frames", "caret/default", "caret/whole")
      .ratio("CPU while a turn runs, the default / whole frames", "turn/default", "turn/whole")
      .ratio("changed areas put on the window / swapped whole, caret", "caret/default", "caret/changed")
      .ratio("changed areas put on the window / swapped whole, turn", "turn/default", "turn/changed")
      .ratio("whole frames, back buffer kept / not kept, caret", "caret/whole-kept", "caret/whole")
      .ratio("whole frames, back buffer kept / not kept, turn", "turn/whole-kept", "turn/whole")
      .counter("CPU while a caret blinks (% of a core; aim under 1)", "caret/default", "cpu_percent")
      .counter("CPU while a turn runs (% of a core; aim under 10)", "turn/default", "cpu_percent");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
