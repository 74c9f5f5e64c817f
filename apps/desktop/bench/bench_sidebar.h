// The gallery's thread sidebar over generated threads in a 420 × 800 window
// of the test platform, for the thread list's benchmarks.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>

#include "desktop/ai/ai.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "sidebar_view.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::bench {

// Opens a window whose root is the gallery's sidebar view, filled with the requested number of
// threads in the requested grouping. The assets, components and look are set before the window
// opens, since its view is built inside that call. The constructor draws no frame itself, so the
// first one is left to the benchmark.
struct BenchSidebar {
  fendrel::testing::TestAppContext cx;
  fendrel::AnyWindowHandle window;
  std::optional<fendrel::Entity<ai::Ai>> panel;

  BenchSidebar(std::size_t threads, ai::thread_view::GroupBy group) {
    gallery::SidebarSample sample;
    sample.threads = threads;
    sample.group = group;
    window = cx.update([&](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      shell::apply_look(shell::built_in_look(), app);
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(420), fendrel::px(800)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        gallery::SidebarHost host = gallery::make_sidebar_view(sample, w, app);
        // The host yields both the panel and the view; the window gets the view, and the panel
        // handle is kept here so that a benchmark can reach its state.
        panel = host.panel;
        return host.view;
      });
      if (!opened)
        std::abort();
      return *opened;
    });
  }
};

}  // namespace desktop::bench
