// A stand-in touch-selection owner in a window on the test platform: it
// answers a geometry the test sets, records the drags and drawn areas the
// overlay reports, and lies under a full-window box that counts the presses
// reaching the text beneath.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/touch/overlay.h"

namespace fendrel_component::touch::testing {

using namespace fendrel;
using fendrel::testing::PointerWindow;

inline Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// One report of the drag callback. Plain value.
struct DragCall {
  SelectionEdge edge;
  TouchPhase phase;
  Point<Pixels> position;

  friend bool operator==(const DragCall&, const DragCall&) = default;
};

// What the owner answers and what reached it. Plain value.
struct OwnerState {
  std::optional<TouchSelectionGeometry> geometry;
  std::vector<std::string> labels;
  bool handles = true;
  bool report_ui = true;
  std::vector<DragCall> drags;
  std::vector<Bounds<Pixels>> ui_bounds;
  std::vector<std::size_t> actions;
  int presses_beneath = 0;
  // How many elements the last `into_elements` gave.
  std::size_t elements = 0;
  // The layout nodes of the last frame, counted while it painted.
  std::size_t layout_nodes = 0;
};

// A selection on one line from (40, 100) to (140, 100), 20 px high, both
// ends visible, the menu open.
inline TouchSelectionGeometry one_line_selection() {
  TouchSelectionGeometry g;
  g.start = rect(40, 100, 0, 20);
  g.end = rect(140, 100, 0, 20);
  g.start_visible = true;
  g.end_visible = true;
  g.menu_visible = true;
  return g;
}

// The owner's tree: the box beneath, then the overlay's elements.
inline AnyElement owner_tree(const std::shared_ptr<OwnerState>& owner, Window& window, App& app) {
  if (!app.has_global<theme::Theme>())
    theme::init(app);
  Div page = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
  Div beneath = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
  std::weak_ptr<OwnerState> weak = owner;
  beneath = auto(std::move(beneath)).on_mouse_down(MouseButton::Left, [weak](const MouseDownEvent&, Window&, App&) {
    if (const std::shared_ptr<OwnerState> o = weak.lock())
      ++o->presses_beneath;
  });
  page.push_child(into_any_element(std::move(beneath)));
  TouchSelectionOverlay overlay(ElementId("touch-test"), [weak](const Window&, const App&) {
    const std::shared_ptr<OwnerState> o = weak.lock();
    return o ? o->geometry : std::nullopt;
  });
  std::vector<EditMenuItem> items;
  for (std::size_t i = 0; i < owner->labels.size(); ++i)
    items.push_back(EditMenuItem::make(SharedString(owner->labels[i]), [weak, i](Window&, App&) {
      if (const std::shared_ptr<OwnerState> o = weak.lock())
        o->actions.push_back(i);
    }));
  overlay = auto(std::move(overlay)).items(std::move(items));
  if (owner->handles)
    overlay = auto(std::move(overlay))
                  .handles([weak](SelectionEdge edge, TouchPhase phase, Point<Pixels> at, Window&, App&) {
                    if (const std::shared_ptr<OwnerState> o = weak.lock())
                      o->drags.push_back({edge, phase, at});
                  });
  if (owner->report_ui)
    overlay = auto(std::move(overlay)).on_ui_bounds([weak](Bounds<Pixels> bounds, Window&, App&) {
      if (const std::shared_ptr<OwnerState> o = weak.lock())
        o->ui_bounds.push_back(bounds);
    });
  std::vector<AnyElement> elements = std::move(overlay).into_elements(window, app);
  owner->elements = elements.size();
  for (AnyElement& element : elements)
    page.push_child(std::move(element));
  page.push_child(into_any_element(canvas([](Bounds<Pixels>, Window&, App&) {},
                                          [weak](Bounds<Pixels>, NoState&, Window& w, App&) {
                                            if (const std::shared_ptr<OwnerState> o = weak.lock())
                                              o->layout_nodes = w.layout_engine().node_count();
                                          })));
  return into_any_element(std::move(page));
}

class TouchWindowTest : public ::testing::Test {
 protected:
  explicit TouchWindowTest(Size<Pixels> size = {px(400), px(300)})
      : w([owner = owner](Window& window, App& app) { return owner_tree(owner, window, app); }, size, false) {}

  // Draws a frame with the owner as it is now, the records cleared first.
  void frame() {
    owner->ui_bounds.clear();
    w.frame();
  }
  std::vector<Hitbox> hitboxes() {
    return fendrel::testing::in_window(w.cx, w.handle,
                                       [](Window& window, App&) { return window.rendered_frame().hitboxes; });
  }
  std::vector<Quad> quads_of(Hsla color) {
    std::vector<Quad> found;
    for (const Quad& quad : w.scene().quads())
      if (quad.background.solid == color)
        found.push_back(quad);
    return found;
  }
  Hsla handle_color() {
    return w.cx.with_app(
        [](App& app) { return theme::Theme::global(app).colors.selection_background.with_alpha(1); });
  }
  void touch(float x, float y, TouchPhase phase) {
    w.window().simulate_touch(TouchEvent{1, {px(x), px(y)}, std::nullopt, phase});
    w.cx.run_until_parked();
    w.frame();
  }

  // Made before the window, whose first frame reads it.
  std::shared_ptr<OwnerState> owner = std::make_shared<OwnerState>();
  PointerWindow w;
};

}  // namespace fendrel_component::touch::testing
