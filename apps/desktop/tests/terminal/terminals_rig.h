// A terminals page in a window of its own over the test platform, its
// shells /bin/sh in a folder of the test's, with the steps its tests take:
// page operations in an update, frames, input, waits that turn the queue
// and the virtual clock, and what a shell typed or wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/look.h"
#include "desktop/terminal/terminals.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/test_shell.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::terminal {

inline std::string terminals_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream out;
  out << file.rdbuf();
  return out.str();
}

// With `keys`, the window's actions are registered and its keys bound as
// the program binds them.
struct TerminalsRig {
  using App = fendrel::App;
  using Window = fendrel::Window;
  using TerminalEvent = view::TerminalEvent;
  using TerminalView = view::TerminalView;
  template <class T>
  using Entity = fendrel::Entity<T>;

  bool shell_chosen = testing::use_test_shell();
  testing::TempState state;
  std::filesystem::path folder = state.root() / "work";
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<Entity<Terminals>> page;

  explicit TerminalsRig(fendrel::Size<fendrel::Pixels> size = {fendrel::px(1000), fendrel::px(600)}, bool keys = false) {
    EXPECT_TRUE(shell_chosen) << "the process chose " << session::shell().program << " before the test";
    std::filesystem::create_directories(folder);
    cx.update([&](App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      shell::apply_look(shell::built_in_look(), app);
      if (keys) {
        app.register_actions(&commands::register_actions);
        commands::shortcuts::bind({}, app);
      }
      page = app.new_entity<Terminals>([&](Terminals::Cx& c) { return Terminals(folder, c.app()); });
      window = open(app, size);
    });
    cx.run_until_parked();
  }
  ~TerminalsRig() {
    cx.update([&](App&) { page.reset(); });
    cx.run_until_parked();
  }

  fendrel::AnyWindowHandle open(App& app, fendrel::Size<fendrel::Pixels> size) {
    fendrel::WindowOptions options;
    options.window_bounds = fendrel::WindowBounds::windowed({{}, size});
    auto opened = app.open_window(std::move(options), [&](Window&, App&) { return fendrel::AnyView(*page); });
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
    return *opened;
  }

  // `f(Terminals&, Window&, Cx&)` in an update of the page inside `in`
  // (the rig's window when none), then the queue settles.
  template <class F>
  decltype(auto) act(F&& f, std::optional<fendrel::AnyWindowHandle> in = std::nullopt) {
    struct Settle {
      fendrel::testing::TestAppContext& cx;
      ~Settle() { cx.run_until_parked(); }
    } settle{cx};
    return fendrel::testing::in_window(cx, in.value_or(*window), [&](Window& w, App& app) -> decltype(auto) {
      return page->update(app, [&](Terminals& t, Terminals::Cx& c) -> decltype(auto) { return f(t, w, c); });
    });
  }
  const Terminals& read() {
    return cx.update([&](App& app) -> const Terminals& { return page->read(app); });
  }
  const TerminalView& view(std::size_t g, std::size_t i) {
    const Entity<TerminalView> shown = read().groups.at(g).panes.at(i).view;
    return cx.update([&](App& app) -> const TerminalView& { return shown.read(app); });
  }
  std::uint64_t id(std::size_t g, std::size_t i) { return view(g, i).id(); }
  std::vector<std::uint64_t> ids() {
    std::vector<std::uint64_t> out;
    for (std::size_t g = 0; g < read().groups.size(); ++g)
      for (std::size_t i = 0; i < read().groups[g].panes.size(); ++i)
        out.push_back(id(g, i));
    return out;
  }
  std::optional<fendrel::FocusId> focused() {
    return fendrel::testing::in_window(cx, *window, [](Window& w, App&) { return w.focused(); });
  }
  fendrel::FocusId focus_of(std::size_t g, std::size_t i) { return view(g, i).focus_handle().id(); }
  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(cx, *window); }
  void frame() {
    cx.run_until_parked();
    test_window().simulate_request_frame({.must_present = false, .must_render = true});
    cx.run_until_parked();
  }
  void input(fendrel::PlatformInput event) {
    test_window().simulate_input(std::move(event));
    frame();
  }
  // Turns the queue and the virtual clock (type_when_ready waits on it)
  // until `done`, on the real clock for the shells.
  template <class F>
  bool pump_until(F&& done) {
    return testing::wait_for(
        [&] {
          cx.run_until_parked();
          cx.advance_clock(std::chrono::milliseconds(20));
          cx.run_until_parked();
          return done();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(5));
  }
  void type(std::size_t g, std::size_t i, const std::string& bytes) {
    static_cast<void>(view(g, i).session().write(bytes));
  }
  std::string screen(std::size_t g, std::size_t i) { return testing::screen_text(view(g, i).session().term()); }
  // Runs `command` in pane (g, i) and waits for the file it writes.
  bool ran(std::size_t g, std::size_t i, const std::string& command, const std::filesystem::path& writes) {
    type(g, i, command + "\r");
    return pump_until([&] { return !terminals_file(writes).empty(); });
  }
  void new_terminals(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
      act([](Terminals& t, Window& w, Terminals::Cx& c) { t.new_terminal(w, c); });
  }
  void split() {
    act([](Terminals& t, Window& w, Terminals::Cx& c) { t.split(w, c); });
  }
  void close(std::size_t g, std::size_t i) {
    act([&](Terminals& t, Window& w, Terminals::Cx& c) { t.close(g, i, w, c); });
  }
  // What the grid element does when it draws the pane narrower or wider.
  void resize(std::size_t g, std::size_t i, std::uint16_t columns) {
    const Entity<TerminalView> shown = read().groups.at(g).panes.at(i).view;
    cx.update([&](App& app) {
      shown.update(app, [&](TerminalView& terminal, fendrel::Context<TerminalView>&) {
        session::Size size = terminal.session().size();
        size.columns = columns;
        terminal.session().resize(size);
      });
    });
  }

  // The labelled elements of a fresh frame and their bounds (device pixels
  // are logical ones here).
  std::vector<std::pair<std::string, fendrel::A11yRect>> labelled() {
    test_window().simulate_a11y_activation();
    frame();
    std::vector<std::pair<std::string, fendrel::A11yRect>> out;
    if (test_window().a11y_updates().empty())
      return out;
    for (const auto& [node_id, node] : test_window().a11y_updates().back()->nodes)
      if (node.label && node.bounds)
        out.emplace_back(*node.label, *node.bounds);
    return out;
  }
};

}  // namespace desktop::terminal
