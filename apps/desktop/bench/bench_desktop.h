// The window's root view in a 1360 × 860 window of the test platform, over
// the built-in look with the program's fonts, actions, keys and a fake
// engine behind the agent pages, for the desktop's frame benchmarks.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"

namespace desktop::bench {

struct BenchDesktop {
  using Shape = std::function<void(shell::Desktop&, fendrel::Window&, fendrel::Context<shell::Desktop>&)>;

  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<shell::Desktop>> root;

  // `shape` gives the desktop, made without a state file, what it shows
  // before the first frame, which is drawn here.
  explicit BenchDesktop(const Shape& shape) {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      shell::load_fonts(app);
      shell::apply_look(shell::built_in_look(), app);
      app.register_actions(&commands::register_actions);
      commands::shortcuts::bind({}, app);
      app.set_global(shell::PanelEngine{testing::FakeEngine::make()});
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1360), fendrel::px(860)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& a) {
        root = a.new_entity<shell::Desktop>([&](fendrel::Context<shell::Desktop>& dcx) {
          shell::Desktop d = shell::Desktop::with_state(std::nullopt, w, dcx);
          shape(d, w, dcx);
          return d;
        });
        return fendrel::AnyView(*root);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    frame();
  }
  // What is left to run, then a frame when something asked for one; the
  // elements drawn.
  std::size_t frame() {
    cx.run_until_parked();
    return fendrel::testing::draw_frame(cx, *window, true);
  }
  // `f(desktop, window, cx)` inside the window.
  template <class F>
  void update(F f) {
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      root->update(app, [&](shell::Desktop& d, fendrel::Context<shell::Desktop>& dcx) { f(d, w, dcx); });
    });
  }
};

}  // namespace desktop::bench
