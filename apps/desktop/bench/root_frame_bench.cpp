// A frame of the window's root view (8 tabs and the files page) against a
// frame of the same page in the same boxes without the shell, and
// the same two while the zoom steps from 100 to 200 percent; and the
// window's keymap rebuild: `shortcuts::bind` with an override for each of
// the table's 27 commands (the libraries' bindings restored, the fixed keys
// and the table made and parsed again) against handing the finished
// keymap's bindings to `App::bind_keys` after clearing it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"

namespace {

namespace commands = desktop::commands;
namespace view_style = desktop::view_style;

namespace shortcuts = commands::shortcuts;

// One override per row, each a chord of its own.
shortcuts::Overrides every_row_moved() {
  shortcuts::Overrides overrides;
  const char* keys = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t next = 0;
  for (const shortcuts::Group& group : shortcuts::groups()) {
    for (const shortcuts::Row& row : group.rows)
      overrides.emplace(std::string(row.id), std::string("ctrl-alt-") + keys[next++]);
  }
  return overrides;
}

// An application with the component library's bindings, bound once so that
// the libraries' bindings are captured as at start-up.
struct KeymapBench {
  fendrel::testing::TestAppContext cx;
  shortcuts::Overrides overrides = every_row_moved();

  KeymapBench() {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      app.register_actions(&commands::register_actions);
      shortcuts::bind(overrides, app);
    });
  }
  std::vector<fendrel::KeyBinding> bindings() {
    return cx.update([](fendrel::App& app) {
      const auto keymap = app.keymap()->borrow();
      return std::vector<fendrel::KeyBinding>(keymap->bindings().begin(), keymap->bindings().end());
    });
  }
};

void BM_Bind(benchmark::State& state) {
  KeymapBench bench;
  for (auto _ : state)
    bench.cx.update([&](fendrel::App& app) { shortcuts::bind(bench.overrides, app); });
  state.counters["bindings"] = static_cast<double>(bench.bindings().size());
  state.counters["overrides"] = static_cast<double>(bench.overrides.size());
}

void BM_BindKeys(benchmark::State& state) {
  KeymapBench bench;
  const std::vector<fendrel::KeyBinding> finished = bench.bindings();
  for (auto _ : state) {
    bench.cx.update([&](fendrel::App& app) {
      app.clear_key_bindings();
      app.bind_keys(finished);
    });
  }
  state.counters["bindings"] = static_cast<double>(finished.size());
}

constexpr std::size_t k_tabs = 8;

// The window's root: the shell over 8 tabs, or the shell's own files page
// (the same entity) in the same boxes the shell lays it out in
// (a full-size column, a body row and the page's growing wrapper) with the
// same text style, but no title bar, rail or listeners. Both runs open the
// same window with the same text system, so the difference is the shell.
struct BenchRoot {
  fendrel::Entity<desktop::shell::Desktop> shell;
  fendrel::Entity<desktop::files::Files> page;
  bool with_shell = true;
  fendrel::Div render(fendrel::Window&, fendrel::Context<BenchRoot>& cx) {
    fendrel::Div out = fendrel::div();
    out.style().size.width = fendrel::Length(fendrel::relative(1));
    out.style().size.height = fendrel::Length(fendrel::relative(1));
    out.style().display = fendrel::Display::Flex;
    if (with_shell)
      return std::move(out).child(shell);
    namespace view_style = view_style;
    fendrel::Div column = fendrel::div();
    view_style::full(column.style());
    view_style::column(column.style());
    column.style().overflow.x = fendrel::Overflow::Hidden;
    column.style().overflow.y = fendrel::Overflow::Hidden;
    const fendrel_component::theme::Theme& theme = fendrel_component::theme::Theme::global(cx.app());
    column.style().text.font_family = theme.font_family;
    column.style().text.font_size = fendrel::AbsoluteLength(theme.font_size);
    fendrel::Div body = fendrel::div();
    view_style::row(body.style());
    view_style::grow(body.style());
    body.style().min_size.height = fendrel::Length(fendrel::px(0));
    body.style().size.width = fendrel::Length(fendrel::relative(1));
    fendrel::Div wrapper = fendrel::div();
    view_style::grow(wrapper.style());
    wrapper.style().size.height = fendrel::Length(fendrel::relative(1));
    wrapper.style().min_size.width = fendrel::Length(fendrel::px(0));
    return std::move(out).child(
        std::move(column).child(std::move(body).child(std::move(wrapper).child(page))));
  }
};

struct RootFrameBench {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<desktop::shell::Desktop>> root;
  std::optional<fendrel::Entity<BenchRoot>> bench_root;
  bool shell = true;
  std::uint16_t percent = 100;

  explicit RootFrameBench(bool with_shell) : shell(with_shell) {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      app.register_actions(&commands::register_actions);
      shortcuts::bind({}, app);
      app.set_global(desktop::shell::PanelEngine{desktop::testing::FakeEngine::make()});
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1360), fendrel::px(860)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<desktop::shell::Desktop> made = app.new_entity<desktop::shell::Desktop>(
            [&](fendrel::Context<desktop::shell::Desktop>& dcx) {
              desktop::shell::Desktop d = desktop::shell::Desktop::with_state(std::nullopt, w, dcx);
              for (std::size_t i = 0; i < k_tabs; ++i)
                d.projects.tabs.push_back({"/bench/project-" + std::to_string(i), desktop::projects::Mode::Files, true});
              d.projects.active = 0;
              d.mode = desktop::projects::Mode::Files;
              return d;
            });
        root = made;
        fendrel::Entity<desktop::files::Files> page = *made.update(
            app, [&](desktop::shell::Desktop& d, fendrel::Context<desktop::shell::Desktop>& dcx) {
              return d.files_page(w, dcx);
            });
        bench_root = app.new_entity<BenchRoot>(
            [&](fendrel::Context<BenchRoot>&) { return BenchRoot{made, page, with_shell}; });
        return fendrel::AnyView(*bench_root);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    frame();
  }
  std::size_t frame() { return fendrel::testing::draw_frame(cx, *window, true); }
  // What one frame drew: quads and glyphs.
  std::pair<std::size_t, std::size_t> drawn() {
    std::pair<std::size_t, std::size_t> out;
    cx.with_app([&](fendrel::App& app) {
      static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, fendrel::Window& w, fendrel::App&) {
        const auto& scene = w.rendered_frame().scene;
        out = {scene.quads().size(), scene.monochrome_sprites().size() + scene.subpixel_sprites().size()};
      }));
    });
    return out;
  }
  // The next zoom step: 100, 110, … 200, then 100 again.
  void zoom_step() {
    percent = percent >= 200 ? 100 : static_cast<std::uint16_t>(percent + 10);
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      if (shell)
        root->update(app, [&](desktop::shell::Desktop& d, fendrel::Context<desktop::shell::Desktop>& dcx) {
          d.set_zoom(percent, w, dcx);
        });
      else
        w.set_zoom(static_cast<float>(percent) / 100.0f, app);
    });
  }
};

void BM_Frame(benchmark::State& state, bool shell) {
  RootFrameBench bench(shell);
  for (auto _ : state)
    bench.frame();
  const auto [quads, glyphs] = bench.drawn();
  state.counters["quads"] = static_cast<double>(quads);
  state.counters["glyphs"] = static_cast<double>(glyphs);
}

void BM_ZoomFrame(benchmark::State& state, bool shell) {
  RootFrameBench bench(shell);
  for (auto _ : state) {
    bench.zoom_step();
    bench.frame();
  }
}

BENCHMARK_CAPTURE(BM_Frame, root, true)->Name("root-frame/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, page, false)->Name("root-frame/page-alone")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ZoomFrame, root, true)->Name("zoom-frame/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ZoomFrame, page, false)
    ->Name("zoom-frame/page-alone")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Bind)->Name("shortcuts-bind/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BindKeys)->Name("shortcuts-bind/bind-keys")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("root view frame (8 tabs, the files page) / the same page without the shell", "root-frame/ours",
                 "root-frame/page-alone");
  reporter.ratio("zoom step and frame / the same without the shell", "zoom-frame/ours", "zoom-frame/page-alone");
  reporter.ratio("shortcuts::bind (27 overrides) / App::bind_keys of the same bindings", "shortcuts-bind/ours",
                 "shortcuts-bind/bind-keys");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
