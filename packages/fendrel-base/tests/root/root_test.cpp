// The window root in windows on the test platform, after the library's
// start-up: plugins and their hooks, the layers, Tab and Shift-Tab with and
// without a focus trap and in an open popover, and Ctrl-C over the window's
// text selection.
#include "fendrel_base/root/root.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/popover/popover.h"
#include "fendrel_base/selectable_text.h"

namespace fendrel_base::root {
namespace {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::sized;
using fendrel::testing::test_window;
using fendrel::testing::TestWindow;
using fendrel::testing::Tree;

// What the plugins did, kept where their plain build functions reach it.
struct HookLog {
  // Nothing empties the list, so another drawn frame appends its own entries after the first ones.
  // The order check therefore reads it straight after `open()`, where one pass of hooks has been
  // logged.
  std::vector<std::string> lines;
};

// The letter makes each plugin a type of its own, with its own `TypeId`, which is what the
// registry entries are told apart by.
template <char Name>
struct TestPlugin {
  Hsla color;
  // Only `make_a_again` sets this. Both factories for A use the same colour, so the flag is what
  // shows which of them built the view.
  bool second_factory = false;

  Div render(Window&, Context<TestPlugin>&) {
    // The 50 px width together with the colour is how `order_of` finds this quad in the drawn
    // scene.
    return sized(div(), 50, 50).position(Position::Absolute).background(Fill(color));
  }
  void before_render(Window&, Context<TestPlugin>& cx) {
    cx.app().template global_mut<HookLog>().lines.push_back(std::string(1, Name) + ":before");
  }
  void style(Stateful<Div>& container, Window&, Context<TestPlugin>& cx) {
    cx.app().template global_mut<HookLog>().lines.push_back(std::string(1, Name) + ":style");
    // A plain assignment, so the hook that runs later replaces what an earlier one set: with A
    // before B, the container ends up in B's colour.
    container.style().background = Fill(color);
  }
  AnyElement wrap_root(AnyElement element, const Root&, Window&, Context<TestPlugin>& cx) {
    cx.app().template global_mut<HookLog>().lines.push_back(std::string(1, Name) + ":wrap");
    // Each wrapper adds a key context of its own name around what it is given, so the context
    // stack later shows the nesting. It fills its parent so that the content keeps the window's
    // full size.
    return into_any_element(
        div().key_context(KeyContext::parse(std::string("Wrap") + Name)).size(Size<Length>{Length(relative(1)), Length(relative(1))}).child(std::move(element)));
  }
};
using PluginA = TestPlugin<'A'>;
using PluginB = TestPlugin<'B'>;

const Hsla k_a{0.1f, 1, 0.5f, 1};
const Hsla k_b{0.4f, 1, 0.5f, 1};
const Hsla k_own{0.7f, 1, 0.5f, 1};

PluginA make_a(Window&, Context<PluginA>&) { return PluginA{k_a}; }
PluginA make_a_again(Window&, Context<PluginA>&) { return PluginA{k_a, true}; }
PluginB make_b(Window&, Context<PluginB>&) { return PluginB{k_b}; }

// What the content view draws: tab stops (0 … n-1) in order, those from
// `trap_first` to `trap_last` inside a focus trap, when there is one.
struct Stops {
  std::vector<FocusHandle> stops;
  std::optional<FocusHandle> trap;
  // Both ends are inclusive, and they count only when `trap` is set. `trap_last` has to be the
  // index of an existing stop: the gathered stops are put into the tree when the loop reaches it,
  // and otherwise they would be missing from the frame.
  std::size_t trap_first = 0;
  std::size_t trap_last = 0;
  // The stops of the trap stand in an open popover's panel instead, which
  // is its own trap.
  bool popover = false;
  // A stop that takes "input::Copy" itself.
  std::optional<std::size_t> copies;
  // Shared, because the action handler of every frame's element holds a copy of the pointer. A
  // test can set the count to 0 and the handlers go on counting in the same place.
  std::shared_ptr<int> own_copies = std::make_shared<int>(0);
  // Selectable text below the stops, 40 px from the top.
  std::optional<std::string> text;
};

// Runs again for each render and reads the fields as they are then, so a test changes `Stops` and
// draws a frame to get a different tree.
AnyElement build_stops(const Stops& s) {
  auto stop = [&](std::size_t i) {
    Div d = sized(div(), 4, 4).track_focus(s.stops[i]);
    // An empty `copies` equals no index, so without it no stop gets the handler.
    if (s.copies == i)
      d = auto(std::move(d)).on_action<input::Copy>(
          [count = s.own_copies](const input::Copy&, Window&, App&) { ++*count; });
    return d;
  };
  Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
  std::optional<Div> trapped;
  for (std::size_t i = 0; i < s.stops.size(); ++i) {
    // With 5 stops and a trap from 1 to 2, stop 0 goes straight into the root, 1 and 2 are
    // gathered in `trapped`, the trap joins the root at i = 2, and 3 and 4 follow. The tree thus
    // keeps the order of the indices, which the expected Tab order relies on.
    const bool inside = s.trap && i >= s.trap_first && i <= s.trap_last;
    if (inside) {
      // The first stop inside finds `trapped` empty and starts a new container; later ones move
      // the container out, add to it and put it back.
      trapped = auto(std::move(trapped)).value_or(div()).child(stop(i));
      if (i == s.trap_last && s.popover) {
        popover::Popover menu = popover::popover("menu").open(true);
        std::move(menu)
            .trigger([](bool, Window&, App&) { return sized(div(), 4, 4); })
            .content([entries = std::make_shared<std::optional<Div>>(std::move(trapped))](
                         popover::PopoverState&, Window&, Context<popover::PopoverState>&) {
              // The container can be handed out only once, so a second call within the same
              // frame's closure gets an empty element. The shared pointer lets the closure, which
              // is const, take it out; the next render builds a new closure with new entries.
              return into_any_element(std::exchange(*entries, std::nullopt).value_or(div()));
            });
        root = auto(std::move(root)).child(std::move(menu));
      } else if (i == s.trap_last) {
        // The only place where the trap's own handle is used. In the popover case it merely
        // switches the range on, and the panel brings its own trap.
        root = auto(std::move(root)).child(focus_trap::focus_trap(std::move(*trapped).id("host"), SharedString("dialog"),
                                                            *s.trap));
      }
      continue;
    }
    root = auto(std::move(root)).child(stop(i));
  }
  if (s.text) {
    // Positioned absolutely, so the text takes no room in the layout and the stops stay where they
    // are with or without it.
    Div below = div().position(Position::Absolute).child(selectable_text::SelectableText("text", *s.text));
    below.style().inset.top = Length(px(40));
    below.style().inset.left = Length(px(0));
    root = auto(std::move(root)).child(std::move(below));
  }
  return into_any_element(std::move(root));
}

class RootTest : public ::testing::Test {
 protected:
  RootTest() {
    // The hooks and `hooks()` fetch `HookLog` without asking whether it is there, so it is set
    // here, before a test can open a window.
    cx.update([](App& app) {
      fendrel_base::init(app);
      app.set_global(HookLog{});
    });
  }
  // A window whose root view is a `Root` around a view of `stops`.
  AnyWindowHandle open() {
    AnyWindowHandle handle = cx.update([&](App& app) {
      WindowOptions options;
      // The tests recognise the root's own background by this size, 200 × 100, so their checks
      // have to change along with it.
      options.window_bounds = WindowBounds::windowed({{}, {px(200), px(100)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& window, App& app) {
        Entity<Tree> content = app.new_entity<Tree>([this](Context<Tree>&) {
          // Goes through the fixture's `stops` at each render instead of keeping the object. A
          // test may therefore replace the object as well as its fields, and windows opened
          // earlier would draw the new one too.
          return Tree{[this](Window&, App&) { return build_stops(*stops); }};
        });
        root = app.new_entity<Root>([&](Context<Root>& rcx) { return Root(AnyView(content), window, rcx); });
        return AnyView(*root);
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // Has to come before `frame()`, which draws whatever window is stored here.
    window = handle;
    frame();
    return handle;
  }
  void frame() {
    // Changes to `stops` notify no view, so the refresh is what makes the next frame render the
    // content again.
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
  }
  void add_stops(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      stops->stops.push_back(cx.with_app([](App& app) { return FocusHandle(app.focus_handles()).tab_stop(true); }));
  }
  void focus(std::size_t i) {
    in_window(cx, window, [&](Window& w, App&) { w.focus(stops->stops[i]); });
    frame();
  }
  // The stop with the focus, or -1.
  int focused() {
    // Without any focus the id is empty and equals no stop's id. Focus on something other than a
    // stop, such as the trap's handle, gives -1 as well.
    const std::optional<FocusId> id = in_window(cx, window, [](Window& w, App&) { return w.focused(); });
    for (std::size_t i = 0; i < stops->stops.size(); ++i) {
      if (id == stops->stops[i].id())
        return static_cast<int>(i);
    }
    return -1;
  }
  void press(const char* keys) {
    fendrel::testing::simulate_keystrokes(test_window(cx, window), keys);
    // Work started by the keys finishes first, so the frame drawn next, and the checks after it,
    // see its result.
    cx.run_until_parked();
    frame();
  }
  std::vector<std::string> hooks() {
    return cx.with_app([](App& app) { return app.global<HookLog>().lines; });
  }
  // The draw order of a plugin view's 50 × 50 quad of `color`, or none.
  std::optional<DrawOrder> order_of(Hsla color) {
    // Reads the scene drawn last, so a frame has to be drawn after a change before asking.
    for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads()) {
      if (quad.background.solid == color && quad.bounds.size.width.value() == 50)
        return quad.order;
    }
    return std::nullopt;
  }

  fendrel::testing::TestAppContext cx;
  std::shared_ptr<Stops> stops = std::make_shared<Stops>();
  std::optional<Entity<Root>> root;
  AnyWindowHandle window;
};

TEST_F(RootTest, PluginsHookInRegistryOrderAndTheRootsOwnStyleWins) {
  cx.update([](App& app) {
    Root::register_plugin<PluginA>(app, &make_a);
    Root::register_plugin<PluginB>(app, &make_b);
    // Again: A keeps its place, with the new factory.
    Root::register_plugin<PluginA>(app, &make_a_again);
    const PluginRegistry& registry = app.global<PluginRegistry>();
    // Three registrations leave two entries: the second one for A replaced its factory in place
    // and was not appended.
    ASSERT_EQ(registry.factories.size(), 2u);
    EXPECT_EQ(registry.factories[0].first, TypeId::of<PluginA>());
    EXPECT_EQ(registry.factories[1].first, TypeId::of<PluginB>());
  });
  add_stops(1);
  open();
  // The hooks run stage by stage, not plugin by plugin: both `before_render` calls come before the
  // first `style`, and both `style` calls before the first `wrap_root`.
  EXPECT_EQ(hooks(), (std::vector<std::string>{"A:before", "B:before", "A:style", "B:style", "A:wrap", "B:wrap"}));
  cx.update([&](App& app) {
    const Root& r = app.read_entity(*root);
    ASSERT_TRUE(r.plugin<PluginA>());
    EXPECT_TRUE(app.read_entity(*r.plugin<PluginA>()).second_factory);
    EXPECT_TRUE(r.plugin<PluginB>());
    EXPECT_FALSE(r.plugin<Tree>()) << "the content view is no plugin";
  });
  // B's view lies above A's, both above the content.
  ASSERT_TRUE(order_of(k_a) && order_of(k_b));
  // B's wrapper is the outermost element: its context comes first.
  focus(0);
  const std::vector<KeyContext> contexts = in_window(cx, window, [](Window& w, App&) { return w.context_stack(); });
  std::vector<std::string> names;
  for (const KeyContext& context : contexts) {
    for (const char* name : {"WrapA", "WrapB", "Root"}) {
      if (context.contains(name))
        names.push_back(name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"WrapB", "WrapA", "Root"}));
  const auto quads = test_window(cx, window).last_drawn_scene()->quads();
  ASSERT_FALSE(quads.empty());
  // Counted so that exactly one full-size background is drawn: the two style hooks work on the
  // same container, and neither the wrappers nor the content paint one.
  std::size_t full = 0;
  for (const Quad& quad : quads) {
    if (quad.bounds.size.width.value() == 200 && quad.bounds.size.height.value() == 100) {
      EXPECT_EQ(quad.background.solid, k_b) << "B's style hook ran after A's";
      ++full;
    }
  }
  EXPECT_EQ(full, 1u);
  EXPECT_LT(*order_of(k_a), *order_of(k_b));

  // The root's own style overrides both hooks.
  cx.update([&](App& app) {
    app.update_entity(*root, [](Root& r, Context<Root>& rcx) {
      r.style().background = Fill(k_own);
      rcx.notify();
    });
  });
  frame();
  for (const Quad& quad : test_window(cx, window).last_drawn_scene()->quads()) {
    if (quad.bounds.size.width.value() == 200 && quad.bounds.size.height.value() == 100) {
      EXPECT_EQ(quad.background.solid, k_own);
    }
  }
}

TEST_F(RootTest, WithoutATrapTabIsTheWindowsFocusNext) {
  add_stops(4);
  open();
  std::vector<int> by_tab;
  std::vector<int> by_focus_next;
  focus(2);
  for (int i = 0; i < 4; ++i) {
    press("tab");
    by_tab.push_back(focused());
  }
  focus(2);
  for (int i = 0; i < 4; ++i) {
    in_window(cx, window, [](Window& w, App&) { w.focus_next(); });
    frame();
    by_focus_next.push_back(focused());
  }
  EXPECT_EQ(by_tab, by_focus_next);
  // From stop 2 of 4, Tab goes to 3, wraps to 0 and comes back to 2 after four presses. The second
  // loop ends on 2 as well, so the Shift-Tab below lands on 1.
  EXPECT_EQ(by_tab, (std::vector<int>{3, 0, 1, 2}));
  press("shift-tab");
  EXPECT_EQ(focused(), 1);
}

TEST_F(RootTest, InATrapTabAndShiftTabSkipTheStopsOutsideAndWrap) {
  struct Case {
    const char* what;
    std::size_t stops;
    std::size_t trap_first;
    std::size_t trap_last;
    std::size_t from;
    const char* keys;
    int expected;
  };
  // In the first case Tab leaves stop 2 and passes 3, 4 and 0 before it reaches 1. In the last,
  // 100 moves from stop 1 visit 2 … 101 and the 101st wraps to 0, just within the limit.
  const Case cases[] = {
      {"Tab on the last stop inside wraps to the first", 5, 1, 2, 2, "tab", 1},
      {"Tab inside moves on inside", 5, 1, 2, 1, "tab", 2},
      {"Shift-Tab on the first stop inside wraps to the last", 5, 1, 2, 1, "shift-tab", 2},
      {"a one-stop trap keeps the focus", 4, 1, 1, 1, "tab", 1},
      {"a one-stop trap keeps it backwards too", 4, 1, 1, 1, "shift-tab", 1},
      // Stops 2 … 103 lie after the trap: 101 moves end on stop 102.
      {"over 100 stops outside, one press gives up after 101 moves", 104, 0, 1, 1, "tab", 102},
      {"with 100 stops outside it still comes round", 102, 0, 1, 1, "tab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A window of its own; the last case's stays open, and its trap dies.
    stops = std::make_shared<Stops>();
    add_stops(c.stops);
    // Made without the `tab_stop(true)` that `add_stops` gives, so the trap is not set up as a
    // stop itself.
    stops->trap = cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
    stops->trap_first = c.trap_first;
    stops->trap_last = c.trap_last;
    open();
    focus(c.from);
    press(c.keys);
    EXPECT_EQ(focused(), c.expected);
  }
}

// A menu in a popover, between stops before and after it, as the thread
// menu opens over the sidebar: Tab from its last entry lands on its first
// and Shift-Tab from its first on its last, never on the stops behind it.
TEST_F(RootTest, InAnOpenPopoverTabAndShiftTabGoRoundItsEntries) {
  struct Case {
    const char* what;
    std::size_t from;
    const char* keys;
    int expected;
  };
  const Case cases[] = {
      {"Tab from the last entry", 3, "tab", 1},
      {"Shift-Tab from the first entry", 1, "shift-tab", 3},
      {"Tab inside moves on", 1, "tab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stops = std::make_shared<Stops>();
    add_stops(5);
    stops->trap = cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
    // Stops 0 and 4 stay outside the panel, one on each side, so leaving it in either direction
    // would show as 0 or 4.
    stops->trap_first = 1;
    stops->trap_last = 3;
    stops->popover = true;
    open();
    focus(c.from);
    press(c.keys);
    EXPECT_EQ(focused(), c.expected);
  }
}

TEST_F(RootTest, CtrlCCopiesTheTrimmedSelectionOrLetsTheActionGoOn) {
  struct Case {
    const char* what;
    std::optional<std::string> selection;  // none: no text to select
    bool focused_copies;
    std::optional<std::string> clipboard;
    int global_copies;
    int own_copies;
    // Nothing focused: the window's keys still reach the root.
    bool blurred = false;
  };
  const Case cases[] = {
      {"a selection is copied trimmed", " \n selected text\t ", false, "selected text", 0, 0},
      {"white space only writes nothing and goes on", " \n\t ", false, std::nullopt, 1, 0},
      {"no selection at all", std::nullopt, false, std::nullopt, 1, 0},
      {"a focused element's own Copy wins", "selected", true, std::nullopt, 0, 1},
      {"with nothing focused the root copies", "selected", false, "selected", 0, 0, true},
  };
  // Counts the copies that no element in the window took: the application's handler is reached
  // only when the action goes on.
  auto global_copies = std::make_shared<int>(0);
  cx.update([&](App& app) {
    app.on_action<input::Copy>([global_copies](const input::Copy&, App&) { ++*global_copies; });
  });
  add_stops(2);
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *global_copies = 0;
    *stops->own_copies = 0;
    // Stop 1 is also the one focused below, so its own handler lies on the action's path.
    stops->copies = c.focused_copies ? std::optional<std::size_t>(1) : std::nullopt;
    stops->text = c.selection;
    // Clears what the previous case copied. It also leaves an item to read, so an empty text
    // afterwards means that nothing was written.
    cx.update([&](App& app) { app.platform()->write_to_clipboard(ClipboardItem::new_string("")); });
    frame();
    if (c.selection) {
      // The whole text, dragged over from its top left corner to below it.
      TestWindow& shown = test_window(cx, window);
      // The text starts at y = 40, so the press at 41 lands on its first line. The drag ends at
      // (199, 99), still inside the 200 × 100 window.
      shown.simulate_input(MouseDownEvent{{px(0), px(41)}, MouseButton::Left, 1, {}, false});
      frame();
      shown.simulate_input(MouseMoveEvent{{px(199), px(99)}, MouseButton::Left, {}});
      frame();
      shown.simulate_input(MouseUpEvent{{px(199), px(99)}, MouseButton::Left, 1, {}});
      frame();
    }
    // Done after the drag, so the focus at the key press is the one the case asks for, whatever
    // the mouse events did to it.
    if (c.blurred) {
      in_window(cx, window, [](Window& w, App&) { w.blur(); });
      frame();
    } else {
      focus(1);
    }
    press("ctrl-c");
    const std::optional<ClipboardItem> item = cx.platform()->read_from_clipboard();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text().value_or(""), c.clipboard.value_or(""));
    EXPECT_EQ(*global_copies, c.global_copies);
    EXPECT_EQ(*stops->own_copies, c.own_copies);
  }
}

}  // namespace
}  // namespace fendrel_base::root
