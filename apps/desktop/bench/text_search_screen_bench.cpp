// The Files palette's text search as the user meets it, beside `rg -n` in
// the same run: the release `tavrolith` under a private Xvfb (Mesa's
// software renderer) with the text palette open over the project's own
// checkout, or over a copy of the system's C headers (some 24,000 files),
// the query's last letter typed through XTest, and the time to the X
// server's report of the present that shows the final results. The palette
// waits 150 ms after the last key before it reads a file, so the figure
// that goes against ripgrep is the time less that wait; ripgrep's is from
// its start to its last line of output, on the same folder with the same
// query (the palette's default: plain text, any case) and the ignore
// settings that equal the index's. For a word with a few thousand lines,
// and one with a handful.
//
// The final results are known by their pixels: the palette's status line
// and result rows, read once the search has come to rest, then waited for
// after each key. Between the key and them come the frames of "Searching…"
// and of the files that arrive while the search runs, which the bench
// counts.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_folder.h"
#include "bench_program.h"
#include "bench_ratio.h"
#include "bench_rg.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

// Xlib's macros (None, Status) would rename words of the headers above.
#include "bench_damage.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;
namespace testing = desktop::testing;

// The palette's wait after the last key before it searches.
constexpr double k_wait_seconds = 0.150;

using bench::Band;

// The window's DAMAGE reports, and a band's coming to rest.
class DamageWatch : public bench::DamageWatch {
 public:
  using bench::DamageWatch::DamageWatch;

  // The moment the last of the changes that meet the band and have come in
  // by now was read, waiting for the first until `deadline`; none when none
  // came.
  std::optional<Clock::time_point> next_in(const Band& band, Clock::time_point deadline) {
    return next([&](const XRectangle& area) { return band.meets(area); }, deadline, true);
  }

  // Waits until the band has had no change for `quiet`, at most until
  // `deadline`; whether it came to rest.
  bool rest(const Band& band, Clock::duration quiet, Clock::time_point deadline) {
    for (;;) {
      const Clock::time_point until = Clock::now() + quiet;
      if (until > deadline) return false;
      if (!next_in(band, until)) return true;
    }
  }
};

using Shot = std::vector<unsigned char>;

// The program over `project` with the text palette open and `query` typed
// into it, and the band of the window where the palette's status line and
// result rows show.
class Palette {
 public:
  Palette(const stdfs::path& project, std::string query) : m_query(std::move(query)) {
    testing::write_one_tab(m_state.data(), project, "Files");
    testing::DesktopRunOptions options;
    options.environment["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
    const std::string name = project.filename().string();
    m_facts = bench::start_shown(
        TAVROLITH_PROGRAM, options, m_run, m_window,
        [&](const testing::WindowFacts& now) { return now.width > 0 && now.title.starts_with(name); },
        "the window never showed its project", [this](const std::string& why) { fail(why); });
    m_x = m_run->client().value();
    m_x->focus(m_window);
    // The pointer rests on the dimmed page, away from the rows' hover and
    // any tooltip.
    m_x->move_pointer(m_facts.x + 4, m_facts.y + m_facts.height - 4);
    // The panel: as wide as the window less 32 px, at most 640, centred,
    // a tenth of the window's height (16 to 96 px) from the top; below its
    // 44 px header and 52 px query row (whose caret blinks), the status
    // line and fourteen 28 px rows.
    const int width = std::min(m_facts.width - 32, 640);
    const int top = std::clamp(m_facts.height / 10, 16, 96);
    m_band = {(m_facts.width - width) / 2, top + 97, width, 28 + 14 * 28 + 6};
    m_damage.emplace(m_run->display_name(), m_window);
    std::this_thread::sleep_for(1s);
    testing::chord(*m_x, {"Control_L", "Shift_L"}, "f");
    std::this_thread::sleep_for(500ms);
    testing::type_text(*m_x, m_query);
    // The index may still be built when the first search starts, and a
    // search of the whole index waits for it without a frame: the final
    // results are the picture that two searches of the whole query in a
    // row come to rest on.
    Shot last;
    for (int attempt = 0;; ++attempt) {
      if (attempt == 20) fail("the results never came to rest");
      if (!m_damage->rest(m_band, 2s, Clock::now() + 120s)) fail("the palette never came to rest");
      Shot now = shot();
      if (!last.empty() && now == last) break;
      last = std::move(now);
      retype();
    }
    m_final = std::move(last);
  }

  ~Palette() {
    // The watch goes before the window it watches.
    m_damage.reset();
    if (m_run) m_run->terminate();
  }

  struct Timing {
    double seconds = 0;        // the last key to the final results
    std::size_t presents = 0;  // the band's changes read up to them
  };

  // The last letter once more: it is taken away and the palette left to
  // rest, then typed again and timed to the present that shows the final
  // results.
  Timing time_last_key() {
    testing::chord(*m_x, {}, "BackSpace");
    if (!m_damage->rest(m_band, 1s, Clock::now() + 120s)) fail("the shorter query never came to rest");
    const std::string key = fendrel::testing::keysym_for(m_query.back()).first;
    m_damage->forget();
    const auto start = Clock::now();
    (void)m_x->key(key, true);
    // Let go at once: a key held past the server's repeat delay would type
    // more letters.
    std::this_thread::sleep_for(5ms);
    (void)m_x->key(key, false);
    const auto deadline = start + 120s;
    Timing timing;
    for (;;) {
      std::optional<Clock::time_point> reported = m_damage->next_in(m_band, deadline);
      if (!reported) fail("the final results never showed");
      ++timing.presents;
      if (shot() != m_final) continue;
      // A present that came in while the band was read may be the one it
      // showed.
      if (const auto later = m_damage->next_in(m_band, Clock::now())) reported = later;
      timing.seconds = std::chrono::duration<double>(*reported - start).count();
      return timing;
    }
  }

 private:
  [[noreturn]] void fail(const std::string& why) { bench::end_with_run("text_search_screen_bench", why, m_run); }

  void retype() {
    testing::chord(*m_x, {}, "BackSpace");
    std::this_thread::sleep_for(300ms);
    testing::type_text(*m_x, std::string(1, m_query.back()));
  }

  Shot shot() {
    auto image = m_x->capture(m_facts.x + m_band.left, m_facts.y + m_band.top, m_band.width, m_band.height);
    Shot out;
    if (!image) return out;
    out.reserve(image->pixels.size() * 3);
    for (const auto& pixel : image->pixels) {
      out.push_back(pixel.r);
      out.push_back(pixel.g);
      out.push_back(pixel.b);
    }
    return out;
  }

  testing::TempState m_state;
  std::string m_query;
  std::optional<testing::DesktopRun> m_run;
  unsigned long m_window = 0;
  testing::WindowFacts m_facts;
  fendrel::testing::XClient* m_x = nullptr;
  Band m_band;
  std::optional<DamageWatch> m_damage;
  Shot m_final;
};

// A copy of /usr/include: real headers of every size, regular files only;
// made once, in the program's own folder.
const stdfs::path& headers() {
  static const stdfs::path root = [] {
    const stdfs::path root = desktop::bench::scratch_folder("text-search-screen-bench") / "include";
    std::error_code error;
    stdfs::copy("/usr/include", root, stdfs::copy_options::recursive | stdfs::copy_options::skip_symlinks, error);
    if (error) {
      std::fprintf(stderr, "copying /usr/include: %s\n", error.message().c_str());
      std::abort();
    }
    return root;
  }();
  return root;
}

const stdfs::path& checkout() {
  static const stdfs::path root = stdfs::path(TAVROLITH_SOURCE_ROOT);
  return root;
}

struct Case {
  const char* name;
  const stdfs::path& (*folder)();
  const char* word;
};

const Case k_cases[] = {
    {"checkout/common", checkout, "palette"},
    {"checkout/rare", checkout, "match_lines"},
    {"headers/common", headers, "__attribute"},
    {"headers/rare", headers, "pthread_spin_trylock"},
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Each pass times one key in the palette, then ripgrep once, so that both
// meet the same load. The time reported is the palette's less its wait.
void BM_Search(benchmark::State& state, const Case* search) {
  // State and the program's folders go to TMPDIR; the copy is made first.
  const stdfs::path& folder = search->folder();
  Palette palette(folder, search->word);
  std::vector<double> ours, rg, presents;
  std::size_t lines = 0;
  for (auto _ : state) {
    const Palette::Timing timing = palette.time_last_key();
    const auto started = Clock::now();
    lines = desktop::bench::rg_lines(folder, std::string("-n --no-heading --max-filesize 2M -i -F -e '") +
                                                 search->word + "'");
    rg.push_back(std::chrono::duration<double>(Clock::now() - started).count());
    ours.push_back(timing.seconds);
    presents.push_back(static_cast<double>(timing.presents));
    state.SetIterationTime(std::max(timing.seconds - k_wait_seconds, 0.0));
  }
  const auto ms = [](double seconds) { return seconds * 1e3; };
  state.counters["key_min_ms"] = ms(*std::min_element(ours.begin(), ours.end()));
  state.counters["key_median_ms"] = ms(median(ours));
  state.counters["key_max_ms"] = ms(*std::max_element(ours.begin(), ours.end()));
  state.counters["net_median_ms"] = ms(median(ours) - k_wait_seconds);
  state.counters["rg_min_ms"] = ms(*std::min_element(rg.begin(), rg.end()));
  state.counters["rg_median_ms"] = ms(median(rg));
  state.counters["rg_max_ms"] = ms(*std::max_element(rg.begin(), rg.end()));
  state.counters["net_per_rg"] = (median(ours) - k_wait_seconds) / median(rg);
  state.counters["presents"] = median(presents);
  state.counters["rg_lines"] = static_cast<double>(lines);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  for (const Case& search : k_cases) {
    const std::string name = search.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_Search, &search)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7);
    reporter.counter(name + ": the last key to the results, less the wait ÷ rg -n, medians (aim at most 2)", name,
                     "net_per_rg")
        .counter(name + ": the last key to the results (ms, median)", name, "key_median_ms")
        .counter(name + ": rg -n (ms, median)", name, "rg_median_ms")
        .counter(name + ": rg's lines", name, "rg_lines");
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code error;
  stdfs::remove_all(desktop::bench::scratch_folder("text-search-screen-bench"), error);
  return 0;
}
