// The touch-selection overlay against none, in the same run, on the test
// platform: frames of the gallery's "touch" view with the stand-in input
// owner's overlay shown (both handles and its three-entry edit menu)
// against the same frames while the owner reports no geometry. Each frame
// renders, lays out, prepaints and paints the whole tree under the window
// root. What the scene and the hit-testing hold per frame (quads, shadows,
// glyphs, hitboxes) is reported for both, so the overlay's own share reads
// as the difference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "gallery_views.h"
#include "touch_view.h"

namespace {

using namespace fendrel;

// What one frame drew. Plain value.
struct TouchFrameCounts {
  // The counts start at zero and stay so if the window update in frame() does not run its
  // callback.
  std::size_t quads = 0;
  std::size_t shadows = 0;
  std::size_t glyphs = 0;
  std::size_t hitboxes = 0;
};

struct TouchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit TouchWindow(bool shown) {
    const fendrel_component::gallery::GalleryShell shell = fendrel_component::gallery::component_gallery_shell();
    // The pointer is used only inside this constructor, while the local shell is still alive.
    const fendrel_component::gallery::GalleryView* view = shell.find_view("touch");
    if (view == nullptr)
      throw std::runtime_error("no touch view");
    // The shell prepares the application before the window opens and the view is made.
    cx.update([&](App& app) { shell.start(app); });
    // The view can only be made inside the window callback, but it is needed again afterwards to
    // switch the owner, so it is kept out here. Past the check on opened it is known to be filled.
    std::optional<AnyView> content;
    handle = cx.update([&](App& app) {
      base::Result<AnyWindowHandle> opened =
          app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                          [&](Window& window, App& app) {
                            content = view->make(app);
                            return AnyView(app.new_entity<fendrel_base::root::Root>(
                                [&](Context<fendrel_base::root::Root>& rcx) {
                                  return fendrel_base::root::Root(*content, window, rcx);
                                }));
                          });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // Both variants build the same window and part only here. The switch comes before the warm-up,
    // so the warm-up frames already draw the state that is measured.
    cx.update([&](App& app) { fendrel_component::gallery::set_touch_owner_shown(*content, shown, app); });
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  // This drives the draw by hand, since it needs the finished scene and its hitboxes as well as
  // the drawing itself. Reading the sizes is part of the timed work, equally in both variants.
  TouchFrameCounts frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    TouchFrameCounts counts;
    cx.with_app([&](App& app) {
      // The result of the update is dropped on purpose; only the counts leave the callback.
      static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
        window.refresh();
        // The token returned by draw() must be kept until the sizes have been read and is then
        // consumed by clear(). The counts are plain numbers, so nothing of the frame is referred
        // to after that.
        ArenaClearNeeded clear = window.draw(app);
        const Scene& scene = window.rendered_frame().scene;
        counts.quads = scene.quads().size();
        counts.shadows = scene.shadows().size();
        // The sum covers both sprite lists, single-colour and multicolour, so anything else that
        // is drawn as a sprite is counted here as well.
        counts.glyphs = scene.monochrome_sprites().size() + scene.polychrome_sprites().size();
        counts.hitboxes = window.rendered_frame().hitboxes.size();
        std::move(clear).clear(app);
      }));
    });
    return counts;
  }
};

// The counters describe the last frame drawn, not a sum or a mean over the iterations. That is
// enough because the state of the view is set once, before the loop.
void run_touch(benchmark::State& state, bool shown) {
  TouchWindow window(shown);
  TouchFrameCounts counts;
  for (auto _ : state)
    counts = window.frame();
  benchmark::DoNotOptimize(counts);
  // Counters hold doubles, hence the casts. Their names are looked up again by the counter() calls
  // in main(), so the two places have to agree.
  state.counters["quads"] = static_cast<double>(counts.quads);
  state.counters["shadows"] = static_cast<double>(counts.shadows);
  state.counters["glyphs"] = static_cast<double>(counts.glyphs);
  state.counters["hitboxes"] = static_cast<double>(counts.hitboxes);
}

void with_overlay(benchmark::State& state) { run_touch(state, true); }
void without_overlay(benchmark::State& state) { run_touch(state, false); }

}  // namespace

// Real time is reported rather than processor time, for both runs, so the ratio compares like with
// like.
BENCHMARK(with_overlay)->Name("frame_touch_view/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(without_overlay)->Name("frame_touch_view/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // The time ratio divides the first named run by the second. The counters are listed in pairs,
  // with the overlay and without, so the reader can subtract one from the other.
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_touch_view/baseline")
      .ratio("a frame with the stand-in's handles and three-entry menu against the owner reporting none (aim: "
             "within 1.1)",
             "frame_touch_view/ours", "frame_touch_view/baseline")
      .counter("quads with the overlay", "frame_touch_view/ours", "quads")
      .counter("quads without", "frame_touch_view/baseline", "quads")
      .counter("shadows with the overlay", "frame_touch_view/ours", "shadows")
      .counter("shadows without", "frame_touch_view/baseline", "shadows")
      .counter("glyphs with the overlay", "frame_touch_view/ours", "glyphs")
      .counter("glyphs without", "frame_touch_view/baseline", "glyphs")
      .counter("hitboxes with the overlay", "frame_touch_view/ours", "hitboxes")
      .counter("hitboxes without", "frame_touch_view/baseline", "hitboxes");
  return bench::run(reporter);
}
