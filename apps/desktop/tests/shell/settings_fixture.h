// A window over the test platform with its settings page open: one project
// tab in a temporary state folder whose settings.json the test writes, the
// window's keys bound as at start; and the readers the page's tests share:
// the live accessibility tree, clicks and drags at its nodes' places, keys,
// and the settings as the file holds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop_fixture.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "tavrolith_components/typeface/typeface.h"

namespace desktop::shell {

// The onboarding record every settings file of these tests ends with, so
// that no setup opens.
inline constexpr std::string_view k_settings_done =
    R"("onboarding": {"version": 1, "step": "done", "outcome": "completed"})";

struct SettingsFixture : DesktopFixture {
  std::filesystem::path folder;
  bool a11y_on = false;

  // Writes projects.json with one tab and settings.json holding `members`
  // (JSON object members, or nothing) and the finished setup, opens the
  // window at `size` and, unless told not to, its settings page.
  void open_page(std::string_view members = "", fendrel::Size<fendrel::Pixels> size = {fendrel::Pixels(1360),
                                                                                        fendrel::Pixels(860)},
                 bool show = true) {
    std::string settings = "{";
    if (!members.empty()) {
      settings.append(members);
      settings.append(", ");
    }
    settings.append(k_settings_done);
    settings.append("}");
    open_raw(settings, size, show);
  }
  // The same with settings.json holding `bytes` as they are.
  void open_raw(std::string_view bytes, fendrel::Size<fendrel::Pixels> size, bool show = true) {
    folder = state.root() / "work/site";
    std::filesystem::create_directories(folder);
    desktop::testing::write_bytes(data() / "projects.json",
                                  "{\"tabs\": [{\"path\": \"" + folder.string() +
                                      "\", \"mode\": \"Files\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    desktop::testing::write_bytes(data() / "settings.json", bytes);
    open_window(size);
    if (show) {
      in_desktop([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
      frame();
    }
  }

  // Opens the first window of `size` as the program's start does, over the
  // state files the test wrote.
  void open_window(fendrel::Size<fendrel::Pixels> size) {
    cx->update([&](fendrel::App& app) {
      // No system typeface is installed here: only the embedded ones are
      // offered.
      app.set_global(tavrolith_components::typeface::Installed{});
      // As the program's start does before its first window.
      fendrel_component::init(app);
      app.register_actions(&commands::register_actions);
      use_fake_engine(app);
      load_fonts(app);
      apply_look(built_in_look(), app);
      commands::shortcuts::bind({}, app);
      auto opened = app_windows::open({{}, size}, &Desktop::create, app);
      ASSERT_TRUE(opened);
      window = opened->first;
      desktop = opened->second;
    });
    cx->run_until_parked();
    frame();
  }

  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(*cx, *window); }

  void frame() {
    cx->run_until_parked();
    fendrel::testing::draw_frame(*cx, *window, true);
    cx->run_until_parked();
  }
  void keys(std::string_view keystrokes) {
    fendrel::testing::simulate_keystrokes(test_window(), keystrokes);
    frame();
  }

  // The live nodes of a fresh frame, walked from the root in tree order.
  std::vector<fendrel::A11yNode> nodes() {
    if (!a11y_on) {
      test_window().simulate_a11y_activation();
      a11y_on = true;
    }
    frame();
    return desktop::testing::live_a11y_nodes(test_window());
  }
  // The first node labelled `label` (of `role`, when given).
  std::optional<fendrel::A11yNode> node(std::string_view label, std::optional<fendrel::A11yRole> role = std::nullopt) {
    for (fendrel::A11yNode& found : nodes())
      if (found.label == label && (!role || found.role == *role))
        return found;
    return std::nullopt;
  }
  bool shown(std::string_view label, std::optional<fendrel::A11yRole> role = std::nullopt) {
    return node(label, role).has_value();
  }
  std::optional<fendrel::A11yNode> authored(std::string_view id) {
    for (fendrel::A11yNode& found : nodes())
      if (found.author_id == id)
        return found;
    return std::nullopt;
  }
  // The labels of the nodes of `role`, in tree order.
  std::vector<std::string> labels(fendrel::A11yRole role) {
    std::vector<std::string> out;
    for (const fendrel::A11yNode& found : nodes())
      if (found.role == role && found.label)
        out.push_back(*found.label);
    return out;
  }

  static fendrel::Point<fendrel::Pixels> at(const fendrel::A11yRect& r, double fx = 0.5, double fy = 0.5) {
    return {fendrel::px(static_cast<float>(r.x0 + (r.x1 - r.x0) * fx)),
            fendrel::px(static_cast<float>(r.y0 + (r.y1 - r.y0) * fy))};
  }
  void press(fendrel::Point<fendrel::Pixels> where) {
    test_window().simulate_input(fendrel::MouseDownEvent{where, fendrel::MouseButton::Left, 1, {}, false});
    test_window().simulate_input(fendrel::MouseUpEvent{where, fendrel::MouseButton::Left, 1, {}});
    frame();
  }
  // Clicks the middle of the first node labelled `label`; false when the
  // frame shows none (or it has no place).
  bool click(std::string_view label, std::optional<fendrel::A11yRole> role = fendrel::A11yRole::Button) {
    const std::optional<fendrel::A11yNode> found = node(label, role);
    if (!found || !found->bounds)
      return false;
    press(at(*found->bounds));
    return true;
  }
  // Scrolls the page so that the node labelled `label` is inside the window.
  void reveal(std::string_view label) {
    for (int tries = 0; tries < 40; ++tries) {
      const std::optional<fendrel::A11yNode> found = node(label);
      if (!found || !found->bounds)
        return;
      const double height = in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.viewport_size().height.value(); });
      if (found->bounds->y0 >= 60 && found->bounds->y1 <= height - 20)
        return;
      const float delta = found->bounds->y0 < 60 ? 200.0f : -200.0f;
      test_window().simulate_input(fendrel::ScrollWheelEvent{
          fendrel::Point<fendrel::Pixels>{fendrel::px(700), fendrel::px(400)},
          fendrel::ScrollDelta::pixels(fendrel::Point<fendrel::Pixels>{fendrel::px(0), fendrel::px(delta)}),
          {},
          fendrel::TouchPhase::Moved});
      frame();
    }
  }
  // `reveal`, then `click`.
  bool click_shown(std::string_view label, std::optional<fendrel::A11yRole> role = fendrel::A11yRole::Button) {
    reveal(label);
    return click(label, role);
  }

  template <class A>
  void dispatch(A action) {
    fendrel::testing::in_window(*cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      w.dispatch_action(action.boxed_clone(), app);
    });
    frame();
  }

  std::uint64_t applied() {
    return in_desktop([](Desktop& d, fendrel::Window&, auto&) { return d.settings_applied; });
  }
  std::string settings_file() { return desktop::testing::file_bytes(data() / "settings.json"); }
  settings::Settings saved() { return desktop::testing::read_settings(data()); }
  template <class F>
  decltype(auto) with_app(F&& f) {
    return cx->update([&](fendrel::App& app) { return f(app); });
  }
};

}  // namespace desktop::shell
