// Start-up: from the start callback to the first drawn frame of the first
// window, with projects.json holding 0 and 20 tabs, against opening a bare
// window with an empty view on the same headless GPU platform. And the merge
// of one window's record into a projects.json that 8 windows wrote, against
// writing the same bytes through the state-file writer alone.
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/main/main.h"
#include "desktop/projects/projects.h"
#include "desktop/state_file/state_file.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/app/application.h"
#include "fendrel/elements/div.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/headless_platform.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

using namespace fendrel;
using Clock = std::chrono::steady_clock;

struct Empty {
  Div render(Window&, Context<Empty>&) { return div(); }
};

std::shared_ptr<headless::HeadlessPlatform> platform() {
  headless::HeadlessPlatformOptions options;
  options.rendering = headless::Rendering::Gpu;
  options.text_system = std::make_shared<fonts::FontSystem>();
  return std::make_shared<headless::HeadlessPlatform>(options);
}

// Runs an application whose start callback `open` opens one window, and
// answers the time from the callback's start to the end of that window's
// first frame.
template <class Open>
double first_frame_seconds(Open&& open) {
  Clock::time_point started;
  Clock::time_point drawn;
  Application::with_platform(platform()).run([&](App& app) {
    started = Clock::now();
    open(app);
    const std::vector<AnyWindowHandle> windows = app.windows();
    static_cast<void>(app.update_window(windows.front(), [&](AnyView&, Window& window, App&) {
      window.on_next_frame([&](Window&, App& app) {
        drawn = Clock::now();
        app.platform()->quit();
      });
    }));
  });
  return std::chrono::duration<double>(drawn - started).count();
}

void open_bare(App& app) {
  WindowOptions options;
  options.window_bounds = WindowBounds::windowed({{}, {Pixels(1360), Pixels(860)}});
  static_cast<void>(app.open_window(std::move(options), [](Window&, App& app) {
    return AnyView(app.new_entity<Empty>([](Context<Empty>&) { return Empty{}; }));
  }));
}

void open_desktop(App& app) {
  desktop::main::start(app, std::nullopt);
}

// Each case first runs once untimed: the first GPU context and the first
// fonts of a process pay for what later runs find ready (compiled shaders,
// the font cache).
void bare_window(benchmark::State& state) {
  first_frame_seconds(&open_bare);
  for (auto _ : state)
    state.SetIterationTime(first_frame_seconds(&open_bare));
}

void desktop_window(benchmark::State& state, int tabs) {
  desktop::testing::TempState folders;
  std::string json = "{\"tabs\": [";
  for (int i = 0; i < tabs; ++i) {
    const auto folder = folders.root() / ("w/project-" + std::to_string(i));
    std::filesystem::create_directories(folder);
    json += (i ? "," : "") + std::string("{\"path\": \"") + folder.string() +
            "\", \"mode\": \"Ai\", \"sidebar_open\": true}";
  }
  json += "], \"active\": " + std::string(tabs ? "0" : "null") + ", \"recent\": []}";
  desktop::testing::write_bytes(folders.data() / "projects.json", json);
  desktop::testing::write_bytes(folders.data() / "settings.json",
                                R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  first_frame_seconds(&open_desktop);
  for (auto _ : state)
    state.SetIterationTime(first_frame_seconds(&open_desktop));
}

// A projects.json of 8 windows with 5 tabs each and 20 recent folders.
desktop::projects::Projects eight_windows() {
  desktop::projects::Projects projects;
  for (int window = 0; window < 8; ++window) {
    for (int tab = 0; tab < 5; ++tab) {
      desktop::projects::Project project{"/home/ann/window-" + std::to_string(window) + "/project-" + std::to_string(tab),
                                         desktop::projects::Mode::Ai, true};
      projects.tabs.push_back(project);
      desktop::projects::Projects::remember(projects, project);
    }
  }
  projects.active = 0;
  return projects;
}

void merge_save(benchmark::State& state) {
  desktop::testing::TempState folders;
  const auto path = folders.data() / "projects.json";
  const desktop::projects::Projects disk = eight_windows();
  desktop::projects::Projects base;
  base.tabs.assign(disk.tabs.begin(), disk.tabs.begin() + 5);
  base.active = 0;
  desktop::projects::Projects current = base;
  current.tabs[2].mode = desktop::projects::Mode::Git;
  for (auto _ : state) {
    state.PauseTiming();
    desktop::testing::write_bytes(path, disk.encode().value());
    state.ResumeTiming();
    if (!desktop::projects::Projects::save(current, path, base))
      state.SkipWithError("the save failed");
  }
}

void plain_write(benchmark::State& state) {
  desktop::testing::TempState folders;
  const auto path = folders.data() / "projects.json";
  desktop::projects::Projects merged = eight_windows();
  merged.tabs[2].mode = desktop::projects::Mode::Git;
  const std::string bytes = merged.encode().value();
  for (auto _ : state) {
    state.PauseTiming();
    desktop::testing::write_bytes(path, bytes);
    state.ResumeTiming();
    if (!desktop::state_file::write(path, bytes))
      state.SkipWithError("the write failed");
  }
}

BENCHMARK(bare_window)->Name("startup/baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(merge_save)->Name("save/ours")->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(plain_write)->Name("save/baseline")->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  for (int tabs : {0, 20}) {
    benchmark::RegisterBenchmark(("startup_" + std::to_string(tabs) + "_tabs/ours").c_str(),
                                 [tabs](benchmark::State& state) { desktop_window(state, tabs); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "time per run", "startup/baseline")
      .ratio("first frame with 0 tabs against a bare window (aim under 1.5)", "startup_0_tabs/ours",
             "startup/baseline")
      .ratio("first frame with 20 tabs against a bare window (aim under 1.5)", "startup_20_tabs/ours",
             "startup/baseline")
      .ratio("merging save against a plain write of the same bytes", "save/ours", "save/baseline");
  return bench::run(reporter);
}
