// The input demo: one element that opens a dispatch node for the demo, one
// per button and one for the text target, with their key contexts, tab
// stops, action listeners and text input, and paints them as boxes.
#include "demo_input.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "fendrel/action/action.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/input_handler.h"
#include "fendrel/window/window.h"

namespace fendrel::demo {
namespace {

// Builds a view of three buttons and a text target, and gathers their key presses and typed text
// in one InputDemoState held by the view's entity. Render copies that state into an element,
// prepaint pushes the element's dispatch nodes, and paint selects them again by id to attach
// contexts and handlers while it draws from the copy. Handlers that change the state write through
// the entity, not the copy, and call notify, so a change shows once a later render has taken a
// fresh copy. The order of the ids ties prepaint to paint: the root first, then the buttons, then
// the target.
class FocusNext final : public UnitAction<FocusNext> {
 public:
  static constexpr std::string_view k_name = "demo::FocusNext";
};
class FocusPrev final : public UnitAction<FocusPrev> {
 public:
  static constexpr std::string_view k_name = "demo::FocusPrev";
};
class Press final : public UnitAction<Press> {
 public:
  static constexpr std::string_view k_name = "demo::Press";
};
class Chord final : public UnitAction<Chord> {
 public:
  static constexpr std::string_view k_name = "demo::Chord";
};

// Sizes both the handle list and the press counts in make_input_demo. The two must stay equal in
// length, because paint uses one index for both without a check.
constexpr int k_buttons = 3;
constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_button = hsla(0.6f, 0.7f, 0.5f, 1);
constexpr Hsla k_focus_ring = hsla(0.1f, 0.9f, 0.5f, 1);
constexpr Hsla k_white = hsla(0, 0, 1, 1);
constexpr Hsla k_ink = hsla(0, 0, 0.2f, 1);

Bounds<Pixels> rect(Point<Pixels> origin, float x, float y, float width, float height) {
  return {{origin.x + px(x), origin.y + px(y)}, {px(width), px(height)}};
}
// Buttons are 80 wide at a step of 96, which leaves gaps of 16: index 0 spans x 16 to 96, index 1
// spans 112 to 192 and index 2 spans 208 to 288. Painting and the click test both call this, so
// what is drawn and what is hit cannot drift apart.
Bounds<Pixels> button_rect(Point<Pixels> origin, int index) {
  return rect(origin, 16 + 96.0f * static_cast<float>(index), 16, 80, 40);
}
Bounds<Pixels> target_rect(Point<Pixels> origin) { return rect(origin, 16, 80, 288, 48); }
// The left and top edges count as inside, the right and bottom edges do not, so boxes that share
// an edge would not both claim a point on it.
bool inside(const Bounds<Pixels>& b, Point<Pixels> p) {
  return p.x >= b.origin.x && p.x < b.right() && p.y >= b.origin.y && p.y < b.bottom();
}

// Declared ahead because DemoTextInput holds an Entity of it, while the view's render needs the
// element type. Bodies that reach into the view's state therefore come after its definition,
// further down.
struct InputDemoView;

// Keeps what is typed into the target; the caret is always at the end.
class DemoTextInput final : public InputHandler {
 public:
  DemoTextInput(Entity<InputDemoView> view, Bounds<Pixels> bounds) : m_view(std::move(view)), m_bounds(bounds) {}
  std::optional<UTF16Selection> selected_text_range(bool, Window&, App&) override;
  std::optional<Utf16Range> marked_text_range(Window&, App&) override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range&, Window&, App&) override { return std::nullopt; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&, App& app) override;
  // Marking calls store nothing, which agrees with marked_text_range reporting no marked range;
  // only replace_text_in_range adds to the state.
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>, Window&,
                                      App&) override {}
  void unmark_text(Window&, App&) override {}
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Window&, App&) override { return std::nullopt; }
  // The target lays out no text: no point lies on a character of it, and
  // its caret stays at the end of what it received.
  std::optional<std::size_t> character_index_for_point(Point<Pixels>, Window&, App&) override { return std::nullopt; }
  void set_selected_text_range(Utf16Range, Window&, App&) override {}
  std::optional<Bounds<Pixels>> element_bounds(Window&, App&) override { return m_bounds; }

 private:
  // The entity rather than a state pointer or copy, so that text arriving after the paint goes
  // into the live state.
  Entity<InputDemoView> m_view;
  Bounds<Pixels> m_bounds;
};

// The element: node ids from prepaint, painted with the state's copy.
struct InputDemoElement {
  using RequestLayoutState = NoState;
  using PrepaintState = std::vector<DispatchNodeId>;

  Entity<InputDemoView> view;
  InputDemoState state;

  std::optional<ElementId> id() const { return std::nullopt; }
  // A fixed 320 by 144 with no child layouts: buttons and target are placed by hand from the
  // origin, so this size has to cover them.
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    Style style;
    style.size = {Length(px(320)), Length(px(144))};
    return {window.request_layout(std::move(style), {}, app), NoState{}};
  }
  // Pushes one root node with the buttons and the target as its children. Each child is popped
  // before the next push, which makes them siblings, and set_focus_id has to come between push and
  // pop because it names no node and applies to the current one. With three buttons the result
  // holds five ids: 0 is the root, 1 to 3 the buttons, 4 the target.
  std::vector<DispatchNodeId> prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window,
                                       App&) {
    DispatchTree& tree = window.next_dispatch_tree();
    std::vector<DispatchNodeId> ids{tree.push_node()};
    for (const FocusHandle& button : state.buttons) {
      ids.push_back(tree.push_node());
      tree.set_focus_id(button.id());
      tree.pop_node();
    }
    ids.push_back(tree.push_node());
    tree.set_focus_id(state.text_target.id());
    tree.pop_node();
    // The second pop closes the root, balancing the first push_node.
    tree.pop_node();
    return ids;
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&, std::vector<DispatchNodeId>& ids,
             Window& window, App& app);
};

struct InputDemoView {
  InputDemoState state;

  // Focus is set only when nothing holds it, so later renders do not pull it back from another
  // button or the target. Doing it here, before paint reads window.focused(), lets the ring follow
  // in the same frame.
  InputDemoElement render(Window& window, Context<InputDemoView>& cx) {
    // The demo starts on its first button, so its keys work at once.
    if (!window.focused() && !state.buttons.empty())
      window.focus(state.buttons.front());
    return InputDemoElement{cx.entity(), state};
  }
};

std::optional<UTF16Selection> DemoTextInput::selected_text_range(bool, Window&, App& app) {
  const std::size_t end = m_view.read(app).state.received.size();
  return UTF16Selection{{end, end}, false};
}

// The range is ignored and the text is appended, in line with a caret that stays at the end.
void DemoTextInput::replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&, App& app) {
  m_view.update(app, [&](InputDemoView& view, Context<InputDemoView>& cx) {
    view.state.received += text;
    cx.notify();
  });
}

void InputDemoElement::paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                             std::vector<DispatchNodeId>& ids, Window& window, App& app) {
  DispatchTree& tree = window.next_dispatch_tree();
  const Point<Pixels> origin = bounds.origin;
  // Key contexts and actions go to the node that is active when they are registered, so the node
  // must be selected first. These sit on the root, the parent of the buttons and the target, and
  // so serve whichever of them has focus.
  tree.set_active_node(ids[0]);
  tree.set_key_context(KeyContext::parse("InputDemo"));
  window.on_action<FocusNext>([](const FocusNext&, DispatchPhase phase, Window& window, App&) {
    // Acting in a single phase keeps one dispatch from moving the focus twice should the handler
    // also be called in another.
    if (phase == DispatchPhase::Bubble)
      window.focus_next();
  });
  window.on_action<FocusPrev>([](const FocusPrev&, DispatchPhase phase, Window& window, App&) {
    if (phase == DispatchPhase::Bubble)
      window.focus_prev();
  });
  window.on_action<Chord>([view = view](const Chord&, DispatchPhase phase, Window&, App& app) {
    if (phase != DispatchPhase::Bubble)
      return;
    view.update(app, [](InputDemoView& view, Context<InputDemoView>& cx) {
      ++view.state.chords;
      cx.notify();
    });
  });
  // A click focuses the box under the pointer.
  std::vector<FocusHandle> targets = state.buttons;
  // The target goes last, and the click handler relies on that: the final index maps to
  // target_rect, the ones before it to button_rect.
  targets.push_back(state.text_target);
  // The handler runs after paint has returned, so it takes the origin and handles by value. The
  // boxes do not overlap, so at most one matches and the loop needs no early exit; a click outside
  // them leaves the focus alone.
  window.on_mouse_event<MouseDownEvent>(
      [origin, targets](const MouseDownEvent& event, DispatchPhase phase, Window& window, App&) {
        if (phase != DispatchPhase::Bubble)
          return;
        for (std::size_t i = 0; i < targets.size(); ++i) {
          const Bounds<Pixels> box = i + 1 < targets.size() ? button_rect(origin, static_cast<int>(i))
                                                            : target_rect(origin);
          if (inside(box, event.position))
            window.focus(targets[i]);
        }
      });
  window.paint_quad({bounds, {}, solid_background(k_backdrop), {}, {}, BorderStyle::Solid});

  const std::optional<FocusId> focused = window.focused();
  for (std::size_t i = 0; i < state.buttons.size(); ++i) {
    // Shifted by one because ids[0] is the root.
    tree.set_active_node(ids[i + 1]);
    tree.set_key_context(KeyContext::parse("Button"));
    window.insert_tab_stop(state.buttons[i]);
    // Registered on this button's own node with its index captured, so that a press raises the
    // count of the button it was dispatched to and not of its neighbours.
    window.on_action<Press>([view = view, i](const Press&, DispatchPhase phase, Window&, App& app) {
      if (phase != DispatchPhase::Bubble)
        return;
      view.update(app, [i](InputDemoView& view, Context<InputDemoView>& cx) {
        ++view.state.presses[i];
        cx.notify();
      });
    });
    // With nothing focused the optional is empty and compares unequal to any id, so no ring is
    // drawn.
    const bool has_focus = focused == state.buttons[i].id();
    const Bounds<Pixels> box = button_rect(origin, static_cast<int>(i));
    window.paint_quad({box, Corners<Pixels>::all(px(6)), solid_background(k_button),
                       Edges<Pixels>::all(px(has_focus ? 3 : 0)), k_focus_ring, BorderStyle::Solid});
    // One dot per press, up to eight.
    for (int dot = 0; dot < std::min(state.presses[i], 8); ++dot)
      window.paint_quad({rect(box.origin, 6 + 9.0f * static_cast<float>(dot), 28, 6, 6), {}, solid_background(k_white), {}, {},
                         BorderStyle::Solid});
  }

  tree.set_active_node(ids.back());
  tree.set_key_context(KeyContext::parse("TextTarget"));
  window.insert_tab_stop(state.text_target);
  // Each paint makes a new handler, which can be discarded freely since the text lives in the
  // entity.
  window.handle_input(state.text_target, std::make_unique<DemoTextInput>(view, bounds), app);
  const bool target_focused = focused == state.text_target.id();
  const Bounds<Pixels> target = target_rect(origin);
  window.paint_quad({target, Corners<Pixels>::all(px(4)), solid_background(k_white), Edges<Pixels>::all(px(target_focused ? 3 : 1)),
                     target_focused ? k_focus_ring : k_ink, BorderStyle::Solid});
  // The received text as one bar per character, and the chords as squares.
  const std::size_t shown = std::min<std::size_t>(state.received.size(), 34);
  // The cap of 34 comes from the width: the last bar starts at 8 + 8 * 33 = 272 and ends at 278,
  // inside the 288 wide target.
  for (std::size_t c = 0; c < shown; ++c)
    window.paint_quad({rect(target.origin, 8 + 8.0f * static_cast<float>(c), 12, 6, 24), {}, solid_background(k_ink), {}, {},
                       BorderStyle::Solid});
  for (int c = 0; c < std::min(state.chords, 8); ++c)
    window.paint_quad({rect(origin, 16 + 12.0f * static_cast<float>(c), 134, 8, 8), {}, solid_background(k_focus_ring), {}, {},
                       BorderStyle::Solid});
  // Selecting nodes by id left one active, so paint pops until none is, and nothing registered
  // later lands on the target's node by accident.
  while (tree.active_node())
    tree.pop_node();
}

AnyView make_input_demo(App& app) {
  // The context names must match the strings parsed in paint. Press is bound only under "Button",
  // so Enter and Space do not press anything while the text target has focus.
  app.bind_keys({
      KeyBinding("tab", FocusNext(), "InputDemo"),
      KeyBinding("shift-tab", FocusPrev(), "InputDemo"),
      KeyBinding("ctrl-k ctrl-c", Chord(), "InputDemo"),
      KeyBinding("enter", Press(), "Button"),
      KeyBinding("space", Press(), "Button"),
  });
  // Values follow the field order of InputDemoState: no buttons yet, the target's handle, one zero
  // per button, no chords, no text.
  InputDemoState state{{}, FocusHandle(app.focus_handles()).tab_stop(true), std::vector<int>(k_buttons, 0), 0, {}};
  for (int i = 0; i < k_buttons; ++i)
    state.buttons.push_back(FocusHandle(app.focus_handles()).tab_stop(true));
  // The builder refers to the local `state` and moves out of it, so it has to run once and before
  // this function returns.
  return AnyView(app.new_entity<InputDemoView>(
      [&](Context<InputDemoView>&) { return InputDemoView{std::move(state)}; }));
}

const DemoView k_input_demo{"input",
                            "focusable buttons (Tab, Enter, ctrl-k ctrl-c) and a text target that shows what it gets",
                            {Pixels(320), Pixels(144)},
                            &make_input_demo};

}  // namespace

const DemoView& input_demo_view() { return k_input_demo; }

// Returns a pointer into the entity, not a copy: it shows later changes and must not be kept
// beyond the life of the entity.
const InputDemoState* input_demo_state(App& app, const AnyView& view) {
  std::optional<Entity<InputDemoView>> entity = view.entity().downcast<InputDemoView>();
  return entity ? &entity->read(app).state : nullptr;
}

}  // namespace fendrel::demo
