// What the dialog and sheet tests share: a 400 × 300 window whose root
// counts what gets past a modal layer (the `Cancel` and `Confirm` actions
// that reach it, presses whose propagation goes on to it, presses that a
// 34 px title band beneath receives), the base library's key tables, and
// the inputs a table case names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/global_state/init.h"

namespace fendrel_base::testing {

// The colours of the tests' backdrops and panels.
inline constexpr fendrel::Hsla k_backdrop{0.6f, 0.2f, 0.2f, 1.0f};
inline constexpr fendrel::Hsla k_panel{0.1f, 0.8f, 0.6f, 1.0f};

// A backdrop: a box of `color` as large as its parent.
inline fendrel::Div full_size(fendrel::Hsla color) {
  using namespace fendrel;
  Div d = div().background(Fill(color));
  d.style().size.width = Length(relative(1));
  d.style().size.height = Length(relative(1));
  return d;
}

// What a close callback logs: "close" for the default click that callbacks
// get when no real click caused them.
inline std::string close_entry(const fendrel::ClickEvent& click) {
  const fendrel::ClickEvent::Mouse* mouse = click.mouse();
  const bool default_click =
      mouse && mouse->down == fendrel::MouseDownEvent{} && mouse->up == fendrel::MouseUpEvent{};
  return default_click ? "close" : "close with a real click";
}

// What reached the window beneath the modal layer. Plain value.
struct Beneath {
  std::vector<std::string> log;
  // What went on past the modal layer to the root: a press whose
  // propagation reached it, a `Cancel` or `Confirm` that bubbled up to it.
  bool press = false;
  bool action = false;

  // "", "press", "action" or "press, action".
  std::string went_on() const {
    return press && action ? "press, action" : press ? "press" : action ? "action" : "";
  }
};

// The root: a probe that sees every press whose propagation reaches it, a
// title band at the top that logs "band" when it is pressed, a strip along
// the bottom (y 240 to 300) that logs "hovered" when the pointer hovers it,
// and `children`; the root's `Cancel` and `Confirm` listeners mark what got
// past.
inline fendrel::AnyElement beneath(const std::shared_ptr<Beneath>& seen, std::vector<fendrel::AnyElement> children) {
  using namespace fendrel;
  // Registered while the main tree paints, so before any modal layer's
  // listeners: last in the bubble phase.
  auto probe = canvas([](Bounds<Pixels>, Window&, App&) {},
                      [seen](Bounds<Pixels>, NoState&, Window& window, App&) {
                        window.on_mouse_event<MouseDownEvent>(
                            [seen](const MouseDownEvent&, DispatchPhase phase, Window&, App&) {
                              if (phase == DispatchPhase::Bubble)
                                seen->press = true;
                            });
                      });
  Div band = div().on_any_mouse_down([seen](const MouseDownEvent&, Window&, App&) { seen->log.push_back("band"); });
  band.style().position = Position::Absolute;
  band.style().inset.top = Length(px(0));
  band.style().inset.left = Length(px(0));
  band.style().size.width = Length(relative(1));
  band.style().size.height = Length(px(34));
  Stateful<Div> strip = div().id("strip");
  std::move(strip).on_hover([seen](bool hovered, Window&, App&) {
    if (hovered)
      seen->log.push_back("hovered");
  });
  strip.style().position = Position::Absolute;
  strip.style().inset.top = Length(px(240));
  strip.style().inset.left = Length(px(0));
  strip.style().size.width = Length(relative(1));
  strip.style().size.height = Length(px(60));
  Div root = div()
                 .on_action<actions::Cancel>([seen](const actions::Cancel&, Window&, App&) { seen->action = true; })
                 .on_action<actions::Confirm>([seen](const actions::Confirm&, Window&, App&) { seen->action = true; })
                 .child(std::move(probe))
                 .child(std::move(band))
                 .child(std::move(strip));
  root.style().size.width = Length(relative(1));
  root.style().size.height = Length(relative(1));
  for (AnyElement& child : children)
    root.push_child(std::move(child));
  return into_any_element(std::move(root));
}

// The trap register that start-up installs, for views that draw a dialog
// or a sheet in the window's first frame: called at the top of their render.
inline void ensure_trap_register(fendrel::App& app) {
  if (!app.has_global<focus_trap::FocusTrapManager>())
    app.set_global(focus_trap::FocusTrapManager{});
}

// The base library's start-up, with the key tables of the dialog and the
// sheet.
inline void bind_modal_keys(fendrel::App& app) { fendrel_base::init(app); }

// One input of a table case.
struct ModalInput {
  enum class Kind { Key, Press };
  Kind kind;
  std::string key;  // Key
  float x = 0, y = 0;  // Press
  fendrel::MouseButton button = fendrel::MouseButton::Left;

  static ModalInput keys(std::string key) { return {Kind::Key, std::move(key)}; }
  static ModalInput press(float x, float y, fendrel::MouseButton button = fendrel::MouseButton::Left) {
    return {Kind::Press, {}, x, y, button};
  }
  std::string describe() const {
    if (kind == Kind::Key)
      return key;
    const char* name = button == fendrel::MouseButton::Left    ? "left"
                       : button == fendrel::MouseButton::Right ? "right"
                                                               : "middle";
    return std::string(name) + " press at y " + std::to_string(static_cast<int>(y));
  }
};

inline void deliver(fendrel::testing::PointerWindow& window, const ModalInput& input) {
  using namespace fendrel;
  if (input.kind == ModalInput::Kind::Key) {
    fendrel::testing::simulate_keystrokes(window.window(), input.key);
    window.frame();
    return;
  }
  const Point<Pixels> at{px(input.x), px(input.y)};
  window.move(input.x, input.y);
  window.input(MouseDownEvent{at, input.button, 1, {}, false});
  window.input(MouseUpEvent{at, input.button, 1, {}});
}

}  // namespace fendrel_base::testing
