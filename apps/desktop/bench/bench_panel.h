// An agent panel over the fake engine in a window of the test platform, for
// the desktop's benchmarks.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/shell/look.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::bench {

struct BenchPanel {
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<ai::Ai>> panel;

  // With `look`, the app gets the assets, the components and the built-in
  // look first, which a panel that draws its transcript needs.
  explicit BenchPanel(std::filesystem::path project, std::optional<std::filesystem::path> database = std::nullopt,
                      bool look = false) {
    cx.update([&](fendrel::App& app) {
      if (look) {
        app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
        fendrel_component::init(app);
        desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      }
      auto opened = app.open_window(fendrel::WindowOptions{}, [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<ai::Ai> made = app.new_entity<ai::Ai>(
            [&](fendrel::Context<ai::Ai>& c) { return ai::Ai::make(project, engine, database, w, c); });
        panel = made;
        return fendrel::AnyView(made);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    cx.run_until_parked();
    // The project's branch is known, as in a real repository: a turn's end
    // then reads no branch with git, whose process would dwarf the rest.
    update([](ai::Ai& ai, fendrel::Window&, fendrel::Context<ai::Ai>&) { ai.project_branch = "main"; });
  }

  // Runs `f(Ai&, Window&, Context<Ai>&)` in an update of the panel in its
  // window.
  template <class F>
  void update(F&& f) {
    cx.update([&](fendrel::App& app) {
      static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, fendrel::Window& w, fendrel::App& app) {
        panel->update(app, [&](ai::Ai& ai, fendrel::Context<ai::Ai>& c) { f(ai, w, c); });
      }));
    });
  }
};

}  // namespace desktop::bench
