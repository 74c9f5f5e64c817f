// The source-control sidebar's lists on the test platform: one frame per
// wheel notch through a changes list of 20,000 rows and a history list of
// 10,000 commits, each against the framework's bare uniform list of the
// same labels in a window of the same size; and tick-all over 20,000 rows
// up to the drawn frame, against clearing and filling the unticked set
// alone.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/git/git.h"
#include "desktop/github/readings.h"
#include "desktop/shell/look.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/palette.h"

namespace {

using desktop::git::Git;

constexpr std::size_t k_bench_changes = 20'000;
constexpr std::size_t k_bench_commits = 10'000;
// One notch of the wheel, and the notches before the direction turns.
constexpr float k_bench_notch = 48.0f;
// At 48 px a notch, 400 notches travel 19,200 px one way. The bare lists are 640,000 px (20,000
// rows of 32) and 520,000 px (10,000 rows of 52) high, so the direction turns long before their
// end and each notch has somewhere to scroll.
constexpr int k_bench_turn = 400;

// The file number is i itself, so every path is unique, while the folder wraps after 300: 301
// gives src/module001/file00301.ts. The zero padding makes string order agree with number order.
std::string sidebar_bench_path(std::size_t i) {
  char name[48];
  std::snprintf(name, sizeof name, "src/module%03zu/file%05zu.ts", i % 300, i);
  return name;
}

// Fails without starting a process, so what the page asks of the command line tool costs no
// outside work during the timed frames.
base::Result<std::string> sidebar_bench_no_gh(const std::filesystem::path&, std::vector<std::string>,
                                              std::optional<std::string>) {
  return base::failure("GitHub CLI was not found.");
}

// Builds the status in memory instead of running git, so the rows are the same in each run. Every
// third index is untracked (0, 3, 6 and so on) and the others are modified.
engine::git::Status sidebar_bench_status() {
  engine::git::Status status;
  status.root = "/tmp/tavrolith-git-sidebar-bench";
  status.branch = "main";
  status.oid = std::string(40, 'a');
  for (std::size_t i = 0; i < k_bench_changes; ++i)
    status.changes.push_back({sidebar_bench_path(i), std::nullopt,
                              i % 3 == 0 ? engine::git::ChangeKind::Untracked : engine::git::ChangeKind::Modified});
  // The loop above walks across the folders, so indices 0 and 300 share module000 but lie 300
  // entries apart. Sorting by path brings each folder's files together: file00000, file00300,
  // file00600.
  std::sort(status.changes.begin(), status.changes.end(),
            [](const engine::git::Change& a, const engine::git::Change& b) { return a.path < b.path; });
  return status;
}

// Each commit is 600 seconds older than the one before it, so the list runs newest first. The
// index after the 40 repeated letters keeps the ids distinct although the letters recur every six
// commits: commit 7 is 40 times b followed by 7.
std::vector<engine::git::Commit> sidebar_bench_commits() {
  std::vector<engine::git::Commit> commits;
  for (std::size_t i = 0; i < k_bench_commits; ++i)
    commits.push_back({std::string(40, static_cast<char>('a' + i % 6)) + std::to_string(i), {}, "Ann Lee",
                       "ann@example.com", 1700000000 - static_cast<std::int64_t>(i) * 600,
                       "Share the request helpers across the routes, step " + std::to_string(i), ""});
  return commits;
}

// A bare list of one-line rows of the same labels and heights.
struct BareList {
  // Shared so that the row closure, made anew in each render, copies a pointer and not 20,000
  // strings.
  std::shared_ptr<std::vector<std::string>> labels;
  float row = 32;
  fendrel::UniformListScrollHandle scroll;
  fendrel::Div render(fendrel::Window&, fendrel::Context<BareList>&) {
    fendrel::UniformList list = fendrel::uniform_list(
        fendrel::ElementId(fendrel::SharedString::from_static("bare-list")), labels->size(),
        [labels = labels, row = row](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App&) {
          std::vector<fendrel::AnyElement> rows;
          for (std::size_t i = from; i < to; ++i) {
            fendrel::Div line = fendrel::div();
            line.style().size.height = fendrel::Length(fendrel::px(row));
            rows.push_back(fendrel::into_any_element(std::move(line).child(fendrel::SharedString((*labels)[i]))));
          }
          return rows;
        });
    list.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(280)),
                                                                 fendrel::Length(fendrel::relative(1))};
    return fendrel::div()
        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::relative(1))})
        .child(std::move(list).track_scroll(scroll));
  }
};

// Holds one open window for a whole benchmark: the constructor opens it and draws a first frame,
// then the loops call notch or frame on it. git is filled only when page is true, so code that
// dereferences it needs a page bench.
struct SidebarBench {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Git>> git;
  int notches = 0;

  // The page over the generated status (and history), or the bare list.
  SidebarBench(bool page, bool history) {
    cx.update([&](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      desktop::github::set_cli(&sidebar_bench_no_gh, app);
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1000), fendrel::px(800)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        if (!page) {
          auto labels = std::make_shared<std::vector<std::string>>();
          if (history) {
            for (const engine::git::Commit& commit : sidebar_bench_commits())
              labels->push_back(commit.subject);
          } else {
            for (std::size_t i = 0; i < k_bench_changes; ++i)
              labels->push_back(sidebar_bench_path(i));
          }
          return fendrel::AnyView(app.new_entity<BareList>([&](fendrel::Context<BareList>&) {
            return BareList{labels, history ? 52.0f : 32.0f, {}};
          }));
        }
        fendrel::Entity<Git> made = app.new_entity<Git>([&](fendrel::Context<Git>& c) {
          Git g = Git::make("/tmp/tavrolith-git-sidebar-bench", w, c);
          // The model is filled by hand before the entity exists, so the first frame already has
          // its rows and needs no reading of the folder to get them.
          g.loaded = true;
          g.status = sidebar_bench_status();
          if (history) {
            g.history.commits = sidebar_bench_commits();
            g.history.complete = true;
            g.history_tab = true;
          }
          return g;
        });
        git = made;
        return fendrel::AnyView(made);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    cx.run_until_parked();
    frame();
  }
  void frame() {
    // Asks for a redraw first and then hands the window a frame request with must_render set, so
    // the frame does not depend on a notch or tick having marked anything as changed.
    fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) { w.refresh(); });
    fendrel::testing::test_window(cx, *window).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // One notch over the list, then the frame it asks for.
  void notch() {
    // The count before the increment picks the direction: notches 0 to 399 give -48, 400 to 799
    // give 48, and 800 turns it again.
    const float direction = (notches++ / k_bench_turn) % 2 == 0 ? -k_bench_notch : k_bench_notch;
    fendrel::testing::dispatch_wheel(cx, *window, {fendrel::px(100), fendrel::px(400)}, direction);
    frame();
  }
};

// The flags choose among the four scroll variants, and the window is built ahead of the loop so
// its cost stays untimed. The scroll position carries over from one iteration to the next.
void BM_Scroll(benchmark::State& state, bool page, bool history) {
  SidebarBench bench(page, history);
  for (auto _ : state)
    bench.notch();
}

void BM_TickAll(benchmark::State& state) {
  SidebarBench bench(true, false);
  for (auto _ : state) {
    fendrel::testing::in_window(bench.cx, *bench.window, [&](fendrel::Window&, fendrel::App& app) {
      bench.git->update(app, [](Git& g, Git::Cx& c) { g.toggle_all(c); });
    });
    bench.frame();
  }
}

void BM_SetAlone(benchmark::State& state) {
  const engine::git::Status status = sidebar_bench_status();
  std::set<std::string> unticked;
  for (auto _ : state) {
    // Passes alternate: the first inserts 20,000 paths, the second empties the set. The reported
    // time is thus a mean over both kinds of pass, and the set has to outlive the loop body.
    if (!unticked.empty()) {
      unticked.clear();
    } else {
      for (const engine::git::Change& change : status.changes)
        unticked.insert(change.path);
    }
    benchmark::DoNotOptimize(unticked);
  }
}

}  // namespace

// The names given here are the keys that the ratios in main refer to, so both must change
// together.
BENCHMARK_CAPTURE(BM_Scroll, changes_page, true, false)->Name("changes-scroll/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scroll, changes_bare, false, false)->Name("changes-scroll/bare-list")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scroll, history_page, true, true)->Name("history-scroll/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scroll, history_bare, false, true)->Name("history-scroll/bare-list")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickAll)->Name("tick-all/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetAlone)->Name("tick-all/set-alone")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("a wheel notch over 20,000 changes: ours / a bare list", "changes-scroll/ours", "changes-scroll/bare-list")
      .ratio("a wheel notch over 10,000 commits: ours / a bare list", "history-scroll/ours", "history-scroll/bare-list")
      .ratio("tick-all over 20,000 rows to the frame: ours / the set alone", "tick-all/ours", "tick-all/set-alone");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
