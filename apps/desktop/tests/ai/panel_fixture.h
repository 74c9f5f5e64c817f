// A panel over the fake engine in a test window: opens it, runs updates in
// its window and reads it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"

namespace desktop::ai::testing {

struct PanelHarness {
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Ai>> panel;

  void open(std::filesystem::path project = "/tmp/tavrolith-panel-project",
            std::optional<std::filesystem::path> database = std::nullopt) {
    cx.update([&](fendrel::App& app) {
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(800), fendrel::px(600)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Ai> made = app.new_entity<Ai>(
            [&](fendrel::Context<Ai>& c) { return Ai::make(project, engine, database, w, c); });
        panel = made;
        return fendrel::AnyView(made);
      });
      if (!opened)
        throw std::runtime_error("cannot open the panel's window: " + opened.error().message);
      window = *opened;
    });
    cx.run_until_parked();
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
