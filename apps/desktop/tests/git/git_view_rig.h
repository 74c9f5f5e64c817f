// The source-control page's own view in a window of the test platform,
// drawn with the program's look and components over a real repository:
// its labelled elements found in the accessibility tree of a fresh frame,
// and real pointer moves, presses and wheel turns at their bounds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/a11y/a11y_node.h"
#include "git/git_fixture.h"

namespace desktop::git::testing {

struct GitViewRig : GitHarness {
  explicit GitViewRig(fendrel::Size<fendrel::Pixels> size = {fendrel::px(1000), fendrel::px(600)}) {
    window_size = size;
  }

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
  // Opens the page on `folder`, shows it and draws it.
  void start(std::filesystem::path folder) {
    open(std::move(folder));
    test_window().simulate_a11y_activation();
    show();
    frame();
  }

  std::vector<std::pair<std::string, fendrel::A11yRect>> labelled() {
    update([](Git&, fendrel::Window& w, Cx&) { w.refresh(); });
    frame();
    std::vector<std::pair<std::string, fendrel::A11yRect>> out;
    if (test_window().a11y_updates().empty())
      return out;
    for (const auto& [node_id, node] : test_window().a11y_updates().back()->nodes)
      if (node.label && node.bounds)
        out.emplace_back(*node.label, *node.bounds);
    return out;
  }
  std::optional<fendrel::A11yRect> find(const std::string& label) {
    for (const auto& [text, bounds] : labelled())
      if (text == label)
        return bounds;
    return std::nullopt;
  }
  static fendrel::Point<fendrel::Pixels> middle(const fendrel::A11yRect& r) {
    return {fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
  }
  void move_to(fendrel::Point<fendrel::Pixels> at) { input(fendrel::MouseMoveEvent{at, std::nullopt, {}}); }
  void click(fendrel::Point<fendrel::Pixels> at) {
    move_to(at);
    input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
  }
  // Clicks the element labelled `label`; false when none is drawn.
  bool press(const std::string& label) {
    const std::optional<fendrel::A11yRect> found = find(label);
    if (!found)
      return false;
    click(middle(*found));
    return true;
  }
  // A press, a move and a release, as a drag of the pointer.
  void drag(fendrel::Point<fendrel::Pixels> from, fendrel::Point<fendrel::Pixels> to) {
    move_to(from);
    input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
    const fendrel::Point<fendrel::Pixels> half{fendrel::px((from.x.value() + to.x.value()) / 2), from.y};
    input(fendrel::MouseMoveEvent{half, fendrel::MouseButton::Left, {}});
    input(fendrel::MouseMoveEvent{to, fendrel::MouseButton::Left, {}});
    input(fendrel::MouseUpEvent{to, fendrel::MouseButton::Left, 1, {}});
  }
  std::optional<fendrel::FocusId> focused() {
    return fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) { return w.focused(); });
  }
};

}  // namespace desktop::git::testing
