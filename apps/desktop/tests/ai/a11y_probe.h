// A window's accessibility tree as a user's assistive technology sees it:
// turned on once, read after a fresh frame, its nodes found by label and
// pressed through the tree's own click action; or found by the element id
// of the control that published them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"

namespace desktop::ai::testing {

class A11yProbe {
 public:
  A11yProbe(fendrel::testing::TestAppContext& cx, fendrel::AnyWindowHandle window) : m_cx(cx), m_window(window) {
    fendrel::testing::test_window(m_cx, m_window).simulate_a11y_activation();
    m_cx.run_until_parked();
  }

  // Draws a fresh frame and answers its tree's nodes.
  std::vector<std::pair<fendrel::A11yNodeId, fendrel::A11yNode>> nodes() {
    fendrel::testing::in_window(m_cx, m_window, [](fendrel::Window& w, fendrel::App&) { w.refresh(); });
    fendrel::testing::test_window(m_cx, m_window).simulate_request_frame({.must_present = false, .must_render = true});
    m_cx.run_until_parked();
    const auto& updates = fendrel::testing::test_window(m_cx, m_window).a11y_updates();
    if (updates.empty())
      return {};
    return updates.back()->nodes;
  }
  // The node labelled `label` in a fresh frame, if there is one.
  std::optional<std::pair<fendrel::A11yNodeId, fendrel::A11yNode>> find(std::string_view label) {
    for (auto& entry : nodes()) {
      if (entry.second.label && *entry.second.label == label)
        return entry;
    }
    return std::nullopt;
  }
  // The node of the element whose own id is `id` in a fresh frame: the
  // first of the paths ending in `id` (a component and the element it
  // draws may share their id) that names a node.
  std::optional<std::pair<fendrel::A11yNodeId, fendrel::A11yNode>> node_of(const fendrel::ElementId& id) {
    const std::vector<std::pair<fendrel::A11yNodeId, fendrel::A11yNode>> all = nodes();
    for (const std::vector<fendrel::ElementId>& path : fendrel::testing::drawn_element_paths(m_cx, m_window)) {
      if (path.empty() || !(path.back() == id))
        continue;
      const fendrel::A11yNodeId node = fendrel::GlobalElementId::node_id_of(path);
      for (const auto& entry : all)
        if (entry.first == node)
          return entry;
    }
    return std::nullopt;
  }
  // Presses the node labelled `label` as an assistive technology does;
  // false when there is none.
  bool press(std::string_view label) {
    const auto found = find(label);
    if (!found)
      return false;
    fendrel::testing::test_window(m_cx, m_window)
        .simulate_a11y_action(std::make_shared<const fendrel::A11yActionRequest>(
            fendrel::A11yActionRequest{fendrel::A11yAction::Click, found->first, std::nullopt}));
    m_cx.run_until_parked();
    return true;
  }
  // Every text the tree holds: labels, descriptions and values.
  std::string texts() {
    std::string all;
    for (const auto& [id, node] : nodes()) {
      for (const std::optional<std::string>* text : {&node.label, &node.description, &node.value, &node.placeholder}) {
        if (*text)
          all += **text + "\n";
      }
    }
    return all;
  }

 private:
  fendrel::testing::TestAppContext& m_cx;
  fendrel::AnyWindowHandle m_window;
};

}  // namespace desktop::ai::testing
