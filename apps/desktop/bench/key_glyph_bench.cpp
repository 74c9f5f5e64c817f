// A key typed to its glyph on the screen in the real program: the release
// `tavrolith` under a private Xvfb (Mesa's software renderer) with a file
// open in the Files editor, a key pressed through XTest and the line's
// pixels read back once the window's content changed. A 100,000-line file
// against a 100-line one in the same run (the aim: at most 1.2 times), each
// key from the press to the X server's report of the present that shows it.
//
// The server reports each change to the window through its DAMAGE
// extension, and the bench reads the line's pixels only then: reading them
// in a loop would keep the single-threaded server busy with the bench's own
// requests while the program's present waits its turn behind them.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// Last: Xlib's macros (None, Status) would rename words of the headers above.
#include "bench_damage.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace testing = desktop::testing;

using bench::Band;
using bench::DamageWatch;

struct Shot {
  std::vector<int> pixels;
  int width = 0;
};

// The program with `lines` lines of text open in its editor, the caret at
// the file's start, and the band of the window where the first line's text
// shows.
class Editor {
 public:
  explicit Editor(std::size_t lines) {
    const std::filesystem::path project = m_state.root() / "work/keys";
    std::string text;
    // Short lines, so that 100,000 of them stay within the 2 MiB the
    // editor opens.
    text.reserve(lines * 20);
    for (std::size_t line = 0; line < lines; ++line) text += "line " + std::to_string(line + 1) + " of text\n";
    testing::write_bytes(project / "notes.txt", text);
    testing::write_one_tab(m_state.data(), project, "Files");
    testing::DesktopRunOptions options;
    options.environment["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
    m_facts = bench::start_shown(
        TAVROLITH_PROGRAM, options, m_run, m_window,
        [](const testing::WindowFacts& now) { return now.width > 0 && now.title.starts_with("keys"); },
        "the window never showed its project", [this](const std::string& why) { fail(why); });
    m_x = m_run->client().value();
    m_x->focus(m_window);
    // The find-file key, the name and Enter open the file; a typed key and
    // the save key prove the editor has the keys, at the file's start.
    const std::string original = text;
    const bool opened = testing::wait_for(
        [&] {
          testing::chord(*m_x, {"Control_L"}, "p");
          std::this_thread::sleep_for(300ms);
          testing::type_text(*m_x, "notes");
          std::this_thread::sleep_for(1000ms);
          testing::chord(*m_x, {}, "Return");
          std::this_thread::sleep_for(1000ms);
          testing::type_text(*m_x, "Z");
          testing::chord(*m_x, {"Control_L"}, "s");
          return testing::wait_for(
              [&] { return testing::file_bytes(project / "notes.txt").starts_with("Z"); }, 10s);
        },
        120s, 10ms);
    if (!opened) fail("the file never took a key");
    // The first line's band: what one more key changes, once the tab's
    // unsaved mark (which the first key after saving brings) is there.
    type_and_settle();
    const Shot before = shot({0, 0, m_facts.width, m_facts.height});
    type_and_settle();
    const Shot after = shot({0, 0, m_facts.width, m_facts.height});
    int top = m_facts.height, bottom = -1, left = m_facts.width, right = -1;
    for (int y = 0; y < m_facts.height; ++y)
      for (int x = 0; x < m_facts.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * m_facts.width + x) * 3;
        if (std::equal(before.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                       before.pixels.begin() + static_cast<std::ptrdiff_t>(at + 3),
                       after.pixels.begin() + static_cast<std::ptrdiff_t>(at)))
          continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (bottom < 0) fail("a key changed nothing on the screen");
    // Wide enough for the line to go on growing while the keys are timed.
    m_band = {left, top, std::min(m_facts.width - left, std::max(right - left + 1, 400)), bottom - top + 1};
    m_damage.emplace(m_run->display_name(), m_window);
  }

  ~Editor() {
    // The watch goes before the window it watches.
    m_damage.reset();
    if (m_run) m_run->terminate();
  }

  // One key: from its press to the report of the change that shows it in
  // the band. A change there that does not (the caret's blink) is passed.
  double key_seconds() {
    std::this_thread::sleep_for(120ms);
    const Shot before = shot(m_band);
    m_damage->forget();
    const auto start = Clock::now();
    (void)m_x->key("W", true);
    const auto deadline = start + 10s;
    for (;;) {
      const std::optional<Clock::time_point> reported = m_damage->next_in(m_band, deadline);
      if (!reported) fail("a key never showed");
      if (changed(before, shot(m_band)) < k_glyph_pixels) continue;
      const double seconds = std::chrono::duration<double>(*reported - start).count();
      (void)m_x->key("W", false);
      return seconds;
    }
  }

 private:
  // More changed pixels than the caret's blink alone makes.
  static constexpr int k_glyph_pixels = 60;

  [[noreturn]] void fail(const std::string& why) { bench::end_with_run("key_glyph_bench", why, m_run); }

  Shot shot(const Band& band) {
    auto image = m_x->capture(m_facts.x + band.left, m_facts.y + band.top, band.width, band.height);
    Shot out;
    out.width = band.width;
    if (!image) return out;
    out.pixels.reserve(static_cast<std::size_t>(band.width * band.height) * 3);
    for (const auto& pixel : image->pixels) {
      out.pixels.push_back(pixel.r);
      out.pixels.push_back(pixel.g);
      out.pixels.push_back(pixel.b);
    }
    return out;
  }

  static int changed(const Shot& a, const Shot& b) {
    if (a.pixels.size() != b.pixels.size()) return 0;
    int count = 0;
    for (std::size_t at = 0; at < a.pixels.size(); at += 3)
      count += a.pixels[at] != b.pixels[at] || a.pixels[at + 1] != b.pixels[at + 1] || a.pixels[at + 2] != b.pixels[at + 2];
    return count;
  }

  void type_and_settle() {
    testing::type_text(*m_x, "W");
    std::this_thread::sleep_for(600ms);
  }

  testing::TempState m_state;
  std::optional<testing::DesktopRun> m_run;
  unsigned long m_window = 0;
  testing::WindowFacts m_facts;
  fendrel::testing::XClient* m_x = nullptr;
  Band m_band;
  std::optional<DamageWatch> m_damage;
};

template <std::size_t lines>
void BM_Key(benchmark::State& state) {
  Editor editor(lines);
  std::vector<double> times;
  for (auto _ : state) {
    const double seconds = editor.key_seconds();
    times.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["min_ms"] = times.empty() ? 0 : times.front() * 1e3;
  state.counters["max_ms"] = times.empty() ? 0 : times.back() * 1e3;
}

}  // namespace

BENCHMARK(BM_Key<100>)->Name("key/100-lines")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Key<100'000>)->Name("key/100000-lines")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("a key in 100,000 lines / in 100 lines (aim at most 1.2)", "key/100000-lines", "key/100-lines")
      .counter("median, 100 lines (ms; aim at most 16)", "key/100-lines", "median_ms")
      .counter("median, 100,000 lines (ms)", "key/100000-lines", "median_ms");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
