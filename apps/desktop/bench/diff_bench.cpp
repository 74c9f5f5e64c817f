// The canvas's diff on the test platform, each against the framework's bare
// uniform list of the same line texts in a window of the same size: a
// 50,000-line change opened and scrolled end to end one frame per wheel
// notch; and a sideways wheel step over a diff of very long lines, whose
// rows share one offset, against the bare list scrolled sideways on its own.
#include <cstdlib>
#include <memory>
#include <optional>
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

namespace {

using desktop::git::Git;
using engine::git::DiffLine;
using engine::git::LineKind;

constexpr std::size_t k_long_diff = 50'000;
constexpr std::size_t k_wide_diff = 2'000;
// Pixels per wheel step, or 2.4 rows of the bare list. Its 50,000 rows of 20 pixels take about
// 20,800 steps from top to bottom.
constexpr float k_notch = 48.0f;
// Where the wheel turns: over the canvas, right of the sidebar.
const fendrel::Point<fendrel::Pixels> k_over{fendrel::px(700), fendrel::px(400)};

// Answers every call with a failure at once, so the page's timing does not depend on a
// command-line tool being installed or on the network.
base::Result<std::string> diff_bench_no_gh(const std::filesystem::path&, std::vector<std::string>,
                                           std::optional<std::string>) {
  return base::failure("GitHub CLI was not found.");
}

// A diff of `count` lines of `width` characters or so, hunks every 60.
engine::git::Diff diff_of(std::size_t count, std::size_t width) {
  std::vector<DiffLine> lines;
  lines.reserve(count);
  std::uint32_t old_at = 1;
  std::uint32_t new_at = 1;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = "    let value_" + std::to_string(i) + " = compute(input, " + std::to_string(i % 97) + ");";
    // `width` is a lower bound, as whole 49-character pieces are appended. The text for i = 1 has
    // 36 characters, so a width of 60 makes it 85 and a width of 1,500 makes it 1,506.
    while (text.size() < width)
      text += " // and the rest of a very long line that goes on";
    // Tested before the other kinds, so it wins where they overlap: 360 is a multiple of 60 and
    // also leaves 3 when divided by 7, and becomes a hunk header. The header shows the numbers
    // that the next lines will take.
    if (i % 60 == 0) {
      lines.push_back({LineKind::Hunk, std::nullopt, std::nullopt,
                       "@@ -" + std::to_string(old_at) + ",60 +" + std::to_string(new_at) + ",60 @@ fn body()"});
    } else if (i % 7 == 3) {
      lines.push_back({LineKind::Added, std::nullopt, new_at++, std::move(text)});
    } else if (i % 7 == 5) {
      lines.push_back({LineKind::Removed, old_at++, std::nullopt, std::move(text)});
    } else {
      lines.push_back({LineKind::Context, old_at++, new_at++, std::move(text)});
    }
  }
  return engine::git::Diff{engine::git::Diff::Lines{std::move(lines)}};
}

// The bare list: one row per line text, 20 pixels high, as wide as its
// widest row when it scrolls sideways.
struct BareList {
  // Shared, so that the row callback made in each render copies a pointer and not all the texts.
  std::shared_ptr<std::vector<std::string>> labels;
  bool sideways = false;
  fendrel::UniformListScrollHandle scroll;
  fendrel::Div render(fendrel::Window&, fendrel::Context<BareList>&) {
    fendrel::UniformList list = fendrel::uniform_list(
        fendrel::ElementId(fendrel::SharedString::from_static("bare-list")), labels->size(),
        [labels = labels](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App&) {
          std::vector<fendrel::AnyElement> rows;
          for (std::size_t i = from; i < to; ++i) {
            // As wide as its text, so that the widest row widens the list.
            fendrel::Div line = fendrel::div();
            line.style().display = fendrel::Display::Flex;
            line.style().size.height = fendrel::Length(fendrel::px(20));
            // A row shorter than the list still fills its width.
            line.style().min_size.width = fendrel::Length(fendrel::relative(1));
            line.style().text.white_space = fendrel::WhiteSpace::Nowrap;
            fendrel::Div text = fendrel::div();
            // Without this the flex row could squeeze the text to its own width, and the long
            // lines would not make the list wider.
            text.style().flex_shrink = 0.0f;
            rows.push_back(fendrel::into_any_element(
                std::move(line).child(std::move(text).child(fendrel::SharedString((*labels)[i])))));
          }
          return rows;
        });
    list.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                                                 fendrel::Length(fendrel::relative(1))};
    list.style().overflow.y = fendrel::Overflow::Scroll;
    if (sideways) {
      list.style().overflow.x = fendrel::Overflow::Scroll;
      // Measured on line 1: line 0 is a short hunk header.
      list = auto(std::move(list)).with_width(fendrel::UniformListWidth::GrowToItem).with_measured_item(1);
    }
    return fendrel::div()
        .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)), fendrel::Length(fendrel::relative(1))})
        .child(std::move(list).track_scroll(scroll));
  }
};

// One window holding either the Git page or the bare list; exactly one of `git` and `bare` is set,
// and the methods choose their path by testing `git`. The context is declared first, so it is
// destroyed last, after the entities that belong to it.
struct DiffBench {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Git>> git;
  std::optional<fendrel::Entity<BareList>> bare;
  engine::git::Diff diff;
  std::size_t count = 0;

  DiffBench(bool page, std::size_t lines, std::size_t width) : diff(diff_of(lines, width)), count(lines) {
    cx.update([&](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      desktop::github::set_cli(&diff_bench_no_gh, app);
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1000), fendrel::px(800)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        if (!page) {
          auto labels = std::make_shared<std::vector<std::string>>();
          for (const DiffLine& line : std::get<engine::git::Diff::Lines>(diff.form).lines)
            labels->push_back(line.text);
          // The width also decides the direction: 60 characters give a list that scrolls only
          // down, 1,500 one that scrolls sideways too.
          fendrel::Entity<BareList> made = app.new_entity<BareList>(
              [&](fendrel::Context<BareList>&) { return BareList{labels, width > 200, {}}; });
          bare = made;
          return fendrel::AnyView(made);
        }
        fendrel::Entity<Git> made = app.new_entity<Git>([&](fendrel::Context<Git>& c) {
          Git g = Git::make("/tmp/tavrolith-diff-bench", w, c);
          // The page's state is filled in by hand as if a repository with one modified file had
          // been read and that file selected. The diff itself follows in open().
          g.loaded = true;
          engine::git::Status status;
          status.root = "/tmp/tavrolith-diff-bench";
          status.branch = "main";
          status.oid = std::string(40, 'a');
          status.changes.push_back({"src/big.rs", std::nullopt, engine::git::ChangeKind::Modified});
          g.status = std::move(status);
          g.selected = "src/big.rs";
          return g;
        });
        git = made;
        return fendrel::AnyView(made);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    // Work queued while the window opened ends first, so that it does not run in the middle of the
    // timed steps.
    cx.run_until_parked();
    open();
  }
  void frame() {
    // The refresh asks for a redraw even if the last wheel step changed nothing.
    fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) { w.refresh(); });
    fendrel::testing::test_window(cx, *window).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // Shows the diff from its top, as a click on the change does.
  void open() {
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      if (git) {
        git->update(app, [&](Git& g, Git::Cx& c) {
          // The page's view of the diff is built again from the lines, so a reopening costs more
          // than a plain step. The bare list keeps its labels and only needs a new scroll handle.
          g.shown = desktop::git::Shown::make(diff);
          g.diff_scroll = fendrel::UniformListScrollHandle();
          c.notify();
        });
      } else {
        bare->update(app, [](BareList& list, fendrel::Context<BareList>& c) {
          list.scroll = fendrel::UniformListScrollHandle();
          c.notify();
        });
      }
    });
    frame();
  }
  // Fetched anew for each use, because open() replaces the handle and an older copy would keep
  // reporting the previous position.
  fendrel::UniformListScrollHandle handle() {
    return fendrel::testing::in_window(cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      return git ? git->read(app).diff_scroll : bare->read(app).scroll;
    });
  }
  // One notch down, then its frame; at the end the diff opens again.
  void notch() {
    const fendrel::UniformListScrollHandle scroll = handle();
    // Offsets run from 0 at the top down to minus the maximum, with half a pixel allowed for
    // rounding. For 1,000,000 pixels of rows in an 800-pixel view the end is reached at
    // -999,199.5. The second test is needed because a list with nothing to scroll has 0 for both
    // values and would reopen on every step.
    if (scroll.offset().y.value() <= -scroll.max_offset().y.value() + 0.5f && scroll.max_offset().y.value() > 0) {
      open();
      return;
    }
    fendrel::testing::dispatch_wheel(cx, *window, k_over, -k_notch);
    frame();
  }
  // One notch sideways, turning at the ends.
  int steps = 0;
  void sideways() {
    // Steps 0 to 39 go one way and 40 to 79 back again, so the position stays within 40 × 48 =
    // 1,920 pixels of its start.
    const float direction = (steps++ / 40) % 2 == 0 ? -k_notch : k_notch;
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      // The event is built by hand because the movement is horizontal, while the wheel helper used
      // in notch() takes a single vertical amount.
      w.dispatch_mouse_event(
          fendrel::ScrollWheelEvent{k_over, fendrel::ScrollDelta::pixels({fendrel::px(direction), fendrel::px(0)}), {}, {}},
          app);
    });
    frame();
  }
};

void BM_Scroll(benchmark::State& state, bool page) {
  DiffBench bench(page, k_long_diff, 60);
  // The library picks the iteration count, so a run may stop partway or pass the end several
  // times; notch() starts over from the top when it gets there.
  for (auto _ : state)
    bench.notch();
}

void BM_Sideways(benchmark::State& state, bool page) {
  DiffBench bench(page, k_wide_diff, 1500);
  for (auto _ : state)
    bench.sideways();
  // Both values have to be zero: after 80 steps the offset may be back at 0 in a list that does
  // scroll, but then its maximum is above 0. Without this check, steps that move nothing would be
  // timed as scrolling.
  if (bench.handle().offset().x.value() == 0 && bench.handle().max_offset().x.value() == 0)
    state.SkipWithError("the list does not scroll sideways");
}

}  // namespace

// The flag picks the page or the bare list; the rest of the setup and the loop are the same for
// both.
BENCHMARK_CAPTURE(BM_Scroll, canvas, true)->Name("diff-scroll/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Scroll, bare, false)->Name("diff-scroll/bare-list")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Sideways, canvas, true)->Name("diff-sideways/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Sideways, bare, false)->Name("diff-sideways/bare-list")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("a 50,000-line diff end to end, a notch a frame: ours / a bare list", "diff-scroll/ours",
                 "diff-scroll/bare-list")
      .ratio("a sideways step over very long lines: ours / a bare list on its own", "diff-sideways/ours",
             "diff-sideways/bare-list");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
