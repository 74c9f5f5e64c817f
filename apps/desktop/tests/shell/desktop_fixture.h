// The first window of a run over the test platform, in a temporary state
// folder: opened through the window registry exactly as the program's start
// callback does.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/desktop.h"
#include "desktop_testing/fake_engine.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"

namespace desktop::shell {

struct DesktopFixture : ::testing::Test {
  desktop::testing::TempState state;
  // The engine of the window's pages unless a test sets its own: a first
  // start's setup screen checks the agents at once.
  std::shared_ptr<desktop::testing::FakeEngine> setup_engine = desktop::testing::FakeEngine::make();
  std::optional<fendrel::testing::TestAppContext> cx{std::in_place};
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Desktop>> desktop;

  void open() {
    cx->update([&](fendrel::App& app) {
      fendrel_component::init(app);
      use_fake_engine(app);
      auto opened = app_windows::open({{}, {fendrel::Pixels(1360), fendrel::Pixels(860)}}, &Desktop::create, app);
      ASSERT_TRUE(opened);
      window = opened->first;
      desktop = opened->second;
    });
    cx->run_until_parked();
  }

  void use_fake_engine(fendrel::App& app) {
    if (!app.has_global<PanelEngine>())
      app.set_global(PanelEngine{setup_engine});
  }

  // Runs `f(Desktop&, Window&, Context<Desktop>&)` in an update of the desktop in its window.
  template <class F>
  decltype(auto) in_desktop(F&& f) {
    return fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      return app.update_entity(*desktop, [&](Desktop& d, fendrel::Context<Desktop>& dcx) { return f(d, w, dcx); });
    });
  }

  std::vector<std::string> setup_log() const {
    std::vector<std::string> opened;
    for (const std::string& message : cx->logs().messages(fendrel::LogLevel::Info, k_log_target)) {
      if (message.starts_with("open_setup "))
        opened.push_back(message.substr(11));
    }
    return opened;
  }

  std::filesystem::path data() const { return state.data(); }
};

}  // namespace desktop::shell
