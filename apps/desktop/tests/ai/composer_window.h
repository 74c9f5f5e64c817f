// The agent panel under the window root in a window of the test platform,
// its first thread on Claude Code with the composer focused: frames, the
// accessibility read-out, clicks and typed keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai::testing {

struct ComposerWindowBase : ::testing::Test {
  PanelHarness h;
  bool activated = false;

  // Opens the panel over `project`, saving into a folder of its own when
  // `saving` is set.
  void open_panel(std::filesystem::path project = "/tmp/tavrolith-panel-project", bool saving = false) {
    h.cx.update([](fendrel::App& app) { fendrel_component::init(app); });
    h.layers = true;
    if (saving)
      h.open_saving(std::move(project));
    else
      h.open(std::move(project));
    h.update([](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& cx) {
      ai.threads[0].provider = engine::protocol::Provider::Claude;
      ai.focus_thread(window, cx);
    });
    frame();
  }

  fendrel::testing::TestWindow& window() { return fendrel::testing::test_window(h.cx, *h.window); }
  void frame() {
    h.cx.run_until_parked();
    window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  std::vector<fendrel::A11yNode> nodes() {
    if (!activated) {
      window().simulate_a11y_activation();
      activated = true;
    }
    frame();
    return desktop::testing::live_a11y_nodes(window());
  }
  // A region by its id, or a control by its accessible name.
  std::optional<fendrel::A11yNode> node(std::string_view name) {
    for (const fendrel::A11yNode& n : nodes())
      if (n.author_id == name || (n.label && *n.label == name))
        return n;
    return std::nullopt;
  }
  bool shown(std::string_view name) { return node(name).has_value(); }
  void click(std::string_view id) {
    const std::optional<fendrel::A11yNode> found = node(id);
    ASSERT_TRUE(found && found->bounds) << id;
    const fendrel::A11yRect& r = *found->bounds;
    const fendrel::Point<fendrel::Pixels> at{fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)),
                                             fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
    window().simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    window().simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
    frame();
  }
  void type(std::string_view keys) {
    fendrel::testing::simulate_keystrokes(window(), keys);
    frame();
  }
  std::string text() {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.threads[0].composer.read(app).text().to_string(); });
  }
  template <class F>
  auto at(F&& f) {
    return h.read([&](const Ai& ai, const fendrel::App&) { return f(ai, ai.threads[0]); });
  }
};

}  // namespace desktop::ai::testing
