// Keyboard input through a real window over the test platform, on the
// virtual clock: keystrokes matched within the focused path's key contexts,
// multi-stroke bindings pending with and without their time-out, replays
// typed into the focused input, interceptors, action capture and bubble with
// the application-wide listeners, the div's own bubble-phase action
// listeners, focus moved by Tab and by a click, the focus listeners of a
// draw, and keystrokes typed as a shell delivers them.
#include <algorithm>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/input_handler.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::test_window;

class Alpha final : public UnitAction<Alpha> {
 public:
  // The text that action.name() gives the listeners. The expected logs below contain it, as in
  // "root:capture:test::Alpha".
  static constexpr std::string_view k_name = "test::Alpha";
};
class Beta final : public UnitAction<Beta> {
 public:
  static constexpr std::string_view k_name = "test::Beta";
};
class FocusNextAction final : public UnitAction<FocusNextAction> {
 public:
  static constexpr std::string_view k_name = "test::FocusNext";
};
class Activate final : public UnitAction<Activate> {
 public:
  static constexpr std::string_view k_name = "test::Activate";
};

using Log = std::shared_ptr<std::vector<std::string>>;

// One dispatch node of the test tree, in depth-first order.
struct Node {
  // An entry may be at most one deeper than the entry before it, since the tree opens a single
  // node per entry. Depths 0, 1, 2, 1 give a root with two children, the first of which has a
  // child of its own.
  int depth = 0;
  std::string name;
  // Parsed as a key context while the node paints. Bindings limited to a context match only when a
  // node on the focused path carries it.
  std::optional<std::string> context;
  // Used twice: prepaint gives the node this focus id, and paint inserts the handle as a tab stop.
  std::optional<FocusHandle> focus;
  // Registers the node's listeners while it paints.
  std::function<void(Window&, App&)> paint;
};
using Nodes = std::shared_ptr<std::vector<Node>>;

// An element that opens one dispatch node per entry, nested by depth, with
// the entry's context, focus id, tab stop and listeners.
struct KeyTree {
  using RequestLayoutState = NoState;
  using PrepaintState = std::vector<DispatchNodeId>;

  // Shared with the fixture, so a test can replace a node's paint function between two draws and
  // the next frame uses the new one.
  Nodes nodes;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    return {window.request_layout(Style(), {}, app), NoState{}};
  }
  // Builds the shape of the tree and returns the node ids in entry order. Paint gets them back as
  // its prepaint state and uses the same index for the node and its entry.
  std::vector<DispatchNodeId> prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window,
                                       App&) {
    DispatchTree& tree = window.next_dispatch_tree();
    std::vector<DispatchNodeId> ids;
    std::size_t open = 0;
    for (const Node& node : *nodes) {
      // Closes nodes until as many are open as the entry is deep. With depths 0, 1, 2, 1, three
      // nodes are open before the last entry; two are popped, and the new node becomes a child of
      // the root.
      for (; open > static_cast<std::size_t>(node.depth); --open)
        tree.pop_node();
      ids.push_back(tree.push_node());
      ++open;
      if (node.focus)
        tree.set_focus_id(node.focus->id());
    }
    // Whatever the last entry left open is closed here, so elements prepainted later do not end up
    // inside this tree.
    for (; open > 0; --open)
      tree.pop_node();
    return ids;
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, std::vector<DispatchNodeId>& ids,
             Window& window, App& app) {
    DispatchTree& tree = window.next_dispatch_tree();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Node& node = (*nodes)[i];
      // Has to come before the context and the listeners are set, because those go to whichever
      // node is active.
      tree.set_active_node(ids[i]);
      if (node.context)
        tree.set_key_context(KeyContext::parse(*node.context));
      // Stops are inserted in entry order, which is the order Tab follows between equal tab
      // indexes. Handles made with tab_stop false are inserted as well, but stepping passes over
      // them.
      if (node.focus)
        window.insert_tab_stop(*node.focus);
      if (node.paint)
        node.paint(window, app);
    }
    // The last entry can be several levels deep, so the nodes above it are popped too, until none
    // is active.
    while (tree.active_node())
      tree.pop_node();
  }
};

// Holds the pointer and not a copy of the entries, so each render describes the tree as the test
// has it at that moment.
struct KeyTreeView {
  Nodes nodes;
  KeyTree render(Window&, Context<KeyTreeView>&) { return KeyTree{nodes}; }
};

// A text target that keeps what it receives.
class TextSink final : public InputHandler {
 public:
  // The second argument is the sink's answer to whether it accepts text input.
  explicit TextSink(Log log, bool accepts = true) : m_log(std::move(log)), m_accepts(accepts) {}
  std::optional<UTF16Selection> selected_text_range(bool, Window&, App&) override { return std::nullopt; }
  std::optional<Utf16Range> marked_text_range(Window&, App&) override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range&, Window&, App&) override { return std::nullopt; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&, App&) override {
    // The prefix marks typed text, so it can share one log with the action and key listeners and
    // the order between them shows.
    m_log->push_back("text:" + std::string(text));
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>,
                                      Window&, App&) override {}
  void unmark_text(Window&, App&) override {}
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Window&, App&) override { return std::nullopt; }
  std::optional<std::size_t> character_index_for_point(Point<Pixels>, Window&, App&) override { return std::nullopt; }
  void set_selected_text_range(Utf16Range, Window&, App&) override {}
  std::optional<Bounds<Pixels>> element_bounds(Window&, App&) override { return std::nullopt; }
  bool accepts_text_input(Window&, App&) override { return m_accepts; }

 private:
  Log m_log;
  bool m_accepts;
};

// A text target with a given selection and composition whose offsets stand
// 10 px apart on rows 20 px high: those before `wrap` on the first row, the
// rest on the second; offsets in `unplaced` have no bounds. It logs the
// edits it receives.
struct CaretLayout {
  // Absent means the target reports no selection, and then there is no place for a candidate
  // window.
  std::optional<UTF16Selection> selection;
  std::optional<Utf16Range> marked;
  // The default lies beyond the offsets used in these tests, so without a value of its own a
  // layout has a single row.
  std::size_t wrap = 1000;
  std::vector<std::size_t> unplaced;
};

// Builds a layout from its parts, with defaults that leave out a composition, wrapping and
// unplaced offsets, so that a case names only what matters to it.
CaretLayout caret_layout(std::optional<UTF16Selection> selection, std::optional<Utf16Range> marked = std::nullopt,
                         std::size_t wrap = 1000, std::vector<std::size_t> unplaced = {}) {
  CaretLayout layout;
  layout.selection = selection;
  layout.marked = marked;
  layout.wrap = wrap;
  layout.unplaced = std::move(unplaced);
  return layout;
}

// Gives the expected bounds in the tests as well as the answers of CaretSink, so both follow the
// same geometry. With wrap at 5, offset 7 is on the second row at x = (7 - 5) * 10 = 20, y = 20,
// and offset 4 is on the first row at x = 40. The caret is 0 wide and 20 high.
std::optional<Bounds<Pixels>> caret_bounds(const CaretLayout& layout, std::size_t offset) {
  if (std::ranges::find(layout.unplaced, offset) != layout.unplaced.end())
    return std::nullopt;
  // The offset at the wrap itself already belongs to the second row, at x = 0.
  const bool second = offset >= layout.wrap;
  const float x = static_cast<float>(second ? offset - layout.wrap : offset) * 10.0f;
  return Bounds<Pixels>{{px(x), px(second ? 20.0f : 0.0f)}, {px(0), px(20)}};
}

// Answers with the selection, composition and bounds of a fixed layout. Edits are logged and
// change nothing in the layout, so the answers stay the same for as long as the sink is in use.
class CaretSink final : public InputHandler {
 public:
  CaretSink(CaretLayout layout, Log log) : m_layout(std::move(layout)), m_log(std::move(log)) {}
  std::optional<UTF16Selection> selected_text_range(bool, Window&, App&) override { return m_layout.selection; }
  std::optional<Utf16Range> marked_text_range(Window&, App&) override { return m_layout.marked; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range&, Window&, App&) override { return std::nullopt; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&, App&) override {
    m_log->push_back("text:" + std::string(text));
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text, std::optional<Utf16Range>,
                                      Window&, App&) override {
    m_log->push_back("mark:" + std::string(text));
  }
  void unmark_text(Window&, App&) override { m_log->push_back("unmark"); }
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range, Window&, App&) override {
    // Only the start of the range counts. An unplaced offset answers with no bounds.
    return caret_bounds(m_layout, range.start);
  }
  std::optional<std::size_t> character_index_for_point(Point<Pixels>, Window&, App&) override { return std::nullopt; }
  void set_selected_text_range(Utf16Range, Window&, App&) override {}
  std::optional<Bounds<Pixels>> element_bounds(Window&, App&) override { return std::nullopt; }
  // Deliberately false: an unreachable handler answers true, so a test can tell the target's own
  // answer from the default.
  bool accepts_text_input(Window&, App&) override { return false; }

 private:
  CaretLayout m_layout;
  Log m_log;
};

// Parses a keystroke and fills in the character it types, which a test needs for text to reach an
// input. "j" gets the character "j"; "ctrl-a" gets none because of its modifier, and "enter" gets
// none because its name is longer than one byte.
Keystroke stroke(std::string_view text) {
  std::expected<Keystroke, InvalidKeystrokeError> parsed = Keystroke::parse(text);
  // A misspelled keystroke ends the test with an exception instead of passing as a key that
  // nothing is bound to.
  if (!parsed)
    throw std::runtime_error("bad keystroke in a test");
  Keystroke keystroke = std::move(*parsed);
  // A plain printable key types its own name.
  if (!keystroke.modifiers.modified() && keystroke.key.size() == 1)
    keystroke.key_char = keystroke.key;
  return keystroke;
}

KeyDownEvent key_down(std::string_view text) { return KeyDownEvent{stroke(text), false, false}; }

// Makes a paint function for a Node that registers a logging listener for one action type. Each
// call of the listener adds an entry such as "root:bubble:test::Alpha". With `propagate` left
// false, the listener takes the action in the bubble phase, so nothing further up hears it.
template <class A>
std::function<void(Window&, App&)> log_action(Log log, std::string name, bool propagate = false) {
  return [log, name, propagate](Window& window, App&) {
    // The inner function copies its captures again, because it runs on later dispatches, after the
    // paint call that registered it has returned.
    window.on_action<A>([log, name, propagate](const A& action, DispatchPhase phase, Window&, App& app) {
      log->push_back(name + (phase == DispatchPhase::Capture ? ":capture:" : ":bubble:") +
                     std::string(action.name()));
      // Asked for in both phases, though it matters only while bubbling: the capture phase goes on
      // unless a listener stops it.
      if (propagate)
        app.set_propagate_event(true);
    });
  };
}

class KeyDispatch : public ::testing::Test {
 protected:
  // Opens the window over `nodes`, draws it and makes it active.
  void open(std::vector<Node> tree) {
    *nodes = std::move(tree);
    // The view is given the fixture's own vector, so later changes to *nodes reach it without the
    // window being opened again.
    window = open_view<KeyTreeView>(cx, [this](Context<KeyTreeView>&) { return KeyTreeView{nodes}; });
    // The window has to be the active one for an application-wide dispatch to be sent to it, and
    // for focus listeners to hear changes.
    platform().simulate_active_status_change(true);
    redraw();
  }
  testing::TestWindow& platform() { return test_window(cx, window); }
  // Draws one frame whether or not anything changed: the refresh asks for it, the simulated frame
  // request draws it, and the last step runs whatever the draw queued up.
  void redraw() {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    platform().simulate_request_frame();
    cx.run_until_parked();
  }
  // Sends one key-down event and then lets the queued work finish. In the result, `propagate` is
  // true when nobody took the key and false when a binding, a pending sequence or a listener
  // consumed it.
  DispatchEventResult type(std::string_view text) {
    DispatchEventResult result = platform().simulate_input(key_down(text));
    cx.run_until_parked();
    return result;
  }
  // Creates a handle in the application's focus table. With tab_stop false the element can still
  // be focused directly, but Tab does not land on it.
  FocusHandle new_focus(std::int64_t tab_index = 0, bool tab_stop = true) {
    return cx.with_app([&](App& app) {
      return FocusHandle(app.focus_handles()).tab_index(tab_index).tab_stop(tab_stop);
    });
  }
  // Moves the focus and draws a frame, because focus listeners are told of the change by a draw
  // and not by the call that moves the focus.
  void focus(const FocusHandle& handle) {
    in_window(cx, window, [&](Window& w, App&) { w.focus(handle); });
    redraw();
  }
  std::optional<FocusId> focused() {
    return in_window(cx, window, [](Window& w, App&) { return w.focused(); });
  }
  // Adds to the bindings already there. The queued effects are run as well, so the windows have
  // heard of the change before the first key is typed.
  void bind(std::vector<KeyBinding> bindings) {
    cx.update([&](App& app) { app.bind_keys(std::move(bindings)); });
    cx.run_until_parked();
  }
  // The keystrokes typed so far of a sequence that is not yet complete. Empty when nothing is
  // waiting.
  std::vector<Keystroke> pending() {
    return in_window(cx, window, [](Window& w, App&) { return w.pending_keystrokes(); });
  }
  // Gives the focused element of the next frame a text target.
  std::function<void(Window&, App&)> text_target(const FocusHandle& handle, bool accepts = true) {
    // This runs in each frame that paints the node, and each run hands the window a new sink. The
    // sinks share one log, so the record continues across frames.
    return [this, handle, accepts](Window& window, App& app) {
      window.handle_input(handle, std::make_unique<TextSink>(log, accepts), app);
    };
  }

  // Declared first because handles and windows are made through it. ElementFocus relies on this
  // too: its own members call new_focus(), which needs a finished context.
  TestAppContext cx;
  Nodes nodes = std::make_shared<std::vector<Node>>();
  Log log = std::make_shared<std::vector<std::string>>();
  // Refers to no window until a test opens one, either with open() or by assigning it directly.
  AnyWindowHandle window;
};

// ---------------------------------------------------------------------------
// Actions

TEST_F(KeyDispatch, ActionsCaptureFromTheRootAndBubbleBackWithGlobalListenersLastFirst) {
  FocusHandle leaf = new_focus();
  // The leaf and the middle node let the action go on and the root does not, so the way up must
  // end at the root.
  open({
      {0, "root", std::nullopt, std::nullopt, log_action<Alpha>(log, "root")},
      {1, "middle", std::nullopt, std::nullopt, log_action<Alpha>(log, "middle", true)},
      {2, "leaf", std::nullopt, leaf, log_action<Alpha>(log, "leaf", true)},
  });
  focus(leaf);
  cx.update([&](App& app) {
    // Both global listeners ask for more in each phase. If either is missing from the expected
    // log, something other than the listener itself kept the action from it.
    app.add_global_action_listener(TypeId::of<Alpha>(),
                                   std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
                                       [this](const Action&, DispatchPhase phase, App& app) {
                                         log->push_back(phase == DispatchPhase::Capture ? "first:capture"
                                                                                        : "first:bubble");
                                         app.set_propagate_event(true);
                                       }));
    app.add_global_action_listener(TypeId::of<Alpha>(),
                                   std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
                                       [this](const Action&, DispatchPhase phase, App& app) {
                                         log->push_back(phase == DispatchPhase::Capture ? "second:capture"
                                                                                        : "second:bubble");
                                         app.set_propagate_event(true);
                                       }));
  });
  // The root's bubble listener stops the action unless it asks for more.
  in_window(cx, window, [&](Window& w, App& app) {
    // Dispatches straight to the leaf's node, found through its focus id in the frame last drawn.
    // No key or binding takes part.
    w.dispatch_action_on_node(*w.rendered_frame().dispatch_tree.node_for_focus(leaf.id()), Alpha(), app);
  });
  // On the way down the global listeners come first, in the order they were registered, then the
  // tree from the root to the leaf. On the way up the leaf comes first. The root leaves
  // propagation off, so neither global listener has a bubble entry.
  EXPECT_EQ(*log, (std::vector<std::string>{"first:capture", "second:capture", "root:capture:test::Alpha",
                                            "middle:capture:test::Alpha", "leaf:capture:test::Alpha",
                                            "leaf:bubble:test::Alpha", "middle:bubble:test::Alpha",
                                            "root:bubble:test::Alpha"}));
  // Dispatched from code it waits for the flush, then takes the same road;
  // a global capture listener that stops it keeps every other listener out.
  log->clear();
  cx.update([&](App& app) {
    app.add_global_action_listener(TypeId::of<Beta>(),
                                   std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
                                       [this](const Action&, DispatchPhase phase, App& app) {
                                         log->push_back(phase == DispatchPhase::Capture ? "stop:capture"
                                                                                        : "stop:bubble");
                                         // Propagation is on when the capture phase begins, so a
                                         // listener has to turn it off explicitly to stop the
                                         // action there.
                                         app.set_propagate_event(false);
                                       }));
  });
  (*nodes)[2].paint = [base = log_action<Alpha>(log, "leaf", true), this](Window& w, App& app) {
    // The Alpha listener from before is kept, so the replaced paint function only adds to what the
    // leaf hears.
    base(w, app);
    log_action<Beta>(log, "leaf")(w, app);
  };
  // A listener exists only after a frame has painted it, so the new Beta listener needs a draw
  // before the dispatch.
  redraw();
  in_window(cx, window, [&](Window& w, App& app) {
    w.dispatch_action(std::make_unique<Beta>(), app);
    EXPECT_TRUE(log->empty()) << "the dispatch waits for the effect flush";
  });
  cx.run_until_parked();
  // Neither the leaf's Beta listener nor the bubble phase of the global one is reached.
  EXPECT_EQ(*log, (std::vector<std::string>{"stop:capture"}));
}

// A div's own action listeners: registered on its node while it paints, run
// on the way back up only, for their own action type, and the first one
// stops the action unless it lets it go on.
TEST_F(KeyDispatch, DivActionListenersRunInTheBubblePhaseForTheirTypeAndStopUnlessTheyPropagate) {
  // `inner_propagates` sets what the inner div's listeners do, and `propagate` is what the key
  // event is expected to report back to the platform.
  struct Case {
    const char* what;
    const char* key;
    bool inner_propagates;
    std::vector<std::string> expected;
    bool propagate;
  };
  const std::vector<Case> cases = {
      {"the inner listener takes the action", "a", false, {"inner:test::Alpha"}, false},
      {"letting it go on reaches the outer div, which stops it",
       "a",
       true,
       {"inner:test::Alpha", "outer:test::Alpha"},
       false},
      {"a listener of another type is passed over", "b", false, {"inner:test::Beta"}, false},
      {"an action nobody listens for goes on", "c", false, {}, true},
  };
  FocusHandle leaf = new_focus();
  auto inner_propagates = std::make_shared<bool>(false);
  // Makes a listener that logs its name and the action. A null pointer means it never lets the
  // action go on; otherwise the flag is read at each call, so a case can change it without new
  // listeners.
  auto logger = [this](std::string name, std::shared_ptr<bool> propagate) {
    return [this, name, propagate](const auto& action, Window&, App& app) {
      log->push_back(name + ":" + std::string(action.name()));
      if (propagate && *propagate)
        app.set_propagate_event(true);
    };
  };
  // This test opens its own view in place of the fixture's node tree, because it is about the
  // listeners that real divs register.
  window = open_view<testing::Tree>(cx, [&](Context<testing::Tree>&) {
    return testing::Tree{[=, this](Window&, App&) -> AnyElement {
      return into_any_element(div()
          .key_context(KeyContext::parse("Outer"))
          .on_action<Alpha>(logger("outer", nullptr))
          .child(div()
                     .track_focus(leaf)
                     .on_action<Alpha>(logger("inner", inner_propagates))
                     .on_action<Beta>(logger("inner", inner_propagates)))
          // A sibling outside the focused path hears nothing.
          .child(div().on_action<Alpha>(logger("sibling", nullptr)).on_action<Beta>(logger("sibling", nullptr))));
    }};
  });
  platform().simulate_active_status_change(true);
  redraw();
  focus(leaf);
  // The bubble entry of this listener appears in no expected result: in the Alpha cases a div
  // stops the action before it can get this far.
  cx.update([&](App& app) {
    app.add_global_action_listener(TypeId::of<Alpha>(),
                                   std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
                                       [this](const Action&, DispatchPhase phase, App&) {
                                         if (phase == DispatchPhase::Bubble)
                                           log->push_back("global");
                                       }));
  });
  // All three bindings ask for the context of the outer div, which is on the path of the focused
  // leaf. The key c leads to an action without a listener, so its event is reported as not taken.
  bind({KeyBinding("a", Alpha(), "Outer"), KeyBinding("b", Beta(), "Outer"), KeyBinding("c", Activate(), "Outer")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *inner_propagates = c.inner_propagates;
    // Two frames: the listeners of the first are not kept into the second.
    redraw();
    // If listeners piled up from frame to frame, the second draw would make each entry in the log
    // appear twice.
    redraw();
    // Cleared only after the draws, so the log holds nothing but what the one keystroke caused.
    log->clear();
    EXPECT_EQ(type(c.key).propagate, c.propagate);
    EXPECT_EQ(*log, c.expected);
  }
}

// A div's capture listener: called on the way down before the focused
// element's own listener, able to keep the action from everything below it,
// and not called again on the way up, where the action goes on past the div
// to the listeners above it.
TEST_F(KeyDispatch, DivCaptureActionListenersRunOnTheWayDownAndLetTheActionGoOnUp) {
  FocusHandle leaf = new_focus();
  // Shared with the listener and read at each call, so the same listener serves both cases.
  auto stop = std::make_shared<bool>(false);
  window = open_view<testing::Tree>(cx, [&](Context<testing::Tree>&) {
    return testing::Tree{[=, this](Window&, App&) -> AnyElement {
      return into_any_element(
          div()
              .key_context(KeyContext::parse("Outer"))
              .on_action<Alpha>([this](const Alpha&, Window&, App&) { log->push_back("outer"); })
              .child(div()
                         .capture_action<Alpha>([this, stop](const Alpha&, Window&, App& app) {
                           // This entry appears once per keystroke. A second one after "inner"
                           // would mean the capture listener was called on the way up as well.
                           log->push_back("frame");
                           if (*stop)
                             app.set_propagate_event(false);
                         })
                         .child(div().track_focus(leaf).on_action<Alpha>([this](const Alpha&, Window&, App& app) {
                           log->push_back("inner");
                           // Without this the inner listener would take the action, and the outer
                           // one could not show that the way up continues past the capturing div.
                           app.set_propagate_event(true);
                         }))));
    }};
  });
  platform().simulate_active_status_change(true);
  redraw();
  focus(leaf);
  bind({KeyBinding("a", Alpha(), "Outer")});
  struct Case {
    const char* what;
    bool stop;
    std::vector<std::string> expected;
  };
  // In the first case the action passes the capturing div, runs the inner listener and rises to
  // the outer one. In the second it ends at the capturing div, and neither bubble listener runs.
  const Case cases[] = {
      {"letting it go on", false, {"frame", "inner", "outer"}},
      {"stopping it in the capture phase", true, {"frame"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *stop = c.stop;
    redraw();
    log->clear();
    type("a");
    EXPECT_EQ(*log, c.expected);
  }
}

TEST_F(KeyDispatch, ApplicationDispatchWithoutActiveWindowReachesOnlyGlobalListeners) {
  open({{0, "root", std::nullopt, std::nullopt, log_action<Alpha>(log, "root")}});
  // The window stays open and drawn. It only stops being the active one, so the dispatch has no
  // window to go to.
  cx.platform()->set_active_window(std::nullopt);
  cx.update([&](App& app) {
    app.on_action<Alpha>([this](const Alpha&, App&) { log->push_back("global"); });
    app.dispatch_action(Alpha());
    // Availability follows the listeners: Alpha has a global one, while nothing listens for Beta.
    EXPECT_TRUE(app.is_action_available(Alpha()));
    EXPECT_FALSE(app.is_action_available(Beta()));
  });
  cx.run_until_parked();
  // The root's listener for the same action is absent, although its window still exists.
  EXPECT_EQ(*log, (std::vector<std::string>{"global"}));
}

// An update that cannot run is logged as an error that names where it was
// asked for: the caller of the application's dispatch when the active
// window cannot be reached (it is lent out to the caller), the time-out's
// own code when a pending keystroke's time-out cannot reach its window.
TEST_F(KeyDispatch, UpdatesThatCannotRunAreLoggedAtTheirCallers) {
  FocusHandle input = new_focus();
  open({{0, "root", "Workspace", std::nullopt, log_action<Alpha>(log, "root")},
        {1, "input", "Input", input, text_target(input)}});
  focus(input);
  bind({KeyBinding("j k", Alpha(), "Workspace")});
  // Collects copies of the error records for one log target, so the application's errors and the
  // window's can be counted apart.
  auto errors = [this](std::string_view target) {
    std::vector<testing::CapturedLogs::Record> found;
    for (const testing::CapturedLogs::Record& record : cx.logs().records())
      if (record.level == LogLevel::Error && record.target == target)
        found.push_back(record);
    return found;
  };

  std::uint_least32_t line = 0;
  in_window(cx, window, [&](Window&, App& app) {
    // The dispatch stands on the next line, and that is the line the error must name. The two
    // statements have to stay next to each other.
    line = std::source_location::current().line() + 1;
    app.dispatch_action(Alpha());
  });
  // The update has ended here, so the deferred dispatch has already been tried and has failed.
  const std::vector<testing::CapturedLogs::Record> dispatched = errors("fendrel::app");
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].message, "window not found");
  ASSERT_TRUE(dispatched[0].location);
  EXPECT_EQ(dispatched[0].location->line(), line);
  EXPECT_TRUE(std::string_view(dispatched[0].location->file_name()).ends_with("key_dispatch_test.cpp"));
  EXPECT_TRUE(log->empty()) << "the action was dropped";

  EXPECT_FALSE(type("j").propagate);
  // A precondition for the rest: without a running time-out, advancing the clock would cause no
  // error and the next part would prove nothing.
  ASSERT_TRUE(in_window(cx, window, [](Window& w, App&) { return w.pending_input_has_timeout(); }));
  // The clock passes the time-out while the application is held by this call, so the time-out's
  // update cannot get at the window.
  cx.with_app([&](App&) { cx.advance_clock(std::chrono::seconds(1)); });
  const std::vector<testing::CapturedLogs::Record> timed_out = errors("fendrel::window");
  ASSERT_EQ(timed_out.size(), 1u);
  ASSERT_TRUE(timed_out[0].location);
  // The time-out fires from the window's own code, with no caller to name, so the location is in
  // that file and not in this test.
  EXPECT_TRUE(std::string_view(timed_out[0].location->file_name()).ends_with("window_input.cpp"))
      << timed_out[0].location->file_name();
  EXPECT_TRUE(log->empty()) << "nothing was typed or fired";
}

// Without an active window (the menus' dispatch) every bubble listener runs,
// last registered first, until one stops the action; a capture listener that
// stops it keeps the whole bubble phase away.
TEST_F(KeyDispatch, ApplicationDispatchWithoutActiveWindowBubblesUntilAListenerStopsIt) {
  open({{0, "root", std::nullopt, std::nullopt, nullptr}});
  cx.platform()->set_active_window(std::nullopt);
  // Names the one entry, listener and phase together, at which propagation is turned off.
  auto stopper = std::make_shared<std::string>();
  // These listeners never ask for more, yet the bubble phase goes from one to the next. That
  // differs from bubble listeners in a window, which stop the action unless they turn propagation
  // back on.
  auto listener = [this, stopper](std::string name) {
    return std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
        [this, stopper, name](const Action&, DispatchPhase phase, App& app) {
          const std::string entry = name + (phase == DispatchPhase::Capture ? ":capture" : ":bubble");
          // Logged before the stop is checked, so the listener that stops the action is itself the
          // last entry.
          log->push_back(entry);
          if (*stopper == entry)
            app.set_propagate_event(false);
        });
  };
  cx.update([&](App& app) {
    for (const char* name : {"first", "second", "third"})
      app.add_global_action_listener(TypeId::of<Alpha>(), listener(name));
  });
  struct Case {
    const char* stop_at;
    std::vector<std::string> expected;
  };
  // Capture runs in the order of registration and bubble in reverse. Stopping at "second:bubble"
  // therefore leaves out only "first:bubble", while stopping at "first:capture" leaves out the
  // five entries after it.
  const Case cases[] = {
      {"", {"first:capture", "second:capture", "third:capture", "third:bubble", "second:bubble", "first:bubble"}},
      {"second:bubble", {"first:capture", "second:capture", "third:capture", "third:bubble", "second:bubble"}},
      {"first:capture", {"first:capture"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_at);
    *stopper = c.stop_at;
    log->clear();
    cx.update([](App& app) { app.dispatch_action(Alpha()); });
    cx.run_until_parked();
    EXPECT_EQ(*log, c.expected);
  }
}

// ---------------------------------------------------------------------------
// Keystrokes

TEST_F(KeyDispatch, BindingsOfTheDeeperContextWinAndTheKeyListenersSeeWhatNoBindingTakes) {
  FocusHandle leaf = new_focus();
  auto key_logger = [this](std::string name) {
    return [this, name](Window& w, App&) {
      w.on_key_event<KeyDownEvent>([this, name](const KeyDownEvent& e, DispatchPhase phase, Window&, App&) {
        log->push_back(name + (phase == DispatchPhase::Capture ? ":capture:" : ":bubble:") + e.keystroke.key);
      });
    };
  };
  // The root listens for both actions and the focused editor for neither. The name of the action
  // in the log thus shows which binding was chosen, and not which node happened to have a
  // listener.
  open({
      {0, "root", "Workspace", std::nullopt,
       [&, keys = key_logger("root")](Window& w, App& app) {
         keys(w, app);
         log_action<Alpha>(log, "root")(w, app);
         log_action<Beta>(log, "root")(w, app);
       }},
      {1, "editor", "Editor mode=full", leaf, key_logger("editor")},
  });
  focus(leaf);
  // The same keystroke in two contexts that are both on the focused path. The Editor node lies
  // deeper than the Workspace node, so its binding is preferred.
  bind({KeyBinding("ctrl-a", Alpha(), "Workspace"), KeyBinding("ctrl-a", Beta(), "Editor")});
  EXPECT_FALSE(type("ctrl-a").propagate);
  // There are no entries from the key listeners either: an action that is taken keeps the
  // keystroke from them.
  EXPECT_EQ(*log, (std::vector<std::string>{"root:capture:test::Beta", "root:bubble:test::Beta"}))
      << "the Editor binding is deeper";
  log->clear();
  EXPECT_TRUE(type("q").propagate) << "no listener stopped it, so the shell may type it";
  // Key listeners take the same road as action listeners, down from the root and back up. Unlike a
  // bubble listener for an action, a key listener does not stop the event by merely running.
  EXPECT_EQ(*log, (std::vector<std::string>{"root:capture:q", "editor:capture:q", "editor:bubble:q", "root:bubble:q"}));
}

TEST_F(KeyDispatch, AnActionTakenAfterAKeyHidesTheCursorButNotAfterAClick) {
  FocusHandle pane = new_focus();
  open({{0, "root", "Workspace", std::nullopt, log_action<Alpha>(log, "root")},
        {1, "pane", std::nullopt, pane, nullptr}});
  focus(pane);
  bind({KeyBinding("ctrl-a", Alpha(), "Workspace")});
  // The platform may have hidden the cursor before, so the test counts from here.
  const std::size_t before = cx.platform()->cursor_hides();
  type("ctrl-a");
  EXPECT_EQ(cx.platform()->cursor_hides(), before + 1);
  // The latest input is now from the mouse. The same action dispatched afterwards must leave the
  // cursor visible.
  platform().simulate_input(MouseDownEvent{{px(1), px(1)}, MouseButton::Left, 1, {}, false});
  in_window(cx, window, [&](Window& w, App& app) {
    // Sent to the node directly, since typing the shortcut again would make the keyboard the
    // latest input once more.
    w.dispatch_action_on_node(*w.rendered_frame().dispatch_tree.node_for_focus(pane.id()), Alpha(), app);
  });
  EXPECT_EQ(cx.platform()->cursor_hides(), before + 1);
}

// Propagation is tested after each key listener, not before the first: a
// keystroke an interceptor stopped matches no binding, reaches the first
// listener on the path and goes on only if that listener lets it.
TEST_F(KeyDispatch, AKeystrokeStoppedByAnInterceptorReachesOnlyTheFirstListener) {
  // Read by the first key listener at each call. It decides whether that listener turns
  // propagation back on.
  auto resume = std::make_shared<bool>(false);
  FocusHandle pane = new_focus();
  open({{0, "root", "Workspace", std::nullopt,
         [this, resume](Window& w, App& app) {
           log_action<Alpha>(log, "root")(w, app);
           w.on_key_event<KeyDownEvent>([this, resume](const KeyDownEvent&, DispatchPhase phase, Window&, App& app) {
             log->push_back(phase == DispatchPhase::Capture ? "first:capture" : "first:bubble");
             if (*resume)
               app.set_propagate_event(true);
           });
           w.on_key_event<KeyDownEvent>([this](const KeyDownEvent&, DispatchPhase phase, Window&, App&) {
             log->push_back(phase == DispatchPhase::Capture ? "second:capture" : "second:bubble");
           });
         }},
        {1, "pane", std::nullopt, pane, nullptr}});
  focus(pane);
  bind({KeyBinding("ctrl-a", Alpha(), "Workspace")});
  // The subscription is kept in a variable so that the interceptor stays registered through all
  // the cases.
  Subscription interceptor = cx.update([&](App& app) {
    return app.intercept_keystrokes([this](const KeystrokeEvent& e, Window&, App& app) {
      log->push_back("intercepted:" + e.keystroke.unparse());
      // Stops the keystroke before any binding is looked up, which is why no case logs the Alpha
      // action.
      app.set_propagate_event(false);
      return true;
    });
  });
  // Hears a keystroke only when it was let through to the end, so "observed" is in the third case
  // alone.
  Subscription observer = cx.update([&](App& app) {
    return app.observe_keystrokes([this](const KeystrokeEvent&, Window&, App&) {
      log->push_back("observed");
      return true;
    });
  });
  struct Case {
    const char* key;
    bool resume;
    bool propagate;
    std::vector<std::string> expected;
  };
  // Without resume, the first listener runs once in the capture phase and nothing follows. With
  // it, propagation is back on after that first call, so the rest of both phases and the observer
  // run, but the binding stays skipped.
  const Case cases[] = {
      {"ctrl-a", false, false, {"intercepted:ctrl-a", "first:capture"}},
      {"x", false, false, {"intercepted:x", "first:capture"}},
      {"ctrl-a", true, true,
       {"intercepted:ctrl-a", "first:capture", "second:capture", "first:bubble", "second:bubble", "observed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.resume ? ", the first listener lets it go on" : ""));
    *resume = c.resume;
    log->clear();
    EXPECT_EQ(type(c.key).propagate, c.propagate);
    EXPECT_EQ(*log, c.expected) << "no binding fires";
  }
}

TEST_F(KeyDispatch, ATwoStrokeBindingWaitsWithoutTimerAndFiresOnce) {
  FocusHandle pane = new_focus();
  open({{0, "root", "Workspace", std::nullopt,
         [this](Window& w, App& app) {
           log_action<Alpha>(log, "root")(w, app);
           // Logs the bubble phase only, so each keystroke that reaches the listeners gives a
           // single entry.
           w.on_key_event<KeyDownEvent>([this](const KeyDownEvent& e, DispatchPhase phase, Window&, App&) {
             if (phase == DispatchPhase::Bubble)
               log->push_back("key:" + e.keystroke.key);
           });
         }},
        {1, "pane", std::nullopt, pane, nullptr}});
  focus(pane);
  bind({KeyBinding("ctrl-k ctrl-c", Alpha(), "Workspace")});
  EXPECT_FALSE(type("ctrl-k").propagate) << "a pending keystroke is consumed";
  // The first stroke is held back, and the window reports it while it waits for the second.
  EXPECT_EQ(pending().size(), 1u);
  // A time-out is needed only when the waiting stroke could mean something by itself, as text or
  // as a binding of its own. Here it could mean neither, so the sequence may wait forever.
  EXPECT_FALSE(in_window(cx, window, [](Window& w, App&) { return w.pending_input_has_timeout(); }))
      << "no text input and no bound prefix: no time-out";
  cx.advance_clock(std::chrono::seconds(5));
  cx.run_until_parked();
  EXPECT_TRUE(log->empty()) << "nothing fires while the sequence waits";
  EXPECT_FALSE(type("ctrl-c").propagate);
  // One capture and one bubble entry: the two strokes together give a single action, and no key
  // entry for either of them.
  EXPECT_EQ(*log, (std::vector<std::string>{"root:capture:test::Alpha", "root:bubble:test::Alpha"}));
  EXPECT_TRUE(pending().empty());
  // A keystroke that does not continue the sequence replays the first one.
  log->clear();
  type("ctrl-k");
  type("x");
  // The held stroke comes first and then the one that broke the sequence. The first is logged as k
  // without its modifier, because the listener logs only the key.
  EXPECT_EQ(*log, (std::vector<std::string>{"key:k", "key:x"}));
}

TEST_F(KeyDispatch, WithATextInputThePendingStrokeIsTypedAfterOneSecond) {
  FocusHandle input = new_focus();
  open({{0, "root", "Workspace", std::nullopt, log_action<Alpha>(log, "root")},
        {1, "input", "Input", input, text_target(input)}});
  focus(input);
  bind({KeyBinding("j k", Alpha(), "Workspace")});
  // Moves the clock away from its starting point, so a start time that was never set properly
  // cannot agree with the expected one by accident.
  cx.advance_clock(std::chrono::milliseconds(250));
  // Read just before the key. The virtual clock moves only when told to, so it is also the exact
  // moment the time-out starts.
  const Instant typed_at = cx.with_app([](App& app) { return app.foreground_executor().now(); });
  EXPECT_FALSE(type("j").propagate);
  EXPECT_TRUE(in_window(cx, window, [](Window& w, App&) { return w.pending_input_has_timeout(); }));
  // The running time-out knows when it started.
  EXPECT_EQ(in_window(cx, window,
                      [](Window& w, App&) {
                        // There may be no time-out, or one that is paused and has no start time.
                        // Both come out as an empty value and fail the comparison.
                        const PendingInputTimeout* timeout = w.pending_timeout();
                        return timeout && timeout->is_running() ? timeout->started() : std::nullopt;
                      }),
            std::optional<Instant>(typed_at));
  // One millisecond short of the second. Together with the next step this pins the time-out to
  // exactly 1000 ms.
  cx.advance_clock(std::chrono::milliseconds(999));
  cx.run_until_parked();
  EXPECT_TRUE(log->empty());
  cx.advance_clock(std::chrono::milliseconds(1));
  cx.run_until_parked();
  // The stroke is typed into the focused input as if no binding had held it back.
  EXPECT_EQ(*log, (std::vector<std::string>{"text:j"}));
  EXPECT_TRUE(pending().empty());
  // In time, the sequence completes instead.
  log->clear();
  type("j");
  // Half the allowed time, so the second stroke arrives while the first is still pending.
  cx.advance_clock(std::chrono::milliseconds(500));
  type("k");
  // Goes on past the point where the first stroke would have timed out. A timer left running would
  // add "text:j" to the log.
  cx.advance_clock(std::chrono::seconds(2));
  cx.run_until_parked();
  EXPECT_EQ(*log, (std::vector<std::string>{"root:capture:test::Alpha", "root:bubble:test::Alpha"}));
}

// ---------------------------------------------------------------------------
// The platform's text-input bridge

TEST_F(KeyDispatch, TheInputMethodsCandidateWindowOpensAtTheComposedTextsFirstCharacterOnTheCaretsRow) {
  struct Case {
    std::string_view why;
    CaretLayout layout;
    std::optional<std::size_t> offset;
  };
  // With wrap at 5 and the caret at 9, the caret is on the second row. Text composed over 2 to 9
  // begins on the first row, so its first character on the caret's row is 5. Without a wrap the
  // whole composition shares the caret's row and the answer is 2. When the caret itself has no
  // bounds there is no row to compare with, and the start, 2, is used.
  const Case cases[] = {
      {"no selection: nowhere", caret_layout(std::nullopt, Utf16Range{2, 9}), std::nullopt},
      {"a reversed selection: its start", caret_layout(UTF16Selection{{3, 7}, true}), 3},
      {"a forward selection: its end", caret_layout(UTF16Selection{{3, 7}, false}), 7},
      {"composed text that wraps: its first character on the caret's row",
       caret_layout(UTF16Selection{{9, 9}, false}, Utf16Range{2, 9}, 5), 5},
      {"composed text on one row: its start", caret_layout(UTF16Selection{{9, 9}, false}, Utf16Range{2, 9}), 2},
      {"an offset without bounds counts as on the caret's row",
       caret_layout(UTF16Selection{{9, 9}, false}, Utf16Range{2, 9}, 5, {6}), 5},
      {"composed text from the caret on: its start",
       caret_layout(UTF16Selection{{3, 3}, false}, Utf16Range{3, 6}), 3},
      {"composed text after the caret: its start", caret_layout(UTF16Selection{{3, 3}, false}, Utf16Range{5, 8}), 5},
      {"a caret without bounds: the composition's start",
       caret_layout(UTF16Selection{{9, 9}, false}, Utf16Range{2, 9}, 5, {9}), 2},
  };
  FocusHandle input = new_focus();
  // Captured by reference in the paint function, so each draw gives the new sink the layout that
  // the current case has just assigned.
  CaretLayout layout;
  open({{0, "input", "Input", input, [&](Window& w, App& app) {
           w.handle_input(input, std::make_unique<CaretSink>(layout, log), app);
         }}});
  focus(input);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    layout = c.layout;
    // The sink copies the layout when it is made, so a case takes effect only with the next frame.
    redraw();
    ASSERT_NE(platform().input_handler(), nullptr);
    // The expected bounds come from the same function the sink uses, so the comparison is about
    // which offset was chosen.
    EXPECT_EQ(platform().input_handler()->ime_candidate_bounds(),
              c.offset ? caret_bounds(c.layout, *c.offset) : std::nullopt);
  }
}

TEST_F(KeyDispatch, AStaleOrBusyPlatformInputHandlerAnswersItsDefaultsAndEditsNothing) {
  FocusHandle input = new_focus();
  // Both a selection and a composition are present, so an empty answer later can only be the
  // handler's default and not the target's.
  const CaretLayout layout = caret_layout(UTF16Selection{{1, 2}, false}, Utf16Range{0, 2});
  open({{0, "input", "Input", input, [&](Window& w, App& app) {
           w.handle_input(input, std::make_unique<CaretSink>(layout, log), app);
         }}});
  focus(input);
  ASSERT_NE(platform().input_handler(), nullptr);
  // This refers to the handler the platform window owns. It is not used again after that handler
  // is taken out below.
  PlatformInputHandler& live = *platform().input_handler();
  EXPECT_EQ(live.selected_text_range(IgnoreDisabledInput::No), layout.selection);
  EXPECT_FALSE(live.query_accepts_text_input()) << "reached, the target's own answer";
  live.replace_text_in_range(std::nullopt, "a");
  EXPECT_EQ(*log, (std::vector<std::string>{"text:a"}));
  log->clear();

  // Questions must give their defaults, and the three edits at the end must leave no trace. The
  // caller checks the log for that.
  auto expect_defaults = [&](PlatformInputHandler& handler) {
    EXPECT_EQ(handler.selected_text_range(IgnoreDisabledInput::Yes), std::nullopt);
    EXPECT_EQ(handler.marked_text_range(), std::nullopt);
    EXPECT_EQ(handler.bounds_for_range({0, 0}), std::nullopt);
    EXPECT_EQ(handler.ime_candidate_bounds(), std::nullopt);
    EXPECT_TRUE(handler.query_accepts_text_input());
    handler.replace_text_in_range(std::nullopt, "b");
    handler.replace_and_mark_text_in_range(std::nullopt, "c", std::nullopt);
    handler.unmark_text();
  };
  {
    SCOPED_TRACE("called from inside an update");
    // The application is already in use by this update, so the handler cannot reach its target and
    // must not wait for it or change anything.
    cx.update([&](App&) { expect_defaults(live); });
    EXPECT_TRUE(log->empty());
  }
  {
    SCOPED_TRACE("after the window closed");
    // Taken out before the window closes, so the test owns it and it outlives the window it
    // belongs to.
    std::unique_ptr<PlatformInputHandler> kept = platform().take_input_handler();
    ASSERT_NE(kept, nullptr);
    in_window(cx, window, [](Window& w, App&) { w.remove_window(); });
    cx.run_until_parked();
    expect_defaults(*kept);
    EXPECT_TRUE(log->empty());
  }
}

TEST_F(KeyDispatch, ABoundFirstStrokeFiresItsOwnBindingWhenTheTimeRunsOut) {
  FocusHandle pane = new_focus();
  open({{0, "root", "Workspace", std::nullopt,
         [this](Window& w, App& app) {
           log_action<Alpha>(log, "root")(w, app);
           log_action<Beta>(log, "root")(w, app);
         }},
        {1, "pane", std::nullopt, pane, nullptr}});
  focus(pane);
  // The first stroke is a complete binding and also the start of a longer one. It can fire only
  // once it is clear that no second stroke will follow.
  bind({KeyBinding("ctrl-w", Beta(), "Workspace"), KeyBinding("ctrl-w ctrl-w", Alpha(), "Workspace")});
  type("ctrl-w");
  // No text input is focused here. The binding on the first stroke alone is reason enough for a
  // time-out.
  EXPECT_TRUE(in_window(cx, window, [](Window& w, App&) { return w.pending_input_has_timeout(); }));
  EXPECT_TRUE(log->empty());
  cx.advance_clock(std::chrono::seconds(1));
  cx.run_until_parked();
  // Beta belongs to the single stroke. Alpha, which needs both, does not run.
  EXPECT_EQ(*log, (std::vector<std::string>{"root:capture:test::Beta", "root:bubble:test::Beta"}));
}

TEST_F(KeyDispatch, BindingKeysRedrawsEveryWindow) {
  open({{0, "root", std::nullopt, std::nullopt, nullptr}});
  const std::uint64_t before = testing::frames_drawn(cx, window);
  bind({KeyBinding("ctrl-q", Alpha())});
  platform().simulate_scheduled_frame();
  // Exactly one more frame than before. The test asked for no refresh itself, so the frame comes
  // from the change of the bindings.
  EXPECT_EQ(testing::frames_drawn(cx, window), before + 1);
  cx.update([](App& app) { app.clear_key_bindings(); });
  platform().simulate_scheduled_frame();
  // Removing the bindings is a change like adding them and causes one frame too.
  EXPECT_EQ(testing::frames_drawn(cx, window), before + 2);
}

TEST_F(KeyDispatch, MovingTheFocusDropsThePendingStroke) {
  FocusHandle first = new_focus();
  FocusHandle second = new_focus();
  // Both inputs write to the same log, so a stroke replayed into either of them would show.
  open({{0, "root", "Workspace", std::nullopt, log_action<Alpha>(log, "root")},
        {1, "first", std::nullopt, first, text_target(first)},
        {1, "second", std::nullopt, second, text_target(second)}});
  focus(first);
  bind({KeyBinding("j k", Alpha(), "Workspace")});
  type("j");
  ASSERT_EQ(pending().size(), 1u);
  focus(second);
  EXPECT_TRUE(pending().empty());
  // Longer than the time-out, so a timer that survived the change of focus would have fired by
  // now.
  cx.advance_clock(std::chrono::seconds(2));
  cx.run_until_parked();
  type("k");
  // A lone k only continues a sequence, so it is ordinary text. Had the j been kept, the binding
  // would have fired; had it been replayed, "text:j" would come first.
  EXPECT_EQ(*log, (std::vector<std::string>{"text:k"})) << "neither replayed nor completed";
}

TEST_F(KeyDispatch, TabMovesTheFocusAndEnterActivatesTheFocusedButton) {
  FocusHandle a = new_focus(0);
  FocusHandle b = new_focus(0);
  // Makes a paint function that logs which button was activated. It counts the bubble phase only,
  // so one press gives one entry.
  auto button = [this](std::string name) {
    return [this, name](Window& w, App&) {
      w.on_action<Activate>([this, name](const Activate&, DispatchPhase phase, Window&, App&) {
        if (phase == DispatchPhase::Bubble)
          log->push_back("activate:" + name);
      });
    };
  };
  // Focused to begin with, so that Tab has a starting point, but not a stop itself. It is skipped
  // when the order wraps around.
  FocusHandle list = new_focus(0, false);
  open({{0, "root", "List", list,
         [](Window& w, App&) {
           w.on_action<FocusNextAction>(
               [](const FocusNextAction&, DispatchPhase phase, Window& w, App&) {
                 if (phase == DispatchPhase::Bubble)
                   w.focus_next();
               });
           // A click focuses the button it lands on; here the second.
         }},
        {1, "a", "Button", a, button("a")},
        {1, "b", "Button", b, button("b")}});
  // Tab is bound in the context of the root, so it works from either button. Enter is bound in the
  // Button context, so it does nothing while only the list is focused.
  bind({KeyBinding("tab", FocusNextAction(), "List"), KeyBinding("enter", Activate(), "Button")});
  focus(list);
  type("tab");
  redraw();
  // Nothing between the list and the first button is a stop, so one step from the list reaches a.
  EXPECT_EQ(focused(), a.id());
  type("enter");
  // Both buttons listen for the same action, but only the one on the focused path hears it.
  EXPECT_EQ(*log, (std::vector<std::string>{"activate:a"}));
  type("tab");
  redraw();
  EXPECT_EQ(focused(), b.id());
  type("tab");
  redraw();
  // From b, the last stop, the step goes to a and passes over the list, which is not a stop.
  EXPECT_EQ(focused(), a.id()) << "the order wraps";
  // A click: a mouse listener that focuses the element under the pointer.
  (*nodes)[0].paint = [b](Window& w, App&) {
    // The new paint function replaces the one with the Tab listener, so from the next draw on,
    // only the mouse can move the focus here.
    w.on_mouse_event<MouseDownEvent>([b](const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
      if (phase == DispatchPhase::Bubble)
        w.focus(b);
    });
  };
  // Needed before the click, since the mouse listener is registered while the root paints.
  redraw();
  platform().simulate_input(MouseDownEvent{{px(5), px(5)}, MouseButton::Left, 1, {}, false});
  EXPECT_EQ(focused(), b.id());
  // The window remembers what kind of input came last, and the click has replaced the keyboard.
  EXPECT_EQ(in_window(cx, window, [](Window& w, App&) { return w.last_input_modality(); }), InputModality::Mouse);
}

// A menu's rows under the arrow keys: stepping within an element goes
// round its own stops only, from inside it or from outside, and an element
// without stops leaves the focus where it is.
TEST_F(KeyDispatch, FocusStepsWithinAnElementGoRoundItsStopsOnly) {
  FocusHandle before = new_focus();
  // The scope of the steps. It can hold the focus but is not a stop, so going round never lands on
  // the menu itself.
  FocusHandle menu = new_focus(0, false);
  FocusHandle first = new_focus();
  FocusHandle last = new_focus();
  FocusHandle after = new_focus();
  // An element with neither stops nor children, for the case where a step has nowhere to go.
  FocusHandle empty = new_focus(0, false);
  // Only the two rows at depth 2 lie inside the menu. The stops before and after it are there to
  // show that a step does not leave the menu.
  open({{0, "root", std::nullopt, std::nullopt, nullptr},
        {1, "before", std::nullopt, before, nullptr},
        {1, "menu", std::nullopt, menu, nullptr},
        {2, "first", std::nullopt, first, nullptr},
        {2, "last", std::nullopt, last, nullptr},
        {1, "after", std::nullopt, after, nullptr},
        {1, "empty", std::nullopt, empty, nullptr}});
  // Takes one step inside the scope, draws, and returns whether the window found a stop to move
  // to.
  const auto step = [&](bool forward, const FocusHandle& scope) {
    const bool moved = in_window(cx, window, [&](Window& w, App&) {
      return forward ? w.focus_next_within(scope.id()) : w.focus_prev_within(scope.id());
    });
    redraw();
    return moved;
  };
  struct Case {
    const char* what;
    FocusHandle from;
    bool forward;
    FocusHandle lands;
  };
  // From the menu itself, a step down enters at the first row and a step up at the last. At either
  // end the step wraps to the other row. A focus outside the menu counts as a fresh entry, so a
  // step down from there lands on the first row.
  const std::vector<Case> cases = {
      {"down from the menu itself", menu, true, first},
      {"up from the menu itself", menu, false, last},
      {"down from the first row", first, true, last},
      {"down from the last row wraps", last, true, first},
      {"up from the first row wraps", first, false, last},
      {"down from a stop outside", after, true, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets its own starting point, so the cases do not depend on one another.
    focus(c.from);
    EXPECT_TRUE(step(c.forward, menu));
    EXPECT_EQ(focused(), c.lands.id());
  }
  focus(before);
  EXPECT_FALSE(step(true, empty));
  EXPECT_EQ(focused(), before.id()) << "no stop inside: the focus stays";
}

TEST_F(KeyDispatch, FocusListenersHearTheOldAndNewPaths) {
  FocusHandle a = new_focus();
  open({{0, "root", std::nullopt, std::nullopt, nullptr}, {1, "a", std::nullopt, a, nullptr}});
  // One pair for each change: the length of the path before it and the length after it.
  std::vector<std::pair<std::size_t, std::size_t>> events;
  Subscription listening = in_window(cx, window, [&](Window& w, App& app) {
    return w.on_focus_changed(
        [&](const Window::FocusEvent& e, Window&, App&) {
          events.emplace_back(e.previous_focus_path.size(), e.current_focus_path.size());
          return true;
        },
        app);
  });
  focus(a);
  in_window(cx, window, [&](Window& w, App&) { w.blur(); });
  redraw();
  // The path holds only nodes that have a focus id. The root has none, so a's path has length 1
  // and not 2, and an unfocused window has an empty path.
  EXPECT_EQ(events, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 0}}));
}

// Focus listeners hear the draws after the flush that follows their
// registration: one registered while a draw paints does not hear that draw's
// focus change, and one whose subscription is dropped hears nothing more.
TEST_F(KeyDispatch, AFocusListenerRegisteredInADrawHearsTheNextAndADroppedOneNone) {
  FocusHandle a = new_focus();
  FocusHandle b = new_focus();
  std::vector<std::size_t> heard;
  // An optional, so that the paint function can fill it in later and the test can drop it.
  std::optional<Subscription> listening;
  bool register_in_paint = false;
  auto paint = [&](Window& w, App& app) {
    // The flag is read and cleared in one step, so just one draw registers the listener, however
    // many frames follow.
    if (!std::exchange(register_in_paint, false))
      return;
    listening = w.on_focus_changed(
        [&](const Window::FocusEvent& e, Window&, App&) {
          heard.push_back(e.current_focus_path.size());
          return true;
        },
        app);
  };
  open({{0, "root", std::nullopt, std::nullopt, paint}, {1, "a", std::nullopt, a, nullptr},
        {1, "b", std::nullopt, b, nullptr}});
  // Set only after the window has opened, so the listener is registered in the same draw that
  // moves the focus to a.
  register_in_paint = true;
  focus(a);
  ASSERT_TRUE(listening);
  EXPECT_TRUE(heard.empty()) << "registered in the draw that moved the focus";
  focus(b);
  // This is the first change the listener hears. The earlier move to a would have added another
  // entry.
  EXPECT_EQ(heard, std::vector<std::size_t>{1}) << "the path to b";
  listening.reset();
  focus(a);
  // The list has not grown, so the second move to a was not heard after the reset.
  EXPECT_EQ(heard, std::vector<std::size_t>{1});
}

// When the focus goes from an element to nothing, the focus-lost listeners
// run before the focus listeners and see the path that lost the focus; a
// listener that declines is not run again.
TEST_F(KeyDispatch, FocusLostListenersSeeTheLostPathBeforeTheFocusListenersRun) {
  FocusHandle a = new_focus();
  open({{0, "root", std::nullopt, std::nullopt, nullptr}, {1, "a", std::nullopt, a, nullptr}});
  // Done before any listener is registered, so this change is in none of the expected lists.
  focus(a);
  std::vector<std::string> heard;
  // Returns the subscriptions out of the update, because the listeners have to stay registered
  // through the draws that follow.
  std::vector<Subscription> listening = in_window(cx, window, [&](Window& w, App& app) {
    std::vector<Subscription> made;
    made.push_back(w.on_focus_lost([&](Window& w, App&) {
      heard.push_back("lost " + std::to_string(w.lost_focus_path().size()) +
                      (w.lost_focus_path().back() == a.id() ? " ending in a" : ""));
      return true;
    }));
    made.push_back(w.on_focus_lost([&](Window&, App&) {
      heard.push_back("declining");
      // Returning false gives up the registration, so this listener is missing from the second
      // round.
      return false;
    }));
    made.push_back(w.on_focus_changed(
        [&](const Window::FocusEvent&, Window& w, App&) {
          // The lost path is kept only while the focus-lost listeners run. By the time of this
          // call it is empty again, hence "lost path 0".
          heard.push_back("changed, lost path " + std::to_string(w.lost_focus_path().size()));
          return true;
        },
        app));
    return made;
  });
  in_window(cx, window, [&](Window& w, App&) { w.blur(); });
  redraw();
  EXPECT_EQ(heard, (std::vector<std::string>{"lost 1 ending in a", "declining", "changed, lost path 0"}));
  focus(a);
  // Focusing a again was heard by the focus listener. Its entry is removed, so the second round
  // starts from an empty list.
  heard.clear();
  in_window(cx, window, [&](Window& w, App&) { w.blur(); });
  redraw();
  EXPECT_EQ(heard, (std::vector<std::string>{"lost 1 ending in a", "changed, lost path 0"}));
  EXPECT_TRUE(in_window(cx, window, [](Window& w, App&) { return w.lost_focus_path().empty(); }));
}

// Dropping the pending keystrokes tells the pending-input observers at the
// flush that ends the update, with no draw needed; a window closed before
// the flush tells nobody.
TEST_F(KeyDispatch, ClearingThePendingStrokeTellsThePendingInputObserversAtTheNextFlush) {
  FocusHandle first = new_focus();
  FocusHandle second = new_focus();
  open({{0, "root", "Workspace", std::nullopt, nullptr}, {1, "first", std::nullopt, first, nullptr},
        {1, "second", std::nullopt, second, nullptr}});
  focus(first);
  bind({KeyBinding("j k", Alpha(), "Workspace")});
  int told = 0;
  Subscription observing = in_window(cx, window, [&](Window& w, App&) {
    return w.observe_pending_input([&](Window&, App&) {
      ++told;
      return true;
    });
  });
  type("j");
  ASSERT_EQ(pending().size(), 1u);
  // The pending j has already told the observers something, so the test counts from here.
  const int before = told;
  in_window(cx, window, [&](Window& w, App&) {
    // Calls the window directly and not the fixture's focus(), which would draw a frame and hide
    // whether the flush alone was enough.
    w.focus(second);
    EXPECT_EQ(told, before) << "told inside the update that cleared it";
  });
  // The update has returned and so has been flushed. The observer was told once, though no frame
  // was drawn.
  EXPECT_EQ(told, before + 1);
  EXPECT_TRUE(pending().empty());

  type("j");
  ASSERT_EQ(pending().size(), 1u);
  const int after_second = told;
  // One outer update holds both steps, so there is no flush between the clearing and the closing
  // of the window.
  cx.update([&](App& app) {
    static_cast<void>(app.with_window(window.id, [&](Window& w, App&) { w.focus(first); }));
    static_cast<void>(app.with_window(window.id, [](Window& w, App&) { w.remove_window(); }));
  });
  cx.run_until_parked();
  // The observer is still subscribed, but its window was gone when the flush came.
  EXPECT_EQ(told, after_second);
}

// A paused time-out runs its callback once, when the last record holding
// it is released; moving it on runs nothing.
TEST(PendingInputTimeouts, APausedTimeoutRunsItsCallbackOnceWhenReleased) {
  int released = 0;
  {
    // Built in place, so no temporary holding the pause is destroyed on the way and adds to the
    // count.
    std::optional<PendingInputTimeout> held(
        std::in_place, PendingInputTimeoutPause([&] { ++released; }));
    EXPECT_FALSE(held->is_running());
    EXPECT_EQ(held->started(), std::nullopt);
    PendingInputTimeout moved = std::move(*held);
    // Destroys the record that was moved from. It no longer owns the callback, so the count stays
    // 0.
    held.reset();
    EXPECT_EQ(released, 0);
  }
  // The block has ended and with it the last owner, so the callback has run exactly once.
  EXPECT_EQ(released, 1);
  PendingInputTimeoutPause first([&] { ++released; });
  PendingInputTimeoutPause second([&] { released += 10; });
  // Assigning releases the pause that `first` held, which takes the count from 1 to 2. The
  // callback that adds 10 has only changed owner and runs at the end of the test, after the check.
  first = std::move(second);
  EXPECT_EQ(released, 2) << "the replaced pause is released";
}

// An entity that hears one element's focus and blur through its context.
struct FocusWatcher {
  Log log;
  std::string name;
  // Held by the entity itself, each in its own optional, so a test can drop or detach one without
  // the other and they go away when the entity does.
  std::optional<Subscription> on_focus;
  std::optional<Subscription> on_blur;
};

class ElementFocus : public KeyDispatch {
 protected:
  // The tree: a root holding `a` (with its child `inner`) and `b`.
  void SetUp() override {
    // Only `inner` is nested, inside `a`. That lets a test tell an element losing the focus to its
    // own child from one losing it to a sibling.
    open({{0, "root", std::nullopt, std::nullopt, nullptr},
          {1, "a", std::nullopt, a, nullptr},
          {2, "inner", std::nullopt, inner, nullptr},
          {1, "b", std::nullopt, b, nullptr}});
  }
  // Creates an entity that logs "name:focus" and "name:blur" for one handle. The caller must keep
  // the returned handle, because a released entity hears nothing more.
  Entity<FocusWatcher> watch(const FocusHandle& handle, std::string name) {
    return in_window(cx, window, [&](Window& w, App& app) {
      return app.new_entity<FocusWatcher>([&](Context<FocusWatcher>& c) {
        FocusWatcher watcher{log, std::move(name), std::nullopt, std::nullopt};
        // The callback receives the entity's state as an argument and captures nothing, so it
        // cannot keep the entity alive.
        watcher.on_focus = c.on_focus(handle, w, [](FocusWatcher& s, Window&, Context<FocusWatcher>&) {
          s.log->push_back(s.name + ":focus");
        });
        watcher.on_blur = c.on_blur(handle, w, [](FocusWatcher& s, Window&, Context<FocusWatcher>&) {
          s.log->push_back(s.name + ":blur");
        });
        return watcher;
      });
    });
  }
  // Draws after the change, so that focus listeners have run before the test looks at the log.
  void set_active(bool active) {
    platform().simulate_active_status_change(active);
    redraw();
  }
  // Returns the entries so far and leaves the shared log empty, so each step is compared with its
  // own entries only.
  std::vector<std::string> take_log() { return std::exchange(*log, {}); }

  // These initializers run after the base fixture is complete and before SetUp() builds the tree
  // that uses the handles.
  FocusHandle a = new_focus();
  FocusHandle inner = new_focus();
  FocusHandle b = new_focus();
};

TEST_F(ElementFocus, EachHandleHearsWhenItBecomesOrStopsBeingTheFocusedElement) {
  const Entity<FocusWatcher> watch_a = watch(a, "a");
  const Entity<FocusWatcher> watch_inner = watch(inner, "inner");
  const Entity<FocusWatcher> watch_b = watch(b, "b");
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> heard;
  };
  // The steps build on one another, so their order matters. A parent counts as blurred when its
  // child takes the focus. An inactive window has no focused element for the listeners: b hears a
  // blur on deactivation, moving to a is silent, and a hears its focus only once the window is
  // active again.
  const Step steps[] = {
      {"focusing a", [&] { focus(a); }, {"a:focus"}},
      {"focusing a again", [&] { focus(a); }, {}},
      {"a child takes the focus from its parent", [&] { focus(inner); }, {"a:blur", "inner:focus"}},
      {"moving to a sibling", [&] { focus(b); }, {"inner:blur", "b:focus"}},
      {"deactivating the window", [&] { set_active(false); }, {"b:blur"}},
      {"a focus change in an inactive window", [&] { focus(a); }, {}},
      {"activating it again", [&] { set_active(true); }, {"a:focus"}},
      {"blurring the window", [&] { in_window(cx, window, [](Window& w, App&) { w.blur(); }), redraw(); },
       {"a:blur"}},
      {"a draw without a focus change", [&] { redraw(); }, {}},
  };
  for (const Step& step : steps) {
    // Each step ends with a draw, so all the entries it causes are in the log when it is read.
    step.act();
    EXPECT_EQ(take_log(), step.heard) << step.what;
  }
}

TEST_F(ElementFocus, ADroppedSubscriptionEndsAtOnceAndReleasesItsCallback) {
  const Entity<FocusWatcher> watcher = watch(a, "a");
  // A second observer on the same handle whose capture shows when the
  // callback itself is destroyed.
  auto captured = std::make_shared<int>(0);
  // Kept apart from the entity, so it can be dropped while the watcher's own two subscriptions
  // stay.
  std::optional<Subscription> counting = in_window(cx, window, [&](Window& w, App& app) {
    return app.update_entity(watcher, [&](FocusWatcher&, Context<FocusWatcher>& c) {
      return c.on_focus(a, w, [captured](FocusWatcher&, Window&, Context<FocusWatcher>&) { ++*captured; });
    });
  });
  focus(a);
  EXPECT_EQ(*captured, 1);
  counting.reset();
  // The callback held the only other reference. A count of 1 shows that it has been destroyed and
  // not merely switched off.
  EXPECT_EQ(captured.use_count(), 1) << "dropping the subscription frees its callback before any focus change";
  cx.update([&](App& app) { app.update_entity(watcher, [](FocusWatcher& s, auto&) { s.on_blur.reset(); }); });
  focus(b);
  focus(a);
  // The entity hears the focus twice. The blur between the two is missing, since its subscription
  // was dropped before the focus moved to b.
  EXPECT_EQ(take_log(), (std::vector<std::string>{"a:focus", "a:focus"})) << "the blur observer was dropped";
}

TEST_F(ElementFocus, ACallbackMayDropItsOwnSubscription) {
  const Entity<FocusWatcher> watcher = watch(a, "a");
  // Declared outside the entity at first, because the callback must be registered before it can be
  // moved into the place it will later clear.
  Subscription self_dropping = in_window(cx, window, [&](Window& w, App& app) {
    return app.update_entity(watcher, [&](FocusWatcher&, Context<FocusWatcher>& c) {
      // The callback reads its own capture after dropping itself.
      return c.on_focus(a, w, [said = std::string("once")](FocusWatcher& s, Window&, Context<FocusWatcher>&) {
        // This drops the subscription of the callback that is now running. The callback must stay
        // alive until it returns, since the next line still reads its capture.
        s.on_focus.reset();
        s.log->push_back(said);
      });
    });
  });
  // It takes the place of the watcher's own focus observer, and so holds
  // the subscription it drops while it runs.
  cx.update([&](App& app) {
    // The assignment also drops the focus observer the watcher was made with, so "a:focus" is not
    // expected below.
    app.update_entity(watcher, [&](FocusWatcher& s, auto&) { s.on_focus = std::move(self_dropping); });
  });
  focus(a);
  focus(b);
  focus(a);
  // Two moves to a give one "once", because the first call ended the subscription. The blur
  // observer is separate and still hears the move to b.
  EXPECT_EQ(take_log(), (std::vector<std::string>{"once", "a:blur"}));
}

TEST_F(ElementFocus, AReleasedEntityHearsNothingEvenWithItsSubscriptionsDetached) {
  // An optional, so the test can release the only handle to the entity at a chosen moment.
  std::optional<Entity<FocusWatcher>> watcher = watch(a, "a");
  const Entity<FocusWatcher> other = watch(b, "b");
  cx.update([&](App& app) {
    app.update_entity(*watcher, [](FocusWatcher& s, auto&) {
      // A detached subscription is no longer tied to its holder, so what ends the callbacks later
      // can only be the release of the entity.
      std::move(*s.on_focus).detach();
      std::move(*s.on_blur).detach();
    });
  });
  focus(a);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"a:focus"}));
  watcher.reset();
  // Lets the release of the entity finish before the focus moves again.
  cx.run_until_parked();
  focus(b);
  focus(a);
  // The other watcher proves that the focus did move: b gained it and lost it, while the released
  // entity stayed silent both times.
  EXPECT_EQ(take_log(), (std::vector<std::string>{"b:focus", "b:blur"}));
}

// ---------------------------------------------------------------------------
// Keystrokes typed as the shell delivers them

TEST(TypedKeystrokes, APrintableKeyTypesItsCharacterOnlyWithoutCommandModifiers) {
  // An absent `typed` means the key produces no text at all.
  struct Case {
    const char* keystroke;
    std::optional<std::string> typed;
    const char* why;
  };
  // Shift only changes which character is typed, so "shift-1" gives "!". Control, alt, super and
  // fn hold the text back, unless the keystroke names its character itself, as "alt-e->é" does.
  const Case cases[] = {
      {"a", "a", "a plain letter"},
      {"shift-a", "A", "shift gives the capital"},
      {"A", "A", "a capital stands for shift and the letter"},
      {"shift-1", "!", "shifted digits give the US layout's symbols"},
      {"shift-/", "?", "and so do shifted punctuation keys"},
      {"space", " ", "the space key types a space"},
      {"é", "é", "a key of another layout types its own character"},
      {"ctrl-a", std::nullopt, "control makes a command, not text"},
      {"alt-a", std::nullopt, "alt too"},
      {"super-a", std::nullopt, "super too"},
      {"fn-a", std::nullopt, "fn too"},
      {"alt-e->é", "é", "a character the keystroke names is typed whatever is held"},
      {"enter", std::nullopt, "named keys type nothing"},
      {"tab", std::nullopt, "tab included"},
      {"f5", std::nullopt, "function keys included"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::expected<Keystroke, InvalidKeystrokeError> keystroke = Keystroke::parse(c.keystroke);
    ASSERT_TRUE(keystroke) << c.keystroke;
    EXPECT_EQ(typed_text(*keystroke), c.typed) << c.keystroke;
  }
}

TEST_F(KeyDispatch, SimulatedKeystrokesArriveAsTheShellDeliversAKeyPress) {
  FocusHandle input = new_focus();
  // Logs each kind of event the root can receive, with the typed character after a second colon
  // when there is one. "down:shift-a:A" is shift-a typing A, and "down:enter" is a key without a
  // character.
  auto key_log = [this](Window& w, App& app) {
    log_action<Alpha>(log, "root")(w, app);
    w.on_key_event<KeyDownEvent>([this](const KeyDownEvent& e, DispatchPhase phase, Window&, App&) {
      if (phase == DispatchPhase::Bubble)
        log->push_back("down:" + e.keystroke.unparse() + (e.keystroke.key_char ? ":" + *e.keystroke.key_char : ""));
    });
    // The expected logs have no character after a key-up entry, so a release carries none.
    w.on_key_event<KeyUpEvent>([this](const KeyUpEvent& e, DispatchPhase phase, Window&, App&) {
      if (phase == DispatchPhase::Bubble)
        log->push_back("up:" + e.keystroke.unparse() + (e.keystroke.key_char ? ":" + *e.keystroke.key_char : ""));
    });
    w.on_modifiers_changed([this](const ModifiersChangedEvent& e, Window&, App&) {
      // A release of the last modifier gives a bare "mods:", as no modifier is left to list.
      log->push_back("mods:" + unparse(e.modifiers, ""));
    });
  };
  open({{0, "root", "Workspace", std::nullopt, key_log}, {1, "input", "Input", input, text_target(input)}});
  focus(input);
  bind({KeyBinding("ctrl-k ctrl-c", Alpha(), "Workspace")});

  struct Case {
    const char* keystrokes;
    std::vector<std::string> expected;
    const char* why;
  };
  // In "ctrl-k ctrl-c" there are no "down" entries, because the first stroke waits and the second
  // completes the binding, but the key-ups and modifier changes still arrive. In "a b" the key
  // listener comes before the text, since a key is typed only after no listener has stopped it.
  const Case cases[] = {
      {"ctrl-k ctrl-c",
       {"mods:ctrl-", "up:ctrl-k", "mods:", "mods:ctrl-", "root:capture:test::Alpha", "root:bubble:test::Alpha",
        "up:ctrl-c", "mods:"},
       "the pending first stroke and the binding take both key downs; modifier changes survive the wait"},
      {"a b", {"down:a:a", "text:a", "up:a", "down:b:b", "text:b", "up:b"}, "typed text reaches the input"},
      {"shift-a", {"mods:shift-", "down:shift-a:A", "text:A", "up:shift-a", "mods:"}, "a shifted letter"},
      {"space", {"down:space: ", "text: ", "up:space"}, "space types a space"},
      {"alt-a", {"mods:alt-", "down:alt-a", "up:alt-a", "mods:"}, "a modifier keeps the text back"},
      {"ctrl-shift-tab",
       {"mods:ctrl-", "mods:ctrl-shift-", "down:ctrl-shift-tab", "up:ctrl-shift-tab", "mods:ctrl-", "mods:"},
       "modifiers go down one by one and up in reverse"},
      {"shift", {"mods:shift-", "mods:"}, "a lone modifier is pressed and released without a key"},
      {"  enter  ", {"down:enter", "up:enter"}, "extra spaces separate nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    log->clear();
    testing::simulate_keystrokes(platform(), c.keystrokes);
    cx.run_until_parked();
    EXPECT_EQ(*log, c.expected) << c.keystrokes;
    // A sequence left pending would carry over into the next case and swallow its first key.
    EXPECT_TRUE(pending().empty()) << c.keystrokes;
    EXPECT_EQ(platform().modifiers(), Modifiers{}) << "every modifier pressed is released";
  }
}

TEST_F(KeyDispatch, AKeystrokeThatDoesNotParseIsFatalAndNamed) {
  open({{0, "root", std::nullopt, std::nullopt, nullptr}});
  // The first stroke is fine and the second is not. The message names the bad one and also quotes
  // the whole text it came from.
  EXPECT_FATAL(testing::simulate_keystrokes(platform(), "a ctrl-a-b"),
               "cannot simulate the keystroke \"ctrl-a-b\" of \"a ctrl-a-b\": it does not parse");
}

TEST(TypedKeystrokes, EnterAndSpaceClickTheFocusedDivOnTheirRelease) {
  struct Case {
    const char* keystrokes;
    std::vector<std::string> expected;
  };
  // A click comes only from enter or space without modifiers. Shift with enter does not count, and
  // neither does a letter.
  const Case cases[] = {
      {"enter", {"key click"}},
      {"space", {"key click"}},
      {"shift-enter", {}},
      {"a", {}},
  };
  for (const Case& c : cases) {
    // A new application and window for each case, so no focus or click is left over from the one
    // before.
    testing::TestAppContext cx;
    Log log = std::make_shared<std::vector<std::string>>();
    // The handle is made in the first render and must stay the same in later ones, so it is kept
    // outside the view in shared storage.
    auto handle = std::make_shared<std::optional<FocusHandle>>();
    AnyWindowHandle window = open_view<testing::Tree>(cx, [&](auto&) {
      return testing::Tree{[log, handle](Window&, App& app) {
        if (!*handle)
          handle->emplace(app.focus_handles());
        return into_any_element(testing::sized(div(), 50, 50).id("button").track_focus(**handle).on_click(
            [log](const ClickEvent& click, Window&, App&) {
              // Tells a click made with the keyboard from one made with the mouse. The expected
              // entries accept only the first kind.
              log->push_back(click.is_keyboard() ? "key click" : "click");
            }));
      }};
    });
    testing::TestWindow& platform = test_window(cx, window);
    // This first frame renders the div and so creates the handle. Only after it can the handle be
    // read on the next line.
    platform.simulate_request_frame();
    in_window(cx, window, [&](Window& w, App&) { w.focus(**handle); });
    platform.simulate_request_frame();
    // Sends the release as well as the press, which the click needs.
    testing::simulate_keystrokes(platform, c.keystrokes);
    cx.run_until_parked();
    EXPECT_EQ(*log, c.expected) << c.keystrokes;
  }
}

// The shells call back only from the top of their loop; a resize or an
// activation that a window asks for inside an update reaches it after that
// update, never inside it.
TEST_F(KeyDispatch, ResizeActivationAndAppearanceArriveAfterTheUpdate) {
  open({{0, "root", std::nullopt, std::nullopt, nullptr}});
  in_window(cx, window, [](Window& w, App&) {
    w.platform_window().resize({px(300), px(120)});
    // The test window starts 200 px wide, so any other value here would mean that the resize had
    // been delivered inside the update.
    EXPECT_EQ(w.viewport_size().width, px(200)) << "not inside the update that asked";
  });
  cx.run_until_parked();
  in_window(cx, window, [](Window& w, App&) { EXPECT_EQ(w.viewport_size().width, px(300)); });
  // Makes the window inactive first, so that the request to activate it below has something to
  // change.
  platform().simulate_active_status_change(false);
  in_window(cx, window, [](Window& w, App&) {
    w.platform_window().activate();
    // Asking for activation does not change the window's own state at once. It still reports
    // inactive until the update is over and the queued work has run.
    EXPECT_FALSE(w.is_window_active());
  });
  cx.run_until_parked();
  in_window(cx, window, [](Window& w, App&) { EXPECT_TRUE(w.is_window_active()); });
  // An appearance change lands on a later turn of the loop.
  platform().simulate_appearance_change(WindowAppearance::Dark);
  // The change has been announced but not yet delivered, so the window still has its starting
  // appearance.
  in_window(cx, window, [](Window& w, App&) { EXPECT_EQ(w.appearance(), WindowAppearance::Light); });
  cx.run_until_parked();
  in_window(cx, window, [](Window& w, App&) { EXPECT_EQ(w.appearance(), WindowAppearance::Dark); });
}

}  // namespace
}  // namespace fendrel
