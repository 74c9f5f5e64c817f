// Moving a project between two windows of the test platform: its agent
// panel holding a 2,000-message chat, its files page with 5 open documents
// and its terminals page go to the other window, which then draws its next
// frame; against activating the other tab inside one window and drawing
// that frame. A move hands the live pages over, so it should cost about
// what a tab switch does: no page is built again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/multi_window/windows.h"
#include "desktop_testing/fake_engine.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace {

namespace commands = desktop::commands;

using desktop::shell::Desktop;
using desktop::shell::WindowDesktop;

constexpr std::size_t k_move_messages = 2'000;
constexpr std::size_t k_move_documents = 5;

// Two windows over three projects: the first holds "home" and "moving",
// the second "other", so that neither closes when "moving" leaves it.
// "moving" has the long chat, the open documents and a terminals page.
struct MoveBench {
  desktop::testing::TempState state;
  fendrel::testing::TestAppContext cx;
  std::vector<std::filesystem::path> folders;
  std::optional<WindowDesktop> first;
  std::optional<WindowDesktop> second;
  // Where "moving" is now.
  bool in_first = true;

  MoveBench() {
    std::string tabs;
    for (const char* name : {"home", "moving", "other"}) {
      folders.push_back(state.root() / "work" / name);
      std::filesystem::create_directories(folders.back());
      tabs += std::string(tabs.empty() ? "" : ",") + "{\"path\": \"" + folders.back().string() +
              "\", \"mode\": \"Ai\", \"sidebar_open\": true}";
    }
    desktop::testing::write_bytes(state.data() / "projects.json",
                                  "{\"tabs\": [" + tabs + "], \"active\": 1, \"recent\": []}");
    desktop::testing::write_bytes(state.data() / "settings.json",
                                  R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
    for (std::size_t i = 0; i < k_move_documents; ++i)
      desktop::testing::write_bytes(folders[1] / ("doc-" + std::to_string(i) + ".md"),
                                    "# Notes " + std::to_string(i) + "\n\nSome text to show.\n");
    first = cx.update([&](fendrel::App& app) -> WindowDesktop {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      app.register_actions(&commands::register_actions);
      commands::shortcuts::bind({}, app);
      app.set_global(desktop::shell::PanelEngine{desktop::testing::FakeEngine::make()});
      auto opened = desktop::app_windows::open({{}, {fendrel::px(1360), fendrel::px(860)}}, &Desktop::create, app);
      if (!opened)
        std::abort();
      return *opened;
    });
    settle();
    frame(*first);
    settle();
    // The moving project's pages: the chat, the documents, the terminals.
    in(*first, [&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) {
      // The project's folder as the window keeps it.
      folders[1] = d.projects.tabs.at(1).path;
      folders[2] = d.projects.tabs.at(2).path;
      const auto found = d.ais.find(folders[1]);
      if (found == d.ais.end()) {
        std::fprintf(stderr, "the moving project has no agent panel\n");
        std::abort();
      }
      fendrel::Entity<desktop::ai::Ai> panel = found->second;
      panel.update(dcx.app(), [&](desktop::ai::Ai& ai, fendrel::Context<desktop::ai::Ai>& acx) {
        std::vector<desktop::ai::Message> messages;
        for (std::size_t i = 0; i < k_move_messages; ++i) {
          desktop::ai::Message message;
          message.role = i % 2 ? desktop::ai::Role::Assistant : desktop::ai::Role::User;
          message.body = fendrel::SharedString(i % 2 ? "Fixed: the watcher now polls with a deadline."
                                                     : "Look at the failing test and fix it.");
          message.time = static_cast<std::int64_t>(60 * (i + 1));
          messages.push_back(std::move(message));
        }
        ai.threads[0].messages.mut() = std::move(messages);
        acx.notify();
      });
      const std::optional<fendrel::Entity<desktop::files::Files>> files = d.files_page(w, dcx);
      if (!files)
        std::abort();
      files->update(dcx.app(), [&](desktop::files::Files& f, fendrel::Context<desktop::files::Files>& fcx) {
        for (std::size_t i = 0; i < k_move_documents; ++i)
          f.open_file("doc-" + std::to_string(i) + ".md", w, fcx);
      });
      static_cast<void>(d.terminals_page(w, dcx));
    });
    settle();
    in(*first, [](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.new_window(w, dcx); });
    settle();
    const auto others = cx.update([&](fendrel::App& app) { return desktop::app_windows::siblings(first->first, app); });
    if (others.size() != 1)
      std::abort();
    second = others.front();
    in(*first, [&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.move_tab(folders[2], *second, {}, w, dcx); });
    settle();
    in(*first, [](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.activate_tab(1, w, dcx); });
    settle();
    frame(*first);
    frame(*second);
  }

  template <class F>
  void in(const WindowDesktop& target, F&& f) {
    fendrel::testing::in_window(cx, target.first, [&](fendrel::Window& w, fendrel::App& app) {
      target.second.update(app, [&](Desktop& d, fendrel::Context<Desktop>& dcx) { f(d, w, dcx); });
    });
  }
  void settle() { cx.run_until_parked(); }
  std::size_t frame(const WindowDesktop& target) { return fendrel::testing::draw_frame(cx, target.first, true); }

  // "moving" goes to the other window, which draws it.
  std::size_t move() {
    const WindowDesktop& from = in_first ? *first : *second;
    const WindowDesktop& to = in_first ? *second : *first;
    in(from, [&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.move_tab(folders[1], to, {}, w, dcx); });
    settle();
    in_first = !in_first;
    return frame(to);
  }
  // The first window's other tab becomes active, and the window draws it.
  std::size_t switch_tab(std::size_t index) {
    in(*first, [&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.activate_tab(index, w, dcx); });
    settle();
    return frame(*first);
  }
  // Whether "moving" keeps its long chat where it is now.
  bool intact() {
    const WindowDesktop& holder = in_first ? *first : *second;
    bool kept = false;
    in(holder, [&](Desktop& d, fendrel::Window&, Desktop::Cx& dcx) {
      const auto panel = d.ais.find(folders[1]);
      kept = panel != d.ais.end() && panel->second.read(dcx.app()).threads[0].messages->size() == k_move_messages &&
             d.terminals.contains(folders[1]);
    });
    return kept;
  }
};

void BM_Move(benchmark::State& state) {
  MoveBench bench;
  std::size_t quads = 0;
  for (auto _ : state)
    quads = bench.move();
  if (!bench.intact()) {
    std::fprintf(stderr, "the moved project lost its pages\n");
    std::abort();
  }
  state.counters["quads"] = static_cast<double>(quads);
  state.counters["messages"] = static_cast<double>(k_move_messages);
}

void BM_Activate(benchmark::State& state) {
  MoveBench bench;
  std::size_t quads = 0;
  std::size_t next = 0;
  for (auto _ : state)
    quads = bench.switch_tab(next++ % 2);
  state.counters["quads"] = static_cast<double>(quads);
}

BENCHMARK(BM_Move)->Name("move-tab/to-other-window")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Activate)->Name("move-tab/activate-in-window")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("moving a project (2,000 messages, 5 documents, terminals) to another window and its frame / "
                 "activating a tab and its frame (aim under 2)",
                 "move-tab/to-other-window", "move-tab/activate-in-window");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
