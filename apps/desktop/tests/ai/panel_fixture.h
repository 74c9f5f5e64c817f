// A panel over the fake engine in a test window: opens it, runs updates in
// its window and reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <stdexcept>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/shell/look.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/util/log.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/palette.h"
#include "support/temp_folder.h"

namespace desktop::ai::testing {

// The program's look, light: its icons, components, fonts and built-in
// colours, which window tests that read drawn text or pictures need.
inline void program_look(fendrel::App& app) {
  app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
  fendrel_component::init(app);
  shell::load_fonts(app);
  settings::Settings look = shell::built_in_look();
  look.dark = false;
  shell::apply_look(look, app);
}

// Records every log line written while it is the log sink.
struct LogCapture final : fendrel::LogSink {
  std::mutex mutex;
  std::vector<std::string> lines;
  void write(fendrel::LogLevel, std::string_view target, std::string_view message) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(target) + ": " + std::string(message));
  }
};

struct PanelHarness {
  // The folder of `open_saving`'s conversations file. First, so that it goes
  // last: the panel and its application still write to the file as they go.
  std::optional<engine::test::TempFolder> saving_folder;
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Ai>> panel;
  // Notifications of the panel, and the threads it asked attention for.
  std::size_t notified = 0;
  std::vector<std::uint64_t> attention;
  std::vector<fendrel::Subscription> watching;
  // Set before `open`: the panel goes under the window root with the
  // component layers (dialogs, tooltips), as the program places it.
  bool layers = false;
  // Set before `open`: the read-out draws the thread sidebar beside it (it
  // needs the application's look); without, its threads are plain rows.
  bool sidebar = false;

  // Over `link` when given, else over the fake engine.
  void open(std::filesystem::path project = "/tmp/tavrolith-panel-project",
            std::optional<std::filesystem::path> database = std::nullopt,
            std::shared_ptr<EngineLink> link = nullptr) {
    if (!link)
      link = engine;
    cx.update([&](fendrel::App& app) {
      // The panel draws in the application's colours, which the program
      // always installs; a test that wants other ones sets them first.
      if (!app.has_global<tavrolith_ui::theme::Palette>())
        app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(800), fendrel::px(600)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Ai> made = app.new_entity<Ai>([&](fendrel::Context<Ai>& c) {
          Ai panel = Ai::make(project, link, database, w, c);
          panel.sidebar_visible = sidebar;
          return panel;
        });
        panel = made;
        if (!layers)
          return fendrel::AnyView(made);
        fendrel::AnyView inner(made);
        return fendrel::AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](fendrel::Context<fendrel_base::root::Root>& c) { return fendrel_base::root::Root(std::move(inner), w, c); }));
      });
      if (!opened)
        throw std::runtime_error("cannot open the panel's window: " + opened.error().message);
      window = *opened;
      watching.push_back(app.observe(*panel, [this](fendrel::Entity<Ai>, fendrel::App&) { ++notified; }));
      watching.push_back(app.subscribe<Attention>(
          *panel, [this](fendrel::Entity<Ai>, const Attention& event, fendrel::App&) { attention.push_back(event.thread); }));
    });
    cx.run_until_parked();
  }

  // Queues an event for a thread and turn of the panel's page and lets the
  // pump apply it.
  void push(std::uint64_t thread, std::uint64_t turn, engine::protocol::Event event) {
    engine->push_event(1, thread, turn, std::move(event));
    cx.run_until_parked();
  }

  // Starts a turn on a thread as sending a message does; returns its number.
  std::uint64_t start_turn(std::size_t index = 0) {
    std::uint64_t started = 0;
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      panel->update(app, [&](Ai& ai, fendrel::Context<Ai>&) {
        Thread& thread = ai.threads[index];
        thread.busy = true;
        thread.turn += 1;
        started = thread.turn;
      });
    });
    return started;
  }

  Thread& thread_of(Ai& ai, std::size_t index = 0) { return ai.threads[index]; }
  template <class F>
  decltype(auto) thread(F&& f, std::size_t index = 0) {
    return cx.update([&](fendrel::App& app) -> decltype(auto) { return f(panel->read(app).threads[index], app); });
  }

  // Runs `f(Ai&, Window&, Context<Ai>&)` in an update of the panel within
  // its window.
  template <class F>
  decltype(auto) update(F&& f) {
    return fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) -> decltype(auto) {
      return panel->update(app, [&](Ai& ai, fendrel::Context<Ai>& c) -> decltype(auto) { return f(ai, w, c); });
    });
  }

  // Runs `f(const Ai&, App&)` and returns its result.
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](fendrel::App& app) -> decltype(auto) { return f(panel->read(app), app); });
  }

  // Opens the panel over a conversations file of its own in a temporary
  // folder (`saving_folder`), so that its saves land on a real file.
  void open_saving(std::filesystem::path project = "/tmp/tavrolith-panel-project") {
    saving_folder.emplace();
    open(std::move(project), saving_folder->path() / "conversations.sqlite3");
  }
  // The revision of the project's row that the panel holds; 0 without a
  // conversations file or before its first save.
  std::int64_t revision() {
    return read([](const Ai& ai, const fendrel::App&) { return ai.persistence ? ai.persistence->revision : 0; });
  }

  // Counts, from now: notifications, saves and the delayed save waiting.
  void reset_counts() {
    notified = 0;
    attention.clear();
    if (panel && window) {
      update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
        if (ai.persistence)
          ai.persistence->save_task.reset();
      });
      cx.run_until_parked();
      revision_at_reset = revision();
    }
  }
  std::int64_t revision_at_reset = 0;
  // A save was written since the counts were reset.
  bool saved() { return revision() > revision_at_reset; }
  // A delayed save waits for its timer.
  bool save_waiting() {
    return read([](const Ai& ai, const fendrel::App&) { return ai.persistence && ai.persistence->save_task; });
  }

  // Closes the window and drops the test's handle: the panel goes with it.
  void drop() {
    cx.update([&](fendrel::App& app) {
      static_cast<void>(app.update_window(
          *window, [](fendrel::AnyView&, fendrel::Window& w, fendrel::App&) { w.remove_window(); }));
    });
    panel.reset();
    // The released panel goes at the next flush.
    cx.update([](fendrel::App&) {});
    cx.run_until_parked();
  }
};

}  // namespace desktop::ai::testing
